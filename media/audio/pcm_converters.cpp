#include "media/audio/pcm_converters.h"

#include "foundation/cpu_info.h"
#include "media/audio/audio_kernel_variants.h"

namespace pelvor {
namespace {

struct TPcmConverterLevel {
    std::uint16_t required; // TSimdBit set the level needs; 0 = any processor
    const TPcmConverters* converters;
};

// Lowest level first: a later level replaces each entry it has.
const TPcmConverterLevel kPcmConverterLevels[] = {
    {0, &kPlainPcmConverters},
    {SIMD_SSE2, &kSse2PcmConverters},
    {SIMD_SSE2 | SIMD_SSE41, &kSse41PcmConverters},
};

} // namespace

TPcmConverters BindPcmConverters(std::uint16_t simd_set) {
    TPcmConverters bound = kPlainPcmConverters;
    for (const TPcmConverterLevel& level : kPcmConverterLevels) {
        if ((simd_set & level.required) != level.required) continue;
        const TPcmConverters& c = *level.converters;
        TakeVariant(bound.float_to_s16, c.float_to_s16);
        TakeVariant(bound.s32_to_s16, c.s32_to_s16);
        TakeVariant(bound.s32_6ch_to_s16_stereo, c.s32_6ch_to_s16_stereo);
        TakeVariant(bound.s16_to_float, c.s16_to_float);
        TakeVariant(bound.s32_to_float, c.s32_to_float);
    }
    return bound;
}

const TPcmConverters& PcmConverters() {
    static const TPcmConverters converters = BindPcmConverters(CpuInfo().SimdSet);
    return converters;
}

} // namespace pelvor
