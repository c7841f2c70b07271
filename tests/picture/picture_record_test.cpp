/*
 * Checks the picture record from allocation through copying, mapping and geometry to filling, with
 * FFmpeg as the independent reference wherever it can read the layout. Each test builds its own
 * records, so nothing carries over from one to the next. The fill table runs FillRGB on each
 * format, reads the samples back with ReadComponent and compares them pixel by pixel in
 * ExpectFilled. Those comparisons expect zero outside the filled area although no test clears it,
 * so they rely on alloc handing out zeroed planes.
 */
#include <cstring>
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/imgutils.h>
}

#include "picture/convert/color_standards.h"
#include "picture/core/av_owners.h"
#include "picture/core/picture_record.h"
#include "tests/picture/picture_test_support.h"

namespace pelvor {
namespace picture_record_test {

using test::RandomFrame;
using test::ReadComponent;

// One allocation request and the layout it must give. A zero in planeOffsets means that the offset
// is not compared.
struct AllocCase {
    const char* what;
    std::int32_t w, h;
    EPixelFormat format;
    bool alpha, noAlign;
    std::int32_t lines[4];
    std::int32_t bufferSize;
    std::int64_t planeOffsets[3]; // from data[0]
};

TEST(PictureAlloc, LaysOutPlanes) {
    // Strides are rounded up to 16 bytes unless noAlign is set, and the odd height 75 is laid out
    // as 76. The first row thus has 112 * 76 = 8512 luma bytes and two chroma planes of 64 * 38 =
    // 2432, 13376 in all. Plane 2 comes straight after luma at 8512, and plane 1 behind it at 8512
    // + 2432 = 10944.
    const AllocCase cases[] = {
        {"4:2:0", 100, 75, PFMT_YUV420P, false, false, {112, 64, 64, 0}, 13376, {0, 10944, 8512}},
        {"4:2:0 unpadded",
         100,
         75,
         PFMT_YUV420P,
         false,
         true,
         {100, 50, 50, 0},
         11400,
         {0, 100 * 76 + 50 * 38, 100 * 76}},
        {"packed with alpha plane",
         100,
         75,
         PFMT_BGR24,
         true,
         false,
         {304, 0, 0, 112},
         304 * 76,
         {0, 0, 0}},
        {"palette",
         720,
         576,
         PFMT_PAL4,
         true,
         false,
         {720, 64, 0, 0},
         720 * 576 + 64,
         {0, 720 * 576, 0}},
        {"10-bit samples are words",
         100,
         2,
         PFMT_YUV420P10LE,
         false,
         false,
         {208, 112, 112, 0},
         208 * 2 + 2 * 112,
         {0, 208 * 2 + 112, 208 * 2}},
        {"interleaved chroma",
         100,
         4,
         PFMT_NV12,
         false,
         false,
         {112, 112, 0, 0},
         112 * 4 + 112 * 2,
         {0, 112 * 4, 0}},
    };
    for (const AllocCase& c : cases) {
        SCOPED_TRACE(c.what);
        TZelPictureBase picture;
        ASSERT_TRUE(picture.alloc(c.w, c.h, c.format, c.alpha, c.noAlign));
        EXPECT_TRUE(picture.own_buffer);
        // The size leaves out a separate alpha plane: the BGR24 case expects 304 * 76 although it
        // also has an alpha stride of 112. A 16-colour palette does count, as 64 bytes.
        EXPECT_EQ(picture.buffer_size, c.bufferSize);
        for (int p = 0; p < 4; ++p)
            EXPECT_EQ(picture.linesize[p], c.lines[p]) << "plane " << p;
        for (int p = 1; p < 3; ++p)
            if (c.planeOffsets[p]) {
                EXPECT_EQ(picture.data[p] - picture.data[0], c.planeOffsets[p]);
            }
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(picture.data[0]) % 64, 0u);
        // A palette format ignores the request for an alpha plane, so that case asks for one and
        // still has an alpha stride of 0.
        EXPECT_EQ(picture.has_alpha(), c.alpha && c.format != PFMT_PAL4);
    }
}

TEST(PictureAlloc, RefusesOrIgnoresWhatHasNoPlanes) {
    TZelPictureBase picture;
    // A zero dimension or PFMT_NONE counts as success without planes, so a true result does not
    // prove that data[0] is set.
    EXPECT_TRUE(picture.alloc(0, 10, PFMT_YUV420P, false, false));
    EXPECT_TRUE(picture.alloc(10, 0, PFMT_YUV420P, false, false));
    EXPECT_TRUE(picture.alloc(10, 10, PFMT_NONE, false, false));
    EXPECT_TRUE(picture.is_empty());
    EXPECT_FALSE(picture.alloc(-1, 10, PFMT_BGRA32, false, false));
    EXPECT_FALSE(picture.alloc(16, 16, PFMT_HW, false, false));
    EXPECT_TRUE(picture.is_empty());
    // 2^30 pixels of 4 bytes need a stride of 2^32, beyond a 32-bit linesize. The request must be
    // refused, not wrapped to a small block.
    EXPECT_FALSE(picture.alloc(1 << 30, 1 << 30, PFMT_BGRA32, false, false));
    EXPECT_TRUE(picture.is_empty());
}

TEST(PictureAlloc, SameSizeAndFormatKeepsThePlanesAndAddsAMissingAlphaPlane) {
    TZelPictureBase picture;
    ASSERT_TRUE(picture.alloc(32, 16, PFMT_YUV420P, false, false));
    std::uint8_t* const luma = picture.data[0];
    // The marker shows that the contents survive as well as the address, even when the alpha plane
    // is added.
    luma[5] = 77;
    ASSERT_TRUE(picture.alloc(32, 16, PFMT_YUV420P, false, false));
    EXPECT_EQ(picture.data[0], luma);
    ASSERT_TRUE(picture.alloc(32, 16, PFMT_YUV420P, true, false));
    EXPECT_TRUE(picture.has_alpha());
    EXPECT_EQ(picture.data[0], luma);
    EXPECT_EQ(luma[5], 77);
}

TEST(PictureCopies, ShareTheirBlocksSafely) {
    TZelPictureBase first;
    ASSERT_TRUE(first.alloc(64, 8, PFMT_BGRA32, false, false));
    first.data[0][0] = 9;
    TZelPictureBase second = first; // shares the block
    first.free(true);
    EXPECT_EQ(second.data[0][0], 9); // still there for the other copy
    // Allocating over an owning record lets go of its old block (no leak, no double free).
    ASSERT_TRUE(second.alloc(16, 16, PFMT_GRAY8, false, false));
    // free(false) drops the planes but leaves format and size in the record, so a non-zero width
    // does not mean there are pixels; is_empty tells.
    second.free(false);
    EXPECT_TRUE(second.is_empty());
    EXPECT_EQ(second.pixel_format, PFMT_GRAY8);
    EXPECT_EQ(second.width, 16);
}

TEST(PictureCopies, CopyKeepsOrReplacesTheDestinationPlanes) {
    TZelPictureBase source;
    ASSERT_TRUE(source.alloc(20, 10, PFMT_YUV420P, false, false));
    source.FillRGB(200, 30, 40, 255);
    source.timestamp = 1.5;
    TZelPictureBase target;
    // The target matches in size and format but has an alpha plane the source lacks. copy must
    // then reuse the block, so that pointers into it stay valid, and leave alpha at 99.
    ASSERT_TRUE(target.alloc(20, 10, PFMT_YUV420P, true, false));
    target.FillAlpha(99);
    std::uint8_t* const block = target.data[0];
    ASSERT_TRUE(target.copy(source));
    EXPECT_EQ(target.data[0], block);
    EXPECT_EQ(target.data[3][0], 99); // the source has no alpha plane to give
    EXPECT_EQ(target.timestamp, 1.5);
    // Whole strides are compared, padding included: 20 luma samples occupy 32 bytes and 10 chroma
    // samples 16.
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(std::memcmp(target.data[p], source.data[p],
                              std::size_t(source.linesize[p]) * source.PlaneHeight(p)),
                  0);

    TZelPictureBase other;
    ASSERT_TRUE(other.alloc(8, 8, PFMT_RGB24, false, false));
    ASSERT_TRUE(other.copy(source));
    EXPECT_EQ(other.pixel_format, PFMT_YUV420P);
    EXPECT_EQ(other.width, 20);

    TZelPictureBase empty;
    EXPECT_FALSE(other.copy(empty)) << "nothing to copy is not a success";
}

// Frames of FFmpeg's allocator: mapped, copied into an owning picture and mapped back, they
// hold what av_image_copy gives.
TEST(PictureFrames, MapCopyAndMapBackEqualFFmpegsCopy) {
    for (const AVPixelFormat format : {AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_NV12, AV_PIX_FMT_RGB565BE,
                                       AV_PIX_FMT_GBRP, AV_PIX_FMT_BGRA}) {
        SCOPED_TRACE(av_get_pix_fmt_name(format));
        // 45x31 is odd both ways, so 4:2:0 chroma has to round up to 23x16 samples.
        const TAvFramePtr frame = RandomFrame(format, 45, 31, 7);
        ASSERT_TRUE(frame);
        frame->interlaced_frame = 1;
        frame->sample_aspect_ratio = {16, 15};
        const TZelPictureBase mapped = TZelPictureBase::FromAVFrame(*frame);
        EXPECT_FALSE(mapped.own_buffer);
        EXPECT_EQ(mapped.structure, IMAGESTRUCTURE_TOPFIELD);
        EXPECT_DOUBLE_EQ(mapped.sample_aspect_ratio, 16.0 / 15.0);
        TZelPictureBase owned;
        ASSERT_TRUE(owned.copy(mapped));
        TAvFramePtr back(av_frame_alloc());
        owned.MapToAVFrame(*back);
        EXPECT_EQ(back->format, format);
        // Cross multiplication compares the ratios themselves, so an unreduced fraction such as
        // 32/30 passes too.
        EXPECT_EQ(back->sample_aspect_ratio.num * 15, back->sample_aspect_ratio.den * 16);

        // The other seed gives the reference different bytes at first, so its equality with the
        // mapped picture has to come from the copy.
        const TAvFramePtr expected = RandomFrame(format, 45, 31, 8);
        av_image_copy(expected->data, expected->linesize,
                      const_cast<const std::uint8_t**>(frame->data), frame->linesize, format, 45,
                      31);
        for (int p = 0; p < 4 && expected->data[p]; ++p) {
            // Negating around the shift rounds up: with one bit of subsampling, -31 >> 1 is -16,
            // which gives 16 rows. A plain 31 >> 1 would give 15 and skip the last chroma row.
            const int rows = p == 0 ? 31 : -((-31) >> av_pix_fmt_desc_get(format)->log2_chroma_h);
            const int bytes = av_image_get_linesize(format, 45, p);
            for (int y = 0; y < rows; ++y)
                ASSERT_EQ(std::memcmp(back->data[p] + y * back->linesize[p],
                                      expected->data[p] + y * expected->linesize[p], bytes),
                          0)
                    << "plane " << p << " line " << y;
        }
    }
}

TEST(PictureFrames, CopyAvFrameTakesTheFrameAttributes) {
    const TAvFramePtr frame = RandomFrame(AV_PIX_FMT_YUV420P, 16, 16, 1);
    // The field carries more than a flag: 1 gives the top field in the mapping test, 2 gives the
    // bottom field.
    frame->interlaced_frame = 2;
    TZelPictureBase picture;
    ASSERT_TRUE(picture.CopyAvFrame(*frame));
    EXPECT_TRUE(picture.own_buffer);
    EXPECT_EQ(picture.structure, IMAGESTRUCTURE_BOTTOMFIELD);
    EXPECT_EQ(picture.main_alpha, 255);
    // The picture's luma stride is 16, so index 17 is row 1, column 1. The frame may have a wider
    // stride, so its index is built from linesize.
    EXPECT_EQ(picture.data[0][17], frame->data[0][frame->linesize[0] + 1]);
    frame->format = AV_PIX_FMT_RGB444LE; // kept out of what decoders may hand over
    EXPECT_FALSE(picture.CopyAvFrame(*frame));
}

TEST(PictureFrames, PaddedBuffersEndInZeroedPadding) {
    std::uint8_t* block = AllocPaddedBuffer(100);
    ASSERT_NE(block, nullptr);
    // FFmpeg's bitstream readers may read past the end of their data, so these extra bytes must
    // exist and be zero.
    for (int i = 0; i < AV_INPUT_BUFFER_PADDING_SIZE; ++i)
        EXPECT_EQ(block[100 + i], 0);
    av_free(block);
    EXPECT_EQ(AllocPaddedBuffer(0), nullptr);
    EXPECT_EQ(AllocPaddedBuffer(-5), nullptr);
}

TEST(PictureFrames, SubtitleRectanglesOfFourSixteenOr256Colours) {
    std::uint8_t indices[8 * 4] = {};
    std::uint8_t palette[1024] = {};
    AVSubtitleRect rect{};
    rect.type = SUBTITLE_BITMAP;
    rect.w = 8;
    rect.h = 4;
    rect.data[0] = indices;
    rect.data[1] = palette;
    rect.linesize[0] = 8;
    rect.nb_colors = 16;
    TZelPictureBase picture;
    ASSERT_TRUE(picture.MapAvSubtitleRect(rect, 2.5));
    EXPECT_EQ(picture.pixel_format, PFMT_PAL4);
    EXPECT_EQ(picture.timestamp, 2.5);
    EXPECT_EQ(picture.blend_mode, BM_ALPHAOVER);
    rect.nb_colors = 3;
    EXPECT_FALSE(picture.MapAvSubtitleRect(rect, 0));
    EXPECT_EQ(picture.pixel_format, PFMT_PAL4);
    // The colour count is valid again, so the refusal below has to come from the type.
    rect.nb_colors = 4;
    rect.type = SUBTITLE_TEXT;
    EXPECT_FALSE(picture.MapAvSubtitleRect(rect, 0));
}

TEST(PictureGeometry, OffsetAndShrinkMoveEveryPlane) {
    TZelPictureBase picture;
    ASSERT_TRUE(picture.alloc(64, 32, PFMT_YUV420P, true, false));
    TZelPictureBase part = picture;
    // The rectangle is clipped to the picture: right 200 becomes 64, so the width is 64 - 10 = 54
    // and the height 20 - 6 = 14. Chroma starts at half the offset, row 3 and column 5, while the
    // alpha plane moves by the full 10 and 6.
    part.ShrinkToRect({10, 6, 200, 20});
    EXPECT_EQ(part.width, 54);
    EXPECT_EQ(part.height, 14);
    EXPECT_EQ(part.data[0], picture.PixelAddress(0, 10, 6));
    EXPECT_EQ(part.data[1], picture.data[1] + 3 * picture.linesize[1] + 5);
    EXPECT_EQ(part.data[3], picture.PixelAddress(3, 10, 6));
    TZelPictureBase none = picture;
    // A rectangle entirely outside the picture gives an empty record, not a negative size.
    none.ShrinkToRect({100, 100, 120, 120});
    EXPECT_TRUE(none.is_empty());
    EXPECT_EQ(picture.ToString(), "64x32 - YUV420P + Alpha plane");
}

TEST(PictureGeometry, AspectRatios) {
    TZelPictureBase picture;
    picture.width = 720;
    picture.height = 576;
    picture.set_display_aspect_ratio(16.0 / 9.0);
    // The display ratio is the sample ratio times width over height, so 16:9 on 720x576 needs
    // samples of 576 * (16/9) / 720, about 1.422.
    EXPECT_NEAR(picture.sample_aspect_ratio, 576 * 16.0 / 9.0 / 720, 1e-12);
    EXPECT_NEAR(picture.display_aspect_ratio(), 16.0 / 9.0, 1e-12);
    picture.height = 0;
    EXPECT_EQ(picture.display_aspect_ratio(), 0);
}

TEST(PictureAlpha, AlphaMapsGoToTheAlphaChannelOrPlane) {
    std::uint8_t map[4 * 3];
    for (int i = 0; i < 12; ++i)
        map[i] = std::uint8_t(i * 10);
    TZelPictureBase packed;
    ASSERT_TRUE(packed.alloc(4, 3, PFMT_ARGB32, false, false));
    ASSERT_TRUE(packed.copy_alphamap(map, 1));
    // The map is read row by row, so pixel (3, 2) takes entry 2 * 4 + 3 = 11, which is 110. Alpha
    // is byte 0 of an ARGB32 pixel.
    EXPECT_EQ(packed.PixelAddress(0, 3, 2)[0], 110);
    TZelPictureBase planar;
    ASSERT_TRUE(planar.alloc(4, 3, PFMT_YUV444P, true, false));
    ASSERT_TRUE(planar.copy_alphamap(map, 1));
    EXPECT_EQ(planar.PixelAddress(3, 1, 1)[0], 50);
    TZelPictureBase opaque;
    ASSERT_TRUE(opaque.alloc(4, 3, PFMT_RGB24, false, false));
    // With neither an alpha channel nor an alpha plane there is nowhere to put the map, so the
    // call must report failure.
    EXPECT_FALSE(opaque.copy_alphamap(map, 1));
    EXPECT_FALSE(planar.copy_alphamap(nullptr, 1));
}

// A picture whose every pixel FFmpeg reads back as the filled colour inside the rectangle
// and as untouched (zero) outside it.
void ExpectFilled(const TZelPictureBase& picture, const TPictureRect& r,
                  const std::uint16_t expected[4], int components) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(picture.ff_pixfmt()));
    // Packed YUV pixels share their chroma in groups, which are filled whole.
    const bool grouped = !(d->flags & (AV_PIX_FMT_FLAG_PLANAR | AV_PIX_FMT_FLAG_RGB));
    for (int k = 0; k < components; ++k) {
        // In a grouped layout luma follows the chroma grid as well: with YUYV422 a rectangle
        // starting at x = 5 also fills pixel 4, as both share one chroma pair.
        const bool chroma = ((k == 1 || k == 2) && !(d->flags & AV_PIX_FMT_FLAG_RGB)) || grouped;
        for (int y = 0; y < picture.height; ++y) {
            const std::vector<std::uint16_t> line = ReadComponent(picture, k, y);
            for (int x = 0; x < picture.width; ++x) {
                // Chroma samples cover blocks: a block touching the rectangle is filled.
                const int xs = chroma ? d->log2_chroma_w : 0, ys = chroma ? d->log2_chroma_h : 0;
                const bool inside =
                    ((x >> xs) >= (r.Left >> xs)) && ((x >> xs) <= ((r.Right - 1) >> xs)) &&
                    ((y >> ys) >= (r.Top >> ys)) && ((y >> ys) <= ((r.Bottom - 1) >> ys));
                // A fatal failure ends this helper only, so the caller still goes on to its next
                // format.
                ASSERT_EQ(line[std::size_t(x)], inside ? expected[k] : 0)
                    << "component " << k << " at " << x << "," << y;
            }
        }
    }
}

// Expected values are at the format's own depth: 200, 100, 50 become 25, 25, 6 in RGB565, a 16-bit
// sample repeats the byte (200 * 257 = 0xC8C8), and 10-bit luma is 123 << 2 = 492. Entries beyond
// the format's component count are not read.
struct FillCase {
    EPixelFormat format;
    std::uint16_t expected[4]; // components as FFmpeg reads them
};

TEST(PictureFills, EveryLayoutHoldsTheColourInsideTheRectangleOnly) {
    // The colour (R 200, G 100, B 50, A 160); studio YUV 170M of it: Y 123, U 91, V 175;
    // full range: Y 124, U 86, V 182; grey (full-range luma) 124.
    const FillCase cases[] = {
        {PFMT_BGRA32, {200, 100, 50, 160}},
        {PFMT_ARGB32, {200, 100, 50, 160}},
        {PFMT_RGB24, {200, 100, 50, 0}},
        {PFMT_BGR24, {200, 100, 50, 0}},
        {PFMT_GBRP, {200, 100, 50, 0}},
        {PFMT_RGB565BE, {200 >> 3, 100 >> 2, 50 >> 3, 0}},
        {PFMT_BGR565LE, {200 >> 3, 100 >> 2, 50 >> 3, 0}},
        {PFMT_RGB555LE, {200 >> 3, 100 >> 3, 50 >> 3, 0}},
        {PFMT_ARGB444BE, {200 >> 4, 100 >> 4, 50 >> 4, 0}},
        {PFMT_ABGR444LE, {200 >> 4, 100 >> 4, 50 >> 4, 0}},
        {PFMT_RGB8, {200 >> 6, 100 >> 5, 50 >> 5, 0}},
        {PFMT_BGR4_BYTE, {200 >> 7, 100 >> 6, 50 >> 7, 0}},
        {PFMT_RGB4, {200 >> 7, 100 >> 6, 50 >> 7, 0}},
        {PFMT_RGB48LE, {200 * 257, 100 * 257, 50 * 257, 0}},
        {PFMT_BGRA64BE, {200 * 257, 100 * 257, 50 * 257, 160 * 257}},
        {PFMT_GRAY8, {124, 0, 0, 0}},
        {PFMT_GRAY8A, {124, 160, 0, 0}},
        {PFMT_GRAY16BE, {124 * 257, 0, 0, 0}},
        {PFMT_MONOBLACK, {0, 0, 0, 0}},
        {PFMT_YUV420P, {123, 91, 175, 0}},
        {PFMT_YUVJ420P, {124, 86, 182, 0}},
        {PFMT_YUV410P, {123, 91, 175, 0}},
        {PFMT_YUV422P10BE, {123 << 2, 91 << 2, 175 << 2, 0}},
        {PFMT_NV21, {123, 91, 175, 0}},
        {PFMT_YUYV422, {123, 91, 175, 0}},
    };
    // The odd left and top edges cut through chroma blocks and, below 8 bits per pixel, through
    // bytes, so partly covered units are exercised too.
    const TPictureRect rect{5, 3, 13, 11};
    for (const FillCase& c : cases) {
        SCOPED_TRACE(PixelFormatInfo(c.format).name);
        TZelPictureBase picture;
        ASSERT_TRUE(picture.alloc(20, 14, c.format, false, false));
        picture.FillRGB(rect, 200, 100, 50, 160);
        const int components =
            av_pix_fmt_desc_get(AVPixelFormat(picture.ff_pixfmt()))->nb_components;
        ExpectFilled(picture, rect, c.expected, components);
    }
}

TEST(PictureFills, WhiteAndBlackInBothRanges) {
    const struct {
        EPixelFormat format;
        std::uint8_t r, g, b, y, u, v;
    } cases[] = {
        {PFMT_YUV420P, 0, 0, 0, 16, 128, 128},
        {PFMT_YUV420P, 255, 255, 255, 235, 128, 128},
        {PFMT_YUVJ420P, 0, 0, 0, 0, 128, 128},
        {PFMT_YUVJ420P, 255, 255, 255, 255, 128, 128},
    };
    for (const auto& c : cases) {
        TZelPictureBase picture;
        ASSERT_TRUE(picture.alloc(4, 4, c.format, false, false));
        // Black and white have no tint, so both chroma planes must hold exactly 128, while luma
        // spans 16 to 235 or, in full range, 0 to 255.
        picture.FillRGB(c.r, c.g, c.b, 255);
        EXPECT_EQ(picture.data[0][0], c.y);
        EXPECT_EQ(picture.data[1][0], c.u);
        EXPECT_EQ(picture.data[2][0], c.v);
    }
}

TEST(PictureFills, PaddingFillsTheFrameAndNothingOutsideThePicture) {
    // A picture inside a larger one: whatever lies around it must stay untouched.
    TZelPictureBase outer;
    ASSERT_TRUE(outer.alloc(60, 40, PFMT_BGRA32, false, false));
    TZelPictureBase picture = outer;
    picture.ShrinkToRect({10, 10, 50, 30});
    picture.FillPaddingRGB({-5, 3, 45, 17}, 255, 0, 0, 255); // reaches past the left edge
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            const bool inPicture = x >= 10 && x < 50 && y >= 10 && y < 30;
            const int px = x - 10, py = y - 10;
            const bool band = inPicture && (py < 3 || py >= 17 || px >= 45);
            ASSERT_EQ(outer.PixelAddress(0, x, y)[2], band ? 255 : 0) << x << "," << y;
        }
    TZelPictureBase yuv;
    ASSERT_TRUE(yuv.alloc(40, 20, PFMT_YUVJ420P, false, false));
    // An inner rectangle with Top equal to Bottom has no area, so the border is the whole picture
    // and (20, 10) is filled as well.
    yuv.FillPaddingRGB({10, 10, 30, 10}, 255, 255, 255, 255); // full-range formats too
    EXPECT_EQ(yuv.data[0][0], 255);
    EXPECT_EQ(yuv.PixelAddress(0, 20, 10)[0], 255);
    // FFmpeg's descriptor cannot say where this layout's luma sits: check the bytes.
    TZelPictureBase groups;
    ASSERT_TRUE(groups.alloc(8, 1, PFMT_UYYVYY411, false, false));
    groups.FillRGB({4, 0, 8, 1}, 255, 255, 255, 255);
    // Four pixels take six bytes in the order U Y Y V Y Y, so pixels 4 to 7 are bytes 6 to 11,
    // with chroma 128 and luma 235.
    const std::uint8_t expected[12] = {0, 0, 0, 0, 0, 0, 128, 235, 235, 128, 235, 235};
    EXPECT_EQ(std::memcmp(groups.data[0], expected, 12), 0);
    yuv.FillPaddingRGB(yuv.BoundsRect(), 0, 0, 0, 255);
    EXPECT_EQ(yuv.data[0][0], 255) << "a pad covering the picture leaves no border";
}

TEST(PictureFills, AlphaOfPackedPixelsAndOfTheAlphaPlane) {
    TZelPictureBase packed;
    ASSERT_TRUE(packed.alloc(19, 3, PFMT_RGBA32, false, false));
    packed.FillRGB(1, 2, 3, 4);
    // The rectangle spans 17 pixels, one more than a multiple of four, so the last is a leftover
    // for a kernel that writes four at a time. Pixel 17 must get the new alpha and keep its red;
    // pixel 0 must keep alpha 4.
    packed.FillAlpha({1, 1, 18, 2}, 200);
    EXPECT_EQ(packed.PixelAddress(0, 0, 1)[3], 4);
    EXPECT_EQ(packed.PixelAddress(0, 17, 1)[3], 200);
    EXPECT_EQ(packed.PixelAddress(0, 17, 1)[0], 1);
    TZelPictureBase planar;
    ASSERT_TRUE(planar.alloc(8, 8, PFMT_YUV444P, true, false));
    planar.FillAlpha(77);
    EXPECT_EQ(planar.PixelAddress(3, 7, 7)[0], 77);
    planar.FillYUV(235, 128, 128, 255, false);
    EXPECT_EQ(planar.data[0][0], 235);
}

} // namespace picture_record_test
} // namespace pelvor
