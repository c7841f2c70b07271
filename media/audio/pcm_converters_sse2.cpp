// SSE2 converters: eight samples (four frames for the 6-to-2 conversion) per step, the rest
// by the plain code.
#include <emmintrin.h>

#include "media/audio/audio_kernel_variants.h"

namespace pelvor {
namespace {

// Two registers of four 32-bit values pack into one register of eight s16.
constexpr std::int32_t kStep = 8;

// The limits come before the conversion, because _mm_cvtps_epi32 turns any value too large for 32
// bits into the most negative integer. An input of 1.0 scales to 32768 and is limited to 32767.
// Rounding follows the processor's current mode, by default nearest with halves to even.
__m128i LimitedS16Ints(__m128 floats) {
    const __m128 scaled = _mm_mul_ps(floats, _mm_set1_ps(32768.0f));
    return _mm_cvtps_epi32(
        _mm_min_ps(_mm_max_ps(scaled, _mm_set1_ps(-32768.0f)), _mm_set1_ps(32767.0f)));
}

void FloatToS16(const float* src, std::int16_t* dst, std::int32_t count) {
    std::int32_t i = 0;
    for (; i + kStep <= count; i += kStep) {
        const __m128i low = LimitedS16Ints(_mm_loadu_ps(src + i));
        const __m128i high = LimitedS16Ints(_mm_loadu_ps(src + i + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packs_epi32(low, high));
    }
    // With count 19, two steps convert 16 samples and the plain code gets the last 3.
    kPlainPcmConverters.float_to_s16(src + i, dst + i, count - i);
}

void S32ToS16(const std::int32_t* src, std::int16_t* dst, std::int32_t count) {
    std::int32_t i = 0;
    for (; i + kStep <= count; i += kStep) {
        const __m128i low =
            _mm_srai_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), 16);
        const __m128i high =
            _mm_srai_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 4)), 16);
        // The shifted values already fit s16, so the saturation of the pack changes nothing.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packs_epi32(low, high));
    }
    kPlainPcmConverters.s32_to_s16(src + i, dst + i, count - i);
}

// One channel of four frames.
__m128i Column(const std::int32_t* frames, int channel) {
    // _mm_set_epi32 takes the highest lane first, so the first frame lands in lane 0 and the
    // output keeps the frame order.
    return _mm_set_epi32(frames[18 + channel], frames[12 + channel], frames[6 + channel],
                         frames[channel]);
}

// The exact floor((a + b + c) / 65536) of three 32-bit lanes whose sum may need 34 bits:
// the high halves are summed apart from the carries of the low halves. `extra` joins the
// low halves (the 1 of a two's complement negation).
__m128i SumHigh(__m128i a, __m128i b, __m128i c, __m128i extra) {
    const __m128i mask = _mm_set1_epi32(0xFFFF);
    const __m128i highs = _mm_add_epi32(_mm_add_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16)),
                                        _mm_srai_epi32(c, 16));
    // Each low half is at most 65535, so this sum cannot overflow. For a = b = 0x7FFFFFFF and c =
    // 0, the highs give 65534, the lows 131070 >> 16 = 1, together 65535.
    const __m128i lows =
        _mm_add_epi32(_mm_add_epi32(_mm_and_si128(a, mask), _mm_and_si128(b, mask)),
                      _mm_add_epi32(_mm_and_si128(c, mask), extra));
    return _mm_add_epi32(highs, _mm_srai_epi32(lows, 16));
}

void S32SixToStereo(const std::int32_t* src, std::int16_t* dst, std::int32_t frames) {
    std::int32_t i = 0;
    const __m128i one = _mm_set1_epi32(1);
    for (; i + 4 <= frames; i += 4) {
        const std::int32_t* in = src + 6 * i;
        // The shared bits count fully and the differing bits by half: 7 and 4 give 4 + (3 >> 1) =
        // 5.
        const __m128i p4 = Column(in, 4), p5 = Column(in, 5);
        // floor((p4 + p5) / 2) without overflow.
        const __m128i surround =
            _mm_add_epi32(_mm_and_si128(p4, p5), _mm_srai_epi32(_mm_xor_si128(p4, p5), 1));
        const __m128i centre = _mm_srai_epi32(Column(in, 2), 1);
        // −S = ~S + 1.
        const __m128i not_surround = _mm_xor_si128(surround, _mm_set1_epi32(-1));
        // The 1 has to enter with the low halves so that its carry counts: for S = 0, ~S has high
        // half -1 and low half 65535, and adding 1 carries the result back to 0.
        const __m128i left = SumHigh(centre, Column(in, 0), not_surround, one);
        const __m128i right = SumHigh(centre, Column(in, 1), surround, _mm_setzero_si128());
        // The unpacking interleaves left and right in frame order, and the pack limits the sums,
        // which can exceed s16.
        const __m128i pairs =
            _mm_packs_epi32(_mm_unpacklo_epi32(left, right), _mm_unpackhi_epi32(left, right));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i), pairs);
    }
    kPlainPcmConverters.s32_6ch_to_s16_stereo(src + 6 * i, dst + 2 * i, frames - i);
}

void S16ToFloat(const std::int16_t* src, float* dst, std::int32_t count) {
    const __m128 scale = _mm_set1_ps(1.0f / 32768.0f);
    std::int32_t i = 0;
    for (; i + kStep <= count; i += kStep) {
        const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        // Doubling each word puts it in the upper half of a 32-bit lane; the arithmetic shift then
        // brings it down with its sign, so 0x8000 becomes -32768.
        const __m128i low = _mm_srai_epi32(_mm_unpacklo_epi16(words, words), 16);
        const __m128i high = _mm_srai_epi32(_mm_unpackhi_epi16(words, words), 16);
        _mm_storeu_ps(dst + i, _mm_mul_ps(_mm_cvtepi32_ps(low), scale));
        _mm_storeu_ps(dst + i + 4, _mm_mul_ps(_mm_cvtepi32_ps(high), scale));
    }
    kPlainPcmConverters.s16_to_float(src + i, dst + i, count - i);
}

// Integers above 24 significant bits round once, in the conversion to float; scaling by a power of
// two adds no error. 2147483647 therefore becomes exactly 1.0.
void S32ToFloat(const std::int32_t* src, float* dst, std::int32_t count) {
    const __m128 scale = _mm_set1_ps(1.0f / 2147483648.0f);
    std::int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i ints = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_storeu_ps(dst + i, _mm_mul_ps(_mm_cvtepi32_ps(ints), scale));
    }
    kPlainPcmConverters.s32_to_float(src + i, dst + i, count - i);
}

} // namespace

// The entries follow the field order of TPcmConverters. The second and third have the same
// signature, so the compiler would accept them swapped.
const TPcmConverters kSse2PcmConverters = {
    FloatToS16, S32ToS16, S32SixToStereo, S16ToFloat, S32ToFloat,
};

} // namespace pelvor
