// The track bar's hints: the hover hint over the bar, the timer's hint over a zone, the
// platform tooltip, hiding when the mouse leaves, and the cursor areas the hints start from.
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QTimer>

#include "tests/app_ui/track_bar_fixture.h"

namespace pelvor {
namespace zel_track_bar_hints_test {

// Sends mouse, leave and tooltip events straight to the track bar, or calls its timer handler
// directly, and checks which hint was asked for and where it appears. The OnHint handler notes the
// mode and item of each request and supplies the caption, so the two lists show what the bar took
// to be under the mouse. The last two tests check the cursor's rectangle, which has to be painted
// before it can be compared.
class TrackBarHintsTest : public test::TrackBarFixture {
protected:
    void SetUp() override {
        TrackBarFixture::SetUp();
        // One large made-up monitor around the origin replaces the real screens, so the expected
        // hint positions do not depend on the machine.
        bar.HintData().Monitors = [] {
            return std::vector<QRect>{QRect(-5000, -5000, 10000, 10000)};
        };
        bar.OnHint = [this](TZelTrackBarBase*, EHintMode mode, std::string& caption,
                            std::vector<std::string>&, TSelectableCollectionItem* item) {
            modes.push_back(mode);
            items.push_back(item);
            caption = "Hint";
        };
    }
    QWidget& Form() { return bar.HintData().HintForm(); }
    // A move with no button held, as the mouse passes over the control.
    void Hover(QPoint p) {
        QMouseEvent move(QEvent::MouseMove, p, bar.mapToGlobal(p), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        // sendEvent delivers the event before it returns, so a test can check the outcome on the
        // next line.
        QApplication::sendEvent(&bar, &move);
    }
    std::vector<EHintMode> modes;
    std::vector<TSelectableCollectionItem*> items;
};

TEST_F(TrackBarHintsTest, HoverHintFollowsTheMouseOverTheBarAndGoesOffIt) {
    bar.HintData().AllowHoverHint = true;
    bar.grab(); // the bar's area is the one last painted
    Hover(At(40, kBarY));
    EXPECT_TRUE(Form().isVisible());
    EXPECT_EQ(modes.front(), vhmTrackBar);
    // The hint is centred on the mouse column; one pixel of slack covers the rounding of the
    // centre when the width is even.
    EXPECT_NEAR(Form().geometry().center().x(), bar.mapToGlobal(At(40, 0)).x(), 1);
    Hover(At(40, 36));
    EXPECT_FALSE(Form().isVisible());
    // Row 36 is below the bar. The hover hint goes at once, but the show timer runs so that a hint
    // for the new place can still follow.
    EXPECT_TRUE(bar.HintData().TimerShow().isActive());
}

TEST_F(TrackBarHintsTest, TimerShowsTheHintOfWhatIsUnderTheMouse) {
    TZelTrackBarZone& zone = bar.TrackZones().Add();
    zone.SetLeftBound(10);
    zone.SetRightBound(30);
    zone.HintSensitive = true;
    bar.grab();
    Hover(At(20, kBarY));
    // Qt sets this attribute when the mouse really enters a widget; a move event sent by hand does
    // not, so the test sets it.
    bar.setAttribute(Qt::WA_UnderMouse);
    bar.HoverHintTimer();
    // The list holds just this one request, so the move itself asked for no hint and the timer
    // call asked once.
    EXPECT_EQ(modes, std::vector<EHintMode>{vhmZone});
    EXPECT_EQ(items, std::vector<TSelectableCollectionItem*>{&zone});
    EXPECT_TRUE(Form().isVisible());
    EXPECT_TRUE(bar.HintData().TimerHide().isActive());
    // Anchored over the zone's centre, not the mouse.
    EXPECT_NEAR(Form().geometry().center().x(), bar.mapToGlobal(At(20, 0)).x(), 1);
    bar.HoverHintTimer(); // already shown: nothing more
    EXPECT_EQ(modes.size(), 1u);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&bar, &leave);
    EXPECT_FALSE(Form().isVisible());
    // Leaving also stops the hide timer, which has nothing left to hide.
    EXPECT_FALSE(bar.HintData().TimerHide().isActive());
}

TEST_F(TrackBarHintsTest, PlatformTooltipTakesTheCaptionOnlyWhenShowHintIsOn) {
    const auto ask = [this] {
        QHelpEvent help(QEvent::ToolTip, At(80, 36), bar.mapToGlobal(At(80, 36)));
        QApplication::sendEvent(&bar, &help);
    };
    ask();
    EXPECT_TRUE(bar.toolTip().isEmpty());
    // With ShowHint off the handler is not even called, so the check covers more than an empty
    // tooltip.
    EXPECT_TRUE(modes.empty());
    bar.ShowHint = true;
    ask();
    EXPECT_EQ(bar.toolTip(), "Hint");
    EXPECT_EQ(bar.HintData().Caption, "Hint");
    EXPECT_EQ(modes, std::vector<EHintMode>{vhmHover});
}

TEST_F(TrackBarHintsTest, CursorAreaByKind) {
    struct Case {
        ECursorKind kind;
        QRect area;
    };
    // The cursor is at position 50, which is column 55. Circle and square reach five columns to
    // either side, 50 to 60, and the bar kind two, 53 to 57. The line's area runs from one column
    // before to three after, and is one row taller at the top and bottom.
    const Case cases[] = {
        {ckNone, QRect()},
        {ckCircle, QRect(50, 15, 11, 10)},
        {ckSquare, QRect(50, 15, 11, 10)},
        {ckBar, QRect(53, 15, 5, 10)},
        {ckLine, QRect(54, 14, 5, 12)},
    };
    for (const Case& c : cases) {
        bar.CursorKind = c.kind;
        bar.grab();
        EXPECT_EQ(bar.CursorRect(), c.area) << c.kind;
    }
}

TEST_F(TrackBarHintsTest, TextCursorStaysInsideThePadding) {
    bar.CursorKind = ckText;
    std::string shown;
    bar.OnGetText = [&](TZelTrackBarBase*, std::string& text) {
        text = "00:00:00";
        shown = text;
    };
    bar.SetPosition(0);
    bar.grab();
    EXPECT_EQ(shown, "00:00:00");
    // A text centred on column 5 would run out on the left, so it is held three pixels inside the
    // padding of 5.
    EXPECT_EQ(bar.CursorRect().left(), 5 + 3);
    bar.SetPosition(100);
    bar.grab();
    // QRect::right() is the last column inside the rectangle, hence the + 1 to get the edge: 110 -
    // 5 - 3 = 102.
    EXPECT_EQ(bar.CursorRect().right() + 1, 110 - 5 - 3);
    EXPECT_GE(bar.CursorRect().height(), 10);
}

} // namespace zel_track_bar_hints_test
} // namespace pelvor
