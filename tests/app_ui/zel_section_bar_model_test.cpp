// The section bar's model: the zoom window and its events, the range, the sections shown,
// cuts, deleting, the search for editable sections and the edits that keep the sections
// contiguous.
#include <optional>

#include "tests/app_ui/zel_section_bar_fixture.h"

namespace pelvor {
namespace zel_section_bar_model_test {

using test::SectionLayout;

// The bar as it is made: 0 .. 5400 seconds, at full zoom.
class SectionBarModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::TestApplication();
        bar.resize(540, 60);
    }
    void Lay(const SectionLayout& layout) { test::Lay(bar.Sections(), layout); }
    SectionLayout Layout() const { return test::LayoutOf(bar.Sections()); }
    // Selects by index in the current layout, so it has to come after Lay, which clears the
    // collection.
    void Edit(int index) { bar.EditedSection().SetSection(bar.Sections().Items(index)); }
    TZelSectionBar bar;
};

TEST_F(SectionBarModelTest, ZoomLevelIsKeptWithinItsRangeAndAnnounced) {
    struct Case {
        double start, set, stored;
    };
    // The level is held between 0.01 and 1. Each start differs from the stored value, so every
    // case is a real change and is announced once.
    for (const Case c : {Case{0.5, 5, 1.0}, Case{0.5, 0.001, 0.01}, Case{1.0, 0.25, 0.25}}) {
        SCOPED_TRACE(c.set);
        bar.SetZoomLevel(c.start);
        int announced = 0;
        bar.OnScaleChange = [&](TZelSectionBarBase*) { ++announced; };
        bar.SetZoomLevel(c.set);
        EXPECT_EQ(bar.ZoomLevel(), c.stored);
        EXPECT_EQ(announced, 1);
        // Repeating an out-of-range value is no change either: 5 is clamped to the 1.0 already
        // stored.
        bar.SetZoomLevel(c.set);
        EXPECT_EQ(announced, 1);
        // Removed because it refers to this pass's counter, which is gone when the next pass sets
        // its start level.
        bar.OnScaleChange = nullptr;
    }
}

TEST_F(SectionBarModelTest, WindowIsMovedBackInsideTheRange) {
    int scrolled = 0;
    bar.OnScroll = [&](TZelSectionBarBase*) { ++scrolled; };
    // At full zoom the window spans all 5400 seconds, so its centre can only be 2700; the attempt
    // is still reported through OnScroll.
    bar.SetZoomCenter(100);
    EXPECT_EQ(bar.ZoomCenter(), 2700);
    EXPECT_GT(scrolled, 0);
    bar.SetZoomLevel(0.5);
    // Half zoom spans 2700 seconds; an upper bound of 6000 is pulled back to 5400 and the lower
    // one lands at 2700, keeping the span.
    bar.SetZoomUpperBound(6000);
    EXPECT_EQ(bar.ZoomUpperBound(), 5400);
    EXPECT_EQ(bar.ZoomLowerBound(), 2700);
}

TEST_F(SectionBarModelTest, RangeIgnoresBoundsThatCross) {
    struct Case {
        double min, max;
        double expectMin, expectMax;
    };
    // A minimum at or above the maximum is dropped, and so is a maximum at or below the minimum.
    // Each case takes a new bar, whose defaults of 0 and 5400 show what was dropped.
    for (const Case c : {Case{5400, 5400, 0, 5400}, Case{6000, 5400, 0, 5400}, Case{0, 0, 0, 5400},
                         Case{0, -10, 0, 5400}, Case{10, 300, 10, 300}}) {
        SCOPED_TRACE(testing::Message() << c.min << " " << c.max);
        TZelSectionBar fresh;
        fresh.SetMin(c.min);
        fresh.SetMax(c.max);
        EXPECT_EQ(fresh.Min(), c.expectMin);
        EXPECT_EQ(fresh.Max(), c.expectMax);
        EXPECT_EQ(fresh.Sections().LowerBound(), c.expectMin);
        EXPECT_EQ(fresh.Sections().UpperBound(), c.expectMax);
    }
}

TEST_F(SectionBarModelTest, CursorNearAnEdgeScrollsTheWindow) {
    // Window [1350, 4050], span 2700: the cursor keeps 20 % of it to either side.
    struct Case {
        double position, lower;
    };
    // 20 % of 2700 is 540. At 1620 the window moves to start at 1620 - 540 = 1080; at 3780 it ends
    // at 4320 and so starts at 1620; 2700 is well inside and moves nothing.
    for (const Case c : {Case{1620, 1080}, Case{3780, 1620}, Case{2700, 1350}}) {
        SCOPED_TRACE(c.position);
        bar.SetZoomLevel(0.5);
        bar.SetZoomCenter(2700);
        bar.TrackCursor().StorePosition(2700);
        bar.TrackCursor().SetPosition(c.position);
        EXPECT_DOUBLE_EQ(bar.ZoomLowerBound(), c.lower);
    }
}

TEST_F(SectionBarModelTest, CursorIsClampedToTheRange) {
    bar.TrackCursor().SetPosition(-50);
    EXPECT_EQ(bar.TrackCursor().Position(), 0);
    bar.TrackCursor().SetPosition(9000);
    EXPECT_EQ(bar.TrackCursor().Position(), 5400);
}

TEST_F(SectionBarModelTest, DeletingTurnsASectionIntoItsOppositeAndMerges) {
    struct Case {
        const char* name;
        SectionLayout before;
        SectionLayout after;
        // The kind the OnSectionDeleting handler sees, which has to be the old one: the event
        // comes before the section is turned over.
        ESectionKind seenWhileDeleting;
    };
    // A deleted section leaves no hole: the first keep section becomes a cut and merges with the
    // next one into [0, 200], and the deleted cut merges with both neighbours into a single keep
    // section. An skOther section stays as it is, though the events are still sent and the
    // selection is dropped.
    const Case cases[] = {
        {"keep",
         {{0, 100, skKeep}, {100, 200, skCut}, {200, 5400, skKeep}},
         {{0, 200, skCut}, {200, 5400, skKeep}},
         skKeep},
        {"cut",
         {{0, 100, skKeep}, {100, 200, skCut}, {200, 5400, skKeep}},
         {{0, 5400, skKeep}},
         skCut},
        {"other",
         {{0, 100, skOther}, {100, 5400, skKeep}},
         {{0, 100, skOther}, {100, 5400, skKeep}},
         skOther},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lay(c.before);
        const int index = c.seenWhileDeleting == skCut ? 1 : 0;
        Edit(index);
        std::optional<ESectionKind> seen;
        int deleted = 0;
        bar.OnSectionDeleting = [&](TZelSectionBarBase*, TZelSection* s, bool&) {
            seen = s->Kind();
        };
        bar.OnSectionDeleted = [&](TZelSectionBarBase*) { ++deleted; };
        // Index -1 stands for the edited section; the last argument, when true, suppresses
        // OnSectionDeleted.
        bar.DeleteSection(-1, false, false);
        EXPECT_EQ(seen, c.seenWhileDeleting);
        EXPECT_EQ(Layout(), c.after);
        EXPECT_EQ(deleted, 1);
        EXPECT_EQ(bar.EditedSection().Section(), nullptr);
    }
}

TEST_F(SectionBarModelTest, DeletingCanBeRefusedOrSilentAndIgnoresUnknownIndexes) {
    const SectionLayout layout{{0, 100, skKeep}, {100, 200, skCut}, {200, 5400, skKeep}};
    Lay(layout);
    int deleted = 0;
    bar.OnSectionDeleted = [&](TZelSectionBarBase*) { ++deleted; };
    bar.OnSectionDeleting = [](TZelSectionBarBase*, TZelSection*, bool& accept) { accept = false; };
    bar.DeleteSection(0, false, false);
    bar.DeleteSection(-1, false, false); // nothing is edited
    bar.DeleteSection(7, false, false);
    EXPECT_EQ(Layout(), layout);
    bar.OnSectionDeleting = nullptr;
    bar.DeleteSection(1, false, true);
    EXPECT_EQ(Layout(), (SectionLayout{{0, 5400, skKeep}}));
    EXPECT_EQ(deleted, 0);
}

TEST_F(SectionBarModelTest, CutsAtTheCursor) {
    struct Case {
        ECursorPosition position;
        std::optional<std::pair<double, double>> cut;
    };
    // A 180-second cut at cursor 1000 begins there, is centred on it (1000 - 90 to 1000 + 90) or
    // ends there. cpNone makes no cut and returns null.
    const Case cases[] = {
        {cpStart, std::pair{1000.0, 1180.0}},
        {cpCenter, std::pair{910.0, 1090.0}},
        {cpEnd, std::pair{820.0, 1000.0}},
        {cpNone, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        Lay({{0, 5400, skKeep}});
        bar.TrackCursor().SetPosition(1000);
        TZelSection* created = nullptr;
        bar.OnCutSectionCreated = [&](TZelSectionBarBase*, TZelSection* s) { created = s; };
        TZelSection* cut = bar.AddCut(c.position, 180);
        if (!c.cut) {
            EXPECT_EQ(cut, nullptr);
            EXPECT_EQ(Layout(), (SectionLayout{{0, 5400, skKeep}}));
            continue;
        }
        ASSERT_NE(cut, nullptr);
        EXPECT_EQ(cut, created);
        EXPECT_EQ(bar.EditedSection().Section(), cut);
        EXPECT_EQ(std::pair(cut->TimeIn(), cut->TimeOut()), *c.cut);
    }
}

TEST_F(SectionBarModelTest, CutDrawnFromAStartToAnEnd) {
    Lay({{0, 5400, skKeep}});
    bar.TrackCursor().SetPosition(500);
    bar.StartCutSection();
    EXPECT_TRUE(bar.CutInProgress());
    EXPECT_EQ(bar.StartCutPosition(), 500);
    // An end equal to the start closes the cut in progress without making a section of zero
    // length.
    bar.EndCutSection(500);
    EXPECT_FALSE(bar.CutInProgress());
    EXPECT_EQ(Layout(), (SectionLayout{{0, 5400, skKeep}}));

    // The explicit start overrides the cursor, still at 500. Ending there puts the end before the
    // start, and the two are swapped into [500, 800].
    bar.StartCutSection(800);
    bar.EndCutSection(); // at the cursor, before the start
    EXPECT_EQ(Layout(), (SectionLayout{{0, 500, skKeep}, {500, 800, skCut}, {800, 5400, skKeep}}));
}

TEST_F(SectionBarModelTest, NextAndPreviousEditableSections) {
    Lay({{0, 100, skKeep}, {100, 200, skCut}, {200, 300, skKeep}, {300, 5400, skOther}});
    bar.SetEditCutSections(false);
    TZelSection* found = nullptr;
    Edit(2);
    // What follows is an skOther section, which is not editable, so without wrapping the search
    // ends; with wrapping it goes on from the first section.
    EXPECT_FALSE(bar.NextSection(found, false));
    EXPECT_TRUE(bar.NextSection(found, true));
    EXPECT_EQ(found, bar.Sections().Items(0));
    EXPECT_EQ(bar.Sections().Selected(), nullptr);
    Edit(0);
    // Going back from the first section wraps to the last one, which is skOther, and passes on to
    // index 2.
    EXPECT_TRUE(bar.PrevSection(found, true));
    EXPECT_EQ(found, bar.Sections().Items(2));

    bar.SetEditKeepSections(false);
    EXPECT_FALSE(bar.NextSection(found, true));
    EXPECT_FALSE(bar.PrevSection(found, true));
}

TEST_F(SectionBarModelTest, MovingAnEndWithoutNeighbourFillsTheGap) {
    struct Case {
        const char* name;
        SectionLayout before;
        bool timeIn;
        double value;
        SectionLayout after;
        double editedIn;
    };
    // The range has to stay covered, so an edge moved off the start or end of the range leaves a
    // new section of the opposite kind behind. Where a neighbour exists, its edge moves along
    // instead and nothing is created.
    const Case cases[] = {
        {"keep start", {{0, 5400, skKeep}}, true, 100, {{0, 100, skCut}, {100, 5400, skKeep}}, 100},
        {"cut start", {{0, 5400, skCut}}, true, 100, {{0, 100, skKeep}, {100, 5400, skCut}}, 100},
        {"keep end", {{0, 5400, skKeep}}, false, 5000, {{0, 5000, skKeep}, {5000, 5400, skCut}}, 0},
        {"neighbour follows",
         {{0, 100, skKeep}, {100, 5400, skCut}},
         false,
         300,
         {{0, 300, skKeep}, {300, 5400, skCut}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lay(c.before);
        Edit(0);
        int created = 0;
        bar.OnSectionCreated = [&](TZelSectionBarBase*, TZelSection*) { ++created; };
        if (c.timeIn)
            bar.EditedSection().SetTimeIn(c.value);
        else
            bar.EditedSection().SetTimeOut(c.value);
        EXPECT_EQ(Layout(), c.after);
        // Once per filled gap, though a keep fill goes through AddSection, which announces
        // what it adds itself.
        EXPECT_EQ(created, c.before.size() == c.after.size() ? 0 : 1);
        ASSERT_NE(bar.EditedSection().Section(), nullptr);
        EXPECT_EQ(bar.EditedSection().TimeIn(), c.editedIn);
    }
}

TEST_F(SectionBarModelTest, SwitchPutsAnInvertedSectionBackInOrder) {
    // The cut is stored with its start after its end. Switching swaps them to [200, 300] and
    // stretches the first keep section from 100 to 200, which closes the gap.
    Lay({{0, 100, skKeep}, {300, 200, skCut}, {300, 5400, skKeep}});
    Edit(1);
    bar.EditedSection().Switch();
    EXPECT_EQ(Layout(), (SectionLayout{{0, 200, skKeep}, {200, 300, skCut}, {300, 5400, skKeep}}));
}

TEST_F(SectionBarModelTest, HardCutSetTakesOverTheSectionsItCovers) {
    Lay({{0, 100, skKeep},
         {100, 200, skCut},
         {200, 300, skKeep},
         {300, 400, skCut},
         {400, 5400, skKeep}});
    Edit(1);
    std::optional<EMouseDragState> state;
    bar.OnSectionChanged = [&](TZelSectionBarBase*, TZelSection*, EMouseDragState s) { state = s; };
    // The reversed times are put in order as 50 to 350. The keep section [200, 300] is swallowed;
    // the cut [300, 400] is only partly covered but joins whole, so the result ends at 400. The
    // first keep section is trimmed to 50.
    bar.EditedSection().HardCutSet(350, 50);
    EXPECT_EQ(Layout(), (SectionLayout{{0, 50, skKeep}, {50, 400, skCut}, {400, 5400, skKeep}}));
    EXPECT_EQ(state, mdsDragSection);
    EXPECT_EQ(bar.EditedSection().Section(), bar.Sections().Items(1));

    // Only the end differs now, so a right-edge drag is reported, and the following keep section
    // is extended back from 400 to 380.
    bar.EditedSection().HardCutSet(50, 380);
    EXPECT_EQ(Layout(), (SectionLayout{{0, 50, skKeep}, {50, 380, skCut}, {380, 5400, skKeep}}));
    EXPECT_EQ(state, mdsDragRight);
}

TEST_F(SectionBarModelTest, HardCutSetLeavesKeepSectionsAndNoChangesAlone) {
    const SectionLayout layout{{0, 100, skKeep}, {100, 200, skCut}, {200, 5400, skKeep}};
    Lay(layout);
    Edit(0);
    // A keep section is not touched by a hard cut; nor does a cut react to the times it already
    // has or to an empty span.
    bar.EditedSection().HardCutSet(0, 300);
    Edit(1);
    bar.EditedSection().HardCutSet(100, 200);
    bar.EditedSection().HardCutSet(150, 150);
    EXPECT_EQ(Layout(), layout);
}

TEST_F(SectionBarModelTest, NudgesMoveTheEditedEdgesWithinTheirLimits) {
    struct Case {
        void (TZelSectionBarBase::*nudge)();
        SectionLayout before;
        SectionLayout after;
        EMouseDragState state;
    };
    // A nudge is 10 seconds but stops at a limit. From 5 back it stops at 0 and the used-up cut
    // disappears; from 12 back, 2 would pass the start at 5, so it stops one second after it, at
    // 6; from 5395 forward it stops at Max, 5400.
    const Case cases[] = {
        {&TZelSectionBarBase::NudgeLeftMinus,
         {{0, 5, skCut}, {5, 100, skKeep}, {100, 5400, skCut}},
         {{0, 100, skKeep}, {100, 5400, skCut}},
         mdsDragLeft},
        {&TZelSectionBarBase::NudgeLeftPlus,
         {{0, 5, skCut}, {5, 100, skKeep}, {100, 5400, skCut}},
         {{0, 15, skCut}, {15, 100, skKeep}, {100, 5400, skCut}},
         mdsDragLeft},
        {&TZelSectionBarBase::NudgeRightMinus,
         {{0, 5, skCut}, {5, 12, skKeep}, {12, 5400, skCut}},
         {{0, 5, skCut}, {5, 6, skKeep}, {6, 5400, skCut}},
         mdsDragRight},
        {&TZelSectionBarBase::NudgeRightPlus,
         {{0, 5, skCut}, {5, 5395, skKeep}, {5395, 5400, skCut}},
         {{0, 5, skCut}, {5, 5400, skKeep}},
         mdsDragRight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " " << std::get<1>(c.after.front()));
        Lay(c.before);
        Edit(1);
        std::optional<EMouseDragState> changed;
        bar.OnSectionChanged = [&](TZelSectionBarBase*, TZelSection*, EMouseDragState s) {
            changed = s;
        };
        (bar.*c.nudge)();
        EXPECT_EQ(Layout(), c.after);
        // A nudge reports itself as a drag of the edge it moves, but leaves no drag in progress.
        EXPECT_EQ(changed, c.state);
        EXPECT_EQ(bar.MouseDragState(), mdsIdle);
    }
}

TEST_F(SectionBarModelTest, RefusedNudgeChangesNothing) {
    const SectionLayout layout{{0, 5, skCut}, {5, 100, skKeep}, {100, 5400, skCut}};
    Lay(layout);
    Edit(1);
    bar.OnSectionChanging = [](TZelSectionBarBase*, TZelSection*, double, double, EMouseDragState,
                               bool& accept) { accept = false; };
    bar.NudgeLeftPlus();
    bar.NudgeRightMinus();
    EXPECT_EQ(Layout(), layout);
}

TEST_F(SectionBarModelTest, ZoomingOnARangeASectionAndAPosition) {
    // The margin is a share of the range, split over both sides: 8 % of 1000 is 80, so the window
    // is [960, 2040], and 1080 / 5400 = 0.2.
    bar.SetZoomRange(1000, 2000, 0.08);
    EXPECT_DOUBLE_EQ(bar.ZoomLevel(), 0.2);
    EXPECT_DOUBLE_EQ(bar.ZoomLowerBound(), 960);
    // A negative margin shows the whole range.
    bar.SetZoomRange(1000, 2000, -1);
    EXPECT_EQ(bar.ZoomLevel(), 1);
    EXPECT_EQ(bar.ZoomCenter(), 2700);

    Lay({{0, 3000, skKeep}, {3000, 3100, skCut}, {3100, 5400, skKeep}});
    // This window is 54 seconds wide, too narrow for the 100-second section, so centring has to
    // zoom out as well.
    bar.SetZoomLevel(0.01);
    bar.CenterOnSection(bar.Sections().Items(1), cpStart);
    EXPECT_EQ(bar.TrackCursor().Position(), 3000);
    EXPECT_LE(bar.ZoomLowerBound(), 3000);
    EXPECT_GE(bar.ZoomUpperBound(), 3100);

    // The same zoom level on a new position still keeps the window inside the range.
    bar.ZoomOnPosition(bar.ZoomLevel(), 5400);
    EXPECT_DOUBLE_EQ(bar.ZoomUpperBound(), 5400);
    bar.TrackCursor().StorePosition(1000);
    // A position of -1 means the cursor's; 0.1 gives 540 seconds, which fits round 1000 without
    // being moved.
    bar.ZoomOnPosition(0.1, -1);
    EXPECT_EQ(bar.ZoomCenter(), 1000);
    EXPECT_DOUBLE_EQ(bar.ZoomLevel(), 0.1);
}

TEST_F(SectionBarModelTest, SectionsAreCopiedOrShown) {
    TZelSectionCollection outside(100, 900);
    test::Lay(outside, {{100, 500, skKeep}, {500, 900, skCut}});
    Lay({{0, 5400, skKeep}});
    Edit(0);
    std::vector<TZelSection*> selected;
    bar.OnSectionSelected = [&](TZelSectionBarBase*, TZelSection* s) { selected.push_back(s); };

    // Without CxMode the sections are copied: the bar takes over the range of the source and drops
    // its selection, which the handler sees as one call with null.
    bar.SetSections(&outside);
    EXPECT_NE(&bar.Sections(), &outside);
    EXPECT_EQ(Layout(), test::LayoutOf(outside));
    EXPECT_EQ(std::pair(bar.Min(), bar.Max()), std::pair(100.0, 900.0));
    EXPECT_EQ(selected, std::vector<TZelSection*>{nullptr});

    bar.CxMode = true;
    // With CxMode the bar shows the outside collection itself and edits go into it, so its own
    // collection is noted here to check that it comes back without the edit.
    TZelSectionCollection* own = &bar.Sections();
    bar.SetSections(&outside);
    EXPECT_EQ(&bar.Sections(), &outside);
    bar.EditedSection().SetSection(outside.Items(0));
    bar.AddCut(200, 300);
    EXPECT_EQ(outside.KindCount(skCut), 2); // the edit went into the collection shown
    bar.SetSections(nullptr);
    EXPECT_EQ(&bar.Sections(), own);
    EXPECT_EQ(own->KindCount(skCut), 1);

    // Copying while an outside collection is shown copies into the bar's own one.
    bar.SetSections(&outside);
    bar.CxMode = false;
    TZelSectionCollection other(0, 300);
    test::Lay(other, {{0, 300, skKeep}});
    const SectionLayout shown = test::LayoutOf(outside);
    bar.SetSections(&other);
    EXPECT_EQ(&bar.Sections(), own);
    EXPECT_EQ(Layout(), test::LayoutOf(other));
    EXPECT_EQ(test::LayoutOf(outside), shown);
}

TEST_F(SectionBarModelTest, TimeTexts) {
    // 3725 = 3600 + 2 * 60 + 5; without an hours field the hour is counted as 60 minutes, giving
    // 62.
    EXPECT_EQ(bar.GetStrTime(3725), "1:02:05");
    bar.SetTimeFormatDisplay(tdMMMss);
    EXPECT_EQ(bar.GetStrTime(3725), "62:05");
    EXPECT_EQ(bar.EditedSection().StrTimeIn(), "0:00");
    EXPECT_EQ(bar.EditedSection().name(), "No section");
}

TEST_F(SectionBarModelTest, TimeAndColumnMappingRoundHalvesToEven) {
    struct Case {
        int width;
        double time;
        int column;
    };
    // 0 .. 200 seconds after a left padding of 10 columns.
    bar.SetMax(200);
    bar.SetZoomCenter(100);
    bar.Padding().SetLeft(10);
    // With 100 usable columns a second is half a column: 1 gives 0.5, which rounds to 0, 3 gives
    // 1.5, to 2, and 5 gives 2.5, also to 2; the padding of 10 is then added. With 400 columns a
    // second is two, so no rounding arises.
    for (const Case c : {Case{110, 1, 10}, Case{110, 3, 12}, Case{110, 5, 12}, Case{410, 3, 16},
                         Case{410, 200, 410}}) {
        SCOPED_TRACE(testing::Message() << c.width << " " << c.time);
        bar.resize(c.width, 60);
        EXPECT_EQ(bar.TimeToPixel(c.time), c.column);
    }
    struct Back {
        int column;
        double time;
    };
    bar.resize(410, 60); // half a second a column
    // Column 13 is 3 columns past the padding, 1.5 seconds, and rounds to 2; 15 gives 2.5 and also
    // 2. Column 9 lies in the padding and is held at the start, 0.
    for (const Back c : {Back{11, 0}, Back{13, 2}, Back{15, 2}, Back{16, 3}, Back{9, 0}}) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(bar.PixelToTime(c.column), c.time);
    }
    // The padding takes up the whole width, so there is no scale to divide by and the result is 0.
    bar.resize(10, 60); // no usable width
    EXPECT_EQ(bar.PixelToTime(40), 0);
}

} // namespace zel_section_bar_model_test
} // namespace pelvor
