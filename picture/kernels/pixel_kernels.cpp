#include "picture/kernels/pixel_kernels.h"

#include "foundation/cpu_info.h"
#include "picture/kernels/pixel_kernels_plain.h"

namespace pelvor {
namespace {

struct TKernelLevel {
    std::uint16_t required; // TSimdBit set the level needs; 0 = any processor
    const TPixelKernels* kernels;
};

// Lowest level first: a later row replaces each entry it has. The portable rows together
// have every entry.
const TKernelLevel kKernelLevels[] = {
    {0, &kPlainPixelKernels},        {0, &kPlainBlendKernels},
    {0, &kPlainLineKernels},         {SIMD_SSE2, &kSse2PixelKernels},
    {SIMD_SSE2, &kSse2BlendKernels}, {SIMD_SSE2, &kSse2LineKernels},
};

} // namespace

TPixelKernels BindPixelKernels(std::uint16_t simdSet) {
    TPixelKernels bound{};
    for (const TKernelLevel& level : kKernelLevels) {
        if ((simdSet & level.required) != level.required) continue;
        ForEachPixelKernel([&](auto entry) {
            if (level.kernels->*entry) bound.*entry = level.kernels->*entry;
        });
    }
    return bound;
}

const TPixelKernels& PixelKernels() {
    static const TPixelKernels kernels = BindPixelKernels(CpuInfo().SimdSet);
    return kernels;
}

} // namespace pelvor
