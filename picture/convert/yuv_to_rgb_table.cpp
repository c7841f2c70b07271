/*
 * Converts stripes of 8-bit YUV lines to RGB by adding chroma offsets to luma and looking the sum
 * up in a colour table. The constructor folds range, standard and adjustments into a few factors,
 * BuildTables turns these into tables, and Bind then picks the routine that reads them. That order
 * matters, because Bind sizes its 32-bit tables from FValue and takes its index bias from FLow.
 * The routines capture this, so they are valid only while the converter stays at its address.
 */
#include "picture/convert/yuv_to_rgb_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "picture/convert/yuv_layout.h"
#include "picture/core/ordered_dither.h"
#include "picture/core/pixel_packing.h"

namespace pelvor {
namespace {

// Headroom at the top of the colour table for the dither that Channel adds to an index. It must be
// no less than the largest entry of kDither32 and kDither73, or a bright dithered pixel reads past
// the end.
constexpr int kDitherReach = 72;

// Halves go up for negative values too: -2.5 gives -2, where std::round would give -3.
std::int32_t RoundHalfUp(double x) {
    return std::int32_t(std::floor(x + 0.5));
}

bool IsByteChannelRGB(const TPixelFormatInformation& info) {
    return info.pixel_type == PT_PACKED && info.cbits == 8;
}

// One source line: where its luma, chroma and alpha bytes are.
struct TSourceLine {
    const std::uint8_t* luma;
    const std::uint8_t* u;
    const std::uint8_t* v;
    const std::uint8_t* alpha; // null: opaque
    int alphaStep;
};

// The chroma and alpha pointers already include their byte offsets, so callers add only multiples
// of the step. The luma pointer is the bare line start, because the position within a pixel group
// varies and comes from TYuvLayout::Luma.
TSourceLine SourceLine(const TZelPictureBase& src, const TYuvLayout& layout, std::int32_t y) {
    const std::int32_t chromaRow = y >> layout.ys;
    TSourceLine line{src.data[0] + std::int64_t(src.linesize[0]) * y,
                     ChromaRow(src, layout.uPlane, chromaRow) + layout.uOffset,
                     ChromaRow(src, layout.vPlane, chromaRow) + layout.vOffset, nullptr, 1};
    if (layout.alphaPlane == 0) {
        line.alpha = line.luma + layout.alphaOffset;
        line.alphaStep = layout.alphaStep;
    } else if (src.has_alpha()) {
        line.alpha = src.PixelAddress(3, 0, y);
    }
    return line;
}

} // namespace

const TColorConverterClass TYUVToRGBTable::Class = {"TYUVToRGBTable", &TYUVToRGBTable::CanConvert,
                                                    &CreateColorConverter<TYUVToRGBTable>};

bool TYUVToRGBTable::CanConvert(EPixelFormat src, EPixelFormat dst) {
    const TPixelFormatInformation& s = PixelFormatInfo(src);
    const TPixelFormatInformation& d = PixelFormatInfo(dst);
    return (s.color_space == CS_YUV || s.color_space == CS_YUVJ) && d.color_space == CS_RGB &&
           d.pixel_type != PT_PALETTE && dst != PFMT_NONE;
}

void TYUVToRGBTable::ScatterAlphaLine(const std::uint8_t* Src, std::uint8_t* Dst,
                                      std::int32_t Count) {
    // The other three bytes of each pixel are left as they were. The 64-bit index keeps 4 * i from
    // overflowing for large counts.
    for (std::int32_t i = 0; i < Count; ++i)
        Dst[4 * std::int64_t(i)] = Src[i];
}

TYUVToRGBTable::TYUVToRGBTable(EPixelFormat src_pix_fmt, EPixelFormat dst_pix_fmt, float brightness,
                               float contrast, float saturation, TYUVStandard Standard)
    : TColorConverterBase(src_pix_fmt, dst_pix_fmt) {
    // This must come before the matrix lookup, which Standard indexes. An early return here or
    // below leaves the converter without a routine from Bind.
    if (!CanConvert(src_pix_fmt, dst_pix_fmt) || Standard < 0 || Standard >= kYUVStandardCount)
        return;
    const bool full = PixelFormatInfo(src_pix_fmt).color_space == CS_YUVJ;
    const TYuvToRgbFactors& m = (full ? YUVToRGBFullMatrix : YUVToRGBStudioMatrix)[Standard];
    double cy = full ? 1.0 : 255.0 / 219.0;
    double oy = full ? 0.0 : 16.0;
    const double chroma = double(contrast) * saturation;
    cy *= contrast;
    // Brightness is in luma steps and acts before the contrast scale: at full range, luma 100 with
    // brightness 10 and contrast 2 gives (100 + 10) * 2 = 220.
    oy -= brightness;
    // Written as a negation so that NaN is rejected too; BuildTables divides by cy.
    if (!(cy > 0)) return; // a contrast of 0 or less has no colour table
    // Contrast is in both cy and the chroma factors, so it cancels in the offset tables and acts
    // only through the colour table. The green factors are negated because green falls as U and V
    // rise.
    BuildTables(cy, oy, m[0] * chroma, m[1] * chroma, -(m[2] * chroma), -(m[3] * chroma));
    Bind();
}

void TYUVToRGBTable::BuildTables(double cy, double oy, double crv, double cbu, double cgu,
                                 double cgv) {
    for (int i = 0; i < 256; ++i) {
        // Dividing by cy lets the colour table apply the luma scale to luma and chroma together.
        // With cy = 255 / 219, oy = 16 and crv = 1.6, V = 228 gives 160 / 1.164 = 137; luma 50
        // then reads index 187, which holds (187 - 16) * 1.164 = 199. The exact sum is 199.6, so
        // rounding the offset can cost a step.
        rV[i] = RoundHalfUp((i - 128) * crv / cy);
        gU[i] = RoundHalfUp((i - 128) * cgu / cy);
        gV[i] = RoundHalfUp((i - 128) * cgv / cy);
        bU[i] = RoundHalfUp((i - 128) * cbu / cy);
    }
    // Every index a pixel can reach: luma 0..255 plus any chroma offset, plus the dither.
    const auto [rLow, rHigh] = std::minmax_element(std::begin(rV), std::end(rV));
    const auto [bLow, bHigh] = std::minmax_element(std::begin(bU), std::end(bU));
    const auto [guLow, guHigh] = std::minmax_element(std::begin(gU), std::end(gU));
    const auto [gvLow, gvHigh] = std::minmax_element(std::begin(gV), std::end(gV));
    // Green adds two offsets, so its bound is the sum of both minima. Including 0 keeps FLow at or
    // below zero, and the bias -FLow then turns the lowest reachable index into entry 0.
    FLow = std::min({0, *rLow, *bLow, *guLow + *gvLow});
    const std::int32_t high = std::max({0, *rHigh, *bHigh, *guHigh + *gvHigh}) + 255 + kDitherReach;
    FValue.resize(std::size_t(high - FLow + 1));
    for (std::size_t n = 0; n < FValue.size(); ++n) {
        const double value = std::floor((std::int32_t(n) + FLow - oy) * cy + 0.5);
        // The clamp works on the double, since converting an out-of-range value to a byte would be
        // undefined. It is also the only range limit, so pixels need none of their own.
        FValue[n] = std::uint8_t(std::clamp(value, 0.0, 255.0));
    }
}

void TYUVToRGBTable::Bind() {
    // Deeper YUV passes CanConvert but stops here, with its tables built and no routine bound.
    if (!HasYuvLayout(src_pix)) return;
    const TYuvLayout layout = YuvLayout(src_pix);
    const TPixelFormatInformation& dst = PixelFormatInfo(dst_pix);
    const std::int32_t base = -FLow;

    // Runs `pixel(x, Y, U, V, alpha)` for every pixel of every line of the stripe.
    // Planar sources (one byte per sample, chroma in its own planes) take a loop of plain
    // indexing, the common case of decoded video.
    const bool planar = layout.groupBytes == 1 && layout.chromaStep == 1;
    // The layout is captured by value because the routines holding this lambda outlive Bind.
    // BeginLine runs before a line's first pixel, so the pixel object can set its row pointers
    // there.
    auto forEachPixel = [layout, planar](const TZelPictureBase& src, std::int32_t start,
                                         std::int32_t count, auto&& pixel) {
        for (std::int32_t y = start; y < start + count; ++y) {
            const TSourceLine line = SourceLine(src, layout, y);
            pixel.BeginLine(y);
            if (planar && !line.alpha) {
                for (std::int32_t x = 0; x < src.width; ++x)
                    pixel(x, line.luma[x], line.u[x >> layout.xs], line.v[x >> layout.xs], 255);
                continue;
            }
            for (std::int32_t x = 0; x < src.width; ++x) {
                const std::int64_t c = std::int64_t(x >> layout.xs) * layout.chromaStep;
                pixel(x, line.luma[layout.Luma(x)], line.u[c], line.v[c],
                      line.alpha ? line.alpha[std::int64_t(x) * line.alphaStep] : 255);
            }
        }
    };

    if (dst.bpp == 32 && IsByteChannelRGB(dst)) {
        const int shift[4] = {8 * (dst.cpos[0] / 8), 8 * (dst.cpos[1] / 8), 8 * (dst.cpos[2] / 8),
                              8 * (dst.cpos[3] / 8)};
        FAlphaShift = std::uint32_t(shift[3]);
        FRed32.resize(FValue.size());
        FGreen32.resize(FValue.size());
        FBlue32.resize(FValue.size());
        for (std::size_t n = 0; n < FValue.size(); ++n) {
            // Opaque alpha sits in one table only, as the three entries are combined with OR.
            FRed32[n] = std::uint32_t(FValue[n]) << shift[0] | 255u << shift[3];
            FGreen32[n] = std::uint32_t(FValue[n]) << shift[1];
            FBlue32[n] = std::uint32_t(FValue[n]) << shift[2];
        }
        FRoutine = [this, forEachPixel, base](const TZelPictureBase& src, TZelPictureBase& out,
                                              std::int32_t start, std::int32_t count) {
            struct {
                const TYUVToRGBTable& t;
                TZelPictureBase& out;
                std::int32_t base;
                std::uint8_t* row = nullptr;
                void BeginLine(std::int32_t y) { row = out.PixelAddress(0, 0, y); }
                void operator()(std::int32_t x, int Y, int U, int V, std::uint8_t alpha) {
                    const std::int32_t i = Y + base;
                    std::uint32_t pixel = t.FRed32[i + t.rV[V]] |
                                          t.FGreen32[i + t.gU[U] + t.gV[V]] |
                                          t.FBlue32[i + t.bU[U]];
                    // The 255 from the red entry has to be cleared first: OR alone would leave an
                    // alpha of 128 at 255.
                    pixel &= ~(0xFFu << t.FAlphaShift);
                    pixel |= std::uint32_t(alpha) << t.FAlphaShift;
                    std::memcpy(row + 4 * std::int64_t(x), &pixel, 4);
                }
            } pixel{*this, out, base};
            forEachPixel(src, start, count, pixel);
        };
        return;
    }

    // Every other destination: the three 8-bit values, placed by the format's row.
    FRoutine = [this, forEachPixel, base](const TZelPictureBase& src, TZelPictureBase& out,
                                          std::int32_t start, std::int32_t count) {
        const TPixelFormatInformation& info = out.infos();
        struct {
            const TYUVToRGBTable& t;
            TZelPictureBase& out;
            const TPixelFormatInformation& info;
            std::int32_t base;
            std::int32_t y = 0;
            std::uint8_t* rows[3] = {};
            void BeginLine(std::int32_t line) {
                y = line;
                for (int p = 0; p < 3; ++p)
                    rows[p] =
                        out.data[p] ? out.data[p] + std::int64_t(out.linesize[p]) * y : nullptr;
            }
            // Channels of 3 bits or fewer are dithered (ordered, by pixel position).
            std::uint8_t Channel(std::int32_t i, int k, std::int32_t x) const {
                // The dither is added to the index, not to the value, so the table's clamp still
                // applies. Otherwise 255 + 35 = 290 would give 290 / 36 = 8, and 8 << 5 wraps to 0
                // in a byte. As it stands, 255 / 36 = 7 gives 224, the top 3-bit level, and 255 /
                // 85 = 3 gives 192 for 2 bits.
                if (!HasNarrowChannels(info)) return t.FValue[i];
                const int bits = NarrowChannelBits(info, k);
                // The line number counts from the top of the picture, not of the stripe, so the 8
                // by 8 pattern continues across stripe borders.
                const int at = (y & 7) * 8 + (x & 7);
                if (bits == 3) return std::uint8_t(t.FValue[i + kDither32[at]] / 36 << 5);
                if (bits == 2) return std::uint8_t(t.FValue[i + kDither73[at]] / 85 << 6);
                return t.FValue[i];
            }
            void operator()(std::int32_t x, int Y, int U, int V, std::uint8_t alpha) {
                const std::int32_t i = Y + base;
                const std::uint8_t rgba[4] = {Channel(i + t.rV[V], 0, x),
                                              Channel(i + t.gU[U] + t.gV[V], 1, x),
                                              Channel(i + t.bU[U], 2, x), alpha};
                if (info.pixel_type == PT_PLANAR) { // GBRP: one plane per channel
                    // In a planar format cpos holds the channel's plane number, not a bit position
                    // as in packed ones.
                    for (int k = 0; k < 3; ++k)
                        rows[info.cpos[k]][x] = rgba[k];
                    if (out.has_alpha()) out.PixelAddress(3, x, y)[0] = alpha;
                    return;
                }
                WritePackedRGB(info, rgba, rows[0], x);
            }
        } pixel{*this, out, info, base};
        forEachPixel(src, start, count, pixel);
    };
}

} // namespace pelvor
