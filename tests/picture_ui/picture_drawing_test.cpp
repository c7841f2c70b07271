// Pictures drawn onto an image with a QPainter, read back by pixel probes: the blend modes,
// the three placements, formats drawn directly and through a BGRA copy.
#include <QImage>
#include <QPainter>
#include <QRect>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

#include "picture/ui/qt_picture.h"
#include "tests/common/qt_test_application.h"
#include "tests/common/recording_log.h"

namespace pelvor {
namespace picture_drawing_test {

constexpr int kCanvasSize = 8;

QImage Canvas(QRgb colour) {
    QImage canvas(kCanvasSize, kCanvasSize, QImage::Format_ARGB32);
    canvas.fill(colour);
    return canvas;
}

// Every channel of the pixel within tolerance of the expected colour.
::testing::AssertionResult Near(QRgb pixel, QRgb expected, int tolerance) {
    const int got[] = {qRed(pixel), qGreen(pixel), qBlue(pixel), qAlpha(pixel)};
    const int want[] = {qRed(expected), qGreen(expected), qBlue(expected), qAlpha(expected)};
    for (int c = 0; c < 4; ++c)
        if (std::abs(got[c] - want[c]) > tolerance)
            return ::testing::AssertionFailure()
                   << "ARGB " << std::hex << pixel << " against " << expected;
    return ::testing::AssertionSuccess();
}

class PictureDrawing : public ::testing::Test {
public:
    void SetUp() override { test::TestApplication(); }
};

TEST_F(PictureDrawing, BlendModesMeetTheCanvas) {
    const QRgb black = qRgb(0, 0, 0);
    // expected follows from the straight fill over black: an alpha of 128 makes 255 into 128. With
    // a main alpha of 128 too, the share is 128 * 128 / 255, about 64, so 255 and 128 become 64
    // and 32. Master alpha uses the 128 alone and gives 128 and 64, although the fill's own alpha
    // is 0. Tolerances of 1 allow for rounding, 2 for the trip through YUV as well.
    const struct {
        const char* what;
        EPixelFormat format;
        bool alpha_plane;
        QRgb fill; // straight alpha
        EBlendingMode mode;
        std::uint8_t main_alpha;
        QRgb expected;
        int tolerance;
    } cases[] = {
        {"straight alpha: half white over black", PFMT_BGRA32, false, qRgba(255, 255, 255, 128),
         BM_ALPHAOVER, 255, qRgb(128, 128, 128), 1},
        {"pixel alpha and main alpha multiply", PFMT_BGRA32, false, qRgba(255, 128, 0, 128),
         BM_ALPHAOVER, 128, qRgb(64, 32, 0), 1},
        {"master alpha ignores the pixel alpha", PFMT_BGRA32, false, qRgba(255, 128, 0, 0),
         BM_ALPHAMASTER, 128, qRgb(128, 64, 0), 1},
        {"ignore copies whatever the alphas", PFMT_BGRA32, false, qRgba(255, 128, 0, 0),
         BM_ALPHAIGNORE, 0, qRgb(255, 128, 0), 0},
        {"BGR24 over has only the main alpha", PFMT_BGR24, false, qRgb(255, 128, 0), BM_ALPHAOVER,
         128, qRgb(128, 64, 0), 1},
        {"BGR24 ignore copies", PFMT_BGR24, false, qRgb(255, 128, 0), BM_ALPHAIGNORE, 0,
         qRgb(255, 128, 0), 0},
        {"an alpha plane survives the BGRA copy", PFMT_YUV420P, true, qRgba(255, 255, 255, 128),
         BM_ALPHAOVER, 255, qRgb(128, 128, 128), 2},
        {"a YUV picture copied", PFMT_YUV420P, true, qRgba(255, 255, 255, 0), BM_ALPHAIGNORE, 0,
         qRgb(255, 255, 255), 2},
        {"xor draws nothing", PFMT_BGRA32, false, qRgb(255, 255, 255), BM_ALPHAXOR, 255, black, 0},
        {"in draws nothing", PFMT_BGRA32, false, qRgb(255, 255, 255), BM_ALPHAIN, 255, black, 0},
        {"out draws nothing", PFMT_BGRA32, false, qRgb(255, 255, 255), BM_ALPHAOUT, 255, black, 0},
        {"top draws nothing", PFMT_BGRA32, false, qRgb(255, 255, 255), BM_ALPHATOP, 255, black, 0},
        {"plus draws nothing", PFMT_BGRA32, false, qRgb(255, 255, 255), BM_ALPHAPLUS, 255, black,
         0},
        {"YUV xor draws nothing", PFMT_YUV420P, true, qRgb(255, 255, 255), BM_ALPHAXOR, 255, black,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Drawn at (2, 2), the 4 by 4 picture covers canvas pixels 2 to 5 each way, so (3, 3)
        // probes its inside and (1, 1) the untouched canvas.
        TZelPicture picture(4, 4, c.format, c.alpha_plane);
        picture.picture()->FillRGB(qRed(c.fill), qGreen(c.fill), qBlue(c.fill), qAlpha(c.fill));
        picture.picture()->blend_mode = c.mode;
        picture.picture()->main_alpha = c.main_alpha;
        QImage canvas = Canvas(black);
        {
            // The inner scope ends the painter before the canvas is read, and while the image it
            // paints on still exists.
            QPainter painter(&canvas);
            RenderTo(picture, painter, 2, 2);
        }
        EXPECT_TRUE(Near(canvas.pixel(3, 3), c.expected, c.tolerance));
        EXPECT_EQ(canvas.pixel(1, 1), black);
    }
}

TEST_F(PictureDrawing, CopyGivesOpaquePixelsOnATransparentCanvas) {
    TZelPicture picture(2, 2, PFMT_BGRA32, false);
    // The picture's alpha is 0 and so is the canvas's, so the 255 that qRgb puts into the expected
    // colour can only come from the copy itself.
    picture.picture()->FillRGB(10, 20, 30, 0);
    picture.picture()->blend_mode = BM_ALPHAIGNORE;
    QImage canvas = Canvas(qRgba(0, 0, 0, 0));
    {
        QPainter painter(&canvas);
        RenderTo(picture, painter, 0, 0);
    }
    EXPECT_EQ(canvas.pixel(1, 1), qRgb(10, 20, 30));
}

TEST_F(PictureDrawing, ThePaintersOpacityMultipliesIn) {
    TZelPicture picture(2, 2, PFMT_BGRA32, false);
    picture.picture()->FillRGB(255, 255, 255, 255);
    // White, with the master alpha at 255, leaves the painter's 0.5 as the only thing that
    // darkens: 255 * 0.5 is 127.5, within 1 of 128.
    picture.picture()->blend_mode = BM_ALPHAMASTER;
    picture.picture()->main_alpha = 255;
    QImage canvas = Canvas(qRgb(0, 0, 0));
    {
        QPainter painter(&canvas);
        painter.setOpacity(0.5);
        RenderTo(picture, painter, 0, 0);
        EXPECT_EQ(painter.opacity(), 0.5); // the painter's state is given back
        // SourceOver is the mode a new QPainter starts with, so any other mode set for the
        // blending must have been put back.
        EXPECT_EQ(painter.compositionMode(), QPainter::CompositionMode_SourceOver);
    }
    EXPECT_TRUE(Near(canvas.pixel(1, 1), qRgb(128, 128, 128), 1));
}

// A 2 x 2 picture of four colours, copied.
class PlacedPicture : public PictureDrawing {
public:
    void SetUp() override {
        PictureDrawing::SetUp();
        // Each rectangle is one pixel, given as left, top, right, bottom with the last two
        // exclusive. The copy mode set afterwards puts these exact colours on the canvas, which
        // lets the test compare without a tolerance.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                picture.picture()->FillRGB({x, y, x + 1, y + 1}, qRed(Quadrant(x, y)),
                                           qGreen(Quadrant(x, y)), qBlue(Quadrant(x, y)), 255);
        picture.picture()->blend_mode = BM_ALPHAIGNORE;
    }
    // Indexed by column and row; x and y must be 0 or 1, so callers first check that a canvas
    // pixel lies in the destination.
    static QRgb Quadrant(int x, int y) {
        static const QRgb colours[2][2] = {{qRgb(200, 0, 0), qRgb(0, 200, 0)},
                                           {qRgb(0, 0, 200), qRgb(200, 200, 0)}};
        return colours[y][x];
    }
    TZelPicture picture{2, 2, PFMT_BGRA32, false};
};

TEST_F(PlacedPicture, EachOverloadFillsItsDestination) {
    const QRgb black = qRgb(0, 0, 0);
    const struct {
        const char* what;
        std::function<void(const TZelPicture&, QPainter&)> draw;
        std::function<QRgb(int x, int y)> expected;
    } cases[] = {
        {"own size at a point",
         [](const TZelPicture& p, QPainter& painter) { RenderTo(p, painter, 3, 4); },
         [=](int x, int y) {
             return QRect(3, 4, 2, 2).contains(x, y) ? Quadrant(x - 3, y - 4) : black;
         }},
        {"stretched into Dest",
         [](const TZelPicture& p, QPainter& painter) { RenderTo(p, painter, QRect(1, 2, 4, 6)); },
         [=](int x, int y) {
             // Two source pixels over 4 columns and two over 6 rows make blocks of 2 by 3. Canvas
             // pixel (4, 7) gives (4 - 1) / 2 = 1 and (7 - 2) / 3 = 1, the lower right colour. The
             // exact comparison means the stretch must not blend neighbours.
             return QRect(1, 2, 4, 6).contains(x, y) ? Quadrant((x - 1) / 2, (y - 2) / 3) : black;
         }},
        {"the right column stretched into Dest",
         [](const TZelPicture& p, QPainter& painter) {
             RenderTo(p, painter, QRect(1, 0, 1, 2), QRect(2, 2, 3, 4));
         },
         [=](int x, int y) {
             // Only source column 1 is drawn, so x is fixed; each of its two pixels fills 3 by 2,
             // and row 5 maps to (5 - 2) / 2 = 1.
             return QRect(2, 2, 3, 4).contains(x, y) ? Quadrant(1, (y - 2) / 2) : black;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QImage canvas = Canvas(black);
        {
            QPainter painter(&canvas);
            c.draw(picture, painter);
        }
        // The whole canvas is compared, so paint outside the destination fails too; ASSERT stops
        // at the first wrong pixel.
        for (int y = 0; y < kCanvasSize; ++y)
            for (int x = 0; x < kCanvasSize; ++x)
                ASSERT_EQ(canvas.pixel(x, y), c.expected(x, y)) << x << ", " << y;
    }
}

TEST_F(PictureDrawing, FormatsKeepTheirColoursAndPlaces) {
    // BGR24 without aligned lines (9 bytes) is copied before Qt sees it; RGB24 is converted.
    const struct {
        EPixelFormat format;
        bool no_align;
    } cases[] = {{PFMT_BGRA32, false}, {PFMT_BGR24, true}, {PFMT_RGB24, false}};
    // The colours differ from pixel to pixel and red never equals blue, so swapped channels, rows
    // or columns show: (0, 0) is 10, 20, 250 and (2, 1) is 90, 80, 190.
    const auto colour = [](int x, int y) { return qRgb(40 * x + 10, 60 * y + 20, 250 - 30 * x); };
    for (const auto& c : cases) {
        SCOPED_TRACE(PixelFormatInfo(c.format).name);
        TZelPicture picture;
        ASSERT_TRUE(picture.alloc(3, 2, c.format, false, c.no_align));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                picture.picture()->FillRGB({x, y, x + 1, y + 1}, qRed(colour(x, y)),
                                           qGreen(colour(x, y)), qBlue(colour(x, y)), 255);
        QImage canvas = Canvas(qRgb(0, 0, 0));
        {
            QPainter painter(&canvas);
            RenderTo(picture, painter, 1, 1);
        }
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(canvas.pixel(x + 1, y + 1), colour(x, y)) << x << ", " << y;
    }
}

TEST_F(PictureDrawing, WhatCannotBeDrawnIsReportedAndLeavesTheCanvas) {
    TZelPicture bgra(2, 2, PFMT_BGRA32, false);
    // No converter takes 10-bit video to BGRA: its planes must not be drawn unconverted.
    TZelPicture deep(2, 2, PFMT_YUV420P10LE, false);
    // The luma is well above black, so planes painted unconverted would show on the black canvas.
    deep.picture()->FillYUV(235, 128, 128, 255, false);
    const struct {
        const char* what;
        const TZelPicture& picture;
        bool painter_active;
    } cases[] = {{"an inactive painter", bgra, false},
                 {"a format with no way to BGRA", deep, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QImage canvas = Canvas(qRgb(0, 0, 0));
        test::RecordingLog log;
        {
            QPainter painter;
            // Without begin the painter has no device and stays inactive, which is the first case.
            if (c.painter_active) painter.begin(&canvas);
            RenderTo(c.picture, painter, 0, 0);
        }
        // The count is asserted before the first line is read; each failed draw must give exactly
        // one warning.
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_EQ(log.Lines()[0].kind, LK_WARNING);
        EXPECT_EQ(canvas, Canvas(qRgb(0, 0, 0)));
    }
}

TEST_F(PictureDrawing, EmptyPicturesAndRectanglesDrawNothing) {
    TZelPicture picture(2, 2, PFMT_BGRA32, false);
    // Opaque white would show on black if any of the three calls below drew: an empty picture, a
    // destination of width 0, and an empty source stretched over the full canvas.
    picture.picture()->FillRGB(255, 255, 255, 255);
    const TZelPicture empty;
    QImage canvas = Canvas(qRgb(0, 0, 0));
    {
        QPainter painter(&canvas);
        RenderTo(empty, painter, QRect(0, 0, 8, 8));
        RenderTo(picture, painter, QRect(2, 2, 0, 3));
        RenderTo(picture, painter, QRect(0, 0, 0, 0), QRect(0, 0, 8, 8));
    }
    EXPECT_EQ(canvas, Canvas(qRgb(0, 0, 0)));
}

} // namespace picture_drawing_test
} // namespace pelvor
