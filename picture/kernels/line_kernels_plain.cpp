// Portable chroma and deinterlacing line kernels: one output sample per step.
#include <cstring>

#include "picture/kernels/line_arithmetic.h"
#include "picture/kernels/pixel_kernels_plain.h"

namespace pelvor {
namespace {

// The shape test settles which blocks are served, SubSampleBlock computes each mean, and (0, 0)
// needs no arithmetic.
void SubSampleLinePlain(const void* Src, void* Dst, std::int32_t width, std::int32_t SrcStride,
                        std::int32_t XShift, std::int32_t YShift) {
    // Masking takes the shifts modulo 4 before the shape test: 5 acts as 1, while -1 becomes 3 and
    // is refused, leaving Dst untouched.
    const int xs = XShift & 3, ys = YShift & 3;
    if (!IsSubSampleBlock(xs, ys) || width <= 0) return;
    const auto* in = static_cast<const std::uint8_t*>(Src);
    auto* out = static_cast<std::uint8_t*>(Dst);
    if (xs == 0 && ys == 0) {
        std::memcpy(out, in, std::size_t(width));
        return;
    }
    // Each output sums its whole block and shifts once, so the mean truncates: a 2 x 2 block of
    // 10, 11, 12 and 14 gives 47 >> 2 = 11.
    for (std::int32_t i = 0; i < width; ++i)
        out[i] = SubSampleBlock(in, SrcStride, i, xs, ys);
}

void SplitChromaPairsPlain(const void* Src, void* DstU, void* DstV, std::int32_t Count) {
    const auto* in = static_cast<const std::uint8_t*>(Src);
    auto* u = static_cast<std::uint8_t*>(DstU);
    auto* v = static_cast<std::uint8_t*>(DstV);
    for (std::int32_t i = 0; i < Count; ++i) {
        u[i] = in[2 * i];
        v[i] = in[2 * i + 1];
    }
}

void DeinterlaceLinePlain(const void* Above2, const void* Above1, const void* Current,
                          const void* Below1, const void* Below2, void* Dst, std::int32_t Width,
                          std::int32_t Lo, std::int32_t Hi) {
    // The constructor clamps the limits once, ahead of the loop. Should Lo still exceed Hi, every
    // sample becomes Hi, because DeinterlaceSample applies the upper limit last.
    const TDeinterlaceTaps taps(Above2, Above1, Current, Below1, Below2, Lo, Hi);
    auto* out = static_cast<std::uint8_t*>(Dst);
    for (std::int32_t i = 0; i < Width; ++i)
        out[i] = DeinterlaceSample(taps, i);
}

} // namespace

// Entries not named here stay null, which BindPixelKernels reads as "not offered".
const TPixelKernels kPlainLineKernels = {
    .SubSampleLine = SubSampleLinePlain,
    .SplitChromaPairs = SplitChromaPairsPlain,
    .DeinterlaceLine = DeinterlaceLinePlain,
};

} // namespace pelvor
