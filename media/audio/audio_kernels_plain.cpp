// The plain kernels: every processor runs them, and the vector variants must equal them.
#include <cmath>

#include "media/audio/audio_kernel_variants.h"

namespace pelvor {
namespace {

// Both scales are powers of two. A 16-bit value fits a float's 24-bit significand, so its result
// is exact: -32768 gives -1.0 and 16384 gives 0.5.
constexpr long double kS16Scale = 32768.0L;
constexpr long double kS32Scale = 2147483648.0L;

template <int Channels>
void S16ToFltp(const std::int16_t* src, float* const* dst, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i)
        for (int c = 0; c < Channels; ++c)
            dst[c][i] = static_cast<float>(src[i * Channels + c] / kS16Scale);
}

void S32ToFltp(const std::int32_t* src, float* const* dst, std::int32_t count,
               std::int32_t channels) {
    // A 32-bit sample can have more digits than a float holds, so the cast rounds: 2147483647
    // becomes 1.0. The frame index is widened before the multiplication, which keeps the
    // interleaved index from overflowing.
    for (std::int32_t i = 0; i < count; ++i)
        for (std::int32_t c = 0; c < channels; ++c)
            dst[c][i] = static_cast<float>(src[std::int64_t(i) * channels + c] / kS32Scale);
}

template <int Channels>
void FltpToS16(const float* const* src, std::int16_t* dst, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i)
        for (int c = 0; c < Channels; ++c)
            dst[i * Channels + c] = FloatToS16(src[c][i]);
}

template <int Channels> void FltpToFlt(const float* const* src, float* dst, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i)
        for (int c = 0; c < Channels; ++c)
            dst[i * Channels + c] = src[c][i];
}

template <int Channels> void FltToFltp(const float* src, float* const* dst, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i)
        for (int c = 0; c < Channels; ++c)
            dst[c][i] = src[i * Channels + c];
}

float Level(const float* const* src, std::int32_t count, std::int32_t planes, float scale) {
    if (count <= 0 || planes <= 0) return 0;
    long double sum = 0;
    for (std::int32_t p = 0; p < planes; ++p)
        for (std::int32_t i = 0; i < count; ++i)
            sum += static_cast<long double>(src[p][i]) * src[p][i];
    // The product is evaluated from the left in long double, so count × planes is never formed as
    // a 32-bit integer. Samples 0.5 and -0.5 on one plane at scale 1 give √(0.5 / 2) = 0.5.
    const long double divisor = static_cast<long double>(scale) * scale * count * planes;
    return static_cast<float>(std::sqrt(sum / divisor));
}

void Gain(const float* const* src, float* const* dst, std::int32_t count, float factor,
          std::int32_t planes) {
    for (std::int32_t p = 0; p < planes; ++p)
        for (std::int32_t i = 0; i < count; ++i)
            dst[p][i] = factor * src[p][i];
}

} // namespace

std::int16_t FloatToS16(float x) {
    float v = x * 32768.0f;
    // In this order a NaN becomes the lowest value, as in the vector code's max/min.
    v = v > -32768.0f ? v : -32768.0f;
    // An input of 1.0 scales to 32768 and is limited here to 32767. Limiting comes before the
    // cast, because a float outside the target range has no defined integer value.
    v = v < 32767.0f ? v : 32767.0f;
    return static_cast<std::int16_t>(std::nearbyint(v));
}

// The entries are positional and must keep the member order of TAudioKernels.
const TAudioKernels kPlainAudioKernels = {
    S16ToFltp<1>, S16ToFltp<2>, S16ToFltp<6>, S32ToFltp, FltpToS16<2>, FltpToS16<6>,
    FltpToFlt<6>, FltToFltp<2>, FltToFltp<6>, Level,     Gain,
};

} // namespace pelvor
