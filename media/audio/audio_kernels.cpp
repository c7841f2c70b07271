/*
 * Builds the kernel table by starting from the plain variants and laying over it each level whose
 * instruction-set bits are all present. AudioKernels does this once, in a function-local static,
 * and hands out that same table afterwards.
 */
#include "media/audio/audio_kernels.h"

#include "foundation/cpu_info.h"
#include "media/audio/audio_kernel_variants.h"

namespace pelvor {
namespace {

// Lowest level first: a later level replaces each entry it has.
const TVariantLevel<TAudioKernels> kAudioKernelLevels[] = {
    {0, &kPlainAudioKernels},
    {SIMD_SSE2, &kSse2AudioKernels},
};

// Goes entry by entry, so a kernel added to TAudioKernels needs a line here too; without it the
// plain variant stays bound on every processor.
void TakeAll(TAudioKernels& bound, const TAudioKernels& k) {
    TakeVariant(bound.s16_to_fltp_1, k.s16_to_fltp_1);
    TakeVariant(bound.s16_to_fltp_2, k.s16_to_fltp_2);
    TakeVariant(bound.s16_to_fltp_6, k.s16_to_fltp_6);
    TakeVariant(bound.s32_to_fltp, k.s32_to_fltp);
    TakeVariant(bound.fltp_to_s16_2, k.fltp_to_s16_2);
    TakeVariant(bound.fltp_to_s16_6, k.fltp_to_s16_6);
    TakeVariant(bound.fltp_to_flt_6, k.fltp_to_flt_6);
    TakeVariant(bound.flt_to_fltp_2, k.flt_to_fltp_2);
    TakeVariant(bound.flt_to_fltp_6, k.flt_to_fltp_6);
    TakeVariant(bound.level, k.level);
    TakeVariant(bound.gain, k.gain);
}

} // namespace

TAudioKernels BindAudioKernels(std::uint16_t simd_set) {
    return BindVariantLevels<TAudioKernels>(kAudioKernelLevels, simd_set, TakeAll);
}

const TAudioKernels& AudioKernels() {
    static const TAudioKernels kernels = BindAudioKernels(CpuInfo().SimdSet);
    return kernels;
}

} // namespace pelvor
