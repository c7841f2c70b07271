// The SSE4.1 s16 to float conversion: the sign extension in one instruction. Compiled for
// SSE4.1 by function attribute; bound only when the processor has it.
#include <smmintrin.h>

#include "media/audio/audio_kernel_variants.h"

namespace pelvor {
namespace {

__attribute__((target("sse4.1"))) void S16ToFloat(const std::int16_t* src, float* dst,
                                                  std::int32_t count) {
    const __m128 scale = _mm_set1_ps(1.0f / 32768.0f);
    std::int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i low = _mm_cvtepi16_epi32(words);
        const __m128i high = _mm_cvtepi16_epi32(_mm_srli_si128(words, 8));
        _mm_storeu_ps(dst + i, _mm_mul_ps(_mm_cvtepi32_ps(low), scale));
        _mm_storeu_ps(dst + i + 4, _mm_mul_ps(_mm_cvtepi32_ps(high), scale));
    }
    kPlainPcmConverters.s16_to_float(src + i, dst + i, count - i);
}

} // namespace

const TPcmConverters kSse41PcmConverters = {nullptr, nullptr, nullptr, S16ToFloat, nullptr};

} // namespace pelvor
