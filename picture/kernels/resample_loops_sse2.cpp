// SSE2 loops: eight columns of the vertical pass and sixteen values of the line store per
// step, with 32-bit sums, so they write the bytes of the plain loops; the rest of a line
// goes through the shared per-column arithmetic.
#include <emmintrin.h>

#include "picture/kernels/resample_loops.h"

namespace pelvor {
namespace {

template <int Values>
void HLine(const std::uint8_t* Src, std::int16_t* Dst, std::int32_t Width,
           const TFilterDescriptor* ClusterH) {
    const std::int32_t count = Width * Values;
    const TFilterDescriptor& desc = *ClusterH;
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi32(32);
    std::int32_t c = 0;
    for (; c + 8 <= count; c += 8) {
        __m128i lo = half, hi = half;
        for (std::int32_t r = 0; r < desc.max_tap; ++r) {
            const __m128i bytes =
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(Src + desc.Position(r, 0) + c));
            const __m128i words = _mm_unpacklo_epi8(bytes, zero);
            const __m128i weight = _mm_set1_epi16(std::int16_t(desc.Weight(r, 0)));
            const __m128i low = _mm_mullo_epi16(words, weight);
            const __m128i high = _mm_mulhi_epi16(words, weight);
            lo = _mm_add_epi32(lo, _mm_unpacklo_epi16(low, high));
            hi = _mm_add_epi32(hi, _mm_unpackhi_epi16(low, high));
        }
        const __m128i packed = _mm_packs_epi32(_mm_srai_epi32(lo, 6), _mm_srai_epi32(hi, 6));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Dst + c), packed);
    }
    for (; c < count; ++c)
        Dst[c] = MixColumn(Src, c, desc);
}

template <int Values>
void VCopyLine(const std::int16_t* Src, std::uint8_t* Dst, std::int32_t Width,
               const TFilterDescriptor*, std::int32_t ClipL, std::int32_t ClipH) {
    const std::int32_t count = Width * Values;
    const __m128i low = _mm_set1_epi16(std::int16_t(ClipL));
    const __m128i high = _mm_set1_epi16(std::int16_t(ClipH));
    std::int32_t c = 0;
    for (; c + 16 <= count; c += 16) {
        auto clamp = [&](const std::int16_t* at) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            return _mm_min_epi16(_mm_max_epi16(v, low), high);
        };
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Dst + c),
                         _mm_packus_epi16(clamp(Src + c), clamp(Src + c + 8)));
    }
    for (; c < count; ++c)
        Dst[c] = ClampToByte(Src[c], ClipL, ClipH);
}

} // namespace

const TResampleLoops kSse2ResampleLoops = {
    .Planar_HProc = HLine<1>,
    .Planar_VCopyProc = VCopyLine<1>,
    .RGB24_HProc = HLine<3>,
    .RGB24_VCopyProc = VCopyLine<3>,
    .RGB32_HProc = HLine<4>,
    .RGB32_VCopyProc = VCopyLine<4>,
};

} // namespace pelvor
