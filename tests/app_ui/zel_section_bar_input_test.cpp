// The section bar's mouse, keys and hints: when a drag starts and which one, the edits the
// drags make, clicks on nudges and sliders, double clicks, the wheel, the keys, the pointer
// shapes, the tooltip texts and the bar's own hint window.
#include <QHelpEvent>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <optional>

#include "tests/app_ui/zel_section_bar_fixture.h"

namespace pelvor {
namespace zel_section_bar_input_test {

using test::SectionLayout;

// Drives the section bar with synthetic mouse, wheel, key and help events and checks the section
// layout, the edited section, the pointer shape and the callbacks that follow. A typical drag test
// lays out sections, selects one, paints the bar so its hit rectangles are current, then hovers,
// presses, drags and releases. At the fixture's full zoom a column equals a second, so pixel
// positions double as expected times. The derived fixture further down adds the hint window and
// logs what the bar asks the host to explain.
class SectionBarInputTest : public test::SectionBarFixture {
protected:
    // cut [0, 50], keep [50, 150], cut [150, 200] with the keep section edited and its
    // sliders gripped from the flag strip.
    void EditMiddleKeep() {
        Lay({{0, 50, skCut}, {50, 150, skKeep}, {150, 200, skCut}});
        Edit(1);
        bar.Slider().SetShowNudgeButtons(npTop);
        bar.grab();
    }
    // Press and release without a move, which stays under the drag threshold and counts as a
    // click.
    void Click(QPoint p) {
        Press(p);
        Release(p);
    }
};

TEST_F(SectionBarInputTest, DragStartsAfterTwoPixels) {
    struct Case {
        QPoint to;
        EMouseDragState state;
    };
    Lay({{0, 200, skKeep}});
    // One pixel on either axis is still a click; two pixels on either axis start the drag, so a
    // purely vertical move is enough. Tests below use that to start a drag without shifting any
    // time.
    for (const Case c : {Case{{101, kBandY}, mdsIdle}, Case{{100, kBandY + 1}, mdsIdle},
                         Case{{102, kBandY}, mdsDragBar}, Case{{101, kBandY + 2}, mdsDragBar}}) {
        SCOPED_TRACE(testing::Message() << c.to.x() << "," << c.to.y());
        Press({100, kBandY});
        Drag(c.to);
        EXPECT_EQ(bar.MouseDragState(), c.state);
        Release(c.to);
        EXPECT_EQ(bar.MouseDragState(), mdsIdle);
    }
}

TEST_F(SectionBarInputTest, DraggingTheWindowMovesItByTheMouseStep) {
    Lay({{0, 200, skKeep}});
    bar.SetZoomLevel(0.5); // half a second a column
    Press({100, kBandY});
    Drag({110, kBandY});
    // Ten columns at half a second each move the centre by 5 seconds, in the direction of the
    // mouse.
    EXPECT_EQ(bar.ZoomCenter(), 105);
    Drag({110, kBandY + 3}); // no horizontal change repeats the last step
    EXPECT_EQ(bar.ZoomCenter(), 110);
    Release({110, kBandY + 3});
}

TEST_F(SectionBarInputTest, DraggingTheLastKeepSectionsEndInMakesACutUpToMax) {
    Lay({{0, 50, skCut}, {50, 200, skKeep}});
    Edit(1);
    bar.Slider().SetShowNudgeButtons(npTop);
    bar.grab();
    const QPoint grip = bar.Slider().RectRight.topLeft() + QPoint(0, kBandY);
    Hover(grip);
    Press(grip);
    Drag({150, kBandY});
    EXPECT_EQ(bar.MouseDragState(), mdsDragRight);
    EXPECT_EQ(Layout(), (SectionLayout{{0, 50, skCut}, {50, 150, skKeep}, {150, 200, skCut}}));
    EXPECT_EQ(bar.EditedSection().Kind(), skKeep);
    // A second move reuses the cut made by the first one: its start follows from 150 to 120 and no
    // fourth section appears.
    Drag({120, kBandY});
    // Set up only after the moves, so a value here can come from the release alone; empty would
    // mean no report.
    std::optional<EMouseDragState> changed;
    bar.OnSectionChanged = [&](TZelSectionBarBase*, TZelSection*, EMouseDragState state) {
        changed = state;
    };
    Release({120, kBandY});
    EXPECT_EQ(Layout(), (SectionLayout{{0, 50, skCut}, {50, 120, skKeep}, {120, 200, skCut}}));
    EXPECT_EQ(bar.EditedSection().Kind(), skKeep);
    EXPECT_EQ(changed, mdsDragRight);
}

TEST_F(SectionBarInputTest, DraggingTheLastEndOutwardsKeepsEditingTheSameSection) {
    Lay({{0, 50, skCut}, {50, 200, skKeep}});
    Edit(1);
    bar.Slider().SetShowNudgeButtons(npTop);
    bar.grab();
    const QPoint grip = bar.Slider().RectRight.topLeft() + QPoint(0, kBandY);
    Hover(grip);
    Press(grip);
    Drag({230, kBandY}); // past the control: Max
    Release({230, kBandY});
    EXPECT_EQ(Layout(), (SectionLayout{{0, 50, skCut}, {50, 200, skKeep}}));
    EXPECT_EQ(bar.EditedSection().Section(), bar.Sections().Items(1));
}

// The gap gets the opposite kind of the dragged section: moving the cut's start from 0 to 30
// leaves a keep section [0, 30], and the cut stays the edited one at its new index.
TEST_F(SectionBarInputTest, DraggingTheFirstCutsStartMakesAKeepSectionBeforeIt) {
    Lay({{0, 100, skCut}, {100, 200, skKeep}});
    Edit(0);
    bar.Slider().SetShowNudgeButtons(npTop);
    bar.grab();
    const QPoint grip = bar.Slider().RectLeft.topLeft() + QPoint(0, kBandY);
    Hover(grip);
    Press(grip);
    Drag({30, kBandY});
    Release({30, kBandY});
    EXPECT_EQ(Layout(), (SectionLayout{{0, 30, skKeep}, {30, 100, skCut}, {100, 200, skKeep}}));
    EXPECT_EQ(bar.EditedSection().Kind(), skCut);
}

TEST_F(SectionBarInputTest, RefusedEdgeDragLeavesTheSection) {
    EditMiddleKeep();
    const SectionLayout before = Layout();
    // The handler vetoes by clearing accept, which leaves both the dragged edge and its neighbour
    // where they were.
    bar.OnSectionChanging = [](TZelSectionBarBase*, TZelSection*, double, double, EMouseDragState,
                               bool& accept) { accept = false; };
    const QPoint grip = bar.Slider().RectLeft.topLeft() + QPoint(0, kBandY);
    Hover(grip);
    Press(grip);
    Drag({80, kBandY});
    Release({80, kBandY});
    EXPECT_EQ(Layout(), before);
}

TEST_F(SectionBarInputTest, ShiftDragOfTheFirstSectionPutsASecondBeforeIt) {
    Lay({{0, 100, skKeep}, {100, 200, skCut}});
    Press({50, kBandY}, Qt::ShiftModifier);
    // Straight down, so the drag starts with no horizontal shift and only the inserted second
    // changes the layout.
    Drag({50, kBandY + 2}, Qt::ShiftModifier);
    EXPECT_EQ(bar.MouseDragState(), mdsDragSection);
    // A section at the start of the range has no neighbour to give way, so one second of the
    // opposite kind is split off its front; the dragged section moves to index 1.
    EXPECT_EQ(Layout(), (SectionLayout{{0, 1, skCut}, {1, 100, skKeep}, {100, 200, skCut}}));
    EXPECT_EQ(bar.EditedSection().Section(), bar.Sections().Items(1));
    // Ten columns right move the whole section by 10 seconds: [1, 100] becomes [11, 110], the
    // section before it grows and the one after it shrinks.
    Drag({60, kBandY + 2}, Qt::ShiftModifier);
    Release({60, kBandY + 2});
    EXPECT_EQ(Layout(), (SectionLayout{{0, 11, skCut}, {11, 110, skKeep}, {110, 200, skCut}}));
}

TEST_F(SectionBarInputTest, ShiftDragOfALastCutSectionPutsAKeepSecondAfterIt) {
    Lay({{0, 100, skKeep}, {100, 200, skCut}});
    Press({150, kBandY}, Qt::ShiftModifier);
    Drag({150, kBandY + 2}, Qt::ShiftModifier);
    // At the other end the second comes off the back, [199, 200], so the dragged section keeps its
    // index.
    EXPECT_EQ(Layout(), (SectionLayout{{0, 100, skKeep}, {100, 199, skCut}, {199, 200, skKeep}}));
    EXPECT_EQ(bar.EditedSection().Section(), bar.Sections().Items(1));
    Release({150, kBandY + 2});
}

TEST_F(SectionBarInputTest, ShiftDragPutsTheSecondInsideARangeNotStartingAtZero) {
    bar.SetMin(100);
    bar.SetZoomCenter(150); // two columns a second from 100
    Lay({{100, 150, skKeep}, {150, 200, skCut}});
    // Column 50 is 100 + 50 / 2 = 125 seconds, inside the first section. The inserted second runs
    // from Min, [100, 101], not from zero.
    Press({50, kBandY}, Qt::ShiftModifier);
    Drag({50, kBandY + 2}, Qt::ShiftModifier);
    EXPECT_EQ(Layout(), (SectionLayout{{100, 101, skCut}, {101, 150, skKeep}, {150, 200, skCut}}));
    Release({50, kBandY + 2});
}

TEST_F(SectionBarInputTest, CursorDragMovesTheCursorAndReportsIt) {
    Lay({{0, 200, skKeep}});
    bar.TrackCursor().SetVisible(true);
    bar.TrackCursor().SetPosition(100);
    bar.grab();
    std::vector<double> changing, changed;
    bar.OnCusorManuallyChanging = [&](TZelSectionBarBase*, double p) { changing.push_back(p); };
    bar.OnCusorManuallyChanged = [&](TZelSectionBarBase*, double p) { changed.push_back(p); };
    Hover({100, kBandY});
    Press({100, kBandY});
    Drag({120, kBandY});
    EXPECT_EQ(bar.MouseDragState(), mdsDragCursor);
    Drag({250, kBandY});
    Release({250, kBandY});
    // Each move reports its position, with column 250 clamped to Max at 200; the release reports
    // the final position once.
    EXPECT_EQ(changing, (std::vector<double>{120, 200}));
    EXPECT_EQ(changed, std::vector<double>{200});
}

TEST_F(SectionBarInputTest, ClicksSelectSectionsAndPressTheNudges) {
    struct Case {
        const char* name;
        // The place to hover before the click: the nudge buttons belong to the slider under the
        // mouse, so the slider is visited first.
        QPoint hoverFirst;
        QPoint click;
        SectionLayout after;
        int nudgeClicks;
    };
    // A nudge is 10 seconds: the lower button moves an edge back, 50 to 40, and the upper one
    // forward, 50 to 60, with the neighbouring cut following.
    const Case cases[] = {
        {"left lower",
         {49, kBandY},
         {40, kFlagY},
         {{0, 40, skCut}, {40, 150, skKeep}, {150, 200, skCut}},
         1},
        {"left upper",
         {49, kBandY},
         {55, kFlagY},
         {{0, 60, skCut}, {60, 150, skKeep}, {150, 200, skCut}},
         1},
        {"right lower",
         {150, kBandY},
         {145, kFlagY},
         {{0, 50, skCut}, {50, 140, skKeep}, {140, 200, skCut}},
         1},
        {"right upper",
         {150, kBandY},
         {156, kFlagY},
         {{0, 50, skCut}, {50, 160, skKeep}, {160, 200, skCut}},
         1},
        {"nothing under",
         {100, kBandY},
         {100, kFlagY},
         {{0, 50, skCut}, {50, 150, skKeep}, {150, 200, skCut}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditMiddleKeep();
        int nudgeClicks = 0;
        bar.OnCurseNudgeClick = [&](TZelSectionBarBase*) { ++nudgeClicks; };
        Hover(c.hoverFirst);
        Hover(c.click);
        Click(c.click);
        EXPECT_EQ(Layout(), c.after);
        EXPECT_EQ(nudgeClicks, c.nudgeClicks);
        Hover({100, kTimeY});
    }
    EditMiddleKeep();
    Click({20, kBandY});
    EXPECT_EQ(bar.EditedSection().Section(), bar.Sections().Items(0));
    // With cut sections not editable, the click on one leaves the selection alone, even though the
    // section already selected is itself a cut.
    bar.SetEditCutSections(false);
    Click({170, kBandY});
    EXPECT_EQ(bar.EditedSection().Section(), bar.Sections().Items(0));
}

TEST_F(SectionBarInputTest, ClickOnASliderReportsWhichOne) {
    EditMiddleKeep();
    std::vector<bool> clicked;
    bar.OnFlagClicked = [&](TZelSectionBarBase*, TZelSection* s, bool left) {
        EXPECT_EQ(s, bar.Sections().Items(1));
        clicked.push_back(left);
    };
    Click(bar.Slider().RectLeft.topLeft() + QPoint(0, kBandY));
    Click(bar.Slider().RectRight.topLeft() + QPoint(0, kBandY));
    EXPECT_EQ(clicked, (std::vector<bool>{true, false}));
}

TEST_F(SectionBarInputTest, DoubleClickCentresUnlessTheHostHandlesIt) {
    struct Case {
        bool hostHandles;
        double cursor;
        // Picks the expected section at check time, since each case lays out new sections and a
        // stored pointer would go stale.
        TZelSection* (*edited)(TZelSectionCollection&);
    };
    const Case cases[] = {
        {true, 20, [](TZelSectionCollection&) -> TZelSection* { return nullptr; }},
        {false, 100, [](TZelSectionCollection& s) { return s.Items(1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hostHandles);
        Lay({{0, 100, skKeep}, {100, 200, skCut}});
        bar.SetZoomLevel(0.5);
        bar.SetZoomCenter(100);
        bar.TrackCursor().SetPosition(20);
        // Centred again because placing the cursor at 20, outside the window [50, 150], may scroll
        // it.
        bar.SetZoomCenter(100);
        int hostCalls = 0;
        if (c.hostHandles)
            bar.OnDblClick = [&](TZelSectionBarBase*) { ++hostCalls; };
        else
            bar.OnDblClick = nullptr;
        const double centre = bar.ZoomCenter();
        // Column 150 is 50 + 150 / 2 = 125 seconds, inside the cut [100, 200]. Unhandled, the
        // double click selects that section, puts the cursor at its start and centres the window
        // on its middle, 150; a host handler replaces all of this.
        DoubleClick({150, kBandY});
        Release({150, kBandY});
        EXPECT_EQ(bar.TrackCursor().Position(), c.cursor);
        EXPECT_EQ(bar.EditedSection().Section(), c.edited(bar.Sections()));
        EXPECT_EQ(hostCalls, c.hostHandles ? 1 : 0);
        EXPECT_EQ(bar.ZoomCenter(), c.hostHandles ? centre : 150);
        // The next click is an ordinary one again.
        Click({150, kBandY});
        EXPECT_EQ(bar.EditedSection().Section(), bar.Sections().Items(1));
        bar.EditedSection().SetSection(nullptr);
    }
}

TEST_F(SectionBarInputTest, DoubleClickOnNoSectionMovesTheCursorThere) {
    Lay({{0, 100, skKeep}, {100, 200, skCut}});
    // With cuts not editable, the double click finds no section at 170 and moves the cursor to the
    // plain time under the mouse instead.
    bar.SetEditCutSections(false);
    int scrolled = 0;
    bar.OnScroll = [&](TZelSectionBarBase*) { ++scrolled; };
    DoubleClick({170, kBandY});
    Release({170, kBandY});
    EXPECT_EQ(bar.TrackCursor().Position(), 170);
    EXPECT_GT(scrolled, 0);
    DoubleClick({30, kTimeY}); // the time strip
    Release({30, kTimeY});
    EXPECT_EQ(bar.TrackCursor().Position(), 170);
}

TEST_F(SectionBarInputTest, RightClickSelectsTheSectionUnderIt) {
    Lay({{0, 100, skKeep}, {100, 200, skCut}});
    Send(QEvent::MouseButtonPress, {150, kBandY}, Qt::RightButton, Qt::RightButton);
    Send(QEvent::MouseButtonRelease, {150, kBandY}, Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(bar.EditedSection().Section(), bar.Sections().Items(1));
}

TEST_F(SectionBarInputTest, Keys) {
    struct Case {
        int key;
        // Index of the edited section; -1 stands for none, here and in editedAfter.
        int editedBefore;
        SectionLayout after;
        int editedAfter;
    };
    const SectionLayout layout{{0, 100, skKeep}, {100, 150, skCut}, {150, 200, skKeep}};
    // Delete turns the cut into a keep section that merges with both neighbours, [0, 200]. The
    // arrows wrap round at either end, and Right goes to the first section when none is edited.
    // Insert cuts from the cursor, 20, for the default size of 20 and selects the new cut.
    const Case cases[] = {
        {Qt::Key_Delete, 1, {{0, 200, skKeep}}, -1},
        {Qt::Key_Right, 2, layout, 0},
        {Qt::Key_Left, 0, layout, 2},
        {Qt::Key_Right, -1, layout, 0},
        {Qt::Key_Insert,
         -1,
         {{0, 20, skKeep},
          {20, 40, skCut},
          {40, 100, skKeep},
          {100, 150, skCut},
          {150, 200, skKeep}},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Lay(layout);
        bar.EditedSection().SetSection(bar.Sections().Items(c.editedBefore));
        bar.TrackCursor().SetPosition(20);
        bar.CutDefaultSize = 20;
        QTest::keyClick(&bar, static_cast<Qt::Key>(c.key));
        EXPECT_EQ(Layout(), c.after);
        EXPECT_EQ(bar.EditedSection().index(), c.editedAfter);
    }
}

TEST_F(SectionBarInputTest, WheelSeeksOrZooms) {
    struct Case {
        EWheelFunction function;
        int delta;
        double cursor, zoom;
    };
    // An angle delta of 120 is one notch of a common wheel. Seeking moves the cursor by 10 seconds
    // and leaves the zoom; zooming takes the level from 0.5 to 0.475 or 0.525 and leaves the
    // cursor.
    for (const Case c : {Case{wfSeek, 120, 110, 0.5}, Case{wfSeek, -120, 90, 0.5},
                         Case{wfZoom, 120, 100, 0.475}, Case{wfZoom, -120, 100, 0.525}}) {
        SCOPED_TRACE(testing::Message() << c.function << " " << c.delta);
        bar.SetZoomLevel(0.5);
        bar.TrackCursor().SetPosition(100);
        bar.WheelFunction = c.function;
        QWheelEvent wheel(QPointF(50, kBandY), bar.mapToGlobal(QPointF(50, kBandY)), QPoint(),
                          QPoint(0, c.delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(&bar, &wheel);
        EXPECT_EQ(bar.TrackCursor().Position(), c.cursor);
        EXPECT_DOUBLE_EQ(bar.ZoomLevel(), c.zoom);
    }
    int handled = 0;
    // A host handler replaces the built-in action: the wheel function is still zoom here, yet the
    // level stays at the 0.525 of the last case.
    bar.OnMouseWheel = [&](TZelSectionBarBase*, QWheelEvent&) { ++handled; };
    QWheelEvent wheel(QPointF(50, kBandY), bar.mapToGlobal(QPointF(50, kBandY)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&bar, &wheel);
    EXPECT_EQ(handled, 1);
    EXPECT_DOUBLE_EQ(bar.ZoomLevel(), 0.525);
}

TEST_F(SectionBarInputTest, PointerShapes) {
    struct Case {
        const char* name;
        QPoint at;
        Qt::KeyboardModifiers modifiers;
        bool help;
        Qt::CursorShape shape;
    };
    const Case cases[] = {
        {"slider", {49, kBandY}, Qt::NoModifier, false, Qt::SizeHorCursor},
        {"flag", {45, kFlagY}, Qt::NoModifier, false, Qt::SizeHorCursor},
        {"section", {100, kBandY}, Qt::NoModifier, false, Qt::ArrowCursor},
        {"shift on a section", {100, kBandY}, Qt::ShiftModifier, false, Qt::SizeAllCursor},
        {"help", {100, kBandY}, Qt::ShiftModifier, true, Qt::WhatsThisCursor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditMiddleKeep();
        bar.Slider().SetShowNudgeButtons(npNowhere);
        // Buttons at the top occupy the flag strip, so the flag case moves them to the bottom. The
        // comparison goes through std::string because comparing two char pointers would compare
        // addresses.
        bar.Slider().SetShowNudgeButtons(c.name == std::string("flag") ? npBottom : npTop);
        bar.grab();
        bar.SetHelpMode(c.help);
        Hover(c.at, c.modifiers);
        EXPECT_EQ(bar.cursor().shape(), c.shape);
        Hover({0, 0});
    }
    // Over an enabled nudge button of the hovered slider.
    EditMiddleKeep();
    bar.SetHelpMode(false);
    Hover({49, kBandY});
    Hover({40, kFlagY});
    EXPECT_EQ(bar.cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(SectionBarInputTest, ShiftKeyShowsTheMovePointerUntilReleased) {
    Lay({{0, 200, skKeep}});
    // Puts the mouse over a section first; the key alone must then change the pointer, with no
    // further move.
    Hover({100, kBandY});
    QTest::keyPress(&bar, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_EQ(bar.cursor().shape(), Qt::SizeAllCursor);
    QTest::keyRelease(&bar, Qt::Key_Shift);
    EXPECT_EQ(bar.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(SectionBarInputTest, TooltipNamesWhatIsUnderTheMouse) {
    struct Case {
        QPoint at;
        const char* text;
    };
    EditMiddleKeep();
    // Selects the first cut instead, so the keep section at column 100 gets the text for its kind
    // and not the one for the edited section.
    Edit(0);
    bar.ShowHint = true;
    bar.Hint = "Sections";
    bar.grab();
    for (const Case c : {Case{{25, kBandY}, "Section you are currently editing"},
                         Case{{100, kBandY}, "Green sections will be kept in the final project"},
                         Case{{175, kBandY}, "Red sections will be be removed"},
                         Case{{100, kTimeY}, "Sections"}}) {
        SCOPED_TRACE(c.text);
        QHelpEvent help(QEvent::ToolTip, c.at, bar.mapToGlobal(c.at));
        QApplication::sendEvent(&bar, &help);
        EXPECT_EQ(bar.toolTip().toStdString(), c.text);
    }
}

class SectionBarHintTest : public SectionBarInputTest {
protected:
    void SetUp() override {
        SectionBarInputTest::SetUp();
        // One huge monitor round the origin, so the hint is not pushed sideways and its centre can
        // be compared with the mouse position.
        bar.hintData().Monitors = [] {
            return std::vector<QRect>{QRect(-5000, -5000, 10000, 10000)};
        };
        // Logs each request. Filling in the caption matters, because a hint with neither caption
        // nor text is not shown.
        bar.OnHint = [this](TZelSectionBarBase*, EUnderMouse mode, std::string& caption,
                            std::vector<std::string>&, TZelSection* section) {
            modes.push_back(mode);
            sections.push_back(section);
            caption = "Hint";
        };
        Lay({{0, 50, skCut}, {50, 150, skKeep}, {150, 200, skCut}});
    }
    QWidget& Form() { return bar.hintData().HintForm(); }
    std::vector<EUnderMouse> modes;
    std::vector<TZelSection*> sections;
};

TEST_F(SectionBarHintTest, SectionHintFollowsCutSectionsOnly) {
    Hover({20, kBandY});
    EXPECT_TRUE(Form().isVisible());
    EXPECT_EQ(modes, std::vector<EUnderMouse>{umCutSection});
    EXPECT_EQ(sections, std::vector<TZelSection*>{bar.Sections().Items(0)});
    // Centred on the mouse column and not on the section, whose middle is 25; one pixel is allowed
    // for rounding.
    EXPECT_NEAR(Form().geometry().center().x(), bar.mapToGlobal(QPoint(20, 0)).x(), 1);
    Hover({100, kBandY}); // a keep section: help hints only
    EXPECT_FALSE(Form().isVisible());
    bar.SetHelpMode(true);
    Hover({101, kBandY});
    EXPECT_TRUE(Form().isVisible());
    EXPECT_EQ(modes.back(), umKeepSection);
    // For a keep section in help mode the handler gets no section object, so a host must accept
    // null.
    EXPECT_EQ(sections.back(), nullptr);
    Hover({100, kTimeY});
    EXPECT_FALSE(Form().isVisible());
}

TEST_F(SectionBarHintTest, PressAndLeavingHideTheHint) {
    Hover({20, kBandY});
    ASSERT_TRUE(Form().isVisible());
    Press({20, kBandY});
    EXPECT_FALSE(Form().isVisible());
    Release({20, kBandY});
    Hover({21, kBandY});
    ASSERT_TRUE(Form().isVisible());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&bar, &leave);
    EXPECT_FALSE(Form().isVisible());
}

TEST_F(SectionBarHintTest, TimerShowsTheGeneralHint) {
    Hover({100, kBandY});
    // Synthetic events do not put the real pointer over the bar, so the attribute behind
    // underMouse() is set by hand.
    bar.setAttribute(Qt::WA_UnderMouse);
    // Called directly so the test need not wait. The earlier hover on a keep section asked for no
    // hint, so the log holds just this general request.
    bar.HintTimer();
    EXPECT_EQ(modes, std::vector<EUnderMouse>{umNothing});
    EXPECT_TRUE(Form().isVisible());
    EXPECT_TRUE(bar.hintData().TimerHide().isActive());
    bar.HintTimer(); // already shown
    EXPECT_EQ(modes.size(), 1u);
}

} // namespace zel_section_bar_input_test
} // namespace pelvor
