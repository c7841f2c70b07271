// YUV to RGB: every layout pair the converter takes, against the colour equations and
// against libswscale; stripes and single pixels of note.
#include <cstring>
#include <gtest/gtest.h>
#include <random>

#include "picture/convert/yuv_to_rgb_table.h"
#include "tests/picture/conversion_reference.h"
#include "tests/picture/picture_test_support.h"

namespace pelvor {
namespace yuv_to_rgb_test {

using test::ReadComponent;
using test::YuvSample;

// Format 0 is skipped and the result keeps enum order. The predicate is a plain function pointer,
// so only lambdas without captures can be passed.
std::vector<EPixelFormat> FormatsWhere(bool (*keep)(const TPixelFormatInformation&)) {
    std::vector<EPixelFormat> formats;
    for (int f = 1; f < kPixelFormatCount; ++f)
        if (keep(PixelFormatInfo(EPixelFormat(f)))) formats.push_back(EPixelFormat(f));
    return formats;
}

std::vector<EPixelFormat> RgbDestinations() {
    return FormatsWhere([](const TPixelFormatInformation& i) {
        return i.color_space == CS_RGB && i.pixel_type != PT_PALETTE;
    });
}

// A YUV picture of random luma and of chroma constant over 2 x 2 chroma samples. Legal
// pictures keep studio samples inside their range (libswscale's arithmetic overflows
// outside it).
TZelPictureBase RandomYuv(EPixelFormat format, int width, int height, unsigned seed,
                          bool legal = false) {
    TZelPictureBase picture;
    picture.alloc(width, height, format, false, false);
    const TYuvLayout L = YuvLayout(format);
    // Only formats in the CS_YUV space are narrowed, to 16..235 for luma and 16..240 for chroma. A
    // CS_YUVJ picture keeps 0..255 even when legal is true.
    const bool studio = legal && picture.infos().color_space == CS_YUV;
    // A fixed seed makes the picture repeatable within one standard library. The distributions may
    // give other values in another library, so no test here relies on particular samples.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> luma(studio ? 16 : 0, studio ? 235 : 255);
    std::uniform_int_distribution<int> chroma(studio ? 16 : 0, studio ? 240 : 255);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            YuvSample(picture, L, 0, x, y) = std::uint8_t(luma(random));
            // An alphaPlane of 0 means that alpha is packed with the other samples in the first
            // plane, as component 3.
            if (L.alphaPlane == 0) YuvSample(picture, L, 3, x, y) = std::uint8_t(random());
        }
    // Each block spans 2 << shift pixels, which is two chroma samples: with xs = 1 it is 4 pixels
    // wide, with xs = 2 it is 8.
    for (int y = 0; y < height; y += 2 << L.ys)
        for (int x = 0; x < width; x += 2 << L.xs) {
            const auto u = std::uint8_t(chroma(random)), v = std::uint8_t(chroma(random));
            // Blocks are clipped at the right and bottom edges: at width 37 and xs = 1 the last
            // one starts at column 36 and writes only that column. Pixels that share a chroma
            // sample write the same value to it again.
            for (int dy = 0; dy < (2 << L.ys) && y + dy < height; ++dy)
                for (int dx = 0; dx < (2 << L.xs) && x + dx < width; ++dx) {
                    YuvSample(picture, L, 1, x + dx, y + dy) = u;
                    YuvSample(picture, L, 2, x + dx, y + dy) = v;
                }
        }
    return picture;
}

// Component k of pixel x of a read-back line, scaled to 8 bits.
double As8Bit(std::uint16_t value, int depth) {
    // A full channel maps to 255 at any depth: a 5-bit 31 gives 255 and 16 gives about 131.6. At
    // depth 8 the divisor is 255, so the value comes back unchanged and alpha can be compared
    // exactly.
    return value * 255.0 / ((1 << depth) - 1);
}

// Checks every pixel of dst against the equations applied to src.
void ExpectNearReference(const TZelPictureBase& src, const TZelPictureBase& dst,
                         TYUVStandard standard) {
    const TYuvLayout L = YuvLayout(src.pixel_format);
    const bool full = src.infos().color_space == CS_YUVJ;
    // FFmpeg lists RGB components as red, green, blue, then alpha, whatever their order in memory,
    // so k matches the order of rgb below. The lookup returns null for an unknown format, so dst
    // needs a valid ff_pixfmt.
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(dst.ff_pixfmt()));
    for (int y = 0; y < dst.height; ++y) {
        std::vector<std::uint16_t> lines[4];
        for (int k = 0; k < d->nb_components; ++k)
            lines[k] = ReadComponent(dst, k, y);
        for (int x = 0; x < dst.width; ++x) {
            double rgb[3];
            test::ReferenceYuvToRgb(standard, full, YuvSample(src, L, 0, x, y),
                                    YuvSample(src, L, 1, x, y), YuvSample(src, L, 2, x, y), rgb);
            for (int k = 0; k < 3; ++k) {
                const int depth = d->comp[k].depth;
                // Random samples can form colours that RGB cannot hold, so the equations' result
                // is clamped: studio luma 0 with neutral chroma works out at about -18.6 and is
                // expected as 0.
                const double expected = std::clamp(rgb[k], 0.0, 255.0);
                // Narrow channels may be off by one step of theirs, dithered ones (3 bits
                // or fewer) by a step and a half; green's two chroma terms are rounded
                // separately.
                const double step = depth < 8 ? 255.0 / ((1 << depth) - 1) : 1.0;
                // For 8 bits this allows 1.5 for red and blue and 2.5 for green. A 5-bit red has a
                // step of 8.23 and a tolerance of 9.73, a 6-bit green 4.05 and 6.55, and a 2-bit
                // channel 1.5 * 85 = 127.5.
                const double tolerance =
                    depth <= 3 ? 1.5 * step : (depth < 8 ? step : 0.0) + (k == 1 ? 2.5 : 1.5);
                ASSERT_NEAR(As8Bit(lines[k][std::size_t(x)], depth), expected, tolerance)
                    << "component " << k << " at " << x << "," << y;
            }
            if (d->nb_components == 4) {
                const int alpha = L.alphaPlane == 0 ? YuvSample(src, L, 3, x, y) : 255;
                ASSERT_EQ(As8Bit(lines[3][std::size_t(x)], d->comp[3].depth), alpha);
            }
        }
    }
}

TEST(YuvToRgb, EveryLayoutPairIsNearTheEquationsInEveryStandard) {
    const std::vector<EPixelFormat> sources = FormatsWhere(
        [](const TPixelFormatInformation& i) { return i.color_space != CS_RGB && i.cbits == 8; });
    for (const EPixelFormat src : sources) {
        if (!HasYuvLayout(src)) continue;
        for (const EPixelFormat dst : RgbDestinations()) {
            if (PixelFormatInfo(dst).ff_pixfmt < 0) continue; // read back through FFmpeg
            SCOPED_TRACE(test::PairName(src, dst));
            for (int s = 0; s < kYUVStandardCount; ++s) {
                const auto standard = TYUVStandard(s);
                // An offset of 0 with contrast and saturation of 1 leaves the colours unadjusted,
                // which is needed because the reference equations are given only the standard and
                // the range.
                TYUVToRGBTable converter(src, dst, 0, 1, 1, standard);
                ASSERT_TRUE(converter.Ready());
                const TZelPictureBase in = RandomYuv(src, 20, 12, unsigned(s + 3 * src + 7 * dst));
                TZelPictureBase out;
                ASSERT_TRUE(out.alloc(20, 12, dst, false, false));
                ASSERT_TRUE(converter.Convert(in, out, 0, 12));
                ExpectNearReference(in, out, standard);
            }
        }
    }
}

TEST(YuvToRgb, StripesGiveTheSameBytesAsOneStripe) {
    for (const EPixelFormat src : {PFMT_YUV420P, PFMT_YUV410P, PFMT_NV21, PFMT_UYYVYY411}) {
        for (const EPixelFormat dst : {PFMT_BGRA32, PFMT_RGB24, PFMT_GBRP, PFMT_RGB8}) {
            TYUVToRGBTable converter(src, dst, 0, 1, 1, YUVSTD_ITU_709);
            const TZelPictureBase in = RandomYuv(src, 37, 23, 5);
            TZelPictureBase whole, striped;
            ASSERT_TRUE(whole.alloc(37, 23, dst, false, false));
            ASSERT_TRUE(striped.alloc(37, 23, dst, false, false));
            ASSERT_TRUE(converter.Convert(in, whole, 0, 23));
            // Stripes start at 0, 4 and so on up to 20, and the last has 3 lines. The std::min
            // matters, since Convert refuses lines past the end.
            for (int line = 0; line < 23; line += 4)
                ASSERT_TRUE(converter.Convert(in, striped, line, std::min(4, 23 - line)));
            for (int p = 0; p < 3; ++p) {
                if (!whole.data[p]) continue;
                // Whole lines of linesize bytes are compared, so any padding after the pixels has
                // to agree as well.
                EXPECT_EQ(std::memcmp(whole.data[p], striped.data[p],
                                      std::size_t(whole.linesize[p]) * 23),
                          0);
            }
        }
    }
}

TEST(YuvToRgb, IsNearLibswscale) {
    const EPixelFormat sources[] = {PFMT_YUV420P, PFMT_YUVJ420P, PFMT_YUV422P,
                                    PFMT_YUV444P, PFMT_YUVJ444P, PFMT_NV12,
                                    PFMT_NV21,    PFMT_YUYV422,  PFMT_UYVY422};
    const EPixelFormat destinations[] = {PFMT_BGRA32, PFMT_RGBA32, PFMT_ARGB32,
                                         PFMT_RGB24,  PFMT_BGR24,  PFMT_GBRP};
    for (const EPixelFormat src : sources)
        for (const EPixelFormat dst : destinations)
            for (const TYUVStandard standard :
                 {YUVSTD_ITU_709, YUVSTD_SMPTE_170M, YUVSTD_SMPTE_240M}) {
                SCOPED_TRACE(test::PairName(src, dst));
                TYUVToRGBTable converter(src, dst, 0, 1, 1, standard);
                const TZelPictureBase in = RandomYuv(src, 32, 16, 11, true);
                TZelPictureBase ours, theirs;
                ASSERT_TRUE(ours.alloc(32, 16, dst, false, false));
                ASSERT_TRUE(theirs.alloc(32, 16, dst, false, false));
                ASSERT_TRUE(converter.Convert(in, ours, 0, 16));
                ASSERT_TRUE(test::SwsConvert(in, theirs, standard));
                for (int y = 0; y < 16; ++y)
                    for (int k = 0; k < 3; ++k) {
                        const auto a = ReadComponent(ours, k, y), b = ReadComponent(theirs, k, y);
                        for (int x = 0; x < 32; ++x)
                            ASSERT_NEAR(a[std::size_t(x)], b[std::size_t(x)], 2)
                                << "component " << k << " at " << x << "," << y;
                    }
            }
}

TEST(YuvToRgb, SinglePixelsOfNote) {
    // A studio luma of 128 gives (128 - 16) * 255 / 219 = 130.4, so 130, while the full-range rows
    // return 128 and 16 as they are. Luma 0 lies below studio black and is clamped to 0.
    const struct {
        EPixelFormat src;
        std::uint8_t y, u, v, r, g, b;
    } cases[] = {
        {PFMT_YUV420P, 16, 128, 128, 0, 0, 0},         {PFMT_YUV420P, 235, 128, 128, 255, 255, 255},
        {PFMT_YUV420P, 0, 128, 128, 0, 0, 0},          {PFMT_YUV420P, 128, 128, 128, 130, 130, 130},
        {PFMT_YUV420P, 81, 90, 240, 255, 0, 0},        {PFMT_YUV420P, 41, 240, 110, 0, 0, 255},
        {PFMT_YUVJ420P, 128, 128, 128, 128, 128, 128}, {PFMT_YUVJ420P, 16, 128, 128, 16, 16, 16},
    };
    for (const auto& c : cases) {
        TZelPictureBase in, out;
        ASSERT_TRUE(in.alloc(2, 2, c.src, false, false));
        std::memset(in.data[0], c.y, 4);
        in.data[1][0] = c.u;
        in.data[2][0] = c.v;
        ASSERT_TRUE(out.alloc(2, 2, PFMT_BGRA32, false, false));
        // The converter comes from the factory without a standard or adjustments, so the expected
        // values also pin the factory's defaults.
        const TColorConverterPtr converter = TColorConverters::Converter(c.src, PFMT_BGRA32);
        ASSERT_TRUE(converter->Convert(in, out, 0, 2));
        // PFMT_BGRA32 lies in memory as blue, green, red, alpha, which is why the message reads
        // the bytes back in the order 2, 1, 0.
        const std::uint8_t expected[4] = {c.b, c.g, c.r, 255};
        EXPECT_EQ(std::memcmp(out.data[0], expected, 4), 0)
            << int(c.y) << "," << int(c.u) << "," << int(c.v) << " gives " << int(out.data[0][2])
            << "," << int(out.data[0][1]) << "," << int(out.data[0][0]);
    }
}

TEST(YuvToRgb, AlphaComesFromTheAlphaPlaneOrThePackedAlphaByte) {
    TZelPictureBase in, out;
    ASSERT_TRUE(in.alloc(4, 2, PFMT_YUV420P, true, false));
    in.FillRGB(10, 20, 30, 255);
    // The third and fourth numbers act as exclusive right and bottom edges: column 1 gets 40,
    // while column 2 keeps the 255 from FillRGB, as the two checks expect.
    in.FillAlpha({1, 0, 2, 2}, 40);
    ASSERT_TRUE(out.alloc(4, 2, PFMT_ARGB32, false, false));
    ASSERT_TRUE(TColorConverters::Converter(PFMT_YUV420P, PFMT_ARGB32)->Convert(in, out, 0, 2));
    EXPECT_EQ(out.PixelAddress(0, 1, 1)[0], 40);
    EXPECT_EQ(out.PixelAddress(0, 2, 1)[0], 255);
    std::uint8_t alpha[3] = {1, 2, 3};
    std::uint8_t pixels[12] = {};
    // One alpha byte goes to the start of each 4-byte pixel, so alpha[2] lands at offset 8 and the
    // byte after it stays 0.
    TYUVToRGBTable::ScatterAlphaLine(alpha, pixels, 3);
    EXPECT_EQ(pixels[8], 3);
    EXPECT_EQ(pixels[9], 0);
}

TEST(YuvToRgb, StrongAdjustmentsStayInsideTheColourTable) {
    // Chroma steps larger than the luma scale reach far outside 0..255: every index a pixel
    // can form must still be in the table (the sanitizers watch the reads).
    for (const float saturation : {0.0f, 3.0f})
        for (const float contrast : {0.25f, 2.0f}) {
            TYUVToRGBTable converter(PFMT_YUV444P, PFMT_RGB8, 40, contrast, saturation,
                                     YUVSTD_ITU_709);
            // With legal left false the chroma can lie far from 128, where a saturation of 3 moves
            // the indexes most. The output values are not compared.
            const TZelPictureBase in = RandomYuv(PFMT_YUV444P, 64, 8, 2);
            TZelPictureBase out;
            ASSERT_TRUE(out.alloc(64, 8, PFMT_RGB8, false, false));
            EXPECT_TRUE(converter.Convert(in, out, 0, 8));
        }
}

TEST(YuvToRgb, RefusesWhatItCannotConvert) {
    EXPECT_FALSE(TYUVToRGBTable(PFMT_YUV420P10LE, PFMT_BGRA32, 0, 1, 1, YUVSTD_SMPTE_170M).Ready());
    EXPECT_FALSE(TYUVToRGBTable(PFMT_YUVPAL8, PFMT_BGRA32, 0, 1, 1, YUVSTD_SMPTE_170M).Ready());
    TYUVToRGBTable converter(PFMT_YUV420P, PFMT_BGRA32, 0, 1, 1, YUVSTD_SMPTE_170M);
    TZelPictureBase in, out, small;
    ASSERT_TRUE(in.alloc(8, 8, PFMT_YUV420P, false, false));
    ASSERT_TRUE(out.alloc(8, 8, PFMT_BGRA32, false, false));
    ASSERT_TRUE(small.alloc(8, 4, PFMT_BGRA32, false, false));
    EXPECT_FALSE(converter.Convert(in, small, 0, 4)) << "pictures of different sizes";
    EXPECT_FALSE(converter.Convert(in, out, 6, 4)) << "lines past the end";
    EXPECT_FALSE(converter.Convert(in, out, -2, 4));
    EXPECT_FALSE(converter.Convert(out, in, 0, 4)) << "formats swapped";
    // An empty stripe counts as a success, not as an error.
    EXPECT_TRUE(converter.Convert(in, out, 0, 0));
}

} // namespace yuv_to_rgb_test
} // namespace pelvor
