/*
 * Assembles the converter table from the levels the processor supports, lowest first. With SSE2
 * and SSE4.1 present, s16_to_float comes from the SSE4.1 table and the other four from SSE2.
 */
#include "media/audio/pcm_converters.h"

#include "foundation/cpu_info.h"
#include "media/audio/audio_kernel_variants.h"

namespace pelvor {
namespace {

// Lowest level first: a later level replaces each entry it has.
const TVariantLevel<TPcmConverters> kPcmConverterLevels[] = {
    {0, &kPlainPcmConverters},
    {SIMD_SSE2, &kSse2PcmConverters},
    {SIMD_SSE2 | SIMD_SSE41, &kSse41PcmConverters},
};

// Needs one line per field of TPcmConverters; a field left out would not be taken from any level.
void TakeAllConverters(TPcmConverters& bound, const TPcmConverters& c) {
    TakeVariant(bound.float_to_s16, c.float_to_s16);
    TakeVariant(bound.s32_to_s16, c.s32_to_s16);
    TakeVariant(bound.s32_6ch_to_s16_stereo, c.s32_6ch_to_s16_stereo);
    TakeVariant(bound.s16_to_float, c.s16_to_float);
    TakeVariant(bound.s32_to_float, c.s32_to_float);
}

} // namespace

TPcmConverters BindPcmConverters(std::uint16_t simd_set) {
    return BindVariantLevels<TPcmConverters>(kPcmConverterLevels, simd_set, TakeAllConverters);
}

const TPcmConverters& PcmConverters() {
    static const TPcmConverters converters = BindPcmConverters(CpuInfo().SimdSet);
    return converters;
}

} // namespace pelvor
