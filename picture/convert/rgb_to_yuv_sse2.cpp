#include "picture/convert/rgb_to_yuv_sse2.h"

#include <cstring>
#include <emmintrin.h>

namespace pelvor {
namespace {

// The factors of one output row placed at the colour bytes of a 4-byte pixel, twice.
__m128i PixelFactors(const std::int32_t row[3], const int rgbBytes[3]) {
    alignas(16) std::int16_t words[8] = {};
    for (int c = 0; c < 3; ++c)
        words[rgbBytes[c]] = words[rgbBytes[c] + 4] = std::int16_t(row[c]);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(words));
}

// Sums of products of four pixels (16 bytes) as four 32-bit lanes, in pixel order.
__m128i PixelSums(__m128i pixels, __m128i factors) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi8(pixels, zero), factors);
    const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi8(pixels, zero), factors);
    // Each pixel left two partial sums in neighbouring lanes: add them, keep lanes 0 and 2.
    const __m128i loSums = _mm_add_epi32(lo, _mm_srli_epi64(lo, 32));
    const __m128i hiSums = _mm_add_epi32(hi, _mm_srli_epi64(hi, 32));
    return _mm_unpacklo_epi64(_mm_shuffle_epi32(loSums, _MM_SHUFFLE(3, 1, 2, 0)),
                              _mm_shuffle_epi32(hiSums, _MM_SHUFFLE(3, 1, 2, 0)));
}

// Four 32-bit samples limited to 0..255, stored as four bytes.
void StoreFour(std::uint8_t* out, __m128i samples) {
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(samples, samples), samples);
    const std::int32_t four = _mm_cvtsi128_si32(bytes);
    std::memcpy(out, &four, 4);
}

// Block sums of pixel pairs (0+1, 2+3) of two lines, in lanes 0 and 1.
__m128i BlockSums(__m128i line0, __m128i line1) {
    const __m128i both = _mm_add_epi32(line0, line1);
    const __m128i pairs = _mm_add_epi32(both, _mm_srli_epi64(both, 32));
    return _mm_shuffle_epi32(pairs, _MM_SHUFFLE(3, 1, 2, 0));
}

} // namespace

void RgbLinePairTo420Sse2(const std::uint8_t* line0, const std::uint8_t* line1, std::int32_t pixels,
                          const int rgbBytes[3], const TRgbToYuvFixed& f, std::uint8_t* y0,
                          std::uint8_t* y1, std::uint8_t* u, std::uint8_t* v) {
    const __m128i yFactors = PixelFactors(f.y, rgbBytes);
    const __m128i uFactors = PixelFactors(f.u, rgbBytes);
    const __m128i vFactors = PixelFactors(f.v, rgbBytes);
    const __m128i lumaBias = _mm_set1_epi32(f.yOffset + TRgbToYuvFixed::round);
    // A block mean: four offsets and four halves, divided by 4 << fraction bits.
    const __m128i chromaBias = _mm_set1_epi32(4 * f.cOffset + 4 * TRgbToYuvFixed::round);
    for (std::int32_t x = 0; x < pixels; x += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line0 + 4 * x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line1 + 4 * x));
        StoreFour(y0 + x, _mm_srai_epi32(_mm_add_epi32(PixelSums(a, yFactors), lumaBias),
                                         kRgbToYuvFractionBits));
        StoreFour(y1 + x, _mm_srai_epi32(_mm_add_epi32(PixelSums(b, yFactors), lumaBias),
                                         kRgbToYuvFractionBits));
        const __m128i uBlocks =
            _mm_add_epi32(BlockSums(PixelSums(a, uFactors), PixelSums(b, uFactors)), chromaBias);
        const __m128i vBlocks =
            _mm_add_epi32(BlockSums(PixelSums(a, vFactors), PixelSums(b, vFactors)), chromaBias);
        alignas(16) std::uint8_t out[16];
        StoreFour(out, _mm_srai_epi32(uBlocks, kRgbToYuvFractionBits + 2));
        StoreFour(out + 4, _mm_srai_epi32(vBlocks, kRgbToYuvFractionBits + 2));
        u[x / 2] = out[0];
        u[x / 2 + 1] = out[1];
        v[x / 2] = out[4];
        v[x / 2 + 1] = out[5];
    }
}

} // namespace pelvor
