// The shared parts of colour conversion: single colours, range tables, the registry, the
// line copies, and a picture written as a bitmap file that ImageMagick reads back.
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>

#include "picture/convert/line_copies.h"
#include "picture/convert/rgb_to_yuv_table.h"
#include "picture/convert/yuv_to_rgb_table.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace color_conversion_test {

// Full-range blue reaches U = 128 + 127.5 = 255.5, which has to stop at 255 rather than wrap to 0,
// and studio blue gives Y = 16 + 0.114 * 219 = 40.97, so 41.
TEST(SingleColours, RgbToYuvRoundsEachSampleOnce) {
    const struct {
        std::uint8_t r, g, b;
        bool full;
        std::uint8_t y, u, v;
    } cases[] = {
        {0, 0, 0, true, 0, 128, 128},         {0, 0, 0, false, 16, 128, 128},
        {255, 255, 255, true, 255, 128, 128}, {255, 255, 255, false, 235, 128, 128},
        {0, 0, 255, true, 29, 255, 107},      {0, 0, 255, false, 41, 240, 110},
        {255, 0, 0, true, 76, 85, 255},       {255, 0, 0, false, 81, 90, 240},
        {128, 128, 128, true, 128, 128, 128},
    };
    for (const auto& c : cases) {
        std::uint8_t y, u, v;
        RGBToYUVColor(c.r, c.g, c.b, y, u, v, c.full);
        EXPECT_EQ(y, c.y) << int(c.r) << "," << int(c.g) << "," << int(c.b) << " " << c.full;
        EXPECT_EQ(u, c.u) << int(c.r) << "," << int(c.g) << "," << int(c.b) << " " << c.full;
        EXPECT_EQ(v, c.v) << int(c.r) << "," << int(c.g) << "," << int(c.b) << " " << c.full;
    }
}

// Luma 5 lies below studio black at 16 and would come out negative, so it must clamp to 0, not
// wrap.
TEST(SingleColours, YuvToRgb) {
    const struct {
        std::uint8_t y, u, v;
        bool full;
        std::uint8_t r, g, b;
    } cases[] = {
        {16, 128, 128, false, 0, 0, 0},
        {235, 128, 128, false, 255, 255, 255},
        {5, 128, 128, false, 0, 0, 0},
        {128, 128, 128, true, 128, 128, 128},
    };
    for (const auto& c : cases) {
        std::uint8_t r, g, b;
        YUVToRGBColor(c.y, c.u, c.v, r, g, b, c.full);
        EXPECT_EQ(r, c.r);
        EXPECT_EQ(g, c.g);
        EXPECT_EQ(b, c.b);
    }
}

// Luma follows 16 + v * 219 / 255, so 128 gives 125.9 and 126. The chroma values fit 16 + v * 224
// / 256 instead: 1 gives 16.875 and 17, 255 gives 239.1 and 239, and the neutral 128 stays 128
// exactly.
TEST(RangeTables, FullToStudio) {
    EXPECT_EQ(FullToStudioY()[0], 16);
    EXPECT_EQ(FullToStudioY()[128], 126);
    EXPECT_EQ(FullToStudioY()[255], 235);
    EXPECT_EQ(FullToStudioUV()[0], 16);
    EXPECT_EQ(FullToStudioUV()[1], 17);
    EXPECT_EQ(FullToStudioUV()[128], 128);
    EXPECT_EQ(FullToStudioUV()[255], 239);
}

TEST(ConverterRegistry, PicksTheFirstClassThatTakesThePair) {
    EXPECT_TRUE(dynamic_cast<TYUVToRGBTable*>(
        TColorConverters::Converter(PFMT_YUV420P, PFMT_BGRA32).get()));
    EXPECT_TRUE(dynamic_cast<TRGBToYUVTable*>(
        TColorConverters::Converter(PFMT_BGRA32, PFMT_YUV420P).get()));
    EXPECT_EQ(TColorConverters::Converter(PFMT_YUV420P, PFMT_PAL8), nullptr);
    EXPECT_TRUE(TColorConverters::CanConvert(PFMT_GRAY8, PFMT_YUV444P));
    // The registry is shared by the whole process, so this test takes the class out and has to put
    // it back; the bitmap test below dereferences what Converter returns for YUV420P. Registering
    // a class twice or removing an absent one is refused with false.
    EXPECT_FALSE(TColorConverters::RegisterConverter(TYUVToRGBTable::Class));
    ASSERT_TRUE(TColorConverters::UnRegisterConverter(TYUVToRGBTable::Class));
    // An EXPECT, so that a failure here still runs on to the line that registers the class again.
    EXPECT_EQ(TColorConverters::Converter(PFMT_YUV420P, PFMT_BGRA32), nullptr);
    EXPECT_FALSE(TColorConverters::UnRegisterConverter(TYUVToRGBTable::Class));
    EXPECT_TRUE(TColorConverters::RegisterConverter(TYUVToRGBTable::Class));
    EXPECT_NE(TColorConverters::Converter(PFMT_YUV420P, PFMT_BGRA32), nullptr);
}

TEST(LineCopies, CopyLinesCopiesTheNarrowerWidthOfOneFormat) {
    TZelPictureBase wide, narrow, other;
    ASSERT_TRUE(wide.alloc(32, 8, PFMT_YUV420P, false, false));
    ASSERT_TRUE(narrow.alloc(16, 8, PFMT_YUV420P, false, false));
    ASSERT_TRUE(other.alloc(32, 8, PFMT_NV12, false, false));
    wide.FillRGB(255, 255, 255, 255);
    EXPECT_FALSE(CopyLines(wide, other, 0, 8));
    EXPECT_EQ(other.data[0][0], 0);
    // The last two arguments are the first line and the number of lines: 4 + 6 passes the height
    // of 8.
    EXPECT_FALSE(CopyLines(wide, narrow, 4, 6)) << "lines past the end";
    ASSERT_TRUE(CopyLines(wide, narrow, 2, 4));
    EXPECT_EQ(narrow.PixelAddress(0, 15, 2)[0], 235);
    EXPECT_EQ(narrow.PixelAddress(0, 0, 1)[0], 0);
    EXPECT_EQ(narrow.PixelAddress(1, 0, 2)[0], 128);
    EXPECT_EQ(narrow.PixelAddress(1, 0, 0)[0], 0);
}

TEST(LineCopies, ToStudioRangeMapsEverySample) {
    TZelPictureBase full, studio, packedFull, packedStudio, rgb;
    ASSERT_TRUE(full.alloc(8, 4, PFMT_YUVJ422P, false, false));
    ASSERT_TRUE(studio.alloc(8, 4, PFMT_YUV420P, true, false));
    full.FillRGB(255, 255, 255, 255);
    full.PixelAddress(1, 0, 1)[0] = 0; // a 4:2:2 chroma row that 4:2:0 does not take
    ASSERT_TRUE(CopyLinesToStudioRange(full, studio, 0, 4));
    EXPECT_EQ(studio.data[0][0], 235);
    // Row 0 alone counts: averaging in the 0 from the row below would pull this well under 128.
    EXPECT_EQ(studio.data[1][0], 128);
    EXPECT_EQ(studio.PixelAddress(3, 7, 3)[0], 255) << "no source alpha: opaque";
    ASSERT_TRUE(packedFull.alloc(4, 1, PFMT_UYVY422, false, false));
    ASSERT_TRUE(packedStudio.alloc(4, 1, PFMT_UYVY422, false, false));
    const std::uint8_t uyvy[8] = {255, 255, 0, 0, 128, 128, 128, 128};
    std::memcpy(packedFull.data[0], uyvy, 8);
    ASSERT_TRUE(CopyLinesToStudioRange(packedFull, packedStudio, 0, 1));
    // UYVY alternates chroma and luma, so each byte needs the table of its own kind: the first 255
    // is chroma and becomes 239, the second is luma and becomes 235.
    const std::uint8_t expected[8] = {239, 235, 16, 16, 128, 126, 128, 126};
    EXPECT_EQ(std::memcmp(packedStudio.data[0], expected, 8), 0);
    ASSERT_TRUE(rgb.alloc(4, 1, PFMT_RGB24, false, false));
    EXPECT_FALSE(CopyLinesToStudioRange(packedFull, rgb, 0, 1));
}

// The bitmap file of a picture, as ImageMagick reads it, against the picture converted to
// RGB by the converter (written as a plain PPM file).
TEST(PictureFile, ImageMagickReadsTheBitmapBackEqual) {
    test::ScratchFolder folder;
    for (const EPixelFormat format : {PFMT_BGRA32, PFMT_YUV420P}) {
        TZelPictureBase picture;
        // Odd sides make the last chroma column and row of 4:2:0 stand for a single pixel column
        // and row.
        ASSERT_TRUE(picture.alloc(37, 21, format, false, false));
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 37; ++x)
                picture.FillRGB({x, y, x + 1, y + 1}, std::uint8_t(x * 7), std::uint8_t(y * 12),
                                std::uint8_t(x * y), 255);
        const auto bmp = folder / "picture.bmp";
        ASSERT_TRUE(picture.SaveToFile(bmp));

        TZelPictureBase rgb;
        ASSERT_TRUE(rgb.alloc(37, 21, PFMT_RGB24, false, false));
        if (format == PFMT_BGRA32) {
            for (int y = 0; y < 21; ++y)
                for (int x = 0; x < 37; ++x)
                    for (int k = 0; k < 3; ++k)
                        rgb.PixelAddress(0, x, y)[k] = picture.PixelAddress(0, x, y)[2 - k];
        } else {
            ASSERT_TRUE(
                TColorConverters::Converter(format, PFMT_RGB24)->Convert(picture, rgb, 0, 21));
        }
        std::string ppm = "P6\n37 21\n255\n";
        // Row by row, so that any padding between the lines of the picture stays out of the PPM,
        // whose rows are exactly 37 * 3 = 111 bytes.
        for (int y = 0; y < 21; ++y)
            ppm.append(reinterpret_cast<const char*>(rgb.PixelAddress(0, 0, y)), 37 * 3);
        // The temporary stream closes at the end of the statement, so the file is complete before
        // compare opens it.
        std::ofstream(folder / "expected.ppm", std::ios::binary) << ppm;
        // AE counts the pixels that differ, so the output must be a bare 0. Alpha is left out
        // because the PPM has none, and null: discards the difference image.
        const test::Result result =
            test::RunPeer("compare -metric AE -alpha off " + test::Quote(bmp) + " " +
                          test::Quote(folder / "expected.ppm") + " null:");
        EXPECT_EQ(result.Status, 0) << result.Output;
        EXPECT_EQ(result.Output, "0") << PixelFormatInfo(format).name;
    }
    TZelPictureBase deep;
    ASSERT_TRUE(deep.alloc(4, 4, PFMT_YUV420P10LE, false, false));
    EXPECT_FALSE(deep.SaveToFile(folder / "deep.bmp")) << "no converter for the format";
    EXPECT_FALSE(std::filesystem::exists(folder / "deep.bmp"));
}

TEST(PictureFile, BitmapsMapBothWays) {
    TBitmap32 bitmap(5, 3);
    bitmap.MasterAlpha = 90;
    bitmap.DrawMode = TDrawMode::dmBlend;
    TZelPictureBase picture = TZelPictureBase::FromBitmap32(&bitmap);
    EXPECT_EQ(picture.pixel_format, PFMT_BGRA32);
    EXPECT_EQ(picture.blend_mode, BM_ALPHAOVER);
    EXPECT_EQ(picture.main_alpha, 90);
    // Writing through the picture has to show in the bitmap: FromBitmap32 shares its pixels, so
    // the bitmap must outlive the picture.
    picture.FillColor32(0x80102030);
    EXPECT_EQ(bitmap.ScanLine(2)[4], 0x80102030u);
    const std::unique_ptr<TBitmap32> copy = picture.ToBitmap32();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->ScanLine(1)[3], 0x80102030u);
    EXPECT_EQ(copy->DrawMode, TDrawMode::dmBlend);
    EXPECT_TRUE(TZelPictureBase::FromBitmap32(nullptr).is_empty());
    TZelPictureBase yuv;
    ASSERT_TRUE(yuv.alloc(4, 4, PFMT_YUV420P, false, false));
    EXPECT_EQ(yuv.ToBitmap32(), nullptr);
}

} // namespace color_conversion_test
} // namespace pelvor
