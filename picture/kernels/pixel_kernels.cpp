#include "picture/kernels/pixel_kernels.h"

#include "foundation/cpu_info.h"
#include "picture/kernels/pixel_kernels_plain.h"

namespace pelvor {
namespace {

struct TKernelLevel {
    std::uint16_t required; // TSimdBit set the level needs; 0 = any processor
    const TPixelKernels* kernels;
};

// Lowest level first: a later level replaces each entry it has.
const TKernelLevel kKernelLevels[] = {
    {0, &kPlainPixelKernels},
    {SIMD_SSE2, &kSse2PixelKernels},
};

template <typename Entry> void Take(Entry& bound, Entry variant) {
    if (variant) bound = variant;
}

} // namespace

TPixelKernels BindPixelKernels(std::uint16_t simdSet) {
    TPixelKernels bound = kPlainPixelKernels;
    for (const TKernelLevel& level : kKernelLevels) {
        if ((simdSet & level.required) != level.required) continue;
        Take(bound.FastMove, level.kernels->FastMove);
        Take(bound.FillPixels16, level.kernels->FillPixels16);
        Take(bound.FillPixels24, level.kernels->FillPixels24);
        Take(bound.FillPixels32, level.kernels->FillPixels32);
        Take(bound.SetPixelChannel32, level.kernels->SetPixelChannel32);
    }
    return bound;
}

const TPixelKernels& PixelKernels() {
    static const TPixelKernels kernels = BindPixelKernels(CpuInfo().SimdSet);
    return kernels;
}

} // namespace pelvor
