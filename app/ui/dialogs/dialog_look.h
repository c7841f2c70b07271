// The stored colours and fonts of the dialogs turned into Qt's, and where dialogs stand.
#pragma once

#include <QColor>
#include <QFont>
#include <QMessageBox>
#include <QPalette>
#include <QPointer>
#include <QStyle>

#include "app/dialog_manager.h"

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

// Places a window (at its size hint when not yet shown nor sized) over the middle of `Owner`, or of
// the active window when there is no owner; without either it stays where it is.
void CentreOver(QWidget& Window, const QWidget* Owner);

// A window that closes may keep the keyboard though it is gone (no window manager hands it
// on, or not at once): the window it stood over takes it back, unless another one that shows
// has it meanwhile (another program's, one opened later).
void GiveKeyboardBack(QWidget* Owner);
// Gives the keyboard back to the window under a question when the question ends.
class TKeyboardComesBack {
public:
    explicit TKeyboardComesBack(QWidget* Owner) : FOwner(Owner) {}
    ~TKeyboardComesBack() { GiveKeyboardBack(FOwner); }
    TKeyboardComesBack(const TKeyboardComesBack&) = delete;
    TKeyboardComesBack& operator=(const TKeyboardComesBack&) = delete;

private:
    QPointer<QWidget> FOwner;
};

} // namespace pelvor
