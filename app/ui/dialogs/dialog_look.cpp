#include "app/ui/dialogs/dialog_look.h"

#include <QWidget>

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

} // namespace

QColor ToQColor(TColor color, const QPalette& palette, QPalette::ColorRole noneRole) {
    if (color == clNone) return palette.color(noneRole);
    const auto bits = static_cast<std::uint32_t>(color);
    if ((bits & 0xFF000000u) == 0xFF000000u) {
        for (const SystemColour& system : kSystemColours)
            if (system.Index == (bits & 0xFFu)) return palette.color(system.Role);
        return palette.color(noneRole);
    }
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
    widget.setAutoFillBackground(true);
}

} // namespace pelvor
