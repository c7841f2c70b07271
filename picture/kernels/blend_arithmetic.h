// The arithmetic every blending kernel shares, per byte: the portable variants run it for
// every pixel and the vector variants for the pixels their fast cases do not cover, so
// every level writes the same bytes.
#pragma once

#include <algorithm>
#include <cstdint>

namespace pelvor::blend {

// round(v / 255) for 0 <= v <= 65280 (no value there lies halfway).
constexpr int DivideBy255(int v) {
    v += 128;
    return (v + (v >> 8)) >> 8;
}

// Alpha a times a main alpha of 0..255, rounded.
constexpr int ScaleAlpha(int a, int mainAlpha) {
    return DivideBy255(a * mainAlpha);
}

// Mask byte m times an opacity of 0..256 (256 opaque), rounded half up.
constexpr int MaskAlpha(int m, int opacity) {
    return (m * opacity + 128) >> 8;
}

constexpr int ClampAlpha(std::int32_t alpha) {
    return std::clamp<std::int32_t>(alpha, 0, 255);
}

constexpr int ClampOpacity(std::int32_t opacity) {
    return std::clamp<std::int32_t>(opacity, 0, 256);
}

// A sample of alpha a over an opaque sample.
constexpr std::uint8_t Mix(int s, int d, int a) {
    return std::uint8_t(DivideBy255(s * a + d * (255 - a)));
}

// The colour bytes of `source` (every byte but alphaByte) with alpha a laid over the 32-bit
// pixel at `dst`, whose alpha is its byte alphaByte. The exact "over": the output alpha is
// a + da (255 - a) / 255, each colour the alpha-weighted mean of the two colours.
inline void OverPixel(const std::uint8_t* source, std::uint8_t* dst, int a, int alphaByte) {
    if (a == 0) return;
    const int da = dst[alphaByte];
    if (a == 255 || da == 0) {
        for (int k = 0; k < 4; ++k)
            dst[k] = k == alphaByte ? std::uint8_t(a) : source[k];
        return;
    }
    if (da == 255) {
        for (int k = 0; k < 4; ++k)
            if (k != alphaByte) dst[k] = Mix(source[k], dst[k], a);
        return;
    }
    // Both weights scaled by 255: the source's a * 255, the destination's da * (255 - a).
    const int below = da * (255 - a);
    const int total = a * 255 + below;
    for (int k = 0; k < 4; ++k)
        if (k != alphaByte)
            dst[k] =
                std::uint8_t((2 * (source[k] * a * 255 + dst[k] * below) + total) / (2 * total));
    dst[alphaByte] = std::uint8_t(DivideBy255(total));
}

} // namespace pelvor::blend
