// RGB and grey to YUV: every layout pair the converter takes, against the colour equations
// and libswscale; vector and plain routines, stripes, alpha and blending.
#include <cstring>
#include <gtest/gtest.h>
#include <random>

#include "foundation/cpu_info.h"
#include "picture/convert/rgb_to_yuv_table.h"
#include "picture/core/pixel_packing.h"
#include "tests/picture/conversion_reference.h"

namespace pelvor {
namespace rgb_to_yuv_test {

using test::YuvSample;

// Walks the format table from 1, leaving out value 0. The filter is a plain function pointer, so
// the lambdas passed in can't capture anything.
std::vector<EPixelFormat> Formats(bool (*keep)(EPixelFormat, const TPixelFormatInformation&)) {
    std::vector<EPixelFormat> formats;
    for (int f = 1; f < kPixelFormatCount; ++f)
        if (keep(EPixelFormat(f), PixelFormatInfo(EPixelFormat(f))))
            formats.push_back(EPixelFormat(f));
    return formats;
}

// Palettes count as RGB by colour space but hold indices, so they are excluded by pixel type.
std::vector<EPixelFormat> Sources() {
    return Formats([](EPixelFormat, const TPixelFormatInformation& i) {
        return (i.color_space == CS_RGB || i.color_space == CS_GRAY) && i.pixel_type != PT_PALETTE;
    });
}

std::vector<EPixelFormat> Destinations() {
    return Formats([](EPixelFormat f, const TPixelFormatInformation&) { return HasYuvLayout(f); });
}

// The (R, G, B, A) a source pixel stands for: narrow channels widened by repeating their
// bits, grey as R = G = B.
void SourcePixel(const TZelPictureBase& src, int x, int y, double rgba[4]) {
    const TPixelFormatInformation& info = src.infos();
    const std::uint8_t* line = src.data[0] + std::int64_t(src.linesize[0]) * y;
    // Alpha starts at 255, so a source without an alpha channel counts as opaque.
    std::uint8_t bytes[4] = {0, 0, 0, 255};
    // For planar formats cpos holds the plane number of a channel, not a bit position as in packed
    // ones.
    if (info.pixel_type == PT_PLANAR) {
        for (int k = 0; k < 3; ++k)
            bytes[k] = src.data[info.cpos[k]][std::int64_t(src.linesize[info.cpos[k]]) * y + x];
    } else if (info.color_space == CS_GRAY) {
        // Only the high byte of 16-bit grey is used: the second byte in little-endian order, the
        // first in big-endian.
        const int high = (info.cbits == 16 && !info.be) ? 1 : 0;
        if (info.bpp == 1) {
            // The leftmost pixel is the top bit of its byte: x = 10 is in byte 1, bit 7 - 2 = 5.
            const bool set = (line[x / 8] >> (7 - x % 8)) & 1;
            // A set bit means white except in PFMT_MONOWHITE, where it means black. The != flips
            // the bit for that one format.
            bytes[0] = set != (src.pixel_format == PFMT_MONOWHITE) ? 255 : 0;
        } else {
            bytes[0] = line[std::int64_t(x) * (info.bpp / 8) + high];
        }
        bytes[1] = bytes[2] = bytes[0];
        // Grey with alpha takes two bytes per pixel, grey first, so the alpha of pixel x is at 2 *
        // x + 1.
        if (info.cpos[3] != kChannelAbsent) bytes[3] = line[2 * x + 1];
    } else {
        ReadPackedRGB(info, line, x, bytes);
    }
    for (int k = 0; k < 4; ++k)
        rgba[k] = bytes[k];
}

// A source of random pixels, constant over 2 x 2 blocks when `blocks`.
TZelPictureBase RandomSource(EPixelFormat format, int width, int height, unsigned seed,
                             bool blocks) {
    TZelPictureBase picture;
    picture.alloc(width, height, format, false, false);
    std::mt19937 random(seed);
    // With blocks, the four pixels under a 2 x 2 chroma sample are equal, so the way chroma is
    // averaged doesn't affect the result. Width and height should then be even, since each fill
    // spans a full block.
    const int step = blocks ? 2 : 1;
    const TPixelFormatInformation& info = picture.infos();
    for (int y = 0; y < height; y += step)
        for (int x = 0; x < width; x += step)
            picture.FillRGB({x, y, x + step, y + step}, std::uint8_t(random()),
                            std::uint8_t(random()), std::uint8_t(random()), std::uint8_t(random()));
    // Raw bytes replace the fills, so grey pictures are not constant over blocks even when that
    // was asked for. One-bit formats keep their fills.
    if (info.color_space == CS_GRAY && info.bpp > 1) // grey fills: keep every level reachable
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width * info.bpp / 8; ++x)
                picture.data[0][std::int64_t(picture.linesize[0]) * y + x] = std::uint8_t(random());
    return picture;
}

// Every luma sample and every chroma sample of dst against the equations applied to src
// (chroma: the mean of the block of pixels it covers).
void ExpectNearReference(const TZelPictureBase& src, const TZelPictureBase& dst,
                         TYUVStandard standard) {
    // xs and ys are shifts: 1 and 1 describe chroma shared by 2 x 2 pixels, 0 and 0 a chroma
    // sample for each pixel.
    const TYuvLayout L = YuvLayout(dst.pixel_format);
    const bool full = dst.infos().color_space == CS_YUVJ;
    // Steps from one chroma block to the next, while the inner loops visit the pixels of each
    // block. Every luma sample is thus checked once and every chroma sample once.
    for (int y0 = 0; y0 < dst.height; y0 += 1 << L.ys)
        for (int x0 = 0; x0 < dst.width; x0 += 1 << L.xs) {
            double sum[3] = {};
            int n = 0;
            // Blocks are cut off at the right and bottom edges, and n counts the pixels really
            // there. At width 21 with xs = 1, the last block starts at x = 20 and is one pixel
            // wide, so the mean must not be taken over a full block.
            for (int y = y0; y < std::min(dst.height, y0 + (1 << L.ys)); ++y)
                for (int x = x0; x < std::min(dst.width, x0 + (1 << L.xs)); ++x, ++n) {
                    double rgba[4], yuv[3];
                    SourcePixel(src, x, y, rgba);
                    test::ReferenceRgbToYuv(standard, full, rgba[0], rgba[1], rgba[2], yuv);
                    // The equations work in floating point and may leave the byte range, so the
                    // reference is clamped before the comparison. The tolerance of 1 leaves room
                    // for integer rounding.
                    ASSERT_NEAR(YuvSample(dst, L, 0, x, y), std::clamp(yuv[0], 0.0, 255.0), 1.0)
                        << "luma at " << x << "," << y;
                    // When alpha shares plane 0 with the other components, it must be carried over
                    // exactly, without the tolerance given to colour.
                    if (L.alphaPlane == 0) {
                        ASSERT_EQ(YuvSample(dst, L, 3, x, y), rgba[3]);
                    }
                    for (int k = 1; k < 3; ++k)
                        sum[k] += yuv[k];
                }
            // Averaging the chroma of the pixels equals converting their average colour, because
            // the equations are linear. A routine may therefore do either. The sum is divided
            // first and clamped after, so out-of-range pixels still weigh fully in the mean.
            for (int k = 1; k < 3; ++k)
                ASSERT_NEAR(YuvSample(dst, L, k, x0, y0), std::clamp(sum[k] / n, 0.0, 255.0), 1.0)
                    << "chroma " << k << " at " << x0 << "," << y0;
        }
}

// Level 0, the plain routines, must come first: the main test checks it against the equations and
// keeps it as the reference for what follows. SSE2 is added only if the processor has it.
std::vector<std::uint16_t> Levels() {
    std::vector<std::uint16_t> levels = {0};
    if (CpuInfo().Has(SIMD_SSE2)) levels.push_back(SIMD_SSE2);
    return levels;
}

// Compares full lines, padding included, so both pictures need the same format, size and linesize,
// and the same bytes beyond the visible pixels. Planes that a doesn't have are skipped.
bool SamePlanes(const TZelPictureBase& a, const TZelPictureBase& b) {
    for (int p = 0; p < 4; ++p)
        if (a.data[p] &&
            std::memcmp(a.data[p], b.data[p], std::size_t(a.linesize[p]) * a.PlaneHeight(p)) != 0)
            return false;
    return true;
}

TEST(RgbToYuv, EveryLayoutPairIsNearTheEquationsAtEveryLevelAndInStripes) {
    for (const EPixelFormat src : Sources())
        for (const EPixelFormat dst : Destinations()) {
            TRGBToYUVTable plain(src, dst, YUVSTD_SMPTE_170M, 0);
            // Most of the work lies below this line, so unsupported pairs are dropped before any
            // picture is built.
            if (!plain.Ready()) continue;
            SCOPED_TRACE(test::PairName(src, dst));
            for (int s = 0; s < kYUVStandardCount; ++s) {
                const auto standard = TYUVStandard(s);
                // The seed changes with the standard and the source format. A width of 21 is odd,
                // which leaves a partial chroma block and a remainder after any group of 2, 4, 8
                // or 16 pixels.
                const TZelPictureBase in = RandomSource(src, 21, 12, unsigned(s + 5 * src), false);
                // Declared outside the level loop so that the plain result is still there when the
                // vector level runs.
                TZelPictureBase reference;
                for (const std::uint16_t level : Levels()) {
                    TRGBToYUVTable converter(src, dst, standard, level);
                    ASSERT_TRUE(converter.Ready());
                    TZelPictureBase whole, striped;
                    ASSERT_TRUE(whole.alloc(21, 12, dst, false, false));
                    ASSERT_TRUE(striped.alloc(21, 12, dst, false, false));
                    // Chroma planes start out wrong, so that a routine leaving them shows.
                    std::memset(whole.data[0], 77, std::size_t(whole.buffer_size));
                    // The same filler as in the other picture matters, because SamePlanes also
                    // compares the padding.
                    std::memset(striped.data[0], 77, std::size_t(striped.buffer_size));
                    ASSERT_TRUE(converter.Convert(in, whole, 0, 12));
                    // Three stripes of four lines. Each starts on a multiple of 4, so chroma rows
                    // shared by two or four lines are never split between calls.
                    for (int line = 0; line < 12; line += 4)
                        ASSERT_TRUE(converter.Convert(in, striped, line, 4));
                    EXPECT_TRUE(SamePlanes(whole, striped)) << "stripes, level " << level;
                    if (level == 0) {
                        // Only the plain result is measured against the equations. The vector
                        // result must equal it byte for byte, so the same accuracy carries over
                        // without a second measurement.
                        ExpectNearReference(in, whole, standard);
                        reference = whole;
                    } else {
                        EXPECT_TRUE(SamePlanes(reference, whole)) << "level " << level;
                    }
                }
            }
        }
}

TEST(RgbToYuv, WhiteBlackAndThePrimaries) {
    // The expected values follow from the range and the standard. White is 235 in the limited
    // range and 255 in the full one, and greys have both chroma values at 128 whatever the
    // standard.
    const struct {
        EPixelFormat dst;
        TYUVStandard standard;
        std::uint8_t r, g, b, y, u, v;
    } cases[] = {
        {PFMT_YUV420P, YUVSTD_SMPTE_170M, 0, 0, 0, 16, 128, 128},
        {PFMT_YUV420P, YUVSTD_SMPTE_170M, 255, 255, 255, 235, 128, 128},
        {PFMT_YUVJ420P, YUVSTD_SMPTE_170M, 255, 255, 255, 255, 128, 128},
        {PFMT_YUVJ420P, YUVSTD_ITU_709, 255, 255, 255, 255, 128, 128},
        {PFMT_YUV420P, YUVSTD_ITU_709, 255, 255, 255, 235, 128, 128},
        {PFMT_YUVJ420P, YUVSTD_SMPTE_170M, 0, 0, 255, 29, 255, 107},
        {PFMT_YUVJ444P, YUVSTD_SMPTE_170M, 255, 0, 0, 76, 85, 255},
    };
    for (const auto& c : cases)
        for (const std::uint16_t level : Levels()) {
            TZelPictureBase in, out;
            ASSERT_TRUE(in.alloc(4, 2, PFMT_BGRA32, false, false));
            // A single colour fills the picture, so averaging for chroma changes nothing and the
            // first sample of each plane is enough.
            in.FillRGB(c.r, c.g, c.b, 255);
            ASSERT_TRUE(out.alloc(4, 2, c.dst, false, false));
            ASSERT_TRUE(
                TRGBToYUVTable(PFMT_BGRA32, c.dst, c.standard, level).Convert(in, out, 0, 2));
            // Full-range blue has luma 0.114 * 255 = 29.07, giving 29, and red 0.299 * 255 = 76.2,
            // giving 76.
            EXPECT_EQ(out.data[0][0], c.y) << int(c.r) << "," << int(c.g) << "," << int(c.b);
            // The chroma of a pure primary can pass the top of the range: for blue, U is 128 +
            // 127.5 = 255.5. It must stop at 255 and not wrap to 0.
            EXPECT_EQ(out.data[1][0], c.u) << int(c.r) << "," << int(c.g) << "," << int(c.b);
            EXPECT_EQ(out.data[2][0], c.v) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        }
}

TEST(RgbToYuv, IsNearLibswscale) {
    const EPixelFormat sources[] = {PFMT_BGRA32, PFMT_ARGB32, PFMT_RGB24, PFMT_BGR24, PFMT_GBRP};
    const EPixelFormat destinations[] = {PFMT_YUV420P, PFMT_YUVJ420P, PFMT_YUV422P,
                                         PFMT_YUV444P, PFMT_NV12,     PFMT_YUYV422};
    for (const EPixelFormat src : sources)
        for (const EPixelFormat dst : destinations)
            for (const TYUVStandard standard :
                 {YUVSTD_ITU_709, YUVSTD_SMPTE_170M, YUVSTD_SMPTE_240M}) {
                SCOPED_TRACE(test::PairName(src, dst));
                // Blocks of equal pixels keep the comparison to the colour equations, because two
                // converters may average or filter chroma differently.
                const TZelPictureBase in = RandomSource(src, 32, 16, 3, true);
                TZelPictureBase ours, theirs;
                ASSERT_TRUE(ours.alloc(32, 16, dst, false, false));
                ASSERT_TRUE(theirs.alloc(32, 16, dst, false, false));
                ASSERT_TRUE(
                    TRGBToYUVTable(src, dst, standard, CpuInfo().SimdSet).Convert(in, ours, 0, 16));
                ASSERT_TRUE(test::SwsConvert(in, theirs, standard));
                const TYuvLayout L = YuvLayout(dst);
                // The tolerance is 2 here, wider than against the equations, since both sides
                // round on their own. YuvSample takes pixel coordinates, so a chroma sample is
                // read once for each pixel it covers.
                for (int y = 0; y < 16; ++y)
                    for (int x = 0; x < 32; ++x)
                        for (int k = 0; k < 3; ++k)
                            ASSERT_NEAR(YuvSample(ours, L, k, x, y), YuvSample(theirs, L, k, x, y),
                                        2)
                                << "component " << k << " at " << x << "," << y;
            }
}

TEST(RgbToYuv, AlphaGoesToTheAlphaPlane) {
    TZelPictureBase in, out;
    ASSERT_TRUE(in.alloc(4, 4, PFMT_ABGR32, false, false));
    in.FillRGB(10, 20, 30, 111);
    ASSERT_TRUE(out.alloc(4, 4, PFMT_YUV420P, true, false));
    for (const std::uint16_t level : Levels()) {
        // Cleared before each level; otherwise the 111 written by the first level would let a
        // later one pass without writing alpha.
        out.FillAlpha(0);
        ASSERT_TRUE(TRGBToYUVTable(PFMT_ABGR32, PFMT_YUV420P, YUVSTD_SMPTE_170M, level)
                        .Convert(in, out, 0, 4));
        // The far corner is read, so a routine that stops short of the last pixel or line is
        // noticed.
        EXPECT_EQ(out.PixelAddress(3, 3, 3)[0], 111);
    }
}

TEST(RgbToYuv, BlendingOverTheDestinationFollowsTheAlpha) {
    TZelPictureBase in, out;
    ASSERT_TRUE(in.alloc(4, 2, PFMT_BGRA32, false, false));
    in.FillRGB(255, 255, 255, 255);
    in.FillAlpha({0, 0, 2, 2}, 0); // left block transparent, right block opaque
    in.blend_mode = BM_ALPHAOVER;
    in.main_alpha = 255;
    ASSERT_TRUE(out.alloc(4, 2, PFMT_YUV420P, true, false));
    // Black with alpha 50 differs from the source in luma and alpha, so each result below shows
    // which picture it came from.
    out.FillRGB(0, 0, 0, 50);
    // Blending is tested through the registered converter, which picks up blend_mode and
    // main_alpha from the source picture.
    const TColorConverterPtr converter = TColorConverters::Converter(PFMT_BGRA32, PFMT_YUV420P);
    ASSERT_TRUE(converter->Convert(in, out, 0, 2));
    EXPECT_EQ(out.PixelAddress(0, 0, 0)[0], 16);
    EXPECT_EQ(out.PixelAddress(0, 3, 1)[0], 235);
    // The destination's 50 survives in neither block: the alpha plane takes 0 under the
    // transparent pixels and 255 under the opaque ones.
    EXPECT_EQ(out.PixelAddress(3, 0, 0)[0], 0);
    EXPECT_EQ(out.PixelAddress(3, 3, 0)[0], 255);
    in.main_alpha = 0; // nothing of the source shows: the destination stays as it is
    TZelPictureBase before;
    // Taken after the first blend, so the picture to be preserved holds both black and white
    // areas.
    ASSERT_TRUE(before.copy(out));
    in.FillAlpha(255);
    // Opaque red would change luma and chroma everywhere if it were drawn, which leaves main_alpha
    // as the only thing holding it back.
    in.FillRGB(255, 0, 0, 255);
    ASSERT_TRUE(converter->Convert(in, out, 0, 2));
    EXPECT_TRUE(SamePlanes(before, out));
}

TEST(RgbToYuv, RefusesPairsWithoutARoutine) {
    EXPECT_FALSE(TColorConverters::Converter(PFMT_RGB48LE, PFMT_YUV420P)->Ready());
    EXPECT_FALSE(TColorConverters::Converter(PFMT_RGB24, PFMT_AYUV)->Ready());
    EXPECT_FALSE(TColorConverters::Converter(PFMT_BGR24, PFMT_YUVJ411P)->Ready());
    EXPECT_FALSE(TColorConverters::Converter(PFMT_GRAY8, PFMT_NV12)->Ready());
    EXPECT_FALSE(TColorConverters::Converter(PFMT_BGRA32, PFMT_YUV420P10LE)->Ready());
    // AYUV is refused for RGB24 above and accepted for ARGB32 here, so readiness belongs to the
    // pair and not to the destination alone.
    EXPECT_TRUE(TColorConverters::Converter(PFMT_ARGB32, PFMT_AYUV)->Ready());
}

} // namespace rgb_to_yuv_test
} // namespace pelvor
