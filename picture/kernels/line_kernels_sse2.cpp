// SSE2 chroma and deinterlacing line kernels: 16 source bytes per line and step, the last
// samples by the portable rules, so every byte equals the portable variant's.
#include <algorithm>
#include <cstring>
#include <emmintrin.h>

#include "picture/kernels/line_arithmetic.h"
#include "picture/kernels/pixel_kernels_plain.h"

namespace pelvor {
namespace {

// Unaligned access throughout, since the kernel table promises callers that lines need no
// alignment.
__m128i Load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

void Store(std::uint8_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// The sums of neighbouring byte pairs of 16 bytes over `rows` lines, as 8 words.
__m128i PairSums(const std::uint8_t* p, std::int64_t stride, int rows) {
    // Each 16-bit lane holds two neighbouring bytes: the mask extracts the even one and the shift
    // by 8 the odd one, so their sum needs no unpacking.
    const __m128i low = _mm_set1_epi16(0x00FF);
    __m128i sum = _mm_setzero_si128();
    for (int k = 0; k < rows; ++k) {
        const __m128i v = Load(p + stride * k);
        // Four rows of two bytes reach at most 4 * 510 = 2040, far below the limit of a word.
        sum = _mm_add_epi16(sum, _mm_add_epi16(_mm_and_si128(v, low), _mm_srli_epi16(v, 8)));
    }
    return sum;
}

// One step: 16 >> xs outputs from 16 bytes of each line of the block row.
void SubSampleStep(const std::uint8_t* p, std::int64_t stride, int xs, int ys, std::uint8_t* out) {
    if (xs == 0) { // (0, 1): the floor of the mean of two lines
        const __m128i a = Load(p), b = Load(p + stride);
        // _mm_avg_epu8 rounds halves up, but the portable rule truncates. The lowest bit of a ^ b
        // is set exactly when the sum is odd, so subtracting it corrects the result: 10 and 13
        // average to 12, the xor is 7, and 12 - 1 = 11 = 23 >> 1.
        const __m128i roundedUp = _mm_avg_epu8(a, b);
        Store(out, _mm_sub_epi8(roundedUp, _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1))));
        return;
    }
    const __m128i pairs = PairSums(p, stride, 1 << ys);
    if (xs == 1) {
        // Eight means, each at most 255, so the pack cannot saturate. Only the low 8 bytes are
        // stored, as a full 16-byte store would write past the samples of this step.
        const __m128i mean = _mm_srli_epi16(pairs, 1 + ys);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(mean, mean));
        return;
    }
    // Adds the two words of each 32-bit lane, which gives the sums of four neighbouring samples
    // over all rows.
    const __m128i quads =
        _mm_add_epi32(_mm_and_si128(pairs, _mm_set1_epi32(0xFFFF)), _mm_srli_epi32(pairs, 16));
    // The shift divides by 4 << ys samples: 2 for (2, 0) and 4 for (2, 2), where the largest sum
    // is 4080 >> 4 = 255. Signed packing therefore leaves the values unchanged.
    const __m128i words = _mm_packs_epi32(_mm_srli_epi32(quads, 2 + ys), _mm_setzero_si128());
    const std::int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
    std::memcpy(out, &bytes, 4);
}

void SubSampleLineSse2(const void* Src, void* Dst, std::int32_t width, std::int32_t SrcStride,
                       std::int32_t XShift, std::int32_t YShift) {
    const int xs = XShift & 3, ys = YShift & 3;
    if (!IsSubSampleBlock(xs, ys) || width <= 0) return;
    if (xs == 0 && ys == 0) {
        std::memcpy(Dst, Src, std::size_t(width));
        return;
    }
    const auto* in = static_cast<const std::uint8_t*>(Src);
    auto* out = static_cast<std::uint8_t*>(Dst);
    // A step always consumes 16 bytes per line and yields 16, 8 or 4 samples for xs 0, 1 or 2. The
    // loop runs only while a full step fits, so the loads stay within the samples that `width`
    // covers. With width 21 and xs 1, steps start at 0 and 8 and the tail does 16..20.
    const std::int32_t perStep = 16 >> xs;
    std::int32_t i = 0;
    for (; i + perStep <= width; i += perStep)
        SubSampleStep(in + (std::int64_t(i) << xs), SrcStride, xs, ys, out + i);
    // SubSampleBlock takes the start of the row and an absolute index, so `in` must not have been
    // advanced.
    for (; i < width; ++i)
        out[i] = SubSampleBlock(in, SrcStride, i, xs, ys);
}

void SplitChromaPairsSse2(const void* Src, void* DstU, void* DstV, std::int32_t Count) {
    const auto* in = static_cast<const std::uint8_t*>(Src);
    auto* u = static_cast<std::uint8_t*>(DstU);
    auto* v = static_cast<std::uint8_t*>(DstV);
    const __m128i low = _mm_set1_epi16(0x00FF);
    std::int32_t i = 0;
    for (; i + 16 <= Count; i += 16) {
        // 32 source bytes hold 16 pairs. Even bytes are U and odd bytes V; both are isolated as
        // words of 0..255, so the unsigned pack only narrows them and keeps their order.
        const __m128i a = Load(in + 2 * i), b = Load(in + 2 * i + 16);
        Store(u + i, _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low)));
        Store(v + i, _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8)));
    }
    // The remaining 0..15 pairs go to the portable entry, with all three pointers moved past what
    // is done. U advances one byte per pair, the source two.
    kPlainLineKernels.SplitChromaPairs(in + 2 * i, u + i, v + i, Count - i);
}

// The filter over 8 samples in signed 16-bit lanes (every sum lies in -510..2554).
__m128i DeinterlaceWords(__m128i a2, __m128i a1, __m128i c, __m128i b1, __m128i b2) {
    // Multiplying by shifts and additions keeps everything in words. The final shift must be
    // arithmetic, because the outer taps can make the sum negative: with both at 255 and the rest
    // 0, (-510 + 4) >> 3 = -64, as in the scalar rule.
    __m128i v = _mm_slli_epi16(_mm_add_epi16(a1, b1), 2);
    v = _mm_add_epi16(v, _mm_add_epi16(c, c));
    v = _mm_sub_epi16(v, _mm_add_epi16(a2, b2));
    return _mm_srai_epi16(_mm_add_epi16(v, _mm_set1_epi16(4)), 3);
}

void DeinterlaceLineSse2(const void* Above2, const void* Above1, const void* Current,
                         const void* Below1, const void* Below2, void* Dst, std::int32_t Width,
                         std::int32_t Lo, std::int32_t Hi) {
    const TDeinterlaceTaps taps(Above2, Above1, Current, Below1, Below2, Lo, Hi);
    auto* out = static_cast<std::uint8_t*>(Dst);
    const __m128i zero = _mm_setzero_si128();
    // The limits are already in 0..255, so narrowing them to signed words loses nothing.
    const __m128i low = _mm_set1_epi16(std::int16_t(taps.lo));
    const __m128i high = _mm_set1_epi16(std::int16_t(taps.hi));
    std::int32_t i = 0;
    for (; i + 16 <= Width; i += 16) {
        const __m128i lines[5] = {Load(taps.above2 + i), Load(taps.above1 + i),
                                  Load(taps.current + i), Load(taps.below1 + i),
                                  Load(taps.below2 + i)};
        __m128i halves[2];
        // Unpacking with zero widens the low and then the high 8 samples of each line; the pack
        // after the loop joins the halves in the same order.
        for (int h = 0; h < 2; ++h) {
            __m128i w[5];
            for (int k = 0; k < 5; ++k)
                w[k] =
                    h == 0 ? _mm_unpacklo_epi8(lines[k], zero) : _mm_unpackhi_epi8(lines[k], zero);
            const __m128i v = DeinterlaceWords(w[0], w[1], w[2], w[3], w[4]);
            // Maximum before minimum, as in DeinterlaceSample: with crossed limits the upper one
            // must win here too, or the vector part and the tail would differ.
            halves[h] = _mm_min_epi16(_mm_max_epi16(v, low), high);
        }
        Store(out + i, _mm_packus_epi16(halves[0], halves[1]));
    }
    for (; i < Width; ++i)
        out[i] = DeinterlaceSample(taps, i);
}

} // namespace

const TPixelKernels kSse2LineKernels = {
    .SubSampleLine = SubSampleLineSse2,
    .SplitChromaPairs = SplitChromaPairsSse2,
    .DeinterlaceLine = DeinterlaceLineSse2,
};

} // namespace pelvor
