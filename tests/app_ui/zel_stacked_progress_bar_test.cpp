// The capacity bar grabbed offscreen and probed pixel by pixel, with flat colours so that
// each section shows one colour: section extents, overload, border and reflection.
#include "app/ui/controls/zel_stacked_progress_bar.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/common/qt_test_application.h"

namespace pelvor {
namespace zel_stacked_progress_bar_test {

// Builds a capacity bar of flat sections and compares single pixels with the expected colour. The
// fixture switches off what would blur the result, and the border and reflection tests turn their
// own feature back on. Pixel() renders the bar once and keeps the picture, so a test that changes
// the bar after probing must clear the image first. The colour constants hold red in the lowest
// byte and blue in the highest.
constexpr TColor kFirst = 0x0000FF;
constexpr TColor kSecond = 0x00FF00;
constexpr TColor kBackground = 0xFF0000;
constexpr TColor kOverload = 0x00FFFF;

class StackedProgressBarTest : public ::testing::Test {
protected:
    StackedProgressBarTest() {
        test::TestApplication();
        bar.resize(200, 20);
        bar.SetReflection(false);
        bar.SetBorderColor(clNone);
        bar.SetBackgroundColor(kBackground);
        bar.SetBackgroundColorTo(kBackground);
        bar.SetOverloadColor(kOverload);
        bar.SetOverloadColorTo(kOverload);
        // Whatever the bar leaves unpainted shows this white, which differs from the colours used
        // for sections, background and overload.
        QPalette palette = bar.palette();
        palette.setColor(QPalette::Window, Qt::white);
        bar.setPalette(palette);
        bar.setAutoFillBackground(true);
    }
    void AddSection(std::int64_t length, TColor colour) {
        TZELStackedProgressBarSection& section = bar.Sections().Add();
        // Equal colours at both ends turn the gradient into a flat fill, so a probe need not care
        // where in the section it lands.
        section.SetGradientColor(colour);
        section.SetGradientColorTo(colour);
        section.SetLength(length);
    }
    QColor Pixel(int x, int y) {
        // The first probe takes the picture and later ones reuse it, even if the bar has changed
        // since; assigning an empty image forces a new grab.
        if (image.isNull()) image = bar.grab().toImage();
        return image.pixelColor(x, y);
    }
    static QColor Rgb(TColor colour) { return *ToQColor(colour); }

    TZELStackedProgressBar bar;
    QImage image;
};

TEST_F(StackedProgressBarTest, SectionsCoverTheirShareOfTheWidth) {
    AddSection(30, kFirst);
    AddSection(20, kSecond);
    const struct {
        int X;
        // With 200 columns for a maximum of 100, one unit is two columns: 30 units fill 0 to 59,
        // the next 20 fill 60 to 99, and the rest is background. The probes sit on both sides of
        // each boundary.
        TColor Colour;
    } probes[] = {{0, kFirst},   {59, kFirst},       {60, kSecond},
                  {99, kSecond}, {100, kBackground}, {199, kBackground}};
    for (const auto& probe : probes) {
        SCOPED_TRACE(probe.X);
        EXPECT_EQ(Pixel(probe.X, 5), Rgb(probe.Colour));
        EXPECT_EQ(Pixel(probe.X, 15), Rgb(probe.Colour));
    }
    EXPECT_FALSE(bar.Overloaded());
}

TEST_F(StackedProgressBarTest, SectionsReachingTheMaximumOverloadTheBar) {
    const struct {
        const char* Name;
        std::vector<std::int64_t> Lengths;
        std::int64_t Max;
        bool Overloaded;
    } cases[] = {
        {"no sections", {}, 100, false},
        {"below the maximum", {60, 39}, 100, false},
        {"equal to the maximum", {60, 40}, 100, true},
        {"past the maximum", {150}, 100, true},
        {"maximum 0", {1}, 0, true},
        {"negative maximum", {0}, -5, true},
    };
    // Reaching the maximum is enough for an overload, so 60 + 40 = 100 counts while 60 + 39 = 99
    // does not. A section of length 0 also counts when the maximum is -5, since 0 is above it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        bar.Sections().Clear();
        for (const std::int64_t length : c.Lengths)
            AddSection(length, kFirst);
        bar.SetMax(c.Max);
        // Drops the picture of the previous case, which Pixel() would otherwise go on using.
        image = {};
        EXPECT_EQ(bar.SectionsReachMax(), c.Overloaded);
        // The bar's end shows the background unless the whole bar is in alarm.
        for (const int x : {0, 100, 199}) {
            // Without an overload only column 199 is certain to be background: 99 of 100 units
            // already fill columns 0 to 197.
            if (c.Overloaded || x == 199) {
                EXPECT_EQ(Pixel(x, 10), Rgb(c.Overloaded ? kOverload : kBackground)) << x;
            }
        }
        // Asked after Pixel() has painted the bar, whereas SectionsReachMax() is asked before the
        // painting.
        EXPECT_EQ(bar.Overloaded(), c.Overloaded);
    }
}

TEST_F(StackedProgressBarTest, TheBorderIsDrawnUnlessItsColourIsNone) {
    bar.SetBorderColor(clBlack);
    EXPECT_EQ(Pixel(0, 0), QColor(Qt::black));
    EXPECT_EQ(Pixel(199, 19), QColor(Qt::black));
    EXPECT_EQ(Pixel(100, 10), Rgb(kBackground));
    bar.SetBorderColor(clNone);
    // The cached picture still has the black border, so it must go before the corners are probed
    // again.
    image = {};
    EXPECT_EQ(Pixel(0, 0), Rgb(kBackground));
    EXPECT_EQ(Pixel(199, 19), Rgb(kBackground));
}

TEST_F(StackedProgressBarTest, TheReflectionFadesRowByRow) {
    bar.resize(200, 40); // bar 28 rows, 2 rows of axis, 10 rows of reflection
    bar.SetReflection(true);
    EXPECT_EQ(Pixel(100, 27), Rgb(kBackground));
    // The two axis rows are left unpainted and let the white window colour through.
    EXPECT_EQ(Pixel(100, 28), QColor(Qt::white));
    EXPECT_EQ(Pixel(100, 29), QColor(Qt::white));
    // Blue over white: the fainter the row, the more red and green show through.
    int previous = -1;
    for (int row = 30; row < 40; ++row) {
        const int show = Pixel(100, row).red();
        EXPECT_GT(show, previous) << row;
        previous = show;
    }
    // The background has no red and white has 255, so an opacity of 120 out of 255 leaves 255 -
    // 120 = 135. The tolerance of 2 allows for rounding.
    EXPECT_NEAR(Pixel(100, 30).red(), 255 - 120, 2); // opacity 120 at the first row
    // Even the faintest row must still carry some blue; pure white would mean the reflection
    // stopped early.
    EXPECT_LT(Pixel(100, 39).red(), 255);
}

} // namespace zel_stacked_progress_bar_test
} // namespace pelvor
