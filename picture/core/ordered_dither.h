// Ordered dither for colour channels cut to 3 bits (steps of 36) and to 2 bits (steps of
// 85): offsets added to a value before it is cut, read at (y mod 8) * 8 + (x mod 8).
#pragma once

#include <cstdint>

namespace pelvor {

inline constexpr std::uint8_t kDither32[64] = {
    17, 9,  23, 15, 16, 8,  22, 14, 5,  29, 3,  27, 4,  28, 2,  26, 21, 13, 19, 11, 20, 12,
    18, 10, 0,  24, 6,  30, 1,  25, 7,  31, 16, 8,  22, 14, 17, 9,  23, 15, 4,  28, 2,  26,
    5,  29, 3,  27, 20, 12, 18, 10, 21, 13, 19, 11, 1,  25, 7,  31, 0,  24, 6,  30};
inline constexpr std::uint8_t kDither73[64] = {
    0,  55, 14, 68, 3,  58, 17, 72, 37, 18, 50, 32, 40, 22, 54, 35, 9,  64, 5,  59, 13, 67,
    8,  63, 46, 27, 41, 23, 49, 31, 44, 26, 2,  57, 16, 71, 1,  56, 15, 70, 39, 21, 52, 34,
    38, 19, 51, 33, 11, 66, 7,  62, 10, 65, 6,  60, 48, 30, 43, 25, 47, 29, 42, 24};

// The offset for a channel of `bits` bits at (x, y); 0 for wider channels.
inline int DitherOffset(int bits, std::int32_t x, std::int32_t y) {
    const int at = (y & 7) * 8 + (x & 7);
    return bits == 3 ? kDither32[at] : bits == 2 ? kDither73[at] : 0;
}

} // namespace pelvor
