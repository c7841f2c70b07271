// Palette pictures to YUV: entries of note, odd-sized pictures of 4, 16 and 256 colours
// against each entry converted in double precision (edges padded black and transparent),
// and stripes on several threads.
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <thread>

#include "picture/convert/palette_to_yuv_converter.h"
#include "tests/picture/conversion_reference.h"
#include "tests/picture/picture_test_support.h"

namespace pelvor {
namespace palette_to_yuv_test {

// Random palette pictures are converted to YUV and each output sample is compared with its palette
// entry put through the matrix in double precision. PalettePicture fills both the indices and the
// table, SetEntry overwrites chosen entries, Converted runs one whole-picture conversion, and
// Sample reads the result for planar and packed layouts alike. These four bytes are copied to and
// from the table as they stand, so their order and the lack of padding matter. The last tests cut
// the work into stripes across threads and ask for conversions that must be refused.
struct Bgra {
    std::uint8_t b, g, r, a;
};

TZelPictureBase PalettePicture(EPixelFormat format, int w, int h, unsigned seed) {
    TZelPictureBase picture;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(picture.alloc(w, h, format, false, false));
    std::mt19937 random(seed);
    // The table has four bytes per entry: with cbits 2 that is 4 << 2 = 16 bytes for four colours.
    for (int i = 0; i < (4 << picture.infos().cbits); ++i)
        picture.data[1][i] = std::uint8_t(random());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            picture.PixelAddress(0, x, y)[0] = std::uint8_t(random()); // indices wrap
    return picture;
}

void SetEntry(TZelPictureBase& picture, int k, Bgra e) {
    // The copy is unchecked, so k must be below the picture's number of colours.
    std::memcpy(picture.data[1] + 4 * k, &e, 4);
}

// dst of the source's size rounded up to the destination's chroma blocks, with alpha.
TZelPictureBase Converted(const TZelPictureBase& src, EPixelFormat format) {
    const TPixelFormatInformation& info = PixelFormatInfo(format);
    // With 2x2 chroma blocks a 7 x 5 source gets an 8 x 6 destination.
    const int bw = 1 << info.x_chroma_shift, bh = 1 << info.y_chroma_shift;
    TZelPictureBase dst;
    EXPECT_TRUE(dst.alloc((src.width + bw - 1) / bw * bw, (src.height + bh - 1) / bh * bh, format,
                          true, false));
    const TColorConverterPtr converter = TColorConverters::Converter(src.pixel_format, format);
    EXPECT_TRUE(converter && converter->Ready());
    // The line count is the source's; any padding line below it has to be filled by the same call.
    EXPECT_TRUE(converter->Convert(src, dst, 0, src.height));
    return dst;
}

std::uint8_t Sample(const TZelPictureBase& picture, int k, int x, int y) {
    const TYuvLayout L = YuvLayout(picture.pixel_format);
    // Components 0 to 3 are Y, U, V and alpha. Alpha in a plane of its own is read directly;
    // otherwise it is taken from the packed pixel like the others. Coordinates are those of the
    // luma grid for every component.
    if (k == 3 && L.alphaPlane != 0) return picture.PixelAddress(3, x, y)[0];
    return test::YuvSample(picture, L, k, x, y);
}

TEST(PaletteToYuv, EntriesOfNote) {
    TZelPictureBase src = PalettePicture(PFMT_PAL2, 4, 2, 1);
    SetEntry(src, 0, {0, 0, 0, 0});
    SetEntry(src, 1, {255, 255, 255, 255});
    SetEntry(src, 2, {255, 0, 0, 255});                              // pure blue
    // Each 2x2 block holds a single colour, transparent black on the left and white on the right,
    // so the averaged chroma equals that of the entry.
    const std::uint8_t indices[2][4] = {{0, 0, 1, 5}, {0, 0, 1, 1}}; // 5 wraps to entry 1
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            src.PixelAddress(0, x, y)[0] = indices[y][x];
    TZelPictureBase dst = Converted(src, PFMT_YUV420P);
    EXPECT_EQ(Sample(dst, 0, 0, 0), 16);
    EXPECT_EQ(Sample(dst, 1, 0, 0), 128);
    EXPECT_EQ(Sample(dst, 2, 0, 0), 128);
    EXPECT_EQ(Sample(dst, 3, 0, 0), 0);
    EXPECT_EQ(Sample(dst, 0, 3, 0), 235);
    EXPECT_EQ(Sample(dst, 1, 3, 0), 128);
    EXPECT_EQ(Sample(dst, 2, 3, 0), 128);
    EXPECT_EQ(Sample(dst, 3, 3, 0), 255);
    // Full range: white is 255; blue has U 255 (the sum gives 256) and V 107, its nearest.
    for (int x = 0; x < 4; ++x)
        src.PixelAddress(0, x, 1)[0] = 2;
    dst = Converted(src, PFMT_YUVJ444P);
    EXPECT_EQ(Sample(dst, 0, 2, 0), 255);
    // 0.114 * 255 = 29.07.
    EXPECT_EQ(Sample(dst, 0, 0, 1), 29);
    EXPECT_EQ(Sample(dst, 1, 0, 1), 255);
    EXPECT_EQ(Sample(dst, 2, 0, 1), 107);
}

TEST(PaletteToYuv, OddPicturesMatchEachEntryConvertedInDoublePrecision) {
    for (const EPixelFormat src : {PFMT_PAL2, PFMT_PAL4, PFMT_PAL8})
        for (const EPixelFormat dst : {PFMT_YUV420P, PFMT_YUVJ420P, PFMT_YUV422P, PFMT_YUVJ422P,
                                       PFMT_YUV444P, PFMT_YUVJ444P, PFMT_AYUV})
            for (const auto& [w, h] : {std::pair{7, 5}, std::pair{8, 6}, std::pair{1, 1}}) {
                SCOPED_TRACE(testing::Message()
                             << test::PairName(src, dst) << " " << w << "x" << h);
                // The seed depends on width and format, so pictures vary between cases yet repeat
                // between runs.
                const TZelPictureBase source = PalettePicture(src, w, h, unsigned(w * dst));
                const TZelPictureBase out = Converted(source, dst);
                const bool full = PixelFormatInfo(dst).color_space == CS_YUVJ;
                const int colours = 1 << source.infos().cbits;
                auto entryOf = [&](int x, int y) {
                    Bgra e;
                    // The modulo repeats the wrapping expected of the converter, since the
                    // picture's indices run over the whole byte.
                    std::memcpy(
                        &e, source.data[1] + 4 * (source.PixelAddress(0, x, y)[0] % colours), 4);
                    return e;
                };
                // The standard's matrix in double precision.
                const TRgbToYuvMatrix& m =
                    (full ? RGBToYUVFullMatrix : RGBToYUVStudioMatrix)[YUVSTD_SMPTE_170M];
                auto yuvOf = [&](int x, int y, double yuv[3]) {
                    const Bgra e = entryOf(x, y);
                    for (int k = 0; k < 3; ++k)
                        yuv[k] = double(m[3 * k]) * e.r + double(m[3 * k + 1]) * e.g +
                                 double(m[3 * k + 2]) * e.b +
                                 (k      ? 128
                                  : full ? 0
                                         : 16);
                };
                const TYuvLayout L = YuvLayout(dst);
                for (int y = 0; y < out.height; ++y)
                    for (int x = 0; x < out.width; ++x) {
                        // Pixels outside the source exist only through rounding up; they must be
                        // black with alpha 0.
                        const bool real = x < w && y < h;
                        double yuv[3];
                        if (real) yuvOf(x, y, yuv);
                        ASSERT_NEAR(Sample(out, 0, x, y),
                                    real   ? yuv[0]
                                    : full ? 0
                                           : 16,
                                    1.0)
                            << "luma at " << x << "," << y;
                        ASSERT_EQ(Sample(out, 3, x, y), real ? entryOf(x, y).a : 0)
                            << "alpha at " << x << "," << y;
                        // Chroma is checked once per block, at its top left pixel.
                        if ((x & ((1 << L.xs) - 1)) || (y & ((1 << L.ys) - 1))) continue;
                        double mean[3] = {};
                        int n = 0;
                        // Padding is left out of the mean. For 7 x 5 at 4:2:0 the block at 6,4 has
                        // one real pixel and n is 1. A block always starts inside the source, so n
                        // cannot be 0.
                        for (int by = y; by < std::min(y + (1 << L.ys), h); ++by)
                            for (int bx = x; bx < std::min(x + (1 << L.xs), w); ++bx, ++n) {
                                yuvOf(bx, by, yuv);
                                // Each entry is limited to a byte before averaging, as full-range
                                // blue reaches a U just above 255.
                                for (int k = 1; k < 3; ++k)
                                    mean[k] += std::clamp(yuv[k], 0.0, 255.0);
                            }
                        // The mean of the rounded entries (each within 0.5), truncated.
                        for (int k = 1; k < 3; ++k) {
                            // Rounding moves the mean by up to 0.5 either way and truncation
                            // lowers it by less than 1, hence -1.5 to 0.5 with 0.01 to spare.
                            const double error = Sample(out, k, x, y) - mean[k] / n;
                            ASSERT_TRUE(error > -1.51 && error < 0.51)
                                << "chroma " << k << " at " << x << "," << y << " off by " << error;
                        }
                    }
            }
}

TEST(PaletteToYuv, StripesOnSeveralThreadsGiveTheBytesOfOneCall) {
    const TZelPictureBase src = PalettePicture(PFMT_PAL8, 61, 47, 9);
    const TZelPictureBase whole = Converted(src, PFMT_YUV420P);
    TZelPictureBase striped;
    ASSERT_TRUE(striped.alloc(62, 48, PFMT_YUV420P, true, false));
    // All threads share this one converter, so Convert has to work for concurrent calls.
    const TColorConverterPtr converter = TColorConverters::Converter(PFMT_PAL8, PFMT_YUV420P);
    std::vector<std::thread> threads;
    bool results[6] = {};
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            const int first = t * 8, count = std::min(8, src.height - first);
            results[t] = converter->Convert(src, striped, first, count);
        });
    // Joining comes before the results are read, and before the thread objects are destroyed,
    // which would end the program if they were still joinable.
    for (std::thread& thread : threads)
        thread.join();
    for (const bool converted : results)
        EXPECT_TRUE(converted);
    EXPECT_TRUE(test::SamePlanes(whole, striped));
}

TEST(PaletteToYuv, DestinationsWithoutARouteAndWrongSizes) {
    for (const EPixelFormat dst : {PFMT_NV12, PFMT_YUYV422, PFMT_YUV410P}) {
        const TColorConverterPtr converter = TColorConverters::Converter(PFMT_PAL8, dst);
        ASSERT_TRUE(converter);
        // An unsupported pair still yields a converter object; Ready() is what tells that it
        // cannot be used.
        EXPECT_FALSE(converter->Ready()) << PixelFormatInfo(dst).name;
    }
    EXPECT_EQ(TColorConverters::Converter(PFMT_YUVPAL8, PFMT_YUV420P)->Ready(), false);
    const TZelPictureBase src = PalettePicture(PFMT_PAL4, 7, 5, 2);
    TZelPictureBase tooLarge;
    // 7 x 5 rounds up to 8 x 6, so a width of 10 is more than padding explains and Convert must
    // refuse.
    ASSERT_TRUE(tooLarge.alloc(10, 6, PFMT_YUV420P, false, false));
    EXPECT_FALSE(
        TColorConverters::Converter(PFMT_PAL4, PFMT_YUV420P)->Convert(src, tooLarge, 0, 5));
}

} // namespace palette_to_yuv_test
} // namespace pelvor
