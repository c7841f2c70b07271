// Portable blending kernels: one pixel or sample per step.
#include <cstring>

#include "picture/kernels/blend_arithmetic.h"
#include "picture/kernels/pixel_kernels_plain.h"

namespace pelvor {
namespace {

using namespace blend;

// Each source pixel over its destination pixel, with the alpha `alphaOf` gives it.
template <typename AlphaOf>
void OverLine(const void* Src, void* Dst, std::int32_t Count, int alphaByte, AlphaOf alphaOf) {
    const auto* in = static_cast<const std::uint8_t*>(Src);
    auto* out = static_cast<std::uint8_t*>(Dst);
    // Both pointers move 4 bytes per pixel, and a Count of 0 or less writes nothing. alphaOf sees
    // the whole source pixel, so one loop serves alphas stored in the pixel, constant ones and
    // products of both.
    for (std::int32_t i = 0; i < Count; ++i, in += 4, out += 4)
        OverPixel(in, out, alphaOf(in), alphaByte);
}

void AlphaBlend32Plain(const void* Src, void* Dst, std::int32_t Count) {
    OverLine(Src, Dst, Count, 3, [](const std::uint8_t* p) { return int(p[3]); });
}

void AlphaBlend32LsbPlain(const void* Src, void* Dst, std::int32_t Count) {
    OverLine(Src, Dst, Count, 0, [](const std::uint8_t* p) { return int(p[0]); });
}

// The source's own byte 3 is ignored. An Alpha of 300 is clamped to 255, which copies the colours
// and makes the pixel opaque.
void MainAlphaBlend32Plain(const void* Src, void* Dst, std::int32_t Count, std::int32_t Alpha) {
    const int a = ClampAlpha(Alpha);
    OverLine(Src, Dst, Count, 3, [a](const std::uint8_t*) { return a; });
}

void AlphaBlend32MainPlain(const void* Src, void* Dst, std::int32_t Count, std::int32_t MainAlpha) {
    const int m = ClampAlpha(MainAlpha);
    // The two alphas multiply: a pixel alpha of 128 with a main alpha of 128 gives 64.
    OverLine(Src, Dst, Count, 3, [m](const std::uint8_t* p) { return ScaleAlpha(p[3], m); });
}

void AlphaBlend32MainLsbPlain(const void* Src, void* Dst, std::int32_t Count,
                              std::int32_t MainAlpha) {
    const int m = ClampAlpha(MainAlpha);
    OverLine(Src, Dst, Count, 0, [m](const std::uint8_t* p) { return ScaleAlpha(p[0], m); });
}

void BlendColorMask32Plain(const void* Mask, void* Dst, std::int32_t Count, std::uint32_t Color,
                           std::int32_t Opacity) {
    // Opacity runs to 256, not 255, so that full opacity keeps each mask byte as it is; at 128, a
    // mask byte of 255 gives (32640 + 128) >> 8 = 128.
    const int opacity = ClampOpacity(Opacity);
    std::uint8_t colour[4];
    // Copied in memory order, the order of the destination's bytes. Byte 3 of Color has no effect,
    // as OverPixel takes the alpha from the mask.
    std::memcpy(colour, &Color, 4);
    const auto* mask = static_cast<const std::uint8_t*>(Mask);
    auto* out = static_cast<std::uint8_t*>(Dst);
    for (std::int32_t i = 0; i < Count; ++i, out += 4)
        OverPixel(colour, out, MaskAlpha(mask[i], opacity), 3);
}

void AlphaBlend8Plain(const void* Src, void* Dst, std::int32_t Count, const void* AlphaLine) {
    const auto* in = static_cast<const std::uint8_t*>(Src);
    const auto* alpha = static_cast<const std::uint8_t*>(AlphaLine);
    auto* out = static_cast<std::uint8_t*>(Dst);
    // Samples carry no alpha of their own, so the destination counts as opaque: 200 over 100 with
    // alpha 128 gives 150.
    for (std::int32_t i = 0; i < Count; ++i)
        out[i] = Mix(in[i], out[i], alpha[i]);
}

void MainAlphaBlend8Plain(const void* Src, void* Dst, std::int32_t Count, std::int32_t Alpha) {
    // Mix weighs the destination by 255 - a, which would turn negative for an alpha above 255.
    const int a = ClampAlpha(Alpha);
    const auto* in = static_cast<const std::uint8_t*>(Src);
    auto* out = static_cast<std::uint8_t*>(Dst);
    for (std::int32_t i = 0; i < Count; ++i)
        out[i] = Mix(in[i], out[i], a);
}

void AlphaBlend8MainPlain(const void* Src, void* Dst, std::int32_t Count, const void* AlphaLine,
                          std::int32_t MainAlpha) {
    const int m = ClampAlpha(MainAlpha);
    const auto* in = static_cast<const std::uint8_t*>(Src);
    const auto* alpha = static_cast<const std::uint8_t*>(AlphaLine);
    auto* out = static_cast<std::uint8_t*>(Dst);
    for (std::int32_t i = 0; i < Count; ++i)
        out[i] = Mix(in[i], out[i], ScaleAlpha(alpha[i], m));
}

} // namespace

// The SSE2 kernels finish the end of a line through these entries, so a change of rounding here
// needs the same change in their vector steps, or the last pixels of a line would differ from the
// rest.
const TPixelKernels kPlainBlendKernels = {
    .AlphaBlend32 = AlphaBlend32Plain,
    .AlphaBlend32Lsb = AlphaBlend32LsbPlain,
    .MainAlphaBlend32 = MainAlphaBlend32Plain,
    .AlphaBlend32Main = AlphaBlend32MainPlain,
    .AlphaBlend32MainLsb = AlphaBlend32MainLsbPlain,
    .BlendColorMask32 = BlendColorMask32Plain,
    .AlphaBlend8 = AlphaBlend8Plain,
    .MainAlphaBlend8 = MainAlphaBlend8Plain,
    .AlphaBlend8Main = AlphaBlend8MainPlain,
};

} // namespace pelvor
