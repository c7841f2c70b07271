// The line kernels that picture code runs in its inner loops, reached through one table
// bound once to the best variant the processor supports. Every variant of an entry writes
// the same bytes; lines need no alignment; a count of 0 writes nothing. A variant table of
// one level and role sets the entries it has; the others stay null.
#pragma once

#include <cstdint>

namespace pelvor {

// Reduces the block row at Src (lines Src + k * SrcStride) to `width` samples of one line
// at chroma resolution; see TPixelKernels::SubSampleLine.
using TSubSampleProc = void (*)(const void* Src, void* Dst, std::int32_t width,
                                std::int32_t SrcStride, std::int32_t XShift, std::int32_t YShift);

struct TPixelKernels {
    // Count bytes from Src to Dst; the regions may overlap.
    void (*FastMove)(const void* Src, void* Dst, std::int32_t Count) = nullptr;
    // Count 16-bit pixels; Value holds the pixel in both halves (callers double it).
    void (*FillPixels16)(void* Dst, std::int32_t Count, std::uint32_t Value) = nullptr;
    // Count 3-byte pixels, each the three low bytes of Value in memory order.
    void (*FillPixels24)(void* Dst, std::int32_t Count, std::uint32_t Value) = nullptr;
    // Count 32-bit pixels of Value (little-endian).
    void (*FillPixels32)(void* Dst, std::int32_t Count, std::uint32_t Value) = nullptr;
    // In Count 32-bit pixels the byte at Channel (0..3) becomes Value; the others stay.
    void (*SetPixelChannel32)(void* Dst, std::int32_t Count, std::int32_t Channel,
                              std::uint32_t Value) = nullptr;

    // Blending: every entry lays a source of straight (not premultiplied) alpha a over the
    // destination with the Porter-Duff "over", rounded once per byte. a = 0 leaves the
    // destination, a = 255 replaces it; over an opaque destination each colour byte becomes
    // round((s * a + d * (255 - a)) / 255) and the alpha stays 255; over a transparent one
    // the pixel becomes the source colour with alpha a. A main alpha or opacity is
    // multiplied into a first, rounded the same way; arguments outside their ranges are
    // clamped into them. 32-bit pixels hold their alpha in byte 3 (the Lsb entries: byte 0)
    // of source and destination alike; 8-bit samples are blended as opaque samples.
    void (*AlphaBlend32)(const void* Src, void* Dst, std::int32_t Count) = nullptr;
    void (*AlphaBlend32Lsb)(const void* Src, void* Dst, std::int32_t Count) = nullptr;
    // Every source pixel counts as opaque colour of alpha Alpha (0..255), alpha in byte 3.
    void (*MainAlphaBlend32)(const void* Src, void* Dst, std::int32_t Count,
                             std::int32_t Alpha) = nullptr;
    // The source alpha times MainAlpha / 255 (0..255).
    void (*AlphaBlend32Main)(const void* Src, void* Dst, std::int32_t Count,
                             std::int32_t MainAlpha) = nullptr;
    void (*AlphaBlend32MainLsb)(const void* Src, void* Dst, std::int32_t Count,
                                std::int32_t MainAlpha) = nullptr;
    // Color (its byte 3 ignored) with alpha Mask[i] * Opacity / 256 (Opacity 0..256, 256
    // opaque) over each of Count pixels: how glyph coverage is drawn.
    void (*BlendColorMask32)(const void* Mask, void* Dst, std::int32_t Count, std::uint32_t Color,
                             std::int32_t Opacity) = nullptr;
    // 8-bit samples with one alpha byte per sample in AlphaLine.
    void (*AlphaBlend8)(const void* Src, void* Dst, std::int32_t Count,
                        const void* AlphaLine) = nullptr;
    // 8-bit samples with one Alpha (0..255) for all.
    void (*MainAlphaBlend8)(const void* Src, void* Dst, std::int32_t Count,
                            std::int32_t Alpha) = nullptr;
    // 8-bit samples with AlphaLine[i] * MainAlpha / 255.
    void (*AlphaBlend8Main)(const void* Src, void* Dst, std::int32_t Count, const void* AlphaLine,
                            std::int32_t MainAlpha) = nullptr;

    // Dst[i] is the truncated mean of the block of 2^XShift samples by 2^YShift lines at
    // sample i << XShift of the block row (shifts taken modulo 4). Only the block shapes of
    // the planar formats are served: (0,0) copies, (0,1), (1,0), (1,1), (2,0) and (2,2);
    // any other pair writes nothing.
    TSubSampleProc SubSampleLine = nullptr;
    // DstU[i] = Src[2i], DstV[i] = Src[2i + 1] for Count pairs.
    void (*SplitChromaPairs)(const void* Src, void* DstU, void* DstV, std::int32_t Count) = nullptr;
    // Dst[i] = (-Above2 + 4 Above1 + 2 Current + 4 Below1 - Below2 + 4) >> 3 at sample i,
    // limited to Lo..Hi (each first limited to 0..255), for Width samples.
    void (*DeinterlaceLine)(const void* Above2, const void* Above1, const void* Current,
                            const void* Below1, const void* Below2, void* Dst, std::int32_t Width,
                            std::int32_t Lo, std::int32_t Hi) = nullptr;
};

// Calls visit(&TPixelKernels::Entry) for every entry, in the order of the table.
template <typename Visit> void ForEachPixelKernel(Visit&& visit) {
    visit(&TPixelKernels::FastMove);
    visit(&TPixelKernels::FillPixels16);
    visit(&TPixelKernels::FillPixels24);
    visit(&TPixelKernels::FillPixels32);
    visit(&TPixelKernels::SetPixelChannel32);
    visit(&TPixelKernels::AlphaBlend32);
    visit(&TPixelKernels::AlphaBlend32Lsb);
    visit(&TPixelKernels::MainAlphaBlend32);
    visit(&TPixelKernels::AlphaBlend32Main);
    visit(&TPixelKernels::AlphaBlend32MainLsb);
    visit(&TPixelKernels::BlendColorMask32);
    visit(&TPixelKernels::AlphaBlend8);
    visit(&TPixelKernels::MainAlphaBlend8);
    visit(&TPixelKernels::AlphaBlend8Main);
    visit(&TPixelKernels::SubSampleLine);
    visit(&TPixelKernels::SplitChromaPairs);
    visit(&TPixelKernels::DeinterlaceLine);
}

// The kernels for a processor with the given TSimdBit set: each entry takes the highest
// level that has a variant of it and that the set holds.
TPixelKernels BindPixelKernels(std::uint16_t simdSet);

// The process-wide table, bound to CpuInfo().SimdSet on first use and never changed.
const TPixelKernels& PixelKernels();

} // namespace pelvor
