/*
 * Translates the dialogs' stored colours, fonts and types into Qt's, and places dialogs and
 * returns the keyboard to their owners. Types go through one table that serves both icon lookups,
 * and system colours through another that leads to palette roles.
 */
#include "app/ui/dialogs/dialog_look.h"

#include <QApplication>
#include <QWidget>

#include <iterator>

namespace pelvor {
namespace {

struct SystemColour {
    std::uint8_t Index;
    QPalette::ColorRole Role;
};

constexpr SystemColour kSystemColours[] = {
    {5, QPalette::Base},        // window
    {8, QPalette::WindowText},  // window text
    {15, QPalette::Button},     // button face
    {16, QPalette::Mid},        // button shadow
    {18, QPalette::ButtonText}, // button text
};

struct TypeIcons {
    TMsgDlgType Type;
    QStyle::StandardPixmap Pixmap;
    QMessageBox::Icon MessageIcon;
};

// The mtCustom row must stay last, because IconsOf falls back to the last row for an unknown type.
constexpr TypeIcons kTypeIcons[] = {
    {mtWarning, QStyle::SP_MessageBoxWarning, QMessageBox::Warning},
    {mtError, QStyle::SP_MessageBoxCritical, QMessageBox::Critical},
    {mtInformation, QStyle::SP_MessageBoxInformation, QMessageBox::Information},
    {mtConfirmation, QStyle::SP_MessageBoxQuestion, QMessageBox::Question},
    {mtCustom, QStyle::SP_MessageBoxQuestion, QMessageBox::NoIcon},
};

const TypeIcons& IconsOf(TMsgDlgType type) {
    for (const TypeIcons& icons : kTypeIcons)
        if (icons.Type == type) return icons;
    return kTypeIcons[std::size(kTypeIcons) - 1]; // mtCustom
}

} // namespace

QStyle::StandardPixmap DialogTypePixmap(TMsgDlgType type) {
    return IconsOf(type).Pixmap;
}

QMessageBox::Icon DialogTypeMessageIcon(TMsgDlgType type) {
    return IconsOf(type).MessageIcon;
}

QColor ToQColor(TColor color, const QPalette& palette, QPalette::ColorRole noneRole) {
    if (color == clNone) return palette.color(noneRole);
    const auto bits = static_cast<std::uint32_t>(color);
    // A high byte of 0xFF marks a system colour whose index is the low byte: 0xFF00000F is index
    // 15 and gives the Button role. An index missing from the table takes noneRole.
    if ((bits & 0xFF000000u) == 0xFF000000u) {
        for (const SystemColour& system : kSystemColours)
            if (system.Index == (bits & 0xFFu)) return palette.color(system.Role);
        return palette.color(noneRole);
    }
    // Red is in the lowest byte, so 0xFF8000 becomes red 0, green 128, blue 255.
    return QColor(static_cast<int>(bits & 0xFF), static_cast<int>((bits >> 8) & 0xFF),
                  static_cast<int>((bits >> 16) & 0xFF));
}

QFont ToQFont(const TDialogFont& font, const QFont& base) {
    QFont result = base;
    if (!font.Name.empty()) result.setFamily(QString::fromStdString(font.Name));
    if (font.Height < 0) result.setPixelSize(-font.Height);
    return result;
}

void PaintBackground(QWidget& widget, const QColor& color) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, color);
    widget.setPalette(palette);
    // Without this a child widget would not paint its palette's background by itself.
    widget.setAutoFillBackground(true);
}

void CentreOver(QWidget& window, const QWidget* owner) {
    if (!owner) owner = QApplication::activeWindow();
    if (!owner || owner == &window) return;
    // The size must be settled before the halves are taken: over a middle of (500, 400) a 300 by
    // 200 window goes to (350, 300).
    if (!window.isVisible() && !window.testAttribute(Qt::WA_Resized)) window.adjustSize();
    const QPoint middle = owner->mapToGlobal(owner->rect().center());
    window.move(middle - QPoint(window.width() / 2, window.height() / 2));
}

void GiveKeyboardBack(QWidget* owner) {
    if (!owner || !owner->isVisible() || !owner->isEnabled()) return;
    const QWidget* active = QApplication::activeWindow();
    // A hidden window that still counts as active does not hold the keyboard back.
    if (active && active != owner && active->isVisible()) return;
    owner->activateWindow();
}

} // namespace pelvor
