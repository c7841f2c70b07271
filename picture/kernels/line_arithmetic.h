// Per-sample rules of the chroma and deinterlacing kernels, shared by the portable
// variants and the tails of the vector ones.
#pragma once

#include <algorithm>
#include <cstdint>

namespace pelvor {

// The block shapes of the planar formats: 4:4:4, 4:4:0, 4:2:2, 4:2:0, 4:1:1 and 4:1:0.
constexpr bool IsSubSampleBlock(int xs, int ys) {
    return (xs <= 1 && ys <= 1) || (xs == 2 && (ys == 0 || ys == 2));
}

// The truncated mean of block i of a block row.
inline std::uint8_t SubSampleBlock(const std::uint8_t* row, std::int64_t stride, std::int32_t i,
                                   int xs, int ys) {
    int sum = 0;
    for (int k = 0; k < (1 << ys); ++k) {
        const std::uint8_t* samples = row + stride * k + (std::int64_t(i) << xs);
        for (int j = 0; j < (1 << xs); ++j)
            sum += samples[j];
    }
    return std::uint8_t(sum >> (xs + ys));
}

// The five source lines and the limits of one DeinterlaceLine call, the limits brought
// into 0..255.
struct TDeinterlaceTaps {
    TDeinterlaceTaps(const void* Above2, const void* Above1, const void* Current,
                     const void* Below1, const void* Below2, std::int32_t Lo, std::int32_t Hi)
        : above2(static_cast<const std::uint8_t*>(Above2)),
          above1(static_cast<const std::uint8_t*>(Above1)),
          current(static_cast<const std::uint8_t*>(Current)),
          below1(static_cast<const std::uint8_t*>(Below1)),
          below2(static_cast<const std::uint8_t*>(Below2)),
          lo(std::clamp<std::int32_t>(Lo, 0, 255)), hi(std::clamp<std::int32_t>(Hi, 0, 255)) {}

    const std::uint8_t *above2, *above1, *current, *below1, *below2;
    int lo, hi;
};

// The five-tap filter at sample i, limited to lo..hi.
inline std::uint8_t DeinterlaceSample(const TDeinterlaceTaps& t, std::int32_t i) {
    const int v =
        (-t.above2[i] + 4 * t.above1[i] + 2 * t.current[i] + 4 * t.below1[i] - t.below2[i] + 4) >>
        3;
    return std::uint8_t(std::min(std::max(v, t.lo), t.hi));
}

} // namespace pelvor
