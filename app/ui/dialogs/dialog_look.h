// The stored colours and fonts of the dialogs turned into Qt's.
#pragma once

#include <QColor>
#include <QFont>
#include <QMessageBox>
#include <QPalette>
#include <QStyle>

#include "app/dialog_manager.h"

class QWidget;

namespace pelvor {

// clNone and the system colours take the palette's colours.
QColor ToQColor(TColor Color, const QPalette& Palette, QPalette::ColorRole NoneRole);

// `Base` with the stored family and, for a negative height, that pixel size.
QFont ToQFont(const TDialogFont& Font, const QFont& Base);

// The icon of a dialog type: the style's picture for the generic dialog, the message box's
// icon. mtCustom has none of its own (the generic dialog shows the question mark).
QStyle::StandardPixmap DialogTypePixmap(TMsgDlgType Type);
QMessageBox::Icon DialogTypeMessageIcon(TMsgDlgType Type);

// Fills a widget's background with a colour of its own.
void PaintBackground(QWidget& Widget, const QColor& Color);

// Places a window (at its size hint when not yet shown) over the middle of `Owner`, or of
// the active window when there is no owner; without either it stays where it is.
void CentreOver(QWidget& Window, const QWidget* Owner);

} // namespace pelvor
