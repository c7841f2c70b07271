/*
 * Converts between TColor numbers, which hold red in the low byte, and QColor. ToQColor settles
 * clNone first, then system colours, then plain RGB, and PaintColour builds on it. FromQColor
 * packs only red, green and blue, so neither a palette link nor alpha survives a round trip.
 */
#include "foundation/ui/windows_colour.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <array>
#include <utility>

namespace pelvor {
namespace {

constexpr std::uint32_t kSystemColourFlag = 0xFF000000;

// System colour index -> palette role; an index not listed reads as the window colour.
constexpr std::array<std::pair<int, QPalette::ColorRole>, 12> kSystemRoles{{
    {4, QPalette::Window},           // menu
    {5, QPalette::Base},             // window
    {8, QPalette::WindowText},       // window text
    {13, QPalette::Highlight},       // highlight
    {14, QPalette::HighlightedText}, // highlight text
    {15, QPalette::Button},          // button face
    {16, QPalette::Mid},             // button shadow
    {17, QPalette::PlaceholderText}, // grey text
    {18, QPalette::ButtonText},      // button text
    {20, QPalette::Light},           // button highlight
    {23, QPalette::ToolTipText},     // info text
    {24, QPalette::ToolTipBase},     // info background
}};

QColor SystemColour(int index) {
    const auto found =
        std::ranges::find(kSystemRoles, index, &std::pair<int, QPalette::ColorRole>::first);
    const QPalette::ColorRole role = found == kSystemRoles.end() ? QPalette::Window : found->second;
    return QGuiApplication::palette().color(role);
}

} // namespace

std::optional<QColor> ToQColor(TColor colour) {
    if (colour == clNone) return std::nullopt;
    const auto bits = static_cast<std::uint32_t>(colour);
    // The low byte is the index: 0xFF00000F asks for 15, the button face. The palette is read on
    // each call, so a later palette change shows.
    if ((bits & kSystemColourFlag) == kSystemColourFlag) return SystemColour(bits & 0xFF);
    return QColor(bits & 0xFF, (bits >> 8) & 0xFF, (bits >> 16) & 0xFF);
}

QColor PaintColour(TColor colour) {
    return ToQColor(colour).value_or(QColor(Qt::transparent));
}

TColor FromQColor(const QColor& colour) {
    // Red 255, green 128 and blue 0 pack to 0x0080FF.
    return colour.red() | colour.green() << 8 | colour.blue() << 16;
}

QColor AdjustLuminance(const QColor& colour, int delta) {
    const QColor hsl = colour.toHsl();
    // Multiplying before dividing keeps the fraction until last: delta 24 moves 6120 / 240 = 25
    // steps of Qt's 0-255 lightness, so 240 would stop at 255.
    const int lightness = std::clamp(hsl.lightness() + delta * 255 / 240, 0, 255);
    return QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation(), lightness, colour.alpha()).toRgb();
}

} // namespace pelvor
