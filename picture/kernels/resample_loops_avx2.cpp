// AVX2 vertical pass: thirty-two columns per step in 16-bit lanes when the row's weights
// keep every partial sum inside them (as the SSE2 loop decides), the rest through the SSE2
// level's loop. Compiled for AVX2 function by function, so that the file can share a unit
// with code for any processor.
#include <immintrin.h>

#include "picture/kernels/resample_loops.h"

namespace pelvor {
namespace {

template <int Values>
__attribute__((target("avx2"))) void Avx2HLine(const std::uint8_t* Src, std::int16_t* Dst,
                                               std::int32_t Width,
                                               const TFilterDescriptor* ClusterH) {
    const std::int32_t count = Width * Values;
    const TFilterDescriptor& desc = *ClusterH;
    std::int32_t c = 0;
    if (RowSumsFitWords(desc)) {
        const __m256i half = _mm256_set1_epi16(32);
        for (; c + 32 <= count; c += 32) {
            __m256i lo = half, hi = half;
            for (std::int32_t r = 0; r < desc.max_tap; ++r) {
                const std::uint8_t* at = Src + desc.Position(r, 0) + c;
                const __m256i weight = _mm256_set1_epi16(std::int16_t(desc.Weight(r, 0)));
                const __m256i low =
                    _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
                const __m256i high = _mm256_cvtepu8_epi16(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16)));
                lo = _mm256_add_epi16(lo, _mm256_mullo_epi16(low, weight));
                hi = _mm256_add_epi16(hi, _mm256_mullo_epi16(high, weight));
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(Dst + c), _mm256_srai_epi16(lo, 6));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(Dst + c + 16), _mm256_srai_epi16(hi, 6));
        }
    }
    // The remaining columns, as the next level down writes them.
    kSse2ResampleLoops.Planar_HProc(Src + c, Dst + c, count - c, ClusterH);
}

} // namespace

const TResampleLoops kAvx2ResampleLoops = {
    .Planar_HProc = Avx2HLine<1>,
    .RGB24_HProc = Avx2HLine<3>,
    .RGB32_HProc = Avx2HLine<4>,
};

} // namespace pelvor
