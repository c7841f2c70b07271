// SSE2 blending kernels. 8-bit samples: 16 per step, exact in 16-bit lanes. 32-bit pixels:
// 4 per step; a step whose destination pixels are all opaque or all transparent (the
// frames and the subtitle surfaces) is computed in vectors, any other step and the last
// Count mod 4 pixels by the portable arithmetic, so every byte equals the portable one.
#include <cstring>
#include <emmintrin.h>

#include "picture/kernels/blend_arithmetic.h"
#include "picture/kernels/pixel_kernels_plain.h"

namespace pelvor {
namespace {

using namespace blend;

__m128i Load(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

void Store(void* p, __m128i v) {
    _mm_storeu_si128(static_cast<__m128i*>(p), v);
}

// round((s * a + d * (255 - a)) / 255) in 16-bit lanes (each value below 2^8).
__m128i Mix16(__m128i s, __m128i d, __m128i a) {
    const __m128i inverse = _mm_sub_epi16(_mm_set1_epi16(255), a);
    __m128i v = _mm_add_epi16(_mm_mullo_epi16(s, a), _mm_mullo_epi16(d, inverse));
    v = _mm_add_epi16(v, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), 8);
}

// Mix16 over 16 bytes with 16 alpha bytes.
__m128i Mix8(__m128i s, __m128i d, __m128i a) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i low =
        Mix16(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(a, zero));
    const __m128i high =
        Mix16(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(a, zero));
    return _mm_packus_epi16(low, high);
}

// round(a * m / 255) in 16-bit lanes.
__m128i ScaleAlpha16(__m128i a, __m128i m) {
    const __m128i v = _mm_add_epi16(_mm_mullo_epi16(a, m), _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), 8);
}

bool AllLanesEqual(__m128i a, __m128i b) {
    return _mm_movemask_epi8(_mm_cmpeq_epi32(a, b)) == 0xFFFF;
}

// Four source pixels with alphas `alpha` (one 0..255 value per 32-bit lane) over the four
// pixels at out. False when the step needs the portable arithmetic.
bool Over4(__m128i source, __m128i alpha, std::uint8_t* out, int alphaByte) {
    const __m128i zero = _mm_setzero_si128();
    if (AllLanesEqual(alpha, zero)) return true;
    const int shift = 8 * alphaByte;
    const __m128i alphaMask = _mm_set1_epi32(std::int32_t(0xFFu << shift));
    const __m128i dst = Load(out);
    const __m128i dstAlpha = _mm_and_si128(dst, alphaMask);
    if (AllLanesEqual(dstAlpha, alphaMask)) {
        // Opaque destination: every byte mixed, the alpha byte kept at 255.
        __m128i bytes = _mm_or_si128(alpha, _mm_slli_epi32(alpha, 8));
        bytes = _mm_or_si128(bytes, _mm_slli_epi32(bytes, 16));
        Store(out, _mm_or_si128(Mix8(source, dst, bytes), alphaMask));
        return true;
    }
    if (AllLanesEqual(dstAlpha, zero)) {
        // Transparent destination: the source colour with its alpha wherever alpha > 0.
        const __m128i covered = _mm_cmpgt_epi32(alpha, zero);
        const __m128i pixel =
            _mm_or_si128(_mm_andnot_si128(alphaMask, source), _mm_slli_epi32(alpha, shift));
        Store(out, _mm_or_si128(_mm_and_si128(covered, pixel), _mm_andnot_si128(covered, dst)));
        return true;
    }
    return false;
}

// The portable arithmetic for four pixels whose alphas are in `alphas`.
void Over4Portable(const std::uint8_t* source, int sourceStep, const std::uint32_t alphas[4],
                   std::uint8_t* out, int alphaByte) {
    for (int i = 0; i < 4; ++i)
        OverPixel(source + i * sourceStep, out + 4 * i, int(alphas[i]), alphaByte);
}

// The alphas of four source pixels: their byte alphaByte, times a main alpha unless 255.
__m128i PixelAlphas(__m128i source, int alphaByte, int mainAlpha) {
    const __m128i alpha = _mm_and_si128(_mm_srli_epi32(source, 8 * alphaByte), _mm_set1_epi32(255));
    if (mainAlpha == 255) return alpha;
    return ScaleAlpha16(alpha, _mm_set1_epi32(mainAlpha));
}

// Source pixels over the destination, alphas from their own byte times mainAlpha; the
// tail goes to `tail`, the portable kernel of the same entry.
template <typename Tail>
void OverLineSse2(const void* Src, void* Dst, std::int32_t Count, int alphaByte, int mainAlpha,
                  Tail tail) {
    const auto* in = static_cast<const std::uint8_t*>(Src);
    auto* out = static_cast<std::uint8_t*>(Dst);
    std::int32_t i = 0;
    for (; i + 4 <= Count; i += 4, in += 16, out += 16) {
        const __m128i source = Load(in);
        const __m128i alpha = PixelAlphas(source, alphaByte, mainAlpha);
        if (Over4(source, alpha, out, alphaByte)) continue;
        alignas(16) std::uint32_t alphas[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(alphas), alpha);
        Over4Portable(in, 4, alphas, out, alphaByte);
    }
    tail(in, out, Count - i);
}

void AlphaBlend32Sse2(const void* Src, void* Dst, std::int32_t Count) {
    OverLineSse2(Src, Dst, Count, 3, 255, [](const void* s, void* d, std::int32_t n) {
        kPlainBlendKernels.AlphaBlend32(s, d, n);
    });
}

void AlphaBlend32LsbSse2(const void* Src, void* Dst, std::int32_t Count) {
    OverLineSse2(Src, Dst, Count, 0, 255, [](const void* s, void* d, std::int32_t n) {
        kPlainBlendKernels.AlphaBlend32Lsb(s, d, n);
    });
}

void AlphaBlend32MainSse2(const void* Src, void* Dst, std::int32_t Count, std::int32_t MainAlpha) {
    const int m = ClampAlpha(MainAlpha);
    OverLineSse2(Src, Dst, Count, 3, m, [m](const void* s, void* d, std::int32_t n) {
        kPlainBlendKernels.AlphaBlend32Main(s, d, n, m);
    });
}

void AlphaBlend32MainLsbSse2(const void* Src, void* Dst, std::int32_t Count,
                             std::int32_t MainAlpha) {
    const int m = ClampAlpha(MainAlpha);
    OverLineSse2(Src, Dst, Count, 0, m, [m](const void* s, void* d, std::int32_t n) {
        kPlainBlendKernels.AlphaBlend32MainLsb(s, d, n, m);
    });
}

// Four pixels at a time with one alpha for all, or one colour through a mask.
template <typename Step, typename Tail> void FourAtATime(std::int32_t Count, Step step, Tail tail) {
    std::int32_t i = 0;
    for (; i + 4 <= Count; i += 4)
        step(i);
    tail(i, Count - i);
}

void MainAlphaBlend32Sse2(const void* Src, void* Dst, std::int32_t Count, std::int32_t Alpha) {
    const int a = ClampAlpha(Alpha);
    const auto* in = static_cast<const std::uint8_t*>(Src);
    auto* out = static_cast<std::uint8_t*>(Dst);
    const __m128i alpha = _mm_set1_epi32(a);
    const std::uint32_t alphas[4] = {std::uint32_t(a), std::uint32_t(a), std::uint32_t(a),
                                     std::uint32_t(a)};
    FourAtATime(
        Count,
        [&](std::int32_t i) {
            if (!Over4(Load(in + 4 * i), alpha, out + 4 * i, 3))
                Over4Portable(in + 4 * i, 4, alphas, out + 4 * i, 3);
        },
        [&](std::int32_t i, std::int32_t n) {
            kPlainBlendKernels.MainAlphaBlend32(in + 4 * i, out + 4 * i, n, a);
        });
}

void BlendColorMask32Sse2(const void* Mask, void* Dst, std::int32_t Count, std::uint32_t Color,
                          std::int32_t Opacity) {
    const int opacity = ClampOpacity(Opacity);
    const auto* mask = static_cast<const std::uint8_t*>(Mask);
    auto* out = static_cast<std::uint8_t*>(Dst);
    std::uint8_t colour[4];
    std::memcpy(colour, &Color, 4);
    const __m128i source = _mm_set1_epi32(std::int32_t(Color));
    const __m128i zero = _mm_setzero_si128();
    FourAtATime(
        Count,
        [&](std::int32_t i) {
            std::int32_t masks;
            std::memcpy(&masks, mask + i, 4);
            if (masks == 0) return;
            // Mask bytes to 32-bit lanes, then (m * opacity + 128) >> 8 in 16-bit lanes.
            const __m128i m =
                _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(masks), zero), zero);
            const __m128i alpha = _mm_srli_epi16(
                _mm_add_epi16(_mm_mullo_epi16(m, _mm_set1_epi32(opacity)), _mm_set1_epi32(128)), 8);
            if (Over4(source, alpha, out + 4 * i, 3)) return;
            alignas(16) std::uint32_t alphas[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(alphas), alpha);
            Over4Portable(colour, 0, alphas, out + 4 * i, 3);
        },
        [&](std::int32_t i, std::int32_t n) {
            kPlainBlendKernels.BlendColorMask32(mask + i, out + 4 * i, n, Color, opacity);
        });
}

// 16 samples per step, each with its alpha from `alphas(i)`.
template <typename Alphas, typename Tail>
void Blend8Sse2(const void* Src, void* Dst, std::int32_t Count, Alphas alphas, Tail tail) {
    const auto* in = static_cast<const std::uint8_t*>(Src);
    auto* out = static_cast<std::uint8_t*>(Dst);
    std::int32_t i = 0;
    for (; i + 16 <= Count; i += 16)
        Store(out + i, Mix8(Load(in + i), Load(out + i), alphas(i)));
    tail(i, Count - i);
}

void AlphaBlend8Sse2(const void* Src, void* Dst, std::int32_t Count, const void* AlphaLine) {
    const auto* alpha = static_cast<const std::uint8_t*>(AlphaLine);
    Blend8Sse2(
        Src, Dst, Count, [alpha](std::int32_t i) { return Load(alpha + i); },
        [&](std::int32_t i, std::int32_t n) {
            kPlainBlendKernels.AlphaBlend8(static_cast<const std::uint8_t*>(Src) + i,
                                           static_cast<std::uint8_t*>(Dst) + i, n, alpha + i);
        });
}

void MainAlphaBlend8Sse2(const void* Src, void* Dst, std::int32_t Count, std::int32_t Alpha) {
    const int a = ClampAlpha(Alpha);
    const __m128i alpha = _mm_set1_epi8(char(a));
    Blend8Sse2(
        Src, Dst, Count, [alpha](std::int32_t) { return alpha; },
        [&](std::int32_t i, std::int32_t n) {
            kPlainBlendKernels.MainAlphaBlend8(static_cast<const std::uint8_t*>(Src) + i,
                                               static_cast<std::uint8_t*>(Dst) + i, n, a);
        });
}

void AlphaBlend8MainSse2(const void* Src, void* Dst, std::int32_t Count, const void* AlphaLine,
                         std::int32_t MainAlpha) {
    const int m = ClampAlpha(MainAlpha);
    const auto* alpha = static_cast<const std::uint8_t*>(AlphaLine);
    const __m128i main = _mm_set1_epi16(std::int16_t(m));
    const __m128i zero = _mm_setzero_si128();
    Blend8Sse2(
        Src, Dst, Count,
        [&](std::int32_t i) {
            const __m128i a = Load(alpha + i);
            return _mm_packus_epi16(ScaleAlpha16(_mm_unpacklo_epi8(a, zero), main),
                                    ScaleAlpha16(_mm_unpackhi_epi8(a, zero), main));
        },
        [&](std::int32_t i, std::int32_t n) {
            kPlainBlendKernels.AlphaBlend8Main(static_cast<const std::uint8_t*>(Src) + i,
                                               static_cast<std::uint8_t*>(Dst) + i, n, alpha + i,
                                               m);
        });
}

} // namespace

const TPixelKernels kSse2BlendKernels = {
    .AlphaBlend32 = AlphaBlend32Sse2,
    .AlphaBlend32Lsb = AlphaBlend32LsbSse2,
    .MainAlphaBlend32 = MainAlphaBlend32Sse2,
    .AlphaBlend32Main = AlphaBlend32MainSse2,
    .AlphaBlend32MainLsb = AlphaBlend32MainLsbSse2,
    .BlendColorMask32 = BlendColorMask32Sse2,
    .AlphaBlend8 = AlphaBlend8Sse2,
    .MainAlphaBlend8 = MainAlphaBlend8Sse2,
    .AlphaBlend8Main = AlphaBlend8MainSse2,
};

} // namespace pelvor
