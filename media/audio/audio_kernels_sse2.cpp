// SSE2 kernels: four frames per step, the frames that do not fill a step by the plain
// variant, so that no plane is read or written past its count.
#include <cmath>
#include <cstring>
#include <emmintrin.h>

#include "media/audio/audio_kernel_variants.h"

namespace pelvor {
namespace {

constexpr std::int32_t kStep = 4;

// The reciprocal of a power of two is exact, so multiplying by it gives the same floats as the
// plain variant's division.
const __m128 kFromS16 = _mm_set1_ps(1.0f / 32768.0f);
const __m128 kToS16 = _mm_set1_ps(32768.0f);
const __m128 kS16Low = _mm_set1_ps(-32768.0f);
const __m128 kS16High = _mm_set1_ps(32767.0f);

// Four 32-bit integers from the low or high half of eight 16-bit ones, sign-extended.
__m128i LowWords(__m128i words) {
    // Each word is doubled into both halves of a 32-bit lane, and the arithmetic shift then drops
    // the lower copy and extends the sign: 0xFFFE becomes 0xFFFEFFFE and then -2.
    return _mm_srai_epi32(_mm_unpacklo_epi16(words, words), 16);
}
__m128i HighWords(__m128i words) {
    return _mm_srai_epi32(_mm_unpackhi_epi16(words, words), 16);
}

__m128 S16Floats(__m128i ints) {
    return _mm_mul_ps(_mm_cvtepi32_ps(ints), kFromS16);
}

// × 32768, limited (NaN to the lowest value), rounded half to even.
__m128i S16Ints(__m128 floats) {
    // The limit has to be the second operand of max, since the instruction returns that operand
    // when either one is a NaN. Limiting also has to precede the conversion, which turns any float
    // too large for 32 bits into the lowest integer, so a loud positive sample would flip its
    // sign.
    const __m128 limited = _mm_min_ps(_mm_max_ps(_mm_mul_ps(floats, kToS16), kS16Low), kS16High);
    // Rounds by the processor's current mode, which is half to even unless someone has changed it.
    return _mm_cvtps_epi32(limited);
}

// Writes the plane pointers, moved on by `by` samples, into the caller's array `moved`, which
// needs room for `count` entries. The caller's own plane list stays as it was, so the vector loops
// can hand their remainder to a plain kernel that counts from 0.
float* const* Advanced(float* const* planes, float** moved, int count, std::int32_t by) {
    for (int c = 0; c < count; ++c)
        moved[c] = planes[c] + by;
    return moved;
}
const float* const* Advanced(const float* const* planes, const float** moved, int count,
                             std::int32_t by) {
    for (int c = 0; c < count; ++c)
        moved[c] = planes[c] + by;
    return moved;
}

void S16ToFltp1(const std::int16_t* src, float* const* dst, std::int32_t count) {
    std::int32_t i = 0;
    // One register holds eight mono samples, so this loop steps by eight rather than kStep. With a
    // count of 21 it handles 16 samples and leaves 5 to the plain kernel.
    for (; i + 8 <= count; i += 8) {
        const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_storeu_ps(dst[0] + i, S16Floats(LowWords(words)));
        _mm_storeu_ps(dst[0] + i + 4, S16Floats(HighWords(words)));
    }
    float* rest[1];
    // The remainder may be 0, in which case the plain loop does nothing.
    kPlainAudioKernels.s16_to_fltp_1(src + i, Advanced(dst, rest, 1, i), count - i);
}

void S16ToFltp2(const std::int16_t* src, float* const* dst, std::int32_t count) {
    std::int32_t i = 0;
    for (; i + kStep <= count; i += kStep) {
        const __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * i));
        // Each 32-bit lane holds one frame, left in the low half and right in the high half.
        // Shifting left first pushes the right sample out and puts the left one's sign bit on top;
        // the right sample needs only the arithmetic shift down.
        const __m128i left = _mm_srai_epi32(_mm_slli_epi32(pairs, 16), 16);
        const __m128i right = _mm_srai_epi32(pairs, 16);
        _mm_storeu_ps(dst[0] + i, S16Floats(left));
        _mm_storeu_ps(dst[1] + i, S16Floats(right));
    }
    float* rest[2];
    kPlainAudioKernels.s16_to_fltp_2(src + 2 * i, Advanced(dst, rest, 2, i), count - i);
}

// Four frames of six channels: 24 samples as floats, then one transpose of channels 0-3
// and a shuffle of channels 4 and 5.
void S16ToFltp6(const std::int16_t* src, float* const* dst, std::int32_t count) {
    std::int32_t i = 0;
    for (; i + kStep <= count; i += kStep) {
        const std::int16_t* frames = src + 6 * i;
        __m128 f[kStep];
        __m128 tail[2];
        for (int k = 0; k < kStep; ++k) {
            // Loads exactly eight bytes, channels 0 to 3 of frame k.
            const __m128i words = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(frames + 6 * k));
            f[k] = S16Floats(LowWords(words));
        }
        for (int k = 0; k < 2; ++k) {
            // Channels 4 and 5 of frames 2k and 2k+1.
            std::int32_t a, b;
            // The pairs are copied four bytes at a time, because a wider load at the last frame
            // would read past the source. For k = 1 the second copy covers samples 22 and 23, the
            // last of the 24.
            std::memcpy(&a, frames + 12 * k + 4, sizeof a);
            std::memcpy(&b, frames + 12 * k + 10, sizeof b);
            // The lanes become channel 4 and 5 of frame 2k, then channel 4 and 5 of frame 2k+1.
            tail[k] = S16Floats(LowWords(_mm_set_epi32(0, 0, b, a)));
        }
        // Before the transpose f[k] holds frame k; after it f[c] holds channel c over four frames.
        _MM_TRANSPOSE4_PS(f[0], f[1], f[2], f[3]);
        for (int c = 0; c < 4; ++c)
            _mm_storeu_ps(dst[c] + i, f[c]);
        // The even lanes of both tails are channel 4 in frame order, the odd lanes channel 5.
        _mm_storeu_ps(dst[4] + i, _mm_shuffle_ps(tail[0], tail[1], _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(dst[5] + i, _mm_shuffle_ps(tail[0], tail[1], _MM_SHUFFLE(3, 1, 3, 1)));
    }
    float* rest[6];
    kPlainAudioKernels.s16_to_fltp_6(src + 6 * i, Advanced(dst, rest, 6, i), count - i);
}

void FltpToS16_2(const float* const* src, std::int16_t* dst, std::int32_t count) {
    std::int32_t i = 0;
    for (; i + kStep <= count; i += kStep) {
        const __m128i left = S16Ints(_mm_loadu_ps(src[0] + i));
        const __m128i right = S16Ints(_mm_loadu_ps(src[1] + i));
        // The unpacks give l0 r0 l1 r1 and l2 r2 l3 r3, and the pack joins them into eight words.
        // Its saturation changes nothing, as S16Ints has already limited the values.
        const __m128i frames =
            _mm_packs_epi32(_mm_unpacklo_epi32(left, right), _mm_unpackhi_epi32(left, right));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i), frames);
    }
    const float* rest[2];
    kPlainAudioKernels.fltp_to_s16_2(Advanced(src, rest, 2, i), dst + 2 * i, count - i);
}

void FltpToS16_6(const float* const* src, std::int16_t* dst, std::int32_t count) {
    std::int32_t i = 0;
    for (; i + kStep <= count; i += kStep) {
        // Aligned to 16 bytes because _mm_store_si128 requires it.
        alignas(16) std::int32_t channel[6][kStep];
        for (int c = 0; c < 6; ++c)
            _mm_store_si128(reinterpret_cast<__m128i*>(channel[c]),
                            S16Ints(_mm_loadu_ps(src[c] + i)));
        // Interleaves through the temporary array; the narrowing cast loses nothing, since the
        // values are already within the 16-bit range.
        for (int k = 0; k < kStep; ++k)
            for (int c = 0; c < 6; ++c)
                dst[6 * (i + k) + c] = static_cast<std::int16_t>(channel[c][k]);
    }
    const float* rest[6];
    kPlainAudioKernels.fltp_to_s16_6(Advanced(src, rest, 6, i), dst + 6 * i, count - i);
}

// Channels 0-3 transposed into frames; channels 4 and 5 interleaved and stored in halves.
void FltpToFlt6(const float* const* src, float* dst, std::int32_t count) {
    std::int32_t i = 0;
    for (; i + kStep <= count; i += kStep) {
        __m128 c0 = _mm_loadu_ps(src[0] + i), c1 = _mm_loadu_ps(src[1] + i);
        __m128 c2 = _mm_loadu_ps(src[2] + i), c3 = _mm_loadu_ps(src[3] + i);
        const __m128 c4 = _mm_loadu_ps(src[4] + i), c5 = _mm_loadu_ps(src[5] + i);
        _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
        // tail_low holds channels 4 and 5 of frames 0 and 1, tail_high those of frames 2 and 3.
        const __m128 tail_low = _mm_unpacklo_ps(c4, c5), tail_high = _mm_unpackhi_ps(c4, c5);
        float* out = dst + 6 * i;
        const __m128 head[kStep] = {c0, c1, c2, c3};
        const __m128 tail[2] = {tail_low, tail_high};
        for (int k = 0; k < kStep; ++k) {
            _mm_storeu_ps(out + 6 * k, head[k]);
            // Even frames take the low half of their tail register and odd frames the high half,
            // so frame 3 takes the high half of tail[1]. Storing halves keeps the write for the
            // last frame inside the 24 floats of the step.
            if (k % 2 == 0)
                _mm_storel_pi(reinterpret_cast<__m64*>(out + 6 * k + 4), tail[k / 2]);
            else
                _mm_storeh_pi(reinterpret_cast<__m64*>(out + 6 * k + 4), tail[k / 2]);
        }
    }
    const float* rest[6];
    kPlainAudioKernels.fltp_to_flt_6(Advanced(src, rest, 6, i), dst + 6 * i, count - i);
}

void FltToFltp2(const float* src, float* const* dst, std::int32_t count) {
    std::int32_t i = 0;
    for (; i + kStep <= count; i += kStep) {
        const __m128 a = _mm_loadu_ps(src + 2 * i), b = _mm_loadu_ps(src + 2 * i + 4);
        // With a = l0 r0 l1 r1 and b = l2 r2 l3 r3, lanes 0 and 2 of each give the left plane,
        // lanes 1 and 3 the right.
        _mm_storeu_ps(dst[0] + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(dst[1] + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    float* rest[2];
    kPlainAudioKernels.flt_to_fltp_2(src + 2 * i, Advanced(dst, rest, 2, i), count - i);
}

// Moves two neighbouring floats as one 64-bit value, bits unchanged, and zeroes the upper half. It
// reads eight bytes and needs no 16-byte alignment.
__m128 LoadPair(const float* at) {
    return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(at)));
}

void FltToFltp6(const float* src, float* const* dst, std::int32_t count) {
    std::int32_t i = 0;
    for (; i + kStep <= count; i += kStep) {
        const float* in = src + 6 * i;
        __m128 c0 = _mm_loadu_ps(in), c1 = _mm_loadu_ps(in + 6);
        __m128 c2 = _mm_loadu_ps(in + 12), c3 = _mm_loadu_ps(in + 18);
        _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
        // Holds channels 4 and 5 of frame 0, then of frame 1; `second` does the same for frames 2
        // and 3. The last pair, at in + 22, ends exactly with the step's 24th float.
        const __m128 first = _mm_movelh_ps(LoadPair(in + 4), LoadPair(in + 10));
        const __m128 second = _mm_movelh_ps(LoadPair(in + 16), LoadPair(in + 22));
        _mm_storeu_ps(dst[0] + i, c0);
        _mm_storeu_ps(dst[1] + i, c1);
        _mm_storeu_ps(dst[2] + i, c2);
        _mm_storeu_ps(dst[3] + i, c3);
        _mm_storeu_ps(dst[4] + i, _mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(dst[5] + i, _mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    float* rest[6];
    kPlainAudioKernels.flt_to_fltp_6(src + 6 * i, Advanced(dst, rest, 6, i), count - i);
}

float Level(const float* const* src, std::int32_t count, std::int32_t planes, float scale) {
    if (count <= 0 || planes <= 0) return 0;
    // The four lanes accumulate over all planes and are added up only once at the end. With 6
    // samples per plane, four go through the lanes and two through `rest`. The order of additions
    // differs from the plain variant, so the last digits may too.
    __m128 sums = _mm_setzero_ps();
    float rest = 0;
    for (std::int32_t p = 0; p < planes; ++p) {
        std::int32_t i = 0;
        for (; i + kStep <= count; i += kStep) {
            const __m128 x = _mm_loadu_ps(src[p] + i);
            sums = _mm_add_ps(sums, _mm_mul_ps(x, x));
        }
        for (; i < count; ++i)
            rest += src[p][i] * src[p][i];
    }
    alignas(16) float lanes[kStep];
    _mm_store_ps(lanes, sums);
    const float sum = lanes[0] + lanes[1] + lanes[2] + lanes[3] + rest;
    return std::sqrt(sum / (scale * scale * float(count) * float(planes)));
}

void Gain(const float* const* src, float* const* dst, std::int32_t count, float factor,
          std::int32_t planes) {
    const __m128 g = _mm_set1_ps(factor);
    for (std::int32_t p = 0; p < planes; ++p) {
        std::int32_t i = 0;
        // Each group is loaded in full before it is stored, so dst may equal src. A dst only a few
        // samples ahead of src would overwrite input not yet read.
        for (; i + kStep <= count; i += kStep)
            _mm_storeu_ps(dst[p] + i, _mm_mul_ps(g, _mm_loadu_ps(src[p] + i)));
        for (; i < count; ++i)
            dst[p][i] = factor * src[p][i];
    }
}

} // namespace

// The null entry leaves s32_to_fltp to the plain variant. The order must follow TAudioKernels.
const TAudioKernels kSse2AudioKernels = {
    S16ToFltp1, S16ToFltp2, S16ToFltp6, nullptr, FltpToS16_2, FltpToS16_6,
    FltpToFlt6, FltToFltp2, FltToFltp6, Level,   Gain,
};

} // namespace pelvor
