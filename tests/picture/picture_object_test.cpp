// The picture object: bitmaps and pictures in and out through the converters, subtitle
// rectangles, and views that never free what they show.
#include <cstring>
#include <gtest/gtest.h>
#include <random>

#include "picture/convert/color_converter.h"
#include "picture/core/picture_object.h"
#include "tests/picture/picture_test_support.h"

namespace pelvor {
namespace picture_object_test {

// A fixed seed gives the same pixels in each run, since the standard defines mt19937's output. The
// alpha byte is set to 255, so every pixel is opaque.
TBitmap32 RandomBitmap(int w, int h, unsigned seed) {
    TBitmap32 bitmap(w, h);
    std::mt19937 random(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bitmap.ScanLine(y)[x] = random() | 0xFF000000;
    return bitmap;
}

TEST(PictureObject, BitmapsComeInAndReuseThePlanes) {
    const TBitmap32 bitmap = RandomBitmap(32, 16, 1);
    TZelPicture picture;
    picture.Assign(&bitmap, PFMT_BGRA32, false);
    ASSERT_EQ(picture.width(), 32);
    ASSERT_EQ(picture.height(), 16);
    // 128 bytes are 32 pixels of 4 bytes; rows are compared singly because the two strides need
    // not agree.
    for (int y = 0; y < 16; ++y)
        ASSERT_EQ(std::memcmp(picture.picture()->PixelAddress(0, 0, y), bitmap.ScanLine(y), 128),
                  0);
    // The address is kept to show that a second Assign of the same size and format writes into the
    // planes already there.
    const std::uint8_t* planes = picture.picture()->data[0];
    picture.Assign(&bitmap, PFMT_BGRA32, false);
    EXPECT_EQ(picture.picture()->data[0], planes);
}

TEST(PictureObject, ThroughYuvAndBackEqualsTheDirectConverters) {
    TBitmap32 bitmap = RandomBitmap(40, 30, 2);
    bitmap.MasterAlpha = 200;
    const TZelPicture yuv(&bitmap, PFMT_YUV420P, true);
    ASSERT_TRUE(yuv.picture()->has_alpha());
    EXPECT_EQ(yuv.main_alpha(), 200);
    TZelPictureBase direct;
    ASSERT_TRUE(direct.alloc(40, 30, PFMT_YUV420P, true, false));
    ASSERT_TRUE(TColorConverters::Converter(PFMT_BGRA32, PFMT_YUV420P)
                    ->Convert(TZelPictureBase::FromBitmap32(&bitmap), direct, 0, 30));
    EXPECT_TRUE(test::SamePlanes(*yuv.picture(), direct));

    // Compared with the direct conversion and not with the first bitmap, because 4:2:0 chroma
    // cannot give random pixels back.
    const TZelPicture back(&yuv, PFMT_BGRA32, false);
    TZelPictureBase directBack;
    ASSERT_TRUE(directBack.alloc(40, 30, PFMT_BGRA32, false, false));
    ASSERT_TRUE(
        TColorConverters::Converter(PFMT_YUV420P, PFMT_BGRA32)->Convert(direct, directBack, 0, 30));
    EXPECT_TRUE(test::SamePlanes(*back.picture(), directBack));

    TBitmap32 out;
    back.AssignTo(&out);
    ASSERT_EQ(out.Width(), 40);
    for (int y = 0; y < 30; ++y)
        ASSERT_EQ(std::memcmp(out.ScanLine(y), directBack.PixelAddress(0, 0, y), 160), 0);
}

// A subtitle rectangle of FFmpeg's layout: indices and a palette of nb_colors entries.
struct SubtitleRect {
    // Indices run from 0 to colours - 1 and start over, without regard to line ends.
    explicit SubtitleRect(int w, int h, int colours) : indices(std::size_t(w * h)), palette(1024) {
        for (std::size_t i = 0; i < indices.size(); ++i)
            indices[i] = std::uint8_t(i % std::size_t(colours));
        for (int k = 0; k < colours; ++k) {
            // Opaque greys: entry 1 is 0xFF404040, entry 3 is 0xFFC0C0C0. A fifth entry would
            // carry beyond the 24 colour bits.
            const std::uint32_t argb = 0xFF000000u | std::uint32_t(k * 0x404040);
            std::memcpy(&palette[std::size_t(k) * 4], &argb, 4);
        }
        rect.type = SUBTITLE_BITMAP;
        rect.w = w;
        rect.h = h;
        rect.nb_colors = colours;
        rect.data[0] = indices.data();
        rect.data[1] = palette.data();
        rect.linesize[0] = w;
        rect.linesize[1] = 1024;
    }
    std::vector<std::uint8_t> indices, palette;
    // Points into the two vectors above, so the object must outlive any use of rect, and a copy
    // would still refer to the first object's buffers.
    AVSubtitleRect rect{};
};

TEST(PictureObject, SubtitleRectanglesRoundUpToChromaBlocks) {
    // A 4:2:0 chroma sample covers 2 x 2 pixels, so 101 x 51 becomes 102 x 52; the added column
    // and line stay transparent.
    SubtitleRect subtitle(101, 51, 4);
    TZelPicture picture(&subtitle.rect, PFMT_YUV420P);
    EXPECT_EQ(picture.width(), 102);
    EXPECT_EQ(picture.height(), 52);
    ASSERT_TRUE(picture.picture()->has_alpha());
    EXPECT_EQ(picture.picture()->PixelAddress(3, 0, 0)[0], 255);
    EXPECT_EQ(picture.picture()->PixelAddress(3, 101, 0)[0], 0); // the added column
    EXPECT_EQ(picture.picture()->PixelAddress(3, 0, 51)[0], 0);  // the added line

    // BGRA has no chroma blocks and keeps the size. Pixel 1 has index 1, grey 0x40 in each colour
    // byte.
    TZelPicture bgra(&subtitle.rect, PFMT_BGRA32);
    EXPECT_EQ(bgra.width(), 101);
    EXPECT_EQ(bgra.picture()->PixelAddress(0, 1, 0)[0], 0x40);
}

TEST(PictureObject, RefusedRectanglesLeaveThePictureAsItWas) {
    TZelPicture picture(8, 8, PFMT_YUV420P, false);
    picture.Clear(0xFF00FF00);
    // Address and first sample are both recorded: one shows that the planes were not replaced, the
    // other that the refused calls did not overwrite it.
    const std::uint8_t* planes = picture.picture()->data[0];
    const std::uint8_t luma = planes[0];
    SubtitleRect twoColours(20, 10, 2);
    EXPECT_FALSE(picture.AssignAvSubtitleRect(&twoColours.rect, PFMT_YUV420P));
    EXPECT_FALSE(picture.AssignAvSubtitleRect(nullptr, PFMT_YUV420P));
    EXPECT_EQ(picture.width(), 8);
    EXPECT_EQ(picture.picture()->data[0], planes);
    EXPECT_EQ(planes[0], luma);
    // Four colours are accepted for YUV420P above, so here the format alone is the reason for the
    // refusal.
    SubtitleRect four(20, 10, 4);
    EXPECT_FALSE(picture.AssignAvSubtitleRect(&four.rect, PFMT_NV12)) << "no ready converter";
}

// Views never free what they show (the sanitizer reports any use after a free).
TEST(PictureObject, ViewsNeverFreeTheirSource) {
    TZelPicture source(16, 8, PFMT_BGRA32, false);
    source.Clear(0xFF112233);
    {
        // Both views end with this scope, and ref is also released by hand; the source must still
        // be readable afterwards.
        TZelPicture view;
        view.Map(&source);
        EXPECT_FALSE(view.own_buffer());
        EXPECT_EQ(view.picture()->data[0], source.picture()->data[0]);
        auto ref = TZelPicture::CreateRef(source.picture()->data, source.picture()->linesize, 16, 8,
                                          PFMT_BGRA32);
        EXPECT_FALSE(ref->own_buffer());
        ref->unalloc();
    }
    std::uint32_t pixel;
    std::memcpy(&pixel, source.picture()->PixelAddress(0, 15, 7), 4);
    EXPECT_EQ(pixel, 0xFF112233u);

    TBitmap32 bitmap = RandomBitmap(4, 4, 3);
    // The bitmap's draw mode decides the blend mode of the picture mapped onto it.
    bitmap.DrawMode = TDrawMode::dmBlend;
    TZelPicture over;
    over.Map(&bitmap);
    EXPECT_EQ(over.picture()->blend_mode, BM_ALPHAOVER);
    EXPECT_EQ(over.picture()->data[0], reinterpret_cast<std::uint8_t*>(bitmap.Bits()));
}

} // namespace picture_object_test
} // namespace pelvor
