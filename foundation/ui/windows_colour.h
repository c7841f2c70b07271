// Colours as the stored forms and the controls' properties hold them: 0x00BBGGRR values,
// system colours (0xFF0000nn, nn = the system colour index) and clNone. Painting turns them
// into QColors here, so every control resolves system colours and luminance the same way.
#pragma once

#include <QColor>

#include <cstdint>
#include <optional>

namespace pelvor {

using TColor = std::int32_t;

inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clWindowText = static_cast<TColor>(0xFF000008);
inline constexpr TColor clBtnFace = static_cast<TColor>(0xFF00000F);
inline constexpr TColor clInfoBk = static_cast<TColor>(0xFF000018);

// The colour to paint with; none for clNone. System colours come from the application
// palette.
std::optional<QColor> ToQColor(TColor colour);
// ToQColor for colours that are always painted: clNone gives transparent.
QColor PaintColour(TColor colour);
TColor FromQColor(const QColor& colour);

// The colour with its lightness moved by `delta` steps of a 0-240 lightness scale (clamped).
QColor AdjustLuminance(const QColor& colour, int delta);

} // namespace pelvor
