// RGB to RGB: every repacking pair against the layouts FFmpeg's own pixel reader sees and
// against libswscale's unscaled conversions, palettes decoded back, copies, dithering, and
// stripes on several threads.
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <thread>

#include "picture/convert/rgb_to_rgb_converter.h"
#include "tests/picture/conversion_reference.h"
#include "tests/picture/picture_test_support.h"

namespace pelvor {
namespace rgb_to_rgb_test {

using test::ReadComponent;

// The same seed gives the same bytes, so tests can rebuild a picture or compare two runs over it.
// Only the bytes of each row are filled, not the padding up to linesize. Failures are reported
// with EXPECT because gtest's ASSERT macros can't be used in a function that returns a value.
TZelPictureBase RandomPicture(EPixelFormat format, int w, int h, unsigned seed) {
    TZelPictureBase picture;
    EXPECT_TRUE(picture.alloc(w, h, format, false, false));
    std::mt19937 random(seed);
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < picture.PlaneHeight(p); ++y)
            for (std::int64_t x = 0; x < picture.PlaneRowBytes(p); ++x)
                picture.data[p][std::int64_t(picture.linesize[p]) * y + x] = std::uint8_t(random());
    // A palette has 1 << cbits entries of four bytes: 64 bytes for PFMT_PAL4. The index plane
    // already holds arbitrary bytes, so an index may lie past the last entry, and
    // PalettesDecodeBack relies on that.
    if (picture.infos().pixel_type == PT_PALETTE)
        for (int i = 0; i < (4 << picture.infos().cbits); ++i)
            picture.data[1][i] = std::uint8_t(random());
    return picture;
}

// Builds a converter for each other format and keeps those that report a routine. The source
// format itself is left out, because a same-format pair is a plain copy and has its own test. The
// tests pin the length of this list, so a pair gained or lost changes a count.
std::vector<EPixelFormat> ReadyDestinations(EPixelFormat src) {
    std::vector<EPixelFormat> formats;
    for (int d = 1; d < kPixelFormatCount; ++d)
        if (d != src &&
            TRGBtoRGBConverter(src, EPixelFormat(d), 0, 1, 1, YUVSTD_SMPTE_170M).Ready())
            formats.push_back(EPixelFormat(d));
    return formats;
}

// Goes through TColorConverters rather than naming a converter class, and converts all lines in a
// single call. The result therefore serves as the reference for the striped conversions below.
TZelPictureBase Converted(const TZelPictureBase& src, EPixelFormat format) {
    TZelPictureBase dst;
    EXPECT_TRUE(dst.alloc(src.width, src.height, format, false, false));
    const TColorConverterPtr converter = TColorConverters::Converter(src.pixel_format, format);
    EXPECT_TRUE(converter && converter->Ready());
    EXPECT_TRUE(converter->Convert(src, dst, 0, src.height));
    return dst;
}

// Each channel of the destination, as FFmpeg reads it, holds the top bits of the source's.
TEST(RgbToRgb, RepackingKeepsTheTopBitsOfEveryChannel) {
    // All six sources have 8-bit channels, which is what lets the expected value below be a single
    // shift by 8 - depth.
    const EPixelFormat sources[] = {PFMT_RGB24,  PFMT_BGR24,  PFMT_ARGB32,
                                    PFMT_ABGR32, PFMT_RGBA32, PFMT_BGRA32};
    for (const EPixelFormat srcFormat : sources) {
        const std::vector<EPixelFormat> destinations = ReadyDestinations(srcFormat);
        // The 18 includes the palette formats, which the loop then skips, so the count has to be
        // taken before any filtering.
        EXPECT_EQ(destinations.size(), 18u) << PixelFormatInfo(srcFormat).name;
        for (const EPixelFormat dstFormat : destinations) {
            // A palette destination stores indices, not channel bits, so there is nothing to
            // compare bit by bit here. PalettePicturesDecodeBackToTheirColours covers these pairs.
            if (PixelFormatInfo(dstFormat).pixel_type == PT_PALETTE) continue;
            // This source is dithered on its way to 8 bits per pixel, so its channels aren't
            // simply cut. OnlyArgbIsDitheredToEightBits pins those values.
            if (srcFormat == PFMT_ARGB32 && PixelFormatInfo(dstFormat).bpp == 8) continue;
            SCOPED_TRACE(test::PairName(srcFormat, dstFormat));
            // A width of 13 is no multiple of 2, 4 or 8, so a routine that takes pixels in groups
            // has to finish a remainder too.
            const TZelPictureBase src = RandomPicture(srcFormat, 13, 3, 5);
            const TZelPictureBase dst = Converted(src, dstFormat);
            // Component count and depths come from FFmpeg's description of the destination, not
            // from the library's own table, so a mistake in that table can't hide itself. FFmpeg
            // lists RGB components as R, G, B, A, hence k == 3 is alpha.
            const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(dst.ff_pixfmt()));
            for (int y = 0; y < 3; ++y)
                for (int k = 0; k < d->nb_components; ++k) {
                    const auto in = ReadComponent(src, k, y);
                    const auto out = ReadComponent(dst, k, y);
                    const int depth = d->comp[k].depth;
                    const bool srcAlpha = PixelFormatInfo(srcFormat).cpos[3] != kChannelAbsent;
                    for (int x = 0; x < 13; ++x) {
                        // Narrowing cuts and never rounds: 200 (11001000) going to 5 bits gives
                        // 200 >> 3 = 25 (11001). At 8 bits the shift is 0 and the byte must arrive
                        // unchanged. Alpha that the source lacks must come out opaque.
                        const int expected = k == 3 && !srcAlpha ? 255 : in[x] >> (8 - depth);
                        ASSERT_EQ(out[x], expected) << "channel " << k << " at " << x << "," << y;
                    }
                }
        }
    }
}

TEST(RgbToRgb, MatchesLibswscaleUnscaled) {
    const EPixelFormat formats[] = {PFMT_RGB24,    PFMT_BGR24,   PFMT_ARGB32,   PFMT_ABGR32,
                                    PFMT_RGBA32,   PFMT_BGRA32,  PFMT_RGB565LE, PFMT_BGR565LE,
                                    PFMT_RGB555LE, PFMT_BGR555LE};
    for (const EPixelFormat srcFormat : formats)
        for (const EPixelFormat dstFormat : formats) {
            const TColorConverterPtr converter = TColorConverters::Converter(srcFormat, dstFormat);
            // Not every pair in this square has a routine; RGB565LE to BGRA32, for one, is
            // refused. Such pairs are passed over here, and PairsWithoutARoutine states some of
            // them outright.
            if (srcFormat == dstFormat || !converter->Ready()) continue;
            SCOPED_TRACE(test::PairName(srcFormat, dstFormat));
            const TZelPictureBase src = RandomPicture(srcFormat, 32, 4, 6);
            const TZelPictureBase ours = Converted(src, dstFormat);
            TZelPictureBase theirs;
            ASSERT_TRUE(theirs.alloc(32, 4, dstFormat, false, false));
            ASSERT_TRUE(test::SwsConvert(src, theirs, YUVSTD_SMPTE_170M));
            // No tolerance: repacking without scaling has to give the same bytes as libswscale.
            EXPECT_TRUE(test::SamePlanes(ours, theirs));
        }
}

TEST(RgbToRgb, PalettesDecodeBack) {
    for (const EPixelFormat srcFormat : {PFMT_PAL2, PFMT_PAL4, PFMT_PAL8}) {
        // Counting the destinations also guards the two conversions below, which need BGRA32 and
        // RGB24 to be among them.
        EXPECT_EQ(ReadyDestinations(srcFormat).size(), 6u) << PixelFormatInfo(srcFormat).name;
        const TZelPictureBase src = RandomPicture(srcFormat, 9, 3, 7);
        const int colours = 1 << src.infos().cbits;
        const TZelPictureBase bgra = Converted(src, PFMT_BGRA32);
        const TZelPictureBase rgb = Converted(src, PFMT_RGB24);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 9; ++x) {
                // Each index takes a whole byte, and its random value may exceed the palette, so
                // it is reduced first. For PFMT_PAL4 a byte of 55 means entry 55 % 16 = 7, found
                // 28 bytes into the palette.
                const std::uint8_t* entry =
                    src.data[1] + 4 * (src.PixelAddress(0, x, y)[0] % colours);
                // Palette entries lie in B, G, R, A order, so BGRA32 must reproduce all four
                // bytes, alpha included.
                ASSERT_EQ(std::memcmp(bgra.PixelAddress(0, x, y), entry, 4), 0);
                const std::uint8_t* out = rgb.PixelAddress(0, x, y);
                // RGB24 starts with red, which is the third byte of an entry, so the order is
                // reversed and alpha is dropped.
                ASSERT_EQ(out[0], entry[2]);
                ASSERT_EQ(out[1], entry[1]);
                ASSERT_EQ(out[2], entry[0]);
            }
    }
}

TEST(RgbToRgb, Rgb555ReachesEveryThirtyTwoBitLayout) {
    for (const EPixelFormat dstFormat : {PFMT_BGRA32, PFMT_ARGB32, PFMT_ABGR32, PFMT_RGBA32}) {
        SCOPED_TRACE(PixelFormatInfo(dstFormat).name);
        TZelPictureBase src;
        ASSERT_TRUE(src.alloc(2, 1, PFMT_RGB555LE, false, false));
        // The words are little-endian: FF 7F is 0x7FFF, all fifteen bits set, and 01 00 is 0x0001,
        // the lowest bit of blue.
        const std::uint8_t words[4] = {0xFF, 0x7F, 0x01, 0x00}; // white; blue 1 of 31
        std::memcpy(src.data[0], words, 4);
        const TZelPictureBase dst = Converted(src, dstFormat);
        // cpos gives the bit position of R, G, B and A in that order; divided by 8 it is a byte
        // offset. One set of expectations thus serves all four layouts. White must reach 255 and
        // not 248: 31 widens to (31 << 3) | (31 >> 2) = 248 + 7.
        const TPixelFormatInformation& info = dst.infos();
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(dst.PixelAddress(0, 0, 0)[info.cpos[k] / 8], 255);
        const std::uint8_t* blue = dst.PixelAddress(0, 1, 0);
        EXPECT_EQ(blue[info.cpos[2] / 8], 8); // 1 widened by repeating its bits: 00001000
        EXPECT_EQ(blue[info.cpos[0] / 8], 0);
        EXPECT_EQ(blue[info.cpos[3] / 8], 255);
    }
}

TEST(RgbToRgb, PixelsOfNote) {
    TZelPictureBase bgra;
    ASSERT_TRUE(bgra.alloc(1, 1, PFMT_BGRA32, false, false));
    const std::uint8_t pixel[4] = {10, 20, 30, 40};
    std::memcpy(bgra.data[0], pixel, 4);
    const std::uint8_t rgba[4] = {30, 20, 10, 40};
    // The temporary picture lives until the end of the full expression, so its data pointer is
    // still valid while memcmp reads it.
    EXPECT_EQ(std::memcmp(Converted(bgra, PFMT_RGBA32).data[0], rgba, 4), 0);
    // Red to 5:6:5 keeps red in the top bits of the word.
    const std::uint8_t red[4] = {0, 0, 255, 255};
    std::memcpy(bgra.data[0], red, 4);
    std::uint16_t word;
    std::memcpy(&word, Converted(bgra, PFMT_RGB565LE).data[0], 2);
    // Five bits of red at the top: 31 << 11 = 0xF800. In the BGR variant the same five bits land
    // at the bottom, giving 0x001F.
    EXPECT_EQ(word, 0xF800);
    std::memcpy(&word, Converted(bgra, PFMT_BGR565LE).data[0], 2);
    EXPECT_EQ(word, 0x001F);
    // Three pixels to RGB4: two in the first byte, the third in the high half of the second.
    TZelPictureBase rgb;
    ASSERT_TRUE(rgb.alloc(3, 1, PFMT_RGB24, false, false));
    std::memset(rgb.data[0], 255, 9);
    const TZelPictureBase nibbles = Converted(rgb, PFMT_RGB4);
    EXPECT_EQ(nibbles.data[0][0], 0xFF);
    // The low half belongs to no pixel in a row of three, and it must be zero rather than left
    // over.
    EXPECT_EQ(nibbles.data[0][1], 0xF0);
}

TEST(RgbToRgb, OnlyArgbIsDitheredToEightBits) {
    for (const EPixelFormat srcFormat : {PFMT_ARGB32, PFMT_RGBA32}) {
        TZelPictureBase grey;
        ASSERT_TRUE(grey.alloc(8, 1, srcFormat, false, false));
        // Eight pixels of four bytes, alpha included, so the fill is the same whatever the channel
        // order.
        std::memset(grey.data[0], 128, 32);
        const TZelPictureBase out = Converted(grey, PFMT_RGB8);
        // Red (2 bits at the top) 128 -> 10; green and blue (3 bits) 128 + 17 -> 100.
        EXPECT_EQ(out.data[0][0], 0xA4) << PixelFormatInfo(srcFormat).name;
        // Pixel 3: red 128 + 68 = 196 reaches 11.
        EXPECT_EQ(out.data[0][3], srcFormat == PFMT_ARGB32 ? 0xE4 : 0xA4)
            << PixelFormatInfo(srcFormat).name;
    }
}

TEST(RgbToRgb, CopiesCarryEveryPlaneAndThePalette) {
    // One format of each awkward kind: separate planes, indices with a palette, two pixels to a
    // byte, and 16-bit big-endian channels.
    for (const EPixelFormat format : {PFMT_GBRP, PFMT_PAL4, PFMT_RGB4, PFMT_RGB48BE}) {
        SCOPED_TRACE(PixelFormatInfo(format).name);
        const TZelPictureBase src = RandomPicture(format, 7, 5, 8);
        TZelPictureBase dst = Converted(src, format);
        EXPECT_TRUE(test::SamePlanes(src, dst));
        if (src.infos().pixel_type == PT_PALETTE) {
            // 64 bytes are the 16 four-byte entries of PFMT_PAL4, the one palette format in this
            // list.
            EXPECT_EQ(std::memcmp(src.data[1], dst.data[1], 64), 0);
        }
    }
}

TEST(RgbToRgb, StripesOnSeveralThreadsGiveTheBytesOfOneCall) {
    // ARGB32 to 8 bits is the dithered path, where the result depends on the line number and a
    // stripe could go wrong.
    const TZelPictureBase src = RandomPicture(PFMT_ARGB32, 33, 40, 9);
    const TZelPictureBase whole = Converted(src, PFMT_BGR8);
    TZelPictureBase striped;
    ASSERT_TRUE(striped.alloc(33, 40, PFMT_BGR8, false, false));
    // One converter serves all the threads at once, so Convert must not keep per-call state that
    // another stripe could overwrite.
    const TColorConverterPtr converter = TColorConverters::Converter(PFMT_ARGB32, PFMT_BGR8);
    std::vector<std::thread> threads;
    // Stripes starting on odd lines: the dither follows the picture's lines, not the stripe's.
    for (const auto& [start, count] :
         {std::pair{0, 7}, std::pair{7, 12}, std::pair{19, 7}, std::pair{26, 14}})
        threads.emplace_back([&, start, count] { converter->Convert(src, striped, start, count); });
    // The lambdas hold src, striped and converter by reference, so each thread must end before the
    // planes are compared and the locals go away. The stripes 0-6, 7-18, 19-25 and 26-39 cover the
    // 40 lines without overlap.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_TRUE(test::SamePlanes(whole, striped));
}

constexpr int kFewWidth = 180, kFewHeight = 120;

// A picture of `count` colours in stripes.
TZelPictureBase FewColours(EPixelFormat format, int count) {
    TZelPictureBase picture;
    EXPECT_TRUE(picture.alloc(kFewWidth, kFewHeight, format, false, false));
    const TPixelFormatInformation& info = picture.infos();
    for (int y = 0; y < kFewHeight; ++y)
        for (int x = 0; x < kFewWidth; ++x) {
            // Each colour runs for three pixels and the pattern moves on by one colour per line.
            // With count 4, x = 7 and y = 2 give (2 + 2) % 4 = 0.
            const int i = (x / 3 + y) % count;
            std::uint8_t* p = picture.PixelAddress(0, x, y);
            // Since 37 is odd, i * 37 modulo 256 differs for each i below 256, so red alone keeps
            // the colours apart. The cast wraps: i = 7 gives 259, stored as 3.
            p[info.cpos[0] / 8] = std::uint8_t(i * 37);
            p[info.cpos[1] / 8] = std::uint8_t(255 - i * 11);
            p[info.cpos[2] / 8] = std::uint8_t(i * 5);
            if (info.cpos[3] != kChannelAbsent) p[info.cpos[3] / 8] = 255;
        }
    return picture;
}

TEST(RgbToRgb, PalettePicturesDecodeBackToTheirColours) {
    for (const EPixelFormat srcFormat : {PFMT_BGRA32, PFMT_RGB24, PFMT_ARGB32}) {
        SCOPED_TRACE(PixelFormatInfo(srcFormat).name);
        // Up to 256 colours the octree keeps them exactly.
        const TZelPictureBase few = FewColours(srcFormat, 200);
        // Both directions run here, quantizing and then decoding, so an error in either one shows
        // as a changed colour.
        const TZelPictureBase pal8 = Converted(few, PFMT_PAL8);
        const TZelPictureBase back = Converted(pal8, srcFormat);
        for (int y = 0; y < kFewHeight; ++y)
            for (int x = 0; x < kFewWidth; ++x)
                for (int k = 0; k < 3; ++k) {
                    const int at = few.infos().cpos[k] / 8;
                    ASSERT_EQ(back.PixelAddress(0, x, y)[at], few.PixelAddress(0, x, y)[at]);
                }
        // Four colours in four entries, learnt roughly: the network sees one pixel in eight.
        const TZelPictureBase four = FewColours(srcFormat, 4);
        const TZelPictureBase pal2 = Converted(four, PFMT_PAL2);
        const TZelPictureBase decoded = Converted(pal2, srcFormat);
        for (int y = 0; y < kFewHeight; ++y)
            for (int x = 0; x < kFewWidth; ++x) {
                // Indices are stored one to a byte, so nothing in the layout stops a value past
                // the four entries; the quantizer has to respect the limit.
                ASSERT_LT(pal2.PixelAddress(0, x, y)[0], 4);
                for (int k = 0; k < 3; ++k) {
                    const int at = four.infos().cpos[k] / 8;
                    // The reds of the four colours are 0, 37, 74 and 111. A step of 37 exceeds the
                    // tolerance of 32, so a pixel decoded exactly as its neighbour's colour still
                    // fails.
                    ASSERT_NEAR(decoded.PixelAddress(0, x, y)[at], four.PixelAddress(0, x, y)[at],
                                32);
                }
            }
    }
    // Random pixels give far more colours than sixteen entries can hold, so the indices are
    // checked for range and not for accuracy.
    const TZelPictureBase pal4 = Converted(RandomPicture(PFMT_BGRA32, 30, 20, 11), PFMT_PAL4);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_LT(pal4.PixelAddress(0, x, y)[0], 16);
}

TEST(RgbToRgb, PaletteStripesOnSeveralThreadsGiveTheBytesOfOneCall) {
    for (const EPixelFormat dstFormat : {PFMT_PAL4, PFMT_PAL8}) {
        SCOPED_TRACE(PixelFormatInfo(dstFormat).name);
        const TZelPictureBase src = RandomPicture(PFMT_BGRA32, 64, 48, 12);
        const TZelPictureBase whole = Converted(src, dstFormat);
        TZelPictureBase striped;
        ASSERT_TRUE(striped.alloc(64, 48, dstFormat, false, false));
        // The converter is shared by the six threads and by both rounds. All stripes must use one
        // palette drawn from the whole picture; one learnt from eight lines would give other
        // indices.
        const TColorConverterPtr converter = TColorConverters::Converter(PFMT_BGRA32, dstFormat);
        for (int round = 0; round < 2; ++round) { // the same picture twice: quantized again
            std::vector<std::thread> threads;
            for (int t = 0; t < 6; ++t)
                threads.emplace_back([&, t] { converter->Convert(src, striped, 8 * t, 8); });
            for (std::thread& thread : threads)
                thread.join();
            EXPECT_TRUE(test::SamePlanes(whole, striped));
            // The palette is compared apart from the index planes: 64 bytes for PFMT_PAL4 and 1024
            // for PFMT_PAL8. Equal indices mean equal pictures only if the entries agree too.
            EXPECT_EQ(std::memcmp(whole.data[1], striped.data[1], 4 << whole.infos().cbits), 0);
        }
    }
}

TEST(RgbToRgb, PairsWithoutARoutine) {
    for (const auto& [src, dst] :
         {std::pair{PFMT_RGB48LE, PFMT_BGRA32}, std::pair{PFMT_GBRP, PFMT_BGRA32},
          std::pair{PFMT_RGB565LE, PFMT_BGRA32}, std::pair{PFMT_RGB555BE, PFMT_BGRA32},
          std::pair{PFMT_PAL8, PFMT_RGB565LE}}) {
        const TColorConverterPtr converter = TColorConverters::Converter(src, dst);
        // An unsupported pair still yields a converter object, and callers learn of the refusal
        // from Ready(). The ASSERT stops the test before a null pointer could be used.
        ASSERT_TRUE(converter);
        EXPECT_FALSE(converter->Ready()) << test::PairName(src, dst);
    }
}

} // namespace rgb_to_rgb_test
} // namespace pelvor
