/*
 * Converts packed RGB, planar RGB and grey pictures to YUV with fixed-point factors. Bind decides
 * whether the format pair gets a routine and whether that may use SSE2 or blending. The routine
 * goes through a stripe one row of chroma blocks at a time: ReadLine unpacks source lines to R, G,
 * B, A in a scratch buffer, and ConvertBlock turns each block into luma, alpha and one chroma
 * pair. For planar 4:2:0 from byte RGB, RgbLinePairTo420Sse2 can take the part of a line pair that
 * is a multiple of four pixels wide, leaving the rest to ConvertBlock.
 */
#include "picture/convert/rgb_to_yuv_table.h"

#include <algorithm>
#include <vector>

#include "foundation/cpu_info.h"
#include "picture/convert/rgb_to_yuv_sse2.h"
#include "picture/convert/yuv_layout.h"
#include "picture/core/pixel_packing.h"

namespace pelvor {
namespace {

bool IsGray(const TPixelFormatInformation& info) {
    return info.color_space == CS_GRAY;
}

// Sources read here: packed RGB of up to 32 bits per pixel, planar GBRP, and grey.
bool HasReader(const TPixelFormatInformation& info) {
    if (info.pixel_type == PT_PALETTE || info.pixel_type == PT_HW) return false;
    if (IsGray(info)) return info.pixel_type == PT_PACKED;
    if (info.pixel_type == PT_PLANAR) return info.cbits == 8 && info.nb_planes == 3;
    return info.bpp <= 32;
}

// Line y of the source as 8-bit R, G, B, A per pixel (grey as R = G = B; grey formats are
// full range, as FFmpeg's are).
void ReadLine(const TZelPictureBase& src, std::int32_t y, std::uint8_t* rgba) {
    const TPixelFormatInformation& info = src.infos();
    const std::uint8_t* line = src.data[0] + std::int64_t(src.linesize[0]) * y;
    if (info.pixel_type == PT_PLANAR) {
        const std::uint8_t* planes[4];
        // In a planar format cpos holds the plane of each channel, not a bit position as in packed
        // formats.
        for (int k = 0; k < 3; ++k)
            planes[k] = src.data[info.cpos[k]] + std::int64_t(src.linesize[info.cpos[k]]) * y;
        planes[3] = src.has_alpha() ? src.PixelAddress(3, 0, y) : nullptr;
        for (std::int32_t x = 0; x < src.width; ++x, rgba += 4)
            for (int k = 0; k < 4; ++k)
                rgba[k] = planes[k] ? planes[k][x] : 255;
        return;
    }
    if (!IsGray(info) && info.cbits == 8) { // byte channels: the common case, kept tight
        const int step = info.bpp / 8;
        const int r = info.cpos[0] / 8, g = info.cpos[1] / 8, b = info.cpos[2] / 8;
        const bool alpha = info.cpos[3] != kChannelAbsent;
        const int a = alpha ? info.cpos[3] / 8 : 0;
        for (std::int32_t x = 0; x < src.width; ++x, rgba += 4, line += step) {
            rgba[0] = line[r];
            rgba[1] = line[g];
            rgba[2] = line[b];
            rgba[3] = alpha ? line[a] : 255;
        }
        return;
    }
    if (!IsGray(info)) {
        for (std::int32_t x = 0; x < src.width; ++x, rgba += 4)
            ReadPackedRGB(info, line, x, rgba);
        return;
    }
    const bool monoWhite = src.pixel_format == PFMT_MONOWHITE;
    const int step = info.bpp / 8;
    const int high = (info.cbits == 16 && !info.be) ? 1 : 0; // the most significant byte
    for (std::int32_t x = 0; x < src.width; ++x, rgba += 4) {
        std::uint8_t luma;
        if (info.bpp == 1) {
            // The leftmost pixel is the highest bit, so x = 10 reads bit 5 of byte 1. In MONOWHITE
            // a set bit is black, hence the comparison.
            const bool set = (line[x / 8] >> (7 - x % 8)) & 1;
            luma = set != monoWhite ? 255 : 0;
        } else {
            luma = line[std::int64_t(x) * step + high];
        }
        rgba[0] = rgba[1] = rgba[2] = luma;
        rgba[3] =
            info.cpos[3] != kChannelAbsent ? line[std::int64_t(x) * step + info.cpos[3] / 8] : 255;
    }
}

struct TStripeContext {
    const TRgbToYuvFixed& f;
    const TYuvLayout& layout;
    const TZelPictureBase& src;
    TZelPictureBase& dst;
    bool sourceAlpha;    // the source has an alpha channel
    bool blend;          // lay the source over the destination by its alpha
    std::int32_t weight; // blend: main alpha + 1
};

std::int32_t LumaProduct(const TRgbToYuvFixed& f, const std::uint8_t* p) {
    return f.y[0] * p[0] + f.y[1] * p[1] + f.y[2] * p[2];
}

// One block of pixels (ww x hh from x0) of lines whose RGBA values are in `lines`.
void ConvertBlock(const TStripeContext& c, std::uint8_t* const lines[4], std::int32_t y0,
                  std::int32_t hh, std::int32_t x0, std::int32_t ww) {
    // A block at the right or bottom edge may be smaller than the layout's block; ww and hh count
    // its real pixels. x0 and y0 must lie on block boundaries, because the chroma position is
    // found by shifting them.
    const TRgbToYuvFixed& f = c.f;
    const TYuvLayout& L = c.layout;
    std::int64_t uSum = 0, vSum = 0;
    std::int32_t weightSum = 0;
    for (std::int32_t j = 0; j < hh; ++j) {
        std::uint8_t* lumaRow = c.dst.data[0] + std::int64_t(c.dst.linesize[0]) * (y0 + j);
        for (std::int32_t x = x0; x < x0 + ww; ++x) {
            const std::uint8_t* p = lines[j] + 4 * std::int64_t(x);
            const std::uint8_t luma = FixedToSample(LumaProduct(f, p) + std::int64_t(f.yOffset));
            uSum += f.u[0] * p[0] + f.u[1] * p[1] + f.u[2] * p[2];
            vSum += f.v[0] * p[0] + f.v[1] * p[1] + f.v[2] * p[2];
            std::uint8_t& out = lumaRow[L.Luma(x)];
            if (c.blend) {
                // Pixel alpha is scaled by the picture's alpha: 128 with weight 129 gives 16512 >>
                // 8 = 64, so luma 200 over 100 becomes (64 * 200 + 192 * 100) >> 8 = 125. At 255
                // the sample is copied, because the formula would fall short: 255 over 0 would
                // give 254.
                const std::int32_t a = (p[3] * c.weight) >> 8;
                weightSum += a;
                if (a == 255)
                    out = luma;
                else if (a != 0)
                    out = std::uint8_t((a * luma + (256 - a) * out) >> 8);
            } else {
                out = luma;
            }
            // An alpha byte inside plane 0 is always written, as 255 when ReadLine found no alpha;
            // a separate plane is written only when both pictures have alpha.
            if (L.alphaPlane == 0)
                lumaRow[std::int64_t(x) * L.alphaStep + L.alphaOffset] = p[3];
            else if (c.sourceAlpha && c.dst.has_alpha())
                c.dst.PixelAddress(3, x, y0 + j)[0] = p[3];
        }
    }
    // The block's mean, rounded once.
    const std::int64_t n = std::int64_t(ww) * hh;
    // Offset and rounding half are scaled by n so that one division does everything. n need not be
    // a power of two: in 4:1:1 a width of 7 ends with a block of 3 pixels, so a shift would not
    // do.
    const std::int64_t divisor = n << kRgbToYuvFractionBits;
    auto mean = [&](std::int64_t sum) {
        const std::int64_t v = (sum + n * f.cOffset + n * TRgbToYuvFixed::round) / divisor;
        return std::uint8_t(std::clamp<std::int64_t>(v, 0, 255));
    };
    const std::int32_t chromaRow = y0 >> L.ys;
    const std::int64_t at = std::int64_t(x0 >> L.xs) * L.chromaStep;
    std::uint8_t& u = ChromaRow(c.dst, L.uPlane, chromaRow)[at + L.uOffset];
    std::uint8_t& v = ChromaRow(c.dst, L.vPlane, chromaRow)[at + L.vOffset];
    if (!c.blend) {
        u = mean(uSum);
        v = mean(vSum);
        return;
    }
    // Chroma is blended by the block's mean alpha, rounded down: alphas 255, 255, 0, 0 give 510 /
    // 4 = 127. A mean of 0 leaves the destination's chroma as it was.
    const std::int32_t a = std::int32_t(weightSum / n);
    if (a == 0) return;
    const std::uint8_t uMean = mean(uSum), vMean = mean(vSum);
    u = a == 255 ? uMean : std::uint8_t((a * uMean + (256 - a) * u) >> 8);
    v = a == 255 ? vMean : std::uint8_t((a * vMean + (256 - a) * v) >> 8);
}

} // namespace

const TColorConverterClass TRGBToYUVTable::Class = {"TRGBToYUVTable", &TRGBToYUVTable::CanConvert,
                                                    &CreateColorConverter<TRGBToYUVTable>};

bool TRGBToYUVTable::CanConvert(EPixelFormat src, EPixelFormat dst) {
    const TPixelFormatInformation& s = PixelFormatInfo(src);
    const TPixelFormatInformation& d = PixelFormatInfo(dst);
    return (s.color_space == CS_RGB || s.color_space == CS_GRAY) && s.pixel_type != PT_PALETTE &&
           (d.color_space == CS_YUV || d.color_space == CS_YUVJ);
}

TRGBToYUVTable::TRGBToYUVTable(EPixelFormat src_pix_fmt, EPixelFormat dst_pix_fmt,
                               float /*brightness*/, float /*contrast*/, float /*saturation*/,
                               TYUVStandard Standard)
    : TRGBToYUVTable(src_pix_fmt, dst_pix_fmt, Standard, CpuInfo().SimdSet) {}

TRGBToYUVTable::TRGBToYUVTable(EPixelFormat src_pix_fmt, EPixelFormat dst_pix_fmt,
                               TYUVStandard Standard, std::uint16_t simdSet)
    : TColorConverterBase(src_pix_fmt, dst_pix_fmt) {
    if (!CanConvert(src_pix_fmt, dst_pix_fmt) || Standard < 0 || Standard >= kYUVStandardCount)
        return;
    FFixed = RgbToYuvFixed(Standard, PixelFormatInfo(dst_pix_fmt).color_space == CS_YUVJ);
    Bind(simdSet);
}

void TRGBToYUVTable::Bind(std::uint16_t simdSet) {
    const TPixelFormatInformation& s = PixelFormatInfo(src_pix);
    if (!HasReader(s) || !HasYuvLayout(dst_pix)) return;
    const TYuvLayout layout = YuvLayout(dst_pix);
    const bool fromByteRGB = s.color_space == CS_RGB && s.pixel_type == PT_PACKED && s.cbits == 8;
    // Full-range 4:1:1 and AYUV take 32-bit RGB only; grey goes to three-plane layouts.
    if ((dst_pix == PFMT_YUVJ411P || dst_pix == PFMT_AYUV) && !(fromByteRGB && s.bpp == 32)) return;
    if (IsGray(s) && s.bpp != 1 && (layout.chromaStep != 1 || layout.groupBytes != 1)) return;
    // One-bit sources are also accepted by layouts whose chroma samples lie more than one byte
    // apart.
    if (IsGray(s) && s.bpp == 1 && layout.groupBytes != 1) return;

    const bool is420 = layout.xs == 1 && layout.ys == 1 && layout.chromaStep == 1;
    const bool vector = is420 && fromByteRGB && (simdSet & SIMD_SSE2) != 0;
    // Other pairs ignore the blend mode and overwrite the destination.
    const bool blendable = fromByteRGB && s.bpp == 32 && is420;
    FRoutine = [this, layout, vector, blendable](const TZelPictureBase& src, TZelPictureBase& dst,
                                                 std::int32_t start, std::int32_t count) {
        const TPixelFormatInformation& info = src.infos();
        const std::int32_t h = 1 << layout.ys, w = 1 << layout.xs;
        const bool blend = blendable && src.blend_mode == BM_ALPHAOVER;
        // Adding 1 makes full alpha exact: 255 gives 256, and p * 256 >> 8 is p. An alpha of 0
        // gives weight 1, with which every pixel's product shifts down to 0.
        const std::int32_t weight = std::min<std::int32_t>(src.main_alpha, 255) + 1;
        if (blend && weight == 1) return; // fully transparent: nothing to lay over
        const TStripeContext context{
            FFixed, layout, src, dst, info.cpos[3] != kChannelAbsent || src.has_alpha(),
            blend,  weight};
        // Allocated per call, so stripes running at once do not share it; lines has room for
        // blocks up to four lines high.
        std::vector<std::uint8_t> scratch(std::size_t(src.width) * 4 * std::size_t(h));
        std::uint8_t* lines[4] = {};
        for (std::int32_t j = 0; j < h; ++j)
            lines[j] = scratch.data() + std::size_t(src.width) * 4 * std::size_t(j);
        // 32-bit sources go to the vector routine straight from their lines.
        const bool direct = vector && info.bpp == 32;
        // Scratch lines are in R, G, B, A order, with alpha at byte 3; lines read directly keep
        // the source's own order.
        const int unpackedBytes[3] = {0, 1, 2};
        const int pixelBytes[3] = {info.cpos[0] / 8, info.cpos[1] / 8, info.cpos[2] / 8};
        const int alphaByte = direct ? info.cpos[3] / 8 : 3;
        const std::int32_t end = start + count;
        for (std::int32_t y0 = (start + h - 1) / h * h; y0 < end; y0 += h) {
            const std::int32_t hh = std::min(h, src.height - y0);
            if (y0 + hh > end) break; // a block row cut by the stripe is the next stripe's
            // The vector routine needs two lines and overwrites its output, so blended pictures
            // and the last line of an odd-height picture take the plain path.
            const bool pair = vector && !blend && hh == 2;
            // A width of 10 gives 8 vector pixels and leaves 2 to ConvertBlock, which starts on a
            // chroma boundary because the vector part is a multiple of 4.
            const std::int32_t vectorEnd = pair ? src.width & ~3 : 0;
            // Unpacking can be skipped only when the vector routine reads the source itself and
            // covers the full width; otherwise that routine or ConvertBlock needs these lines.
            if (!(pair && direct) || vectorEnd < src.width)
                for (std::int32_t j = 0; j < hh; ++j)
                    ReadLine(src, y0 + j, lines[j]);
            if (pair) {
                const std::uint8_t* in[2] = {lines[0], lines[1]};
                if (direct)
                    for (std::int32_t j = 0; j < 2; ++j)
                        in[j] = src.PixelAddress(0, 0, y0 + j);
                RgbLinePairTo420Sse2(in[0], in[1], vectorEnd, direct ? pixelBytes : unpackedBytes,
                                     FFixed, dst.PixelAddress(0, 0, y0),
                                     dst.PixelAddress(0, 0, y0 + 1), dst.PixelAddress(1, 0, y0),
                                     dst.PixelAddress(2, 0, y0));
                // RgbLinePairTo420Sse2 writes no alpha, so it is copied here for the pixels that
                // routine covered.
                if (context.sourceAlpha && dst.has_alpha())
                    for (std::int32_t j = 0; j < 2; ++j)
                        for (std::int32_t x = 0; x < vectorEnd; ++x)
                            dst.PixelAddress(3, x, y0 + j)[0] = in[j][4 * x + alphaByte];
            }
            std::int32_t x0 = vectorEnd;
            for (; x0 < src.width; x0 += w)
                ConvertBlock(context, lines, y0, hh, x0, std::min(w, src.width - x0));
        }
    };
}

} // namespace pelvor
