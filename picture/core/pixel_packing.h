// Reading and writing single pixels of any packed RGB layout of the format table, by its
// channel positions: the slow but general path behind fills and the rarer conversions.
#pragma once

#include <cstdint>

#include "picture/core/pixel_format.h"

namespace pelvor {

// The bytes of one pixel holding (R, G, B, A) as 8-bit values; returns its size in bytes
// (0 for bit-packed formats of fewer than 8 bits, whose value is then in out[0]'s low bits).
// Narrow channels keep their top bits; 16-bit samples repeat the byte (255 -> 65535).
int PackRGBPixel(const TPixelFormatInformation& info, const std::uint8_t rgba[4],
                 std::uint8_t out[8]);

// Writes pixel x of a line of a packed RGB format.
void WritePackedRGB(const TPixelFormatInformation& info, const std::uint8_t rgba[4],
                    std::uint8_t* line, std::int32_t x);

// Reads pixel x of a line of a packed RGB format as 8-bit (R, G, B, A): narrow channels
// widen by repeating their bits (5 bits: c << 3 | c >> 2), 16-bit samples give their high
// byte, an absent alpha reads 255.
void ReadPackedRGB(const TPixelFormatInformation& info, const std::uint8_t* line, std::int32_t x,
                   std::uint8_t rgba[4]);

} // namespace pelvor
