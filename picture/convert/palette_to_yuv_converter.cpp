/*
 * Builds a routine that converts a stripe of a palette picture by table lookup. The constructor
 * checks the format pair and the standard, then fixes the factors, colour count and layout; a
 * refused pair returns before FRoutine is set. On each call ConvertPalette turns the palette into
 * YUV entries, and the routine walks the destination one chroma block at a time, writing luma and
 * alpha per pixel through TWriter and one averaged chroma pair per block. The routine reads FFixed
 * and FNColors through this, so the converter must outlive it.
 */
#include "picture/convert/palette_to_yuv_converter.h"

#include <algorithm>
#include <array>

#include "picture/convert/stripe_rows.h"
#include "picture/convert/yuv_layout.h"

namespace pelvor {
namespace {

// CanConvert tests only colour spaces and the palette type, so this list is what limits the
// destinations; a format left out gets no routine.
constexpr EPixelFormat kDestinations[] = {PFMT_YUV420P, PFMT_YUVJ420P, PFMT_YUV422P, PFMT_YUVJ422P,
                                          PFMT_YUV444P, PFMT_YUVJ444P, PFMT_AYUV};

struct TYuvEntry {
    std::uint8_t y, u, v, a;
};

// The palette of one picture, converted; entries past the palette's colours stay black.
using TYuvPalette = std::array<TYuvEntry, 256>;

TYuvPalette ConvertPalette(const std::uint8_t* bgra, std::int32_t colours,
                           const TRgbToYuvFixed& f) {
    TYuvPalette palette{};
    for (std::int32_t k = 0; k < colours; ++k) {
        const std::uint8_t* e = bgra + 4 * k;
        // Widened operands make the products and sums 64-bit until FixedToSample reduces them.
        const std::int64_t r = e[2], g = e[1], b = e[0];
        palette[std::size_t(k)] = {FixedToSample(f.y[0] * r + f.y[1] * g + f.y[2] * b + f.yOffset),
                                   FixedToSample(f.u[0] * r + f.u[1] * g + f.u[2] * b + f.cOffset),
                                   FixedToSample(f.v[0] * r + f.v[1] * g + f.v[2] * b + f.cOffset),
                                   e[3]};
    }
    return palette;
}

// Where the samples of pixel (x, y) and of chroma block (i, row) go.
struct TWriter {
    TZelPictureBase& dst;
    const TYuvLayout& layout;

    std::uint8_t& Luma(std::int32_t x, std::int32_t y) const {
        return dst.data[0][std::int64_t(dst.linesize[0]) * y + layout.Luma(x)];
    }
    // Null means the destination has no place for alpha, so callers must test the pointer. An
    // alpha byte interleaved in plane 0 is found by step and offset, one in plane 3 by
    // PixelAddress.
    std::uint8_t* Alpha(std::int32_t x, std::int32_t y) const {
        if (layout.alphaPlane == 0)
            return dst.data[0] + std::int64_t(dst.linesize[0]) * y +
                   std::int64_t(x) * layout.alphaStep + layout.alphaOffset;
        return dst.has_alpha() ? dst.PixelAddress(3, x, y) : nullptr;
    }
    void Chroma(std::int32_t i, std::int32_t row, std::uint8_t u, std::uint8_t v) const {
        const std::int64_t at = std::int64_t(i) * layout.chromaStep;
        ChromaRow(dst, layout.uPlane, row)[at + layout.uOffset] = u;
        ChromaRow(dst, layout.vPlane, row)[at + layout.vOffset] = v;
    }
};

} // namespace

const TColorConverterClass TPaletteToYUVConverter::Class = {
    "TPaletteToYUVConverter", &TPaletteToYUVConverter::CanConvert,
    &CreateColorConverter<TPaletteToYUVConverter>};

bool TPaletteToYUVConverter::CanConvert(EPixelFormat src, EPixelFormat dst) {
    const TPixelFormatInformation& s = PixelFormatInfo(src);
    const TPixelFormatInformation& d = PixelFormatInfo(dst);
    return s.color_space == CS_RGB && s.pixel_type == PT_PALETTE &&
           (d.color_space == CS_YUV || d.color_space == CS_YUVJ);
}

TPaletteToYUVConverter::TPaletteToYUVConverter(EPixelFormat src_pix_fmt, EPixelFormat dst_pix_fmt,
                                               float /*brightness*/, float /*contrast*/,
                                               float /*saturation*/, TYUVStandard Standard)
    : TColorConverterBase(src_pix_fmt, dst_pix_fmt) {
    // The standard's range is tested before RgbToYuvFixed receives it.
    if (!CanConvert(src_pix_fmt, dst_pix_fmt) || Standard < 0 || Standard >= kYUVStandardCount ||
        std::ranges::find(kDestinations, dst_pix_fmt) == std::end(kDestinations))
        return;
    const bool fullScale = PixelFormatInfo(dst_pix_fmt).color_space == CS_YUVJ;
    FFixed = RgbToYuvFixed(Standard, fullScale);
    FNColors = 1 << PixelFormatInfo(src_pix_fmt).cbits;
    FPadsToChromaBlocks = true;
    const TYuvLayout layout = YuvLayout(dst_pix_fmt);
    const std::uint8_t black = fullScale ? 0 : 16;
    // The palette is converted on every call into the caller's stack: stripes of one
    // picture on several threads share nothing but the read-only source.
    FRoutine = [this, layout, black](const TZelPictureBase& src, TZelPictureBase& dst,
                                     std::int32_t start, std::int32_t count) {
        const TYuvPalette palette = ConvertPalette(src.data[1], FNColors, FFixed);
        // FNColors is a power of two, so the mask keeps a stray index inside the converted
        // entries: with 16 colours the mask is 15 and index 19 reads entry 3.
        const std::uint8_t mask = std::uint8_t(FNColors - 1);
        const TWriter out{dst, layout};
        const std::int32_t bw = 1 << layout.xs, bh = 1 << layout.ys;
        const TRowRange rows = StripeBlockRows(start, count, src.height, layout.ys);
        for (std::int32_t row = rows.first; row < rows.last; ++row) {
            const std::int32_t y0 = row * bh, y1 = std::min(y0 + bh, dst.height);
            for (std::int32_t x0 = 0; x0 < dst.width; x0 += bw) {
                const std::int32_t x1 = std::min(x0 + bw, dst.width);
                // Padding pixels leave the sums and n alone, so chroma averages source pixels
                // only. In 4:2:0, with a source 5 pixels wide and a destination 6 wide, the last
                // block of a full line pair has one real column and n is 2.
                int uSum = 0, vSum = 0, n = 0;
                for (std::int32_t y = y0; y < y1; ++y)
                    for (std::int32_t x = x0; x < x1; ++x) {
                        std::uint8_t* alpha = out.Alpha(x, y);
                        if (x >= src.width || y >= src.height) { // the padding
                            out.Luma(x, y) = black;
                            if (alpha) *alpha = 0;
                            continue;
                        }
                        const TYuvEntry& e =
                            palette[src.data[0][std::int64_t(src.linesize[0]) * y + x] & mask];
                        out.Luma(x, y) = e.y;
                        if (alpha) *alpha = e.a;
                        uSum += e.u;
                        vSum += e.v;
                        ++n;
                    }
                // The division relies on every block holding at least one source pixel, which is
                // so while the destination is no larger than the source rounded up to whole
                // blocks.
                out.Chroma(x0 >> layout.xs, row, std::uint8_t(uSum / n), std::uint8_t(vSum / n));
            }
        }
    };
}

} // namespace pelvor
