// YUV to YUV: every route against the chroma and range rules on random pictures of odd and
// even sizes, the samples of note, stripes, and libswscale on the same pictures and on
// frames ffmpeg made.
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>

#include "picture/convert/yuv_to_yuv_converter.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"
#include "tests/picture/conversion_reference.h"
#include "tests/picture/picture_test_support.h"

extern "C" {
#include <libavutil/imgutils.h>
}

namespace pelvor {
namespace yuv_to_yuv_test {

using test::ReadComponent;

// A picture of the format with random samples (deeper samples within their bits).
TZelPictureBase RandomPicture(EPixelFormat format, int width, int height, unsigned seed,
                              bool alpha = false) {
    TZelPictureBase picture;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so need
    // a void function.
    EXPECT_TRUE(picture.alloc(width, height, format, alpha, false));
    const TPixelFormatInformation& info = picture.infos();
    std::mt19937 random(seed);
    for (int p = 0; p < 4; ++p)
        for (int y = 0; y < picture.PlaneHeight(p); ++y) {
            std::uint8_t* line = picture.data[p] + std::int64_t(picture.linesize[p]) * y;
            for (std::int64_t x = 0; x < picture.PlaneRowBytes(p); ++x)
                line[x] = std::uint8_t(random());
            if (info.cbits <= 8 || info.cbits == 16) continue;
            // The high byte is at offset 1 in little-endian samples and at 0 in big-endian ones.
            // For 10 bits the mask is (1 << 2) - 1 = 3, which keeps a sample at or below 1023.
            // Samples of 8 and 16 bits fill their bytes and never get here.
            const int highByte = info.be ? 0 : 1;
            for (std::int64_t x = highByte; x < picture.PlaneRowBytes(p); x += 2)
                line[x] &= std::uint8_t((1 << (info.cbits - 8)) - 1);
        }
    return picture;
}

// Component k of line y of a deep planar format FFmpeg does not have (the full-range
// 16-bit formats), one value per pixel.
std::vector<std::uint16_t> ReadDeepPlanar(const TZelPictureBase& picture, int k, int y) {
    const bool be = picture.infos().be;
    std::vector<std::uint16_t> values;
    for (int x = 0; x < picture.width; ++x) {
        // PixelAddress takes pixel coordinates on the chroma planes too, so a subsampled value
        // repeats for each pixel it covers. ExpectRules can then index chroma like luma, whatever
        // the source's subsampling.
        const std::uint8_t* sample = picture.PixelAddress(k, x, y);
        values.push_back(
            std::uint16_t(be ? sample[0] << 8 | sample[1] : sample[1] << 8 | sample[0]));
    }
    return values;
}

// A sample read by FFmpeg, brought to 8 bits the way the converter rounds.
int To8Bits(int value, int bits) {
    // Half a step is added before the shift: a 10-bit 513 gives 515 >> 2 = 128 and 514 gives 516
    // >> 2 = 129. The top value 1023 would give 256, hence the limit of 255. Up to 8 bits the
    // value returns first, as bits - 9 would be a negative shift.
    return bits <= 8 ? value : std::min((value + (1 << (bits - 9))) >> (bits - 8), 255);
}

// Luma is rounded to the nearest step: 255 gives 219.5, cut to 219, then 235; 128 gives 110.43, so
// 126.
int StudioY(int v) {
    return int(std::trunc(v * 219.0 / 255 + 0.5)) + 16;
}

// Chroma is scaled around 128 and cut toward zero without rounding: 255 gives 111.56, so 239, and
// 0 gives -112.44, so 16. With std::floor the latter would be 15.
int StudioUV(int v) {
    return int(std::trunc((v - 128) * 224.0 / 255)) + 128;
}

// The expected destination: luma rounded and range-mapped; each destination chroma sample
// the truncated mean of the source's chroma over the pixels of its block that exist.
void ExpectRules(const TZelPictureBase& src, const TZelPictureBase& dst) {
    const TPixelFormatInformation& si = src.infos();
    const TPixelFormatInformation& di = dst.infos();
    // Only a CS_YUVJ source with a CS_YUV destination is range-mapped; for other pairs the values
    // are expected unchanged after the reduction to 8 bits.
    const bool toStudio = si.color_space == CS_YUVJ && di.color_space == CS_YUV;
    const int bits = si.cbits;
    std::vector<std::vector<std::uint16_t>> components[3];
    for (int k = 0; k < 3; ++k)
        for (int y = 0; y < src.height; ++y)
            components[k].push_back(si.ff_pixfmt >= 0 ? ReadComponent(src, k, y)
                                                      : ReadDeepPlanar(src, k, y));
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x) {
            const int luma = To8Bits(components[0][y][x], bits);
            ASSERT_EQ(dst.PixelAddress(0, x, y)[0], toStudio ? StudioY(luma) : luma)
                << "luma at " << x << "," << y;
        }
    const int bw = 1 << di.x_chroma_shift, bh = 1 << di.y_chroma_shift;
    for (int k = 1; k < 3; ++k)
        for (int r = 0; r < dst.PlaneHeight(k); ++r)
            for (int i = 0; i < dst.PlaneWidth(k); ++i) {
                // The block is clipped to the picture and n counts the pixels left: at 13 x 7 with
                // 2 x 2 blocks the corner one holds only pixel 12,6. A 4:2:2 source with rows 100
                // and 103 gives (100 + 100 + 103 + 103) / 4 = 101.
                int sum = 0, n = 0;
                for (int y = r * bh; y < std::min((r + 1) * bh, src.height); ++y)
                    for (int x = i * bw; x < std::min((i + 1) * bw, src.width); ++x, ++n)
                        sum += To8Bits(components[k][y][x], bits);
                // The order matters: samples go to 8 bits first, then are averaged, then
                // range-mapped. The 10-bit values 1, 1, 1, 5 become 0, 0, 0, 1 with a mean of 0,
                // while averaging first would give 2 and then 1.
                const int mean = sum / n;
                ASSERT_EQ(dst.data[k][std::int64_t(dst.linesize[k]) * r + i],
                          toStudio ? StudioUV(mean) : mean)
                    << "chroma " << k << " at " << i << "," << r;
            }
}

// Every pair the converter takes: the sources routed to YUV420P and the deep sources'
// 8-bit twins.
std::vector<std::pair<EPixelFormat, EPixelFormat>> Routes() {
    std::vector<std::pair<EPixelFormat, EPixelFormat>> routes;
    for (int s = 1; s < kPixelFormatCount; ++s)
        for (int d = 1; d < kPixelFormatCount; ++d) {
            const auto src = EPixelFormat(s), dst = EPixelFormat(d);
            // A pair may pass CanConvert and still build a converter that is not Ready, so both
            // are asked. The list is found at run time, so a newly routed pair is tested without a
            // change here.
            if (!TYUVtoYUVConverter::CanConvert(src, dst)) continue;
            if (TYUVtoYUVConverter(src, dst, 0, 1, 1, YUVSTD_SMPTE_170M).Ready())
                routes.emplace_back(src, dst);
        }
    return routes;
}

TEST(YuvToYuv, EveryRouteFollowsTheChromaAndRangeRules) {
    const auto routes = Routes();
    // With 2 x 2 chroma blocks, 16 x 8 has only whole ones, 13 x 7 leaves partial ones at the
    // right and bottom, and 1 x 1 is a single partial block.
    for (const auto& [srcFormat, dstFormat] : routes)
        for (const auto& [w, h] : {std::pair{16, 8}, std::pair{13, 7}, std::pair{1, 1}}) {
            SCOPED_TRACE(testing::Message()
                         << test::PairName(srcFormat, dstFormat) << " " << w << "x" << h);
            const TZelPictureBase src = RandomPicture(srcFormat, w, h, unsigned(w + srcFormat));
            TZelPictureBase dst;
            ASSERT_TRUE(dst.alloc(w, h, dstFormat, false, false));
            // Routes builds its converters directly. Here the converter comes from the factory,
            // which must hand out a ready one for the same pair.
            const TColorConverterPtr converter = TColorConverters::Converter(srcFormat, dstFormat);
            ASSERT_TRUE(converter && converter->Ready());
            ASSERT_TRUE(converter->Convert(src, dst, 0, h));
            ExpectRules(src, dst);
            // Stripes of any length give the bytes of one call.
            TZelPictureBase striped;
            ASSERT_TRUE(striped.alloc(w, h, dstFormat, false, false));
            for (int y = 0; y < h; y += 2)
                ASSERT_TRUE(converter->Convert(src, striped, y, std::min(2, h - y)));
            EXPECT_TRUE(test::SamePlanes(dst, striped));
        }
}

TEST(YuvToYuv, SamplesOfNote) {
    // Nothing is cleared here, so fill has to set every sample that a checked output depends on.
    auto converted = [](EPixelFormat format, int w, int h, auto fill) {
        TZelPictureBase src, dst;
        src.alloc(w, h, format, false, false);
        fill(src);
        dst.alloc(w, h, PFMT_YUV420P, false, false);
        EXPECT_TRUE(TColorConverters::Converter(format, PFMT_YUV420P)->Convert(src, dst, 0, h));
        return dst;
    };
    // 4:2:2: chroma rows 100 and 103 give 101.
    TZelPictureBase dst = converted(PFMT_YUV422P, 2, 2, [](TZelPictureBase& p) {
        p.PixelAddress(1, 0, 0)[0] = 100;
        p.PixelAddress(1, 0, 1)[0] = 103;
    });
    EXPECT_EQ(dst.PixelAddress(1, 0, 0)[0], 101);
    // 4:4:4: the block 10, 11, 12, 14 gives 11.
    dst = converted(PFMT_YUV444P, 2, 2, [](TZelPictureBase& p) {
        // The mean is 47 / 4 = 11.75; rounding would give 12, so this case pins the truncation.
        p.PixelAddress(2, 0, 0)[0] = 10;
        p.PixelAddress(2, 1, 0)[0] = 11;
        p.PixelAddress(2, 0, 1)[0] = 12;
        p.PixelAddress(2, 1, 1)[0] = 14;
    });
    EXPECT_EQ(dst.PixelAddress(2, 0, 0)[0], 11);
    // Full range: luma 0 and 255 give 16 and 235, chroma 0, 128, 255 give 16, 128, 239.
    dst = converted(PFMT_YUVJ420P, 6, 2, [](TZelPictureBase& p) {
        p.PixelAddress(0, 0, 0)[0] = 0;
        p.PixelAddress(0, 1, 0)[0] = 255;
        const std::uint8_t chroma[3] = {0, 128, 255};
        // Positions are in pixels, so chroma samples 0, 1 and 2 of a 4:2:0 line are reached at x =
        // 0, 2 and 4.
        for (int i = 0; i < 3; ++i)
            p.PixelAddress(1, 2 * i, 0)[0] = chroma[i];
    });
    EXPECT_EQ(dst.PixelAddress(0, 0, 0)[0], 16);
    EXPECT_EQ(dst.PixelAddress(0, 1, 0)[0], 235);
    EXPECT_EQ(dst.PixelAddress(1, 0, 0)[0], 16);
    EXPECT_EQ(dst.PixelAddress(1, 2, 0)[0], 128);
    EXPECT_EQ(dst.PixelAddress(1, 4, 0)[0], 239);
    // Deep samples at the top of their range stay 255.
    for (const EPixelFormat deep : {PFMT_YUV420P10LE, PFMT_YUV420P16BE, PFMT_YUV420P9LE}) {
        dst = converted(deep, 2, 2, [](TZelPictureBase& p) {
            const int bits = p.infos().cbits;
            // Rounding this value up to 8 bits gives 256, which would wrap to 0 in a byte if it
            // were not limited, turning white into black.
            const std::uint16_t top = std::uint16_t((1 << bits) - 1);
            std::uint8_t* sample = p.PixelAddress(0, 0, 0);
            sample[p.infos().be ? 0 : 1] = std::uint8_t(top >> 8);
            sample[p.infos().be ? 1 : 0] = std::uint8_t(top);
        });
        EXPECT_EQ(dst.PixelAddress(0, 0, 0)[0], 255) << PixelFormatInfo(deep).name;
    }
}

TEST(YuvToYuv, AlphaLinesOfTheStripeOnly) {
    const TZelPictureBase src = RandomPicture(PFMT_YUV422P, 8, 6, 1);
    // This picture and the next are made from the same seed, so they are identical until Convert
    // runs, and a later difference is a byte it wrote.
    TZelPictureBase dst = RandomPicture(PFMT_YUV420P, 8, 6, 2, true);
    const TZelPictureBase before = RandomPicture(PFMT_YUV420P, 8, 6, 2, true);
    ASSERT_TRUE(TColorConverters::Converter(PFMT_YUV422P, PFMT_YUV420P)->Convert(src, dst, 2, 3));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = y >= 2 && y < 5;
            ASSERT_EQ(dst.PixelAddress(3, x, y)[0], inside ? 255 : before.PixelAddress(3, x, y)[0]);
            // Luma outside the stripe must be untouched. Inside it either outcome passes, as a
            // converted sample may happen to equal the old one.
            ASSERT_EQ(dst.PixelAddress(0, x, y)[0] == before.PixelAddress(0, x, y)[0] || inside,
                      true);
        }
    // Lines 2..4 of 4:2:0: only chroma row 1 lies wholly inside.
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(std::equal(dst.PixelAddress(1, 0, 2 * r), dst.PixelAddress(1, 0, 2 * r) + 4,
                             before.PixelAddress(1, 0, 2 * r)),
                  r != 1)
            << "chroma row " << r;
}

TEST(YuvToYuv, PairsWithoutARouteAreRefused) {
    for (const EPixelFormat src : {PFMT_NV21, PFMT_UYYVYY411, PFMT_AYUV, PFMT_YUVJ444P,
                                   PFMT_YUVJ411P, PFMT_YUVJ440P, PFMT_YUVPAL8}) {
        // A refusal comes in two forms: for these sources the factory returns a converter that is
        // not Ready, for the last two pairs a null pointer. A caller has to check the pointer
        // before asking Ready.
        const TColorConverterPtr converter = TColorConverters::Converter(src, PFMT_YUV420P);
        ASSERT_TRUE(converter) << PixelFormatInfo(src).name;
        EXPECT_FALSE(converter->Ready()) << PixelFormatInfo(src).name;
    }
    EXPECT_EQ(TColorConverters::Converter(PFMT_YUV420P, PFMT_YUV422P), nullptr);
    EXPECT_EQ(TColorConverters::Converter(PFMT_YUV420P10LE, PFMT_YUV422P), nullptr);
}

// libswscale converting the same picture; the tolerances for its different rounding.
void ExpectNearSwscale(const TZelPictureBase& src, int lumaTolerance, int chromaTolerance) {
    TZelPictureBase ours, theirs;
    ASSERT_TRUE(ours.alloc(src.width, src.height, PFMT_YUV420P, false, false));
    ASSERT_TRUE(theirs.alloc(src.width, src.height, PFMT_YUV420P, false, false));
    ASSERT_TRUE(TColorConverters::Converter(src.pixel_format, PFMT_YUV420P)
                    ->Convert(src, ours, 0, src.height));
    ASSERT_TRUE(test::SwsConvert(src, theirs, YUVSTD_SMPTE_170M));
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < ours.PlaneHeight(p); ++y)
            for (int x = 0; x < ours.PlaneWidth(p); ++x) {
                const int a = ours.data[p][std::int64_t(ours.linesize[p]) * y + x];
                const int b = theirs.data[p][std::int64_t(theirs.linesize[p]) * y + x];
                ASSERT_LE(std::abs(a - b), p == 0 ? lumaTolerance : chromaTolerance)
                    << "plane " << p << " at " << x << "," << y;
            }
}

// Smooth gradients: libswscale filters chroma where we average, which agrees on them.
TZelPictureBase Gradient(EPixelFormat format, int w, int h) {
    TZelPictureBase picture;
    picture.alloc(w, h, format, false, false);
    // Samples rise by 3 per column and are equal down each column. At width 64 the largest luma is
    // 40 + 63 * 3 = 229. Luma wider than 72 would pass 255 and wrap, putting a jump into the
    // gradient on which filtering and averaging differ.
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < picture.PlaneHeight(p); ++y)
            for (int x = 0; x < picture.PlaneWidth(p); ++x)
                picture.data[p][std::int64_t(picture.linesize[p]) * y + x] =
                    std::uint8_t(40 + x * 3 + p * 20);
    return picture;
}

TEST(YuvToYuv, MatchesLibswscale) {
    // NV12 is split as it is; the packed formats' chroma means are rounded there, truncated here.
    ExpectNearSwscale(RandomPicture(PFMT_NV12, 64, 32, 3), 0, 0);
    // Chroma rows of 100 and 103 have a mean of 101.5, which is 101 here and 102 there, hence the
    // chroma tolerance of 1. Luma needs no arithmetic and must match exactly.
    for (const EPixelFormat format : {PFMT_YUYV422, PFMT_UYVY422}) {
        SCOPED_TRACE(PixelFormatInfo(format).name);
        ExpectNearSwscale(RandomPicture(format, 64, 32, 3), 0, 1);
    }
    for (const EPixelFormat format : {PFMT_YUVJ420P, PFMT_YUVJ422P}) {
        SCOPED_TRACE(PixelFormatInfo(format).name);
        ExpectNearSwscale(Gradient(format, 64, 32), 1, 1);
    }
}

// A 10-bit frame of testsrc2 made by ffmpeg, as a picture of the format.
TZelPictureBase FfmpegFrame(const test::ScratchFolder& folder, const char* ffmpegFormat,
                            EPixelFormat format, int w, int h) {
    const std::string file = folder.file(std::string(ffmpegFormat) + ".raw");
    const auto result = test::RunPeer(
        "ffmpeg -v error -y -f lavfi -i 'testsrc2=size=" + std::to_string(w) + "x" +
        std::to_string(h) + ",format=" + ffmpegFormat + "' -frames:v 1 -f rawvideo '" + file + "'");
    EXPECT_EQ(result.Status, 0) << result.Output;
    std::ifstream stream(file, std::ios::binary);
    const std::vector<std::uint8_t> raw(std::istreambuf_iterator<char>(stream), {});
    TZelPictureBase picture;
    std::uint8_t* planes[4] = {};
    int linesizes[4] = {};
    const AVPixelFormat av = AVPixelFormat(PixelFormatInfo(format).ff_pixfmt);
    // An alignment of 1 means no row padding, as in the raw file: a 96 x 64 frame of yuv420p10le
    // is 12288 luma bytes and 2 * 3072 chroma bytes, 18432 in all.
    EXPECT_EQ(int(raw.size()), av_image_get_buffer_size(av, w, h, 1));
    // This only points planes into raw and copies nothing, so raw has to stay alive and unchanged
    // until CopyAvPicture has run.
    av_image_fill_arrays(planes, linesizes, raw.data(), av, w, h, 1);
    EXPECT_TRUE(picture.CopyAvPicture(planes, linesizes, av, w, h));
    return picture;
}

TEST(YuvToYuv, DeepFramesOfFfmpegMatchLibswscaleWithinOne) {
    test::ScratchFolder folder;
    // Each target keeps its source's subsampling, so no chroma is averaged and only the reduction
    // from 10 to 8 bits is compared.
    const struct {
        const char* ffmpegFormat;
        EPixelFormat format, target;
    } cases[] = {{"yuv420p10le", PFMT_YUV420P10LE, PFMT_YUV420P},
                 {"yuv420p10be", PFMT_YUV420P10BE, PFMT_YUV420P},
                 {"yuv422p10le", PFMT_YUV422P10LE, PFMT_YUV422P},
                 {"yuv444p10be", PFMT_YUV444P10BE, PFMT_YUV444P}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ffmpegFormat);
        const TZelPictureBase src = FfmpegFrame(folder, c.ffmpegFormat, c.format, 96, 64);
        TZelPictureBase ours, theirs;
        ASSERT_TRUE(ours.alloc(96, 64, c.target, false, false));
        ASSERT_TRUE(theirs.alloc(96, 64, c.target, false, false));
        ASSERT_TRUE(TColorConverters::Converter(c.format, c.target)->Convert(src, ours, 0, 64));
        ASSERT_TRUE(test::SwsConvert(src, theirs, YUVSTD_SMPTE_170M));
        for (int p = 0; p < 3; ++p)
            for (int y = 0; y < ours.PlaneHeight(p); ++y)
                for (int x = 0; x < ours.PlaneWidth(p); ++x) {
                    const int a = ours.data[p][std::int64_t(ours.linesize[p]) * y + x];
                    const int b = theirs.data[p][std::int64_t(theirs.linesize[p]) * y + x];
                    ASSERT_LE(std::abs(a - b), 1) << "plane " << p << " at " << x << "," << y;
                }
    }
}

} // namespace yuv_to_yuv_test
} // namespace pelvor
