// The stored colours and fonts of the dialogs turned into Qt's.
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

#include "app/dialog_manager.h"

class QWidget;

namespace pelvor {

// clNone and the system colours take the palette's colours.
QColor ToQColor(TColor Color, const QPalette& Palette, QPalette::ColorRole NoneRole);

// `Base` with the stored family and, for a negative height, that pixel size.
QFont ToQFont(const TDialogFont& Font, const QFont& Base);

// Fills a widget's background with a colour of its own.
void PaintBackground(QWidget& Widget, const QColor& Color);

} // namespace pelvor
