// The hint window's placement on its monitor, its text layout and its showing and hiding.
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

#include "app/ui/controls/zel_hint_data.h"
#include "tests/common/qt_test_application.h"

namespace pelvor {
namespace zel_hint_data_test {

// Checks where a hint frame lands on a monitor, how the hint's text is measured and stacked, and
// when its window shows. The first tests pass plain rectangles to free functions. The rest share a
// fixture that feeds the hint the two monitors below instead of the real screens and measures text
// with the hint's own font, so the expected sizes do not depend on which font is installed.
const QRect kMonitor(0, 0, 1920, 1080);
const QRect kRightMonitor(1920, 0, 1280, 1024);

// The frame is centred on the anchor and ends 4 pixels above it: for a 100 x 50 hint at (500,
// 500), left is 500 - 50 and top is 500 - 50 - 4 = 446. It is pushed sideways onto the monitor,
// but its top may stay above the monitor when the anchor itself is on it.
TEST(HintFrameTest, PlacedAboveTheAnchorAndKeptOnTheMonitor) {
    struct Case {
        const char* what;
        QSize size;
        QPoint anchor;
        QRect monitor;
        QRect frame;
    };
    // An oversized hint is cut to the monitor, yet its top still comes from the full height: 900 -
    // 2000 - 4 = -1104.
    const Case cases[] = {
        {"centred above", {100, 50}, {500, 500}, kMonitor, {450, 446, 100, 50}},
        {"near the top keeps its top", {100, 50}, {500, 30}, kMonitor, {450, -24, 100, 50}},
        {"anchor above the monitor", {100, 50}, {500, -10}, kMonitor, {450, 0, 100, 50}},
        {"near the right edge", {100, 50}, {1900, 500}, kMonitor, {1820, 446, 100, 50}},
        {"near the left edge", {100, 50}, {10, 500}, kMonitor, {0, 446, 100, 50}},
        {"below the bottom", {100, 50}, {500, 1200}, kMonitor, {450, 1030, 100, 50}},
        {"taller than the monitor", {100, 2000}, {500, 900}, kMonitor, {450, -1104, 100, 1080}},
        {"wider than the monitor", {3000, 50}, {500, 500}, kMonitor, {0, 446, 1920, 50}},
        {"second monitor", {100, 50}, {3150, 20}, kRightMonitor, {3100, -34, 100, 50}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaceHintFrame(c.size, c.anchor, c.monitor), c.frame) << c.what;
}

TEST(HintFrameTest, NearestMonitor) {
    const std::vector<QRect> monitors{kMonitor, kRightMonitor};
    EXPECT_EQ(NearestMonitor(monitors, {100, 100}), kMonitor);
    EXPECT_EQ(NearestMonitor(monitors, {2000, 100}), kRightMonitor);
    // A point outside both monitors goes to the closer one; with no monitors at all the result is
    // an empty rectangle.
    EXPECT_EQ(NearestMonitor(monitors, {5000, 1500}), kRightMonitor);
    EXPECT_EQ(NearestMonitor(monitors, {-50, 2000}), kMonitor);
    EXPECT_TRUE(NearestMonitor({}, {0, 0}).isEmpty());
}

class HintDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::TestApplication();
        hint.Monitors = [] { return std::vector<QRect>{kMonitor, kRightMonitor}; };
    }
    // Flags of 0 let a newline start a new row, so a two-row text measures taller than a single
    // one.
    int Height(const std::string& text, bool bold = false) const {
        QFont font = hint.Font;
        font.setBold(bold);
        return QFontMetrics(font).boundingRect(QRect(), 0, QString::fromStdString(text)).height();
    }
    // Declared before the hint, which is given its address, so it is destroyed after it.
    QWidget owner;
    TZelHintData hint{&owner};
};

TEST_F(HintDataTest, ArmShowsOnlyWhenThereIsSomethingToShow) {
    EXPECT_FALSE(hint.Arm());
    EXPECT_FALSE(hint.HintForm().isVisible());
    hint.Text = {"line"};
    EXPECT_TRUE(hint.Arm());
    EXPECT_TRUE(hint.HintForm().isVisible());
    hint.HintShown = true;
    EXPECT_TRUE(hint.Hide());
    EXPECT_FALSE(hint.HintForm().isVisible());
    EXPECT_FALSE(hint.HintShown);
    hint.Text.clear();
    hint.Caption = "Caption";
    EXPECT_TRUE(hint.Arm());
    hint.Hide();
}

TEST_F(HintDataTest, SizeHoldsTheBoldCaptionAndEveryLine) {
    hint.Caption = "Caption";
    hint.Text = {"a", "a much longer line of text"};
    QFont bold = hint.Font;
    bold.setBold(true);
    const int widest =
        QFontMetrics(hint.Font).boundingRect(QRect(), 0, "a much longer line of text").width();
    // Margins of 5 pixels on each side give the 10 in both directions.
    EXPECT_EQ(hint.HintSize(), QSize(widest + 10, Height("Caption", true) + 2 * Height("a") + 10));

    const QRect frame = hint.FindHintFrame({3000, 500});
    EXPECT_EQ(frame.size(), hint.HintSize());
    EXPECT_EQ(frame.bottom() + 1, 496);
    EXPECT_EQ(hint.FindHintFrame({3199, 500}).right() + 1, 3200); // the right monitor's edge
}

TEST_F(HintDataTest, LinesStackByTheTallerOfEachLineAndTheLetterA) {
    hint.Caption = "Title";
    hint.Text = {"one", "", "two\nrows", "four"};
    const THintTextLayout layout = hint.LayoutHintText(200);
    const int a = Height("A");
    const int caption = Height("Title", true);
    // The caption's rectangle is 5 pixels taller than its text, yet the first line starts right
    // below the text, at 5 + caption.
    EXPECT_EQ(layout.caption, QRect(5, 5, 190, caption + 5));
    ASSERT_EQ(layout.lines.size(), 4u);
    EXPECT_EQ(layout.lines[0].top(), 5 + caption);
    EXPECT_EQ(layout.lines[1].top(), layout.lines[0].top() + a);
    EXPECT_EQ(layout.lines[2].top(), layout.lines[1].top() + a); // an empty line still takes "A"
    EXPECT_EQ(layout.lines[3].top(), layout.lines[2].top() + Height("two\nrows"));
    EXPECT_GT(Height("two\nrows"), a);
    EXPECT_EQ(layout.lines[3].left(), 5);
    EXPECT_EQ(layout.lines[3].width(), 190);
}

TEST_F(HintDataTest, BackgroundIsFramedInTheFontColour) {
    // The low byte is red, so this is full red and green without blue.
    hint.Color = 0x00FFFF; // yellow
    hint.FontColor = clBlack;
    hint.Text = {"x"};
    QImage image(60, 30, QImage::Format_RGB32);
    QPainter painter(&image);
    hint.WriteHintText(painter, 60);
    painter.end();
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(59, 29), QColor(Qt::black));
    // One pixel in from the corner is already background, so the frame is one pixel thick.
    EXPECT_EQ(image.pixelColor(58, 28), QColor(Qt::yellow));
}

} // namespace zel_hint_data_test
} // namespace pelvor
