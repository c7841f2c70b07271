// The plain converters: every processor runs them, and the vector variants hand them the
// samples that do not fill a step.
#include <algorithm>

#include "media/audio/audio_kernel_variants.h"

namespace pelvor {
namespace {

void FloatToS16Samples(const float* src, std::int16_t* dst, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i)
        dst[i] = FloatToS16(src[i]);
}

void S32ToS16(const std::int32_t* src, std::int16_t* dst, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i)
        dst[i] = static_cast<std::int16_t>(src[i] >> 16);
}

std::int16_t LimitS16(std::int64_t value) {
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(value, -32768, 32767));
}

// Summed in 64 bits: loud input would overflow 32.
void S32SixToStereo(const std::int32_t* src, std::int16_t* dst, std::int32_t frames) {
    for (std::int32_t i = 0; i < frames; ++i, src += 6, dst += 2) {
        const std::int64_t surround = (std::int64_t{src[4]} + src[5]) >> 1;
        const std::int64_t centre = src[2] >> 1;
        dst[0] = LimitS16((centre + src[0] - surround) >> 16);
        dst[1] = LimitS16((centre + src[1] + surround) >> 16);
    }
}

void S16ToFloat(const std::int16_t* src, float* dst, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i)
        dst[i] = static_cast<float>(src[i] / 32768.0L);
}

void S32ToFloat(const std::int32_t* src, float* dst, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i)
        dst[i] = static_cast<float>(src[i] / 2147483648.0L);
}

} // namespace

const TPcmConverters kPlainPcmConverters = {
    FloatToS16Samples, S32ToS16, S32SixToStereo, S16ToFloat, S32ToFloat,
};

} // namespace pelvor
