/*
 * Checks a balloon's texts, anchor point, time limit and icon, using one balloon and one control
 * for each test. The balloon goes away by running out of time or by a click. Its texts are
 * normalised when set, so the getters already return the line breaks that will be shown.
 */
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "foundation/ui/balloon_hint.h"
#include "tests/common/qt_test_application.h"

namespace pelvor::test {
namespace balloon_hint_test {

class BalloonHintTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        control_.setGeometry(100, 100, 80, 20);
    }
    QWidget control_;
    TBalloonHint balloon_;
};

TEST_F(BalloonHintTest, ShowsItsTextsBelowTheControlUntilItExpires) {
    balloon_.SetTitle("Title");
    balloon_.SetText("Some text");
    balloon_.ShowAt(control_, 1234);
    EXPECT_TRUE(balloon_.isVisible());
    EXPECT_EQ(balloon_.Title(), "Title");
    EXPECT_EQ(balloon_.Text(), "Some text");
    // The anchor is the middle of the control's bottom edge: half of the width 80 is 40, and the
    // height is 20.
    EXPECT_EQ(balloon_.Anchor(), control_.mapToGlobal(QPoint(40, 20)));
    EXPECT_EQ(balloon_.TimeoutMs(), 1234);
    // Expiry is called directly, so the test does not wait out the 1234 ms.
    balloon_.Expire();
    EXPECT_FALSE(balloon_.isVisible());
}

TEST_F(BalloonHintTest, ShowsAtAPointAndHidesOnAClick) {
    balloon_.SetIcon(TBalloonIcon::Warning);
    balloon_.ShowAt(QPoint(300, 200));
    EXPECT_EQ(balloon_.Anchor(), QPoint(300, 200));
    EXPECT_EQ(balloon_.TimeoutMs(), TBalloonHint::kDefaultTimeoutMs);
    QTest::mouseClick(&balloon_, Qt::LeftButton);
    EXPECT_FALSE(balloon_.isVisible());
}

// The texts come worded with carriage returns between their lines (a status, then the discs
// that suit the project, one kind a line): each must show as a line of its own.
TEST_F(BalloonHintTest, CarriageReturnsBreakTheLines) {
    balloon_.SetTitle("\r\rNo disk");
    balloon_.SetText("*Compatible disks for this project: \r\r  - CD-RW, CD-R 74\r  - BD-25\r\n"
                     "  - BD-50\r");
    EXPECT_EQ(balloon_.Title().toStdString(), "\n\nNo disk");
    // A \r\n pair makes one break, not two, while the doubled \r keeps its blank line.
    EXPECT_EQ(balloon_.Text().toStdString(),
              "*Compatible disks for this project: \n\n  - CD-RW, CD-R 74\n  - BD-25\n  - BD-50\n");
    balloon_.ShowAt(control_);
    for (const QLabel* label : balloon_.findChildren<QLabel*>()) {
        if (label->text() != balloon_.Text()) continue;
        // Five lines: the heading, the blank one and three kinds of disc.
        EXPECT_GE(label->sizeHint().height(), 5 * label->fontMetrics().lineSpacing());
    }
}

TEST_F(BalloonHintTest, IconShownOnlyWhenSet) {
    const auto iconShown = [this] {
        // Tests isHidden and not isVisible, because the balloon is not shown here and a child of
        // an unshown window is never visible.
        for (const QLabel* label : balloon_.findChildren<QLabel*>())
            if (!label->pixmap().isNull()) return !label->isHidden();
        return false;
    };
    balloon_.SetIcon(TBalloonIcon::Information);
    EXPECT_TRUE(iconShown());
    balloon_.SetIcon(TBalloonIcon::None);
    EXPECT_FALSE(iconShown());
}

} // namespace balloon_hint_test
} // namespace pelvor::test
