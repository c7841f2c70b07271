// AVX2 loops for planes. The vertical pass: thirty-two columns per step in 16-bit lanes
// when the row's weights keep every partial sum inside them (as the SSE2 loop decides), the
// rest through the SSE2 level's loop. The horizontal pass: eight pixels per step, 32-bit
// sums, from the windows where the table has them (upscales: two loads and a permute per
// pair of taps), else from the runs. Compiled for AVX2 function by function, so that the
// file can share a unit with code for any processor.
#include <immintrin.h>

#include <algorithm>
#include <cstring>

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

__attribute__((target("avx2"))) __m256i Avx2TwoHalves(__m128i low, __m128i high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

__m128i Avx2LoadHalf(const std::int16_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// Runs of four taps, pixels q .. q + 3 in one register: two sums each.
__attribute__((target("avx2"))) __m256i Avx2PlanarQuad(const std::int16_t* Src,
                                                       const std::int32_t* start,
                                                       const std::int16_t* weights,
                                                       std::int32_t q) {
    auto words = [&](std::int32_t r) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(Src + start[r]));
    };
    const __m256i values = Avx2TwoHalves(_mm_unpacklo_epi64(words(q), words(q + 1)),
                                         _mm_unpacklo_epi64(words(q + 2), words(q + 3)));
    return _mm256_madd_epi16(values,
                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + 4 * q)));
}

// Runs of a multiple of eight taps, pixels q and q + 1 in one register: four partial sums
// each.
__attribute__((target("avx2"))) __m256i Avx2PlanarPair(const std::int16_t* Src,
                                                       const std::int32_t* start,
                                                       const std::int16_t* weights,
                                                       std::int32_t taps, std::int32_t q) {
    __m256i sum = _mm256_setzero_si256();
    const std::int16_t* first = weights + std::size_t(q) * taps;
    const std::int16_t* second = first + taps;
    for (std::int32_t t = 0; t < taps; t += 8)
        sum = _mm256_add_epi32(
            sum,
            _mm256_madd_epi16(Avx2TwoHalves(Avx2LoadHalf(Src + start[q] + t),
                                            Avx2LoadHalf(Src + start[q + 1] + t)),
                              Avx2TwoHalves(Avx2LoadHalf(first + t), Avx2LoadHalf(second + t))));
    return sum;
}

// The sums of planar pixels p .. p + 7, in order.
__attribute__((target("avx2"))) __m256i Avx2EightPlanarRuns(const std::int16_t* Src,
                                                            const std::int32_t* start,
                                                            const std::int16_t* weights,
                                                            std::int32_t taps, std::int32_t p) {
    if (taps == 2) {
        // Each pixel's two values are one 32-bit element.
        auto two = [&](std::int32_t q) {
            std::int32_t pair;
            std::memcpy(&pair, Src + start[q], sizeof pair);
            return _mm_cvtsi32_si128(pair);
        };
        auto four = [&](std::int32_t q) {
            return _mm_unpacklo_epi64(_mm_unpacklo_epi32(two(q), two(q + 1)),
                                      _mm_unpacklo_epi32(two(q + 2), two(q + 3)));
        };
        return _mm256_madd_epi16(
            Avx2TwoHalves(four(p), four(p + 4)),
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + 2 * p)));
    }
    if (taps == 4) {
        // Lanes (p, p+1, p+4, p+5) and (p+2, p+3, p+6, p+7): 64-bit pairs reordered.
        return _mm256_permute4x64_epi64(
            _mm256_hadd_epi32(Avx2PlanarQuad(Src, start, weights, p),
                              Avx2PlanarQuad(Src, start, weights, p + 4)),
            _MM_SHUFFLE(3, 1, 2, 0));
    }
    const __m256i sums =
        _mm256_hadd_epi32(_mm256_hadd_epi32(Avx2PlanarPair(Src, start, weights, taps, p),
                                            Avx2PlanarPair(Src, start, weights, taps, p + 2)),
                          _mm256_hadd_epi32(Avx2PlanarPair(Src, start, weights, taps, p + 4),
                                            Avx2PlanarPair(Src, start, weights, taps, p + 6)));
    // Lanes (p, p+2, p+4, p+6) and (p+1, p+3, p+5, p+7).
    return _mm256_permutevar8x32_epi32(sums, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// The sums of the 8 pixels of window group g, in order. Pixel l's pair of taps j starts
// at offset o + 2j from the base: an even offset is element o / 2 + j of the load at the
// base, an odd one the same element of the load one value later.
template <int Pairs>
__attribute__((target("avx2"))) __m256i
Avx2WindowSums(const std::int16_t* Src, const TFilterDescriptor& first, std::int32_t g) {
    const std::int16_t* at = Src + first.window_base[g];
    const __m256i even = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i odd = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
    const __m256i offsets = _mm256_cvtepu8_epi32(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(first.window_offsets + 8 * g)));
    const __m256 odd_lanes = _mm256_castsi256_ps(_mm256_slli_epi32(offsets, 31));
    const __m256i index = _mm256_srli_epi32(offsets, 1);
    const __m256i* weights =
        reinterpret_cast<const __m256i*>(first.window_weights + std::size_t(g) * 16 * Pairs);
    __m256i sum = _mm256_setzero_si256();
    for (int j = 0; j < Pairs; ++j) {
        const __m256i at_j = _mm256_add_epi32(index, _mm256_set1_epi32(j));
        const __m256i pairs = _mm256_castps_si256(_mm256_blendv_ps(
            _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(even, at_j)),
            _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(odd, at_j)), odd_lanes));
        sum = _mm256_add_epi32(sum, _mm256_madd_epi16(pairs, _mm256_loadu_si256(weights + j)));
    }
    return sum;
}

// Rounds eight 32-bit sums, clamps them and stores them as bytes.
__attribute__((target("avx2"))) void Avx2StoreEight(__m256i sums, std::uint8_t* Dst, __m128i low,
                                                    __m128i high) {
    const __m256i rounded = _mm256_srai_epi32(_mm256_add_epi32(sums, _mm256_set1_epi32(32)), 6);
    const __m128i words =
        _mm_packs_epi32(_mm256_castsi256_si128(rounded), _mm256_extracti128_si256(rounded, 1));
    const __m128i clamped = _mm_min_epi16(_mm_max_epi16(words, low), high);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(Dst), _mm_packus_epi16(clamped, clamped));
}

// Pixels 0 .. 8 x groups - 1 from the windows.
template <int Pairs>
__attribute__((target("avx2"))) void
Avx2WindowedPixels(const std::int16_t* Src, std::uint8_t* Dst, std::int32_t groups,
                   const TFilterDescriptor& first, __m128i low, __m128i high) {
    for (std::int32_t g = 0; g < groups; ++g)
        Avx2StoreEight(Avx2WindowSums<Pairs>(Src, first, g), Dst + 8 * g, low, high);
}

__attribute__((target("avx2"))) void Avx2WindowedPixels(std::int32_t taps, const std::int16_t* Src,
                                                        std::uint8_t* Dst, std::int32_t groups,
                                                        const TFilterDescriptor& first, __m128i low,
                                                        __m128i high) {
    switch (taps) {
    case 2:
        return Avx2WindowedPixels<1>(Src, Dst, groups, first, low, high);
    case 4:
        return Avx2WindowedPixels<2>(Src, Dst, groups, first, low, high);
    case 8:
        return Avx2WindowedPixels<4>(Src, Dst, groups, first, low, high);
    default:
        return Avx2WindowedPixels<8>(Src, Dst, groups, first, low, high);
    }
}

__attribute__((target("avx2"))) void Avx2PlanarVLine(const std::int16_t* Src, std::uint8_t* Dst,
                                                     std::int32_t Width,
                                                     const TFilterDescriptor* ClusterW,
                                                     std::int32_t ClipL, std::int32_t ClipH) {
    std::int32_t i = 0;
    if (const std::int32_t taps = ClusterW->run_taps) {
        const __m128i low = _mm_set1_epi16(std::int16_t(ClipL));
        const __m128i high = _mm_set1_epi16(std::int16_t(ClipH));
        const std::int32_t windowed = std::min(Width / 8, ClusterW->window_groups);
        Avx2WindowedPixels(taps, Src, Dst, windowed, *ClusterW, low, high);
        i = 8 * windowed;
        for (; i + 8 <= Width; i += 8)
            Avx2StoreEight(
                Avx2EightPlanarRuns(Src, ClusterW->run_start, ClusterW->run_weights, taps, i),
                Dst + i, low, high);
    }
    for (; i < Width; ++i)
        Dst[i] = MixPixelValue(Src, ClusterW, i, 0, ClipL, ClipH);
}

} // namespace

const TResampleLoops kAvx2ResampleLoops = {
    .Planar_HProc = Avx2HLine<1>,
    .Planar_VProc = Avx2PlanarVLine,
    .RGB24_HProc = Avx2HLine<3>,
    .RGB32_HProc = Avx2HLine<4>,
    .Planar_RunStep = 8,
};

} // namespace pelvor
