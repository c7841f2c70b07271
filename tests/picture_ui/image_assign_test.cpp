// QImages into picture objects: the bytes each format gets, alpha kept or laid over black,
// other formats through the converters, images that change nothing.
#include <QImage>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <vector>

#include "picture/ui/qt_picture.h"
#include "tests/common/qt_test_application.h"
#include "tests/picture/picture_test_support.h"

namespace pelvor {
namespace image_assign_test {

class ImageAssign : public ::testing::Test {
public:
    void SetUp() override { test::TestApplication(); }
};

TEST_F(ImageAssign, EachFormatGetsTheImagesBytes) {
    constexpr QRgb opaque = qRgb(200, 100, 50);
    constexpr QRgb translucent = qRgba(200, 100, 50, 128);
    constexpr auto rgb = QImage::Format_RGB888;
    constexpr auto argb = QImage::Format_ARGB32;
    constexpr auto argb_pm = QImage::Format_ARGB32_Premultiplied;
    constexpr auto rgb32 = QImage::Format_RGB32;
    // pixel lists the bytes in memory order, so red 200, green 100, blue 50 reads 50, 100, 200 in
    // a BGRA row. Over black each colour is scaled by 128/255, 200 to about 100, and the alpha
    // byte becomes 255. A premultiplied source has already been scaled that way, and dividing back
    // can miss by one, hence its tolerance.
    const struct {
        const char* what;
        QImage::Format source;
        QRgb colour;
        EPixelFormat format;
        bool copy_alpha;
        std::vector<int> pixel; // the bytes of every pixel
        int tolerance;
    } cases[] = {
        {"RGB to BGRA", rgb, opaque, PFMT_BGRA32, false, {50, 100, 200, 255}, 0},
        {"RGB to BGR", rgb, opaque, PFMT_BGR24, false, {50, 100, 200}, 0},
        {"RGB to RGB", rgb, opaque, PFMT_RGB24, true, {200, 100, 50}, 0},
        {"opaque, alpha asked", rgb32, opaque, PFMT_BGRA32, true, {50, 100, 200, 255}, 0},
        {"alpha kept straight", argb, translucent, PFMT_BGRA32, true, {50, 100, 200, 128}, 0},
        {"premultiplied in", argb_pm, translucent, PFMT_BGRA32, true, {50, 100, 200, 128}, 1},
        {"over black", argb, translucent, PFMT_BGRA32, false, {25, 50, 100, 255}, 1},
        {"straight colour to BGR", argb, translucent, PFMT_BGR24, true, {50, 100, 200}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Three RGB888 pixels take 9 bytes, but QImage pads its scan lines to 12. With a second
        // row, a copy that ignored the padding would read wrong bytes.
        QImage image(3, 2, c.source);
        // The QColor overload converts to the image's format, premultiplying where needed; the
        // integer overload would store the raw value.
        image.fill(QColor::fromRgba(c.colour));
        TZelPicture picture;
        Assign(picture, image, c.format, c.copy_alpha);
        ASSERT_EQ(picture.pixel_format(), c.format);
        ASSERT_EQ(picture.width(), 3);
        ASSERT_EQ(picture.height(), 2);
        EXPECT_EQ(picture.main_alpha(), 255);
        const auto size = c.pixel.size();
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                for (std::size_t i = 0; i < size; ++i)
                    EXPECT_NEAR(picture.picture()->PixelAddress(0, x, y)[i], c.pixel[i],
                                c.tolerance)
                        << x << ", " << y << " byte " << i;
    }
}

TEST_F(ImageAssign, OtherFormatsGoThroughTheConverters) {
    QImage image(7, 5, QImage::Format_ARGB32);
    // The fixed seed repeats the same pixels in each run, and all 32 random bits are used, so the
    // alpha varies as well.
    std::mt19937 random(7);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, random());
    TZelPicture bgra;
    Assign(bgra, image, PFMT_BGRA32, true);
    // The expected result takes the route in two steps, first BGRA and then the picture
    // conversion, so the one-step Assign below must match it plane by plane.
    const TZelPicture direct(&bgra, PFMT_YUV420P, true);

    TZelPicture yuv;
    Assign(yuv, image, PFMT_YUV420P, true);
    ASSERT_TRUE(yuv.picture()->has_alpha());
    EXPECT_EQ(yuv.width(), 7);
    EXPECT_TRUE(test::SamePlanes(*yuv.picture(), *direct.picture()));
    EXPECT_EQ(yuv.picture()->PixelAddress(3, 6, 4)[0], qAlpha(image.pixel(6, 4)));
}

TEST_F(ImageAssign, ANullImageChangesNothing) {
    TZelPicture picture(2, 2, PFMT_BGRA32, false);
    picture.picture()->FillRGB(1, 2, 3, 4);
    const std::uint8_t* planes = picture.picture()->data[0];
    // The format asked for differs from the picture's own, so a reallocation or conversion would
    // show in the checks of format, plane address and alpha byte.
    Assign(picture, QImage(), PFMT_YUV420P, true);
    EXPECT_EQ(picture.pixel_format(), PFMT_BGRA32);
    EXPECT_EQ(picture.picture()->data[0], planes);
    EXPECT_EQ(picture.picture()->PixelAddress(0, 1, 1)[3], 4);
}

} // namespace image_assign_test
} // namespace pelvor
