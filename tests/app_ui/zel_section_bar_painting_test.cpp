// The section bar's painting: the order sections are drawn in, the out-of-range band, and
// the hit rectangles painting leaves for the mouse (sliders, their times, the cursor).
#include "app/ui/controls/edge_rect.h"
#include "tests/app_ui/zel_section_bar_fixture.h"

namespace pelvor {
namespace zel_section_bar_painting_test {

using test::SectionLayout;

// Lays out sections, renders the bar with grab() and then checks pixels, callback calls or the
// rectangles that painting stores on the slider and the track cursor. Because painting fills those
// rectangles, a test sets up its state first, grabs, and only then looks at them. At full zoom the
// 200 seconds of the layouts fall on 200 columns, so one number serves as both a time and an x
// coordinate.
class SectionBarPaintingTest : public test::SectionBarFixture {
protected:
    const TZelSectionBarSlider& Slider() { return bar.Slider(); }
};

TEST_F(SectionBarPaintingTest, SliderGripsOnlyWithNudgeButtons) {
    Lay({{0, 50, skCut}, {50, 150, skKeep}, {150, 200, skCut}});
    Edit(1);
    for (const ENudgesPosition position : {npNowhere, npTop, npBottom}) {
        SCOPED_TRACE(position);
        bar.Slider().SetShowNudgeButtons(position);
        // The rectangles are refilled by painting; without a grab in this round the checks would
        // see the grips of the previous position.
        bar.grab();
        const bool grips = position != npNowhere;
        EXPECT_EQ(!Slider().RectLeft.isEmpty(), grips);
        EXPECT_EQ(!Slider().RectRight.isEmpty(), grips);
        EXPECT_EQ(!Slider().RectLeftFlag.isEmpty(), grips);
        EXPECT_EQ(!Slider().RectRightFlag.isEmpty(), grips);
        EXPECT_TRUE(Slider().LeftSliderVisible);
        EXPECT_TRUE(Slider().RightSliderVisible);
    }
    // The grips sit on the section's edges.
    EXPECT_EQ(RightEdge(Slider().RectLeft), 50);
    // Both grips lie outside the section: the left one ends where the section starts, at 50, and
    // the right one starts where it ends, at 150. The position from the last round, npBottom,
    // still applies here.
    EXPECT_EQ(Slider().RectRight.x(), 150);
}

TEST_F(SectionBarPaintingTest, SlidersOfAnEdgeOutsideTheWindowOfferNoGrip) {
    Lay({{0, 50, skCut}, {50, 150, skKeep}, {150, 200, skCut}});
    Edit(1);
    bar.Slider().SetShowNudgeButtons(npTop);
    bar.SetZoomLevel(0.25); // window [75, 125]: both edges outside
    bar.grab();
    // The edges at 50 and 150 are each 25 seconds beyond the window. Nudge buttons are on, so the
    // missing grips come from the window and not from the setting.
    EXPECT_FALSE(Slider().LeftSliderVisible);
    EXPECT_TRUE(Slider().RectLeft.isEmpty());
    EXPECT_TRUE(Slider().RectRight.isEmpty());
    // At full zoom both edges would be back in view, so the rectangle can now be empty only
    // because no section is being edited.
    bar.EditedSection().SetSection(nullptr);
    bar.SetZoomLevel(1);
    bar.grab();
    EXPECT_TRUE(Slider().RectLeft.isEmpty());
}

TEST_F(SectionBarPaintingTest, WithoutSectionsTheWholeBandIsOutOfRange) {
    bar.Sections().Clear();
    bar.Color = clWhite;
    bar.Colors().SetOutOfRange(clBlack);
    const QImage image = bar.grab().toImage();
    // The hatch lines take a lighter shade derived from the out-of-range colour, so the band holds
    // exactly two colours.
    const QColor hatch = AdjustLuminance(QColor(Qt::black), 50);
    int black = 0, hatched = 0;
    for (int x = 0; x < 200; ++x)
        for (const int y : {12, kBandY, 37}) {
            const QColor pixel = image.pixelColor(x, y);
            black += pixel == QColor(Qt::black);
            hatched += pixel == hatch;
            // One row near the top, one in the middle and one near the bottom are scanned over the
            // full width, so a gap anywhere along them fails and names its pixel.
            EXPECT_TRUE(pixel == QColor(Qt::black) || pixel == hatch) << x << "," << y;
        }
    // The check per pixel would also pass for a band in one solid colour; the two counts prove
    // that both fill and hatch are there.
    EXPECT_GT(black, 0);
    EXPECT_GT(hatched, 0);
    // The flag and time rows lie outside the band and must keep the control's own colour.
    EXPECT_EQ(image.pixelColor(100, kFlagY), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(100, kTimeY), QColor(Qt::white));
}

TEST_F(SectionBarPaintingTest, OnlyVisibleSectionsAreDrawnAndTheEditedOneLast) {
    Lay({{0, 40, skKeep},
         {40, 60, skCut},
         {60, 140, skKeep},
         {140, 160, skCut},
         {160, 200, skKeep}});
    bar.SetZoomLevel(0.5); // window [50, 150]
    Edit(1);
    std::vector<double> drawn;
    std::vector<QRect> areas;
    bar.OnSectionDraw = [&](TZelSectionBarBase*, QPainter&, QRect area, TZelSection*, double in,
                            double, ESectionKind, bool, bool) {
        drawn.push_back(in);
        areas.push_back(area);
    };
    int after = 0;
    bar.OnAfterSectionDraw = [&](TZelSectionBarBase*, QPainter&, QRect, TZelSection*, double,
                                 double, ESectionKind, bool, bool) { ++after; };
    bar.grab();
    // Sections 0 and 4 end at 40 and start at 160, outside the window, so they are skipped. The
    // edited cut comes last although it is second in the list. It reports 40 while the window
    // starts at 50, so the handler gets the section's own start and not a clipped one.
    EXPECT_EQ(drawn, (std::vector<double>{60, 140, 40}));
    EXPECT_EQ(after, 3);
    // The section 60 to 140 maps to (60 - 50) * 2 = 20 and (140 - 50) * 2 = 180.
    EXPECT_EQ(areas[0], LTRB(20, 10, 180, 40)); // two columns a second now
}

TEST_F(SectionBarPaintingTest, SectionWithoutWidthDrawsOnlyWhenItIsTheSelectedCut) {
    bar.Color = clWhite;
    Lay({{0, 100, skKeep}, {100, 200, skKeep}});
    // Reference picture of two adjoining sections, compared as a whole below, so that a single
    // stray pixel at the seam would show.
    const QImage without = bar.grab().toImage();
    Lay({{0, 100, skKeep}, {100, 100, skCut}, {100, 200, skKeep}});
    EXPECT_EQ(bar.grab().toImage(), without);
    Edit(1);
    // The layout is the same as before; only the selection differs, so the change must come from
    // the selected cut.
    EXPECT_NE(bar.grab().toImage(), without);
}

TEST_F(SectionBarPaintingTest, TimeTextsStayInsideTheControl) {
    bar.Slider().SetShowTimes(true);
    struct Case {
        double in, out;
    };
    // The edges lie on the ends of the control or two columns from them, where a text centred on
    // its edge would stick out. Both texts must be pushed inwards until they touch columns 0 and
    // 200.
    for (const Case c : {Case{0, 200}, Case{2, 198}}) {
        SCOPED_TRACE(c.in);
        Lay({{c.in, c.out, skKeep}});
        Edit(0);
        bar.grab();
        EXPECT_EQ(Slider().RectLeftText.x(), 0);
        EXPECT_EQ(RightEdge(Slider().RectRightText), 200);
        EXPECT_EQ(Slider().RectLeftText.y(), 41);
        EXPECT_EQ(BottomEdge(Slider().RectLeftText), 59);
    }
    // Texts that would overlap are put side by side.
    Lay({{0, 95, skCut}, {95, 105, skKeep}, {105, 200, skCut}});
    Edit(1);
    bar.grab();
    // The edges at 95 and 105 are only ten columns apart. The texts must meet exactly, with
    // neither an overlap nor a gap between them.
    EXPECT_EQ(RightEdge(Slider().RectLeftText), Slider().RectRightText.x());
    // With the nudges below, each text gets a nudge at either end.
    bar.Slider().SetShowNudgeButtons(npBottom);
    bar.grab();
    EXPECT_EQ(Slider().RectLeftLowerNudge.x(), Slider().RectLeftText.x());
    EXPECT_EQ(RightEdge(Slider().RectRightUpperNudge), RightEdge(Slider().RectRightText));
    EXPECT_EQ(Slider().RectLeftLowerNudge.width(), 20);
}

TEST_F(SectionBarPaintingTest, CursorRectanglesAndItsNudges) {
    Lay({{0, 200, skKeep}});
    bar.TrackCursor().SetPosition(100);
    bar.grab();
    EXPECT_TRUE(bar.TrackCursor().RectMain.isEmpty()); // hidden
    bar.TrackCursor().SetVisible(true);
    bar.TrackCursor().ShowNudges = true;
    bar.grab();
    // The line itself is one column wide and as high as the band, while the area to grab reaches
    // five columns further on both sides: 100 - 5 = 95 and 101 + 5 = 106.
    EXPECT_EQ(bar.TrackCursor().RectMain, LTRB(100, 10, 101, 40));
    EXPECT_EQ(bar.TrackCursor().RectGrab, LTRB(95, 20, 106, 30));
    // ShowNudges only permits the buttons; they appear once the mouse is at the cursor.
    EXPECT_FALSE(bar.TrackCursor().NudgesVisible);
    Hover({100, kBandY});
    EXPECT_TRUE(bar.TrackCursor().NudgesVisible);
    // Each button is 14 columns wide and keeps two columns clear of the grab area: 95 - 2 = 93 on
    // the left, 106 + 2 = 108 on the right.
    EXPECT_EQ(bar.TrackCursor().RectLeftNudge, LTRB(79, 20, 93, 30));
    EXPECT_EQ(bar.TrackCursor().RectRightNudge, LTRB(108, 20, 122, 30));
    // Column 80 is outside the grab area but inside the left button, 79 to 92. Were the buttons to
    // vanish here, they could not be clicked.
    Hover({80, kBandY}); // still over the buttons
    EXPECT_TRUE(bar.TrackCursor().NudgesVisible);
    Hover({60, kBandY});
    EXPECT_FALSE(bar.TrackCursor().NudgesVisible);
    EXPECT_TRUE(bar.TrackCursor().RectLeftNudge.isEmpty());
}

TEST_F(SectionBarPaintingTest, CursorTimeStaysInsideTheControl) {
    Lay({{0, 200, skKeep}});
    bar.TrackCursor().SetVisible(true);
    bar.TrackCursor().SetShowBottomTime(true);
    bar.TrackCursor().SetShowBottomNudges(true);
    for (const double position : {0.0, 200.0}) {
        SCOPED_TRACE(position);
        bar.TrackCursor().SetPosition(position);
        bar.grab();
        const QRect text = bar.TrackCursor().RectText;
        // At 0 the text must start at the control's left end, at 200 it must finish at the right
        // end, so a different side is compared in each round.
        EXPECT_EQ(position == 0 ? text.x() : RightEdge(text), position);
        EXPECT_EQ(bar.TrackCursor().RectTextLowerNudge, LTRB(text.x(), 41, text.x() + 20, 59));
    }
}

TEST_F(SectionBarPaintingTest, LockedBarPaintsNothing) {
    bar.Color = clWhite;
    Lay({{0, 200, skKeep}});
    bar.Locked = true;
    bool drawn = false;
    bar.OnSectionDraw = [&](TZelSectionBarBase*, QPainter&, QRect, TZelSection*, double, double,
                            ESectionKind, bool, bool) { drawn = true; };
    // The layout has a section in view, so the handler would be called if the lock did not stop
    // the painting.
    bar.grab();
    EXPECT_FALSE(drawn);
}

} // namespace zel_section_bar_painting_test
} // namespace pelvor
