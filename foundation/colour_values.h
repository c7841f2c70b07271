// Colours as the stored forms and the controls' properties hold them: 0x00BBGGRR values,
// system colours (0xFF0000nn, nn = the system colour index) and clNone, the visual style's
// colour. Qt-free, so the project model and the dialog definitions can name them.
#pragma once

#include <cstdint>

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

} // namespace pelvor
