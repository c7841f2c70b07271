// SSE2 loops. They write the bytes of the plain loops: the vertical pass sums in 16-bit
// lanes only when the row's weights keep every partial sum inside them, and the horizontal
// pass multiplies pairs of 16-bit values into 32-bit sums; the rest of a line goes through
// the shared per-value arithmetic.
#include <emmintrin.h>

#include <cstring>

#include "picture/kernels/resample_loops.h"

namespace pelvor {
namespace {

// Sixteen columns per step in 16-bit lanes; returns the columns done.
std::int32_t MixColumnsInWords(const std::uint8_t* Src, std::int16_t* Dst, std::int32_t count,
                               const TFilterDescriptor& desc) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(32);
    std::int32_t c = 0;
    for (; c + 16 <= count; c += 16) {
        __m128i lo = half, hi = half;
        for (std::int32_t r = 0; r < desc.max_tap; ++r) {
            const __m128i bytes =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(Src + desc.Position(r, 0) + c));
            const __m128i weight = _mm_set1_epi16(std::int16_t(desc.Weight(r, 0)));
            lo = _mm_add_epi16(lo, _mm_mullo_epi16(_mm_unpacklo_epi8(bytes, zero), weight));
            hi = _mm_add_epi16(hi, _mm_mullo_epi16(_mm_unpackhi_epi8(bytes, zero), weight));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Dst + c), _mm_srai_epi16(lo, 6));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Dst + c + 8), _mm_srai_epi16(hi, 6));
    }
    return c;
}

// Eight columns per step with 32-bit sums, for any weights; returns the columns done.
std::int32_t MixColumnsInLongs(const std::uint8_t* Src, std::int16_t* Dst, std::int32_t count,
                               const TFilterDescriptor& desc) {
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
    return c;
}

template <int Values>
void Sse2HLine(const std::uint8_t* Src, std::int16_t* Dst, std::int32_t Width,
               const TFilterDescriptor* ClusterH) {
    const std::int32_t count = Width * Values;
    const TFilterDescriptor& desc = *ClusterH;
    std::int32_t c = RowSumsFitWords(desc) ? MixColumnsInWords(Src, Dst, count, desc)
                                           : MixColumnsInLongs(Src, Dst, count, desc);
    for (; c < count; ++c)
        Dst[c] = MixColumn(Src, c, desc);
}

// The 32-bit sums of four lanes each, added up lane-wise: one sum per input.
__m128i AddAcross(__m128i a0, __m128i a1, __m128i a2, __m128i a3) {
    const __m128i s01 = _mm_add_epi32(_mm_unpacklo_epi32(a0, a1), _mm_unpackhi_epi32(a0, a1));
    const __m128i s23 = _mm_add_epi32(_mm_unpacklo_epi32(a2, a3), _mm_unpackhi_epi32(a2, a3));
    return _mm_add_epi32(_mm_unpacklo_epi64(s01, s23), _mm_unpackhi_epi64(s01, s23));
}

// Rounds two vectors of 32-bit sums and clamps them to ClipL .. ClipH as eight words.
__m128i RoundAndClamp(__m128i a, __m128i b, __m128i low, __m128i high) {
    const __m128i half = _mm_set1_epi32(32);
    const __m128i words = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(a, half), 6),
                                          _mm_srai_epi32(_mm_add_epi32(b, half), 6));
    return _mm_min_epi16(_mm_max_epi16(words, low), high);
}

__m128i LoadTwoWords(const std::int16_t* at) {
    std::int32_t pair;
    std::memcpy(&pair, at, sizeof pair);
    return _mm_cvtsi32_si128(pair);
}

// One planar pixel's run (run_taps a multiple of 8) times its weights, as four 32-bit
// partial sums.
__m128i PlanarRunSums(const std::int16_t* src, const std::int16_t* weights, std::int32_t taps) {
    __m128i sum = _mm_setzero_si128();
    for (std::int32_t t = 0; t < taps; t += 8)
        sum = _mm_add_epi32(
            sum, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + t)),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + t))));
    return sum;
}

// The sums of planar pixels p .. p + 3. Runs of two and four taps, the common ones, put
// the taps of several pixels into one register: their weights follow each other already.
__m128i FourPlanarRuns(const std::int16_t* Src, const std::int32_t* start,
                       const std::int16_t* weights, std::int32_t taps, std::int32_t p) {
    if (taps == 2) {
        const __m128i ab =
            _mm_unpacklo_epi32(LoadTwoWords(Src + start[p]), LoadTwoWords(Src + start[p + 1]));
        const __m128i cd =
            _mm_unpacklo_epi32(LoadTwoWords(Src + start[p + 2]), LoadTwoWords(Src + start[p + 3]));
        return _mm_madd_epi16(_mm_unpacklo_epi64(ab, cd),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + 2 * p)));
    }
    auto four_words = [&](std::int32_t q) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(Src + start[q]));
    };
    if (taps == 4) {
        const __m128i* w = reinterpret_cast<const __m128i*>(weights + 4 * p);
        const __m128 m01 = _mm_castsi128_ps(_mm_madd_epi16(
            _mm_unpacklo_epi64(four_words(p), four_words(p + 1)), _mm_loadu_si128(w)));
        const __m128 m23 = _mm_castsi128_ps(_mm_madd_epi16(
            _mm_unpacklo_epi64(four_words(p + 2), four_words(p + 3)), _mm_loadu_si128(w + 1)));
        return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(m01, m23, _MM_SHUFFLE(2, 0, 2, 0))),
                             _mm_castps_si128(_mm_shuffle_ps(m01, m23, _MM_SHUFFLE(3, 1, 3, 1))));
    }
    auto sums = [&](std::int32_t q) {
        return PlanarRunSums(Src + start[q], weights + std::size_t(q) * taps, taps);
    };
    return AddAcross(sums(p), sums(p + 1), sums(p + 2), sums(p + 3));
}

// Eight pixels per step from the runs; tables without runs, and the rest of a line, take
// the shared arithmetic.
void PlanarVLine(const std::int16_t* Src, std::uint8_t* Dst, std::int32_t Width,
                 const TFilterDescriptor* ClusterW, std::int32_t ClipL, std::int32_t ClipH) {
    std::int32_t i = 0;
    if (const std::int32_t taps = ClusterW->run_taps) {
        const std::int32_t* start = ClusterW->run_start;
        const std::int16_t* weights = ClusterW->run_weights;
        const __m128i low = _mm_set1_epi16(std::int16_t(ClipL));
        const __m128i high = _mm_set1_epi16(std::int16_t(ClipH));
        for (; i + 8 <= Width; i += 8) {
            const __m128i words =
                RoundAndClamp(FourPlanarRuns(Src, start, weights, taps, i),
                              FourPlanarRuns(Src, start, weights, taps, i + 4), low, high);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(Dst + i), _mm_packus_epi16(words, words));
        }
    }
    for (; i < Width; ++i)
        Dst[i] = MixPixelValue(Src, ClusterW, i, 0, ClipL, ClipH);
}

// One 4-value pixel's run (run_taps even): two pixels per step, their values interleaved
// so that one multiply-add takes a pair of taps, as four 32-bit sums.
__m128i QuadRunSums(const std::int16_t* src, const std::int16_t* weights, std::int32_t taps) {
    __m128i sum = _mm_setzero_si128();
    for (std::int32_t t = 0; t < taps; t += 2) {
        const __m128i pair = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * t));
        std::int32_t weight_pair;
        std::memcpy(&weight_pair, weights + t, sizeof weight_pair);
        sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_unpacklo_epi16(pair, _mm_srli_si128(pair, 8)),
                                                _mm_set1_epi32(weight_pair)));
    }
    return sum;
}

void QuadVLine(const std::int16_t* Src, std::uint8_t* Dst, std::int32_t Width,
               const TFilterDescriptor* ClusterW, std::int32_t ClipL, std::int32_t ClipH) {
    std::int32_t i = 0;
    if (const std::int32_t taps = ClusterW->run_taps) {
        const std::int32_t* start = ClusterW->run_start;
        const std::int16_t* weights = ClusterW->run_weights;
        const __m128i low = _mm_set1_epi16(std::int16_t(ClipL));
        const __m128i high = _mm_set1_epi16(std::int16_t(ClipH));
        auto sums = [&](std::int32_t q) {
            return QuadRunSums(Src + start[q], weights + std::size_t(q) * taps, taps);
        };
        for (; i + 2 <= Width; i += 2) {
            const __m128i words = RoundAndClamp(sums(i), sums(i + 1), low, high);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(Dst + 4 * i),
                             _mm_packus_epi16(words, words));
        }
    }
    for (; i < Width; ++i)
        for (int k = 0; k < 4; ++k)
            Dst[4 * i + k] = MixPixelValue(Src, ClusterW, i, k, ClipL, ClipH);
}

template <int Values>
void Sse2VCopyLine(const std::int16_t* Src, std::uint8_t* Dst, std::int32_t Width,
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

// Eight pairs per step: the low words of each 32-bit pair (sign-extended) are U, the high
// ones V; packing with saturation keeps every 16-bit value as it is.
void Sse2SplitWordPairs(const std::int16_t* Src, std::int16_t* DstU, std::int16_t* DstV,
                        std::int32_t Count) {
    std::int32_t i = 0;
    for (; i + 8 <= Count; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Src + 2 * i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Src + 2 * i + 8));
        const __m128i u = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16),
                                          _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
        const __m128i v = _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(DstU + i), u);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(DstV + i), v);
    }
    kPlainResampleLoops.SplitWordPairs(Src + 2 * i, DstU + i, DstV + i, Count - i);
}

void Sse2MergeBytePairs(const std::uint8_t* SrcU, const std::uint8_t* SrcV, std::uint8_t* Dst,
                        std::int32_t Count) {
    std::int32_t i = 0;
    for (; i + 16 <= Count; i += 16) {
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(SrcU + i));
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(SrcV + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Dst + 2 * i), _mm_unpacklo_epi8(u, v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Dst + 2 * i + 16), _mm_unpackhi_epi8(u, v));
    }
    kPlainResampleLoops.MergeBytePairs(SrcU + i, SrcV + i, Dst + 2 * i, Count - i);
}

} // namespace

const TResampleLoops kSse2ResampleLoops = {
    .Planar_HProc = Sse2HLine<1>,
    .Planar_VProc = PlanarVLine,
    .Planar_VCopyProc = Sse2VCopyLine<1>,
    .RGB24_HProc = Sse2HLine<3>,
    .RGB24_VCopyProc = Sse2VCopyLine<3>,
    .RGB32_HProc = Sse2HLine<4>,
    .RGB32_VProc = QuadVLine,
    .RGB32_VCopyProc = Sse2VCopyLine<4>,
    .SplitWordPairs = Sse2SplitWordPairs,
    .MergeBytePairs = Sse2MergeBytePairs,
    .Planar_RunStep = 8,
    .RGB32_RunStep = 2,
};

} // namespace pelvor
