/*
 * Tests the section timeline: an ordered list of keep, other and cut sections between two bounds.
 * Most tests edit a collection, copy its sections into plain Span values and compare them with a
 * written-out list. AddSection and AddCut leave the timeline consolidated, with cuts filling the
 * gaps, while InsertSection places a section as given until FullConsolidation is called. The last
 * test applies random edits and checks the rules that must hold after any of them.
 */
#include "media/section_collection.h"

#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace pelvor {
namespace section_collection_test {

// A section reduced to the values the tests compare. Times are compared exactly, which works
// because the expected values are whole numbers. The stream operator lets gtest print a readable
// list when a comparison fails.
struct Span {
    ESectionKind kind;
    double in;
    double out;
    friend bool operator==(const Span&, const Span&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Span& s) {
        return out << "{" << kSectionKindNames[s.kind] << " " << s.in << ".." << s.out << "}";
    }
};

// Copies the values in index order, so the result stays valid when later edits rebuild the
// sections.
std::vector<Span> Spans(const TZelSectionCollection& sections) {
    std::vector<Span> spans;
    for (int i = 0; i < static_cast<int>(sections.Count()); ++i)
        spans.push_back(
            {sections.Items(i)->Kind(), sections.Items(i)->TimeIn(), sections.Items(i)->TimeOut()});
    return spans;
}

// A collection over 0..100 holding the given sections as they stand, not yet consolidated.
void Fill(TZelSectionCollection& sections, const std::vector<Span>& spans) {
    // Inserting at Count() appends, so a list given out of order stays out of order for
    // consolidation to sort.
    for (const Span& s : spans)
        sections.InsertSection(s.in, s.out, sections.Count(), s.kind);
}

TEST(TimeSections, ConsolidationCutsTheGapsAndMergesSections) {
    struct Case {
        const char* what;
        std::vector<Span> before;
        std::vector<Span> after;
    };
    // In the out-of-order case 10..20 and 15..25 join to 10..25, while 50..60 stands alone; cuts
    // then fill 0..10, 25..50 and 60..100. The old cut over 0..100 does not win over the keep
    // inside it. The inverted 30..20 leaves nothing, so its timeline becomes a single cut.
    const Case cases[] = {
        {"one keep section",
         {{skKeep, 10, 20}},
         {{skCut, 0, 10}, {skKeep, 10, 20}, {skCut, 20, 100}}},
        {"touching keeps merge",
         {{skKeep, 10, 20}, {skKeep, 20, 30}},
         {{skCut, 0, 10}, {skKeep, 10, 30}, {skCut, 30, 100}}},
        {"keep and other stay apart",
         {{skKeep, 10, 20}, {skOther, 20, 30}},
         {{skCut, 0, 10}, {skKeep, 10, 20}, {skOther, 20, 30}, {skCut, 30, 100}}},
        {"out of order and overlapping",
         {{skKeep, 50, 60}, {skKeep, 10, 20}, {skKeep, 15, 25}},
         {{skCut, 0, 10}, {skKeep, 10, 25}, {skCut, 25, 50}, {skKeep, 50, 60}, {skCut, 60, 100}}},
        {"old cuts are recomputed",
         {{skCut, 0, 100}, {skKeep, 40, 50}},
         {{skCut, 0, 40}, {skKeep, 40, 50}, {skCut, 50, 100}}},
        {"inverted sections are dropped", {{skKeep, 30, 20}}, {{skCut, 0, 100}}},
        {"an empty timeline is one cut", {}, {{skCut, 0, 100}}},
    };
    for (const Case& c : cases) {
        TZelSectionCollection sections(0, 100);
        Fill(sections, c.before);
        sections.FullConsolidation();
        EXPECT_EQ(Spans(sections), c.after) << c.what;
    }
}

// Starts from a keep at 10..20 with cuts around it. Cutting 12..15 leaves a keep on both sides,
// and the returned pointer is the new cut at its final index.
TEST(TimeSections, AddCutSplitsTheSectionHoldingIt) {
    TZelSectionCollection sections(0, 100);
    sections.AddSection(10, 20, skKeep);
    TZelSection* cut = sections.AddCut(12, 15);
    EXPECT_EQ(Spans(sections), (std::vector<Span>{{skCut, 0, 10},
                                                  {skKeep, 10, 12},
                                                  {skCut, 12, 15},
                                                  {skKeep, 15, 20},
                                                  {skCut, 20, 100}}));
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->Index(), 2);
    // Cutting over several sections trims the ones at the ends and drops those inside.
    sections.AddCut(11, 18);
    // The keep 10..12 is trimmed to 10..11 and 15..20 to 18..20, while the earlier cut 12..15
    // disappears inside the new one.
    EXPECT_EQ(Spans(sections), (std::vector<Span>{{skCut, 0, 10},
                                                  {skKeep, 10, 11},
                                                  {skCut, 11, 18},
                                                  {skKeep, 18, 20},
                                                  {skCut, 20, 100}}));
}

// Adding 18..30 to a keep at 10..20 gives one keep at 10..30. The returned pointer must be that
// merged section, as the list holds it, not the piece that was passed in.
TEST(TimeSections, AddSectionMergesWithOverlapsAndAnswersTheResult) {
    TZelSectionCollection sections(0, 100);
    sections.AddSection(10, 20, skKeep);
    TZelSection* merged = sections.AddSection(18, 30, skKeep);
    EXPECT_EQ(Spans(sections),
              (std::vector<Span>{{skCut, 0, 10}, {skKeep, 10, 30}, {skCut, 30, 100}}));
    EXPECT_EQ(merged, sections.Items(1));
    // Beyond the bounds the section is limited to them.
    sections.AddSection(90, 150, skOther);
    EXPECT_EQ(sections.Last()->TimeOut(), 100);
}

TEST(TimeSections, SectionsNotAboveTheMinimumSizeBecomeCut) {
    TZelSectionCollection sections(0, 100);
    sections.AddSection(10, 14, skKeep);
    sections.AddSection(50, 60, skKeep);
    // Setting the size is enough to consolidate again. The keep at 10..14 is only 4 long, so it
    // turns into cut and joins its neighbours as 0..50; the one at 50..60 is 10 long and stays.
    sections.SetMinSectionSize(5);
    EXPECT_EQ(Spans(sections),
              (std::vector<Span>{{skCut, 0, 50}, {skKeep, 50, 60}, {skCut, 60, 100}}));
}

// A zero-based position counts time outside the cuts only. The timeline is cut 0..10, keep 10..20,
// cut 20..30, keep 30..40, cut 40..100.
TEST(TimeSections, ZeroBasedPositionsSkipCutTime) {
    TZelSectionCollection sections(0, 100);
    sections.AddSection(10, 20, skKeep);
    sections.AddSection(30, 40, skKeep);
    struct Case {
        double zero_based;
        int index;
        double source;
    };
    // Position 15 uses up the 10 of the first keep, and the remaining 5 lead to 35 in section 3.
    // Position 25 is 5 past the 20 kept in total, so it runs on into the last cut, at 45.
    const Case cases[] = {{15, 3, 35}, {5, 1, 15}, {0, 1, 10}, {25, 4, 45}};
    for (const Case& c : cases) {
        // A copy, because the call replaces the position with the source time.
        double position = c.zero_based;
        const TZelSection* section = sections.FindFromZeroBasedPosition(position);
        ASSERT_NE(section, nullptr) << c.zero_based;
        EXPECT_EQ(section->Index(), c.index) << c.zero_based;
        EXPECT_EQ(position, c.source) << c.zero_based;
    }
    // A new collection holds no sections, not even a cut over its bounds, so nothing is found and
    // the position keeps its value.
    TZelSectionCollection empty(0, 100);
    double position = 7;
    EXPECT_EQ(empty.FindFromZeroBasedPosition(position), nullptr);
    EXPECT_EQ(position, 7);
    EXPECT_EQ(sections.FindFromPosition(35), sections.Items(3));
    EXPECT_EQ(sections.FindFromPosition(200), nullptr);
}

// Raising the lower bound to 25 drops the sections that end before it and trims 20..30 to 25..30.
// Lowering the upper bound to 50 does the same from the other end.
TEST(TimeSections, MovingABoundTrimsTheSections) {
    TZelSectionCollection lower(0, 100);
    Fill(lower, {{skKeep, 0, 5},
                 {skCut, 5, 6},
                 {skKeep, 6, 9},
                 {skCut, 9, 20},
                 {skKeep, 20, 30},
                 {skCut, 30, 100}});
    lower.SetLowerBound(25);
    EXPECT_EQ(Spans(lower), (std::vector<Span>{{skKeep, 25, 30}, {skCut, 30, 100}}));
    // The freed range 0..25 is not filled with a cut either.
    lower.SetLowerBound(0); // lowering changes no section
    EXPECT_EQ(Spans(lower), (std::vector<Span>{{skKeep, 25, 30}, {skCut, 30, 100}}));

    TZelSectionCollection upper(0, 100);
    Fill(upper, {{skCut, 0, 10}, {skKeep, 10, 90}, {skCut, 90, 100}});
    upper.SetUpperBound(50);
    EXPECT_EQ(Spans(upper), (std::vector<Span>{{skCut, 0, 10}, {skKeep, 10, 50}}));
}

// Each case starts from a section at 10..20 and moves one end past the other or past a bound.
TEST(TimeSections, BoundaryConflicts) {
    struct Case {
        EBoundaryConflictResolution resolution;
        bool set_in; // else TimeOut is set
        double value;
        Span expected;
    };
    // Blocking stops the moved end one unit short of the other, so in 30 becomes 19. Pushing moves
    // the other end along, one unit away: in 30 gives 30..31, and in 150 is held at 99..100.
    // Inverting accepts crossed ends but keeps to the bounds, giving 100..20. Ignoring accepts
    // 150..20 too, yet an in time below 0 and an out time above 100 are still limited.
    const Case cases[] = {
        {bcrBlock, true, 30, {skKeep, 19, 20}},     {bcrPush, true, 30, {skKeep, 30, 31}},
        {bcrPush, true, 150, {skKeep, 99, 100}},    {bcrInvert, true, 150, {skKeep, 100, 20}},
        {bcrIgnore, true, 150, {skKeep, 150, 20}},  {bcrBlock, false, 5, {skKeep, 10, 11}},
        {bcrPush, false, 5, {skKeep, 4, 5}},        {bcrPush, false, -5, {skKeep, 0, 1}},
        {bcrIgnore, false, 5, {skKeep, 10, 5}},     {bcrIgnore, true, -5, {skKeep, 0, 20}},
        {bcrIgnore, false, 150, {skKeep, 10, 100}},
    };
    for (const Case& c : cases) {
        TZelSectionCollection sections(0, 100);
        sections.SetBoundaryConflictResolution(c.resolution);
        TZelSection& section = sections.InsertSection(10, 20, 0, skKeep);
        if (c.set_in)
            section.SetTimeIn(c.value);
        else
            section.SetTimeOut(c.value);
        EXPECT_EQ(Spans(sections), std::vector<Span>{c.expected})
            << kBoundaryConflictNames[c.resolution] << (c.set_in ? " in " : " out ") << c.value;
    }

    // Blocking at the end of the timeline never leaves it.
    TZelSectionCollection sections(0, 100);
    // With both ends at 100, keeping one unit of distance would put the out time at 101; the bound
    // wins and the section stays empty. The section at 0 is the mirror case, where the in time
    // would become -1.
    sections.SetBoundaryConflictResolution(bcrBlock);
    TZelSection& at_end = sections.InsertSection(100, 100, 0, skKeep);
    at_end.SetTimeOut(50);
    EXPECT_EQ(at_end.TimeOut(), 100);
    TZelSection& at_start = sections.InsertSection(0, 0, 0, skKeep);
    at_start.SetTimeIn(50);
    EXPECT_EQ(at_start.TimeIn(), 0);
}

// After the out time is set the section is 10..500, 490 long. Centring it on 1000 puts 245 on each
// side, and moving it by -2000 takes it below zero, which a bounded timeline would prevent.
TEST(TimeSections, UnboundedTimelinesNeverLimitTimes) {
    TZelSectionCollection sections; // 0..0: no bounds
    TZelSection& section = sections.InsertSection(10, 20, 0, skKeep);
    section.SetTimeOut(500);
    section.SetCenter(1000);
    EXPECT_EQ(section.TimeIn(), 755);
    EXPECT_EQ(section.TimeOut(), 1245);
    section.Translate(-2000);
    EXPECT_EQ(section.TimeIn(), -1245);
}

// The timeline is cut 0..10, keep 10..20, cut 20..30, keep 30..40, cut 40..100.
TEST(TimeSections, NamesOffsetsAndNeighbours) {
    TZelSectionCollection sections(0, 100);
    sections.AddSection(10, 20, skKeep);
    sections.AddSection(30, 40, skKeep);
    TZelSection* third = sections.Items(2);
    // Default names count from one, so index 2 is number 3.
    EXPECT_EQ(third->name(), "Section #3");
    EXPECT_EQ(third->Desc(), "Section #3 is cut kind");
    third->Setname("Intermission");
    EXPECT_EQ(third->Desc(), "Intermission is cut kind");

    TZelSection* last_keep = sections.Items(3);
    // The offset sums the time of the given kind before the section: one keep of 10, and cuts of
    // 10 and 10.
    EXPECT_EQ(last_keep->GetOffset(skKeep), 10);
    EXPECT_EQ(last_keep->GetOffset(skCut), 20);
    TZelSection* found = nullptr;
    // Prev passes over the cut in between to the nearest section of the kind; the first keep has
    // none before it and answers false.
    ASSERT_TRUE(last_keep->Prev(skKeep, found));
    EXPECT_EQ(found, sections.Items(1));
    EXPECT_FALSE(sections.Items(1)->Prev(skKeep, found));
    // Numbers within a kind count from zero, so 1 is the second keep and 2 is past the end.
    EXPECT_EQ(sections.GetSectionKindNumber(skKeep, 1), last_keep);
    EXPECT_EQ(sections.GetSectionKindNumber(skKeep, 2), nullptr);
    EXPECT_EQ(sections.KindCount(skCut), 3);
    EXPECT_EQ(sections.Duration(skKeep), 20);

    // The sign tells where the time lies relative to 30..40: -1 before it, 1 after it, and 0
    // inside, the end at 40 included.
    EXPECT_EQ(last_keep->Compare(29), -1);
    EXPECT_EQ(last_keep->Compare(40), 0);
    EXPECT_EQ(last_keep->Compare(41), 1);
    EXPECT_TRUE(last_keep->Intersects(40, 50)); // touching counts
    EXPECT_FALSE(last_keep->Intersects(nullptr));
    // A full move would give 100..110.
    last_keep->Translate(70); // stops at the upper bound, keeping its length
    EXPECT_EQ(last_keep->TimeIn(), 90);
    EXPECT_EQ(last_keep->TimeOut(), 100);
}

TEST(TimeSections, AssignCopiesSettingsAndSections) {
    TZelSectionCollection source(0, 100);
    source.SetBoundaryConflictResolution(bcrPush);
    source.SetNeedSeekThreshold(2.5);
    source.AddSection(10, 20, skOther);
    // Bounds that differ from the source's, so that the copied ones can be told apart from those
    // given here.
    TZelSectionCollection copy(5, 6);
    copy.Assign(source);
    EXPECT_EQ(Spans(copy), Spans(source));
    EXPECT_EQ(copy.UpperBound(), 100);
    EXPECT_EQ(copy.BoundaryConflictResolution(), bcrPush);
    EXPECT_EQ(copy.NeedSeekThreshold(), 2.5);
}

// Items(3) is the keep at 50..60. Adding 15..25 widens the first keep to 10..25 and rebuilds the
// list, after which the selection must still lead to the section starting at 50.
TEST(TimeSections, SelectionSurvivesConsolidation) {
    TZelSectionCollection sections(0, 100);
    sections.AddSection(10, 20, skKeep);
    sections.AddSection(50, 60, skKeep);
    sections.SetSelected(sections.Items(3));
    sections.AddSection(15, 25, skKeep); // the selected section is rebuilt elsewhere
    ASSERT_NE(sections.TypedSelected(), nullptr);
    EXPECT_EQ(sections.TypedSelected()->TimeIn(), 50);
}

// Whatever edits come first, consolidation leaves ordered sections that cover the timeline
// without overlaps, cuts in every gap and no two neighbours of one kind.
TEST(TimeSections, RandomEditsAlwaysConsolidateToAnOrderedTimeline) {
    // The fixed seed repeats the same edits on each run with the same standard library, so a
    // failing round can be reproduced.
    std::mt19937 random(38);
    // Reaches 20 beyond both bounds, and `a` may be larger than `b`, so out-of-range and inverted
    // sections occur as well.
    std::uniform_real_distribution<double> time(-20, 120);
    std::uniform_int_distribution<int> action(0, 5);
    for (int round = 0; round < 200; ++round) {
        TZelSectionCollection sections(0, 100);
        // Cycles through the resolution values 0 to 3; every third round also sets a minimum size,
        // so the two settings meet in different combinations.
        sections.SetBoundaryConflictResolution(static_cast<EBoundaryConflictResolution>(round % 4));
        if (round % 3 == 0) sections.SetMinSectionSize(2);
        for (int edit = 0; edit < 12; ++edit) {
            const double a = time(random), b = time(random);
            // May equal Count(). For InsertSection that means appending; the cases that change a
            // section test the pointer from Items first.
            const int index = static_cast<int>(random() % (sections.Count() + 1));
            switch (action(random)) {
            case 0:
                sections.AddSection(a, b, skKeep);
                break;
            case 1:
                sections.AddSection(a, b, skOther);
                break;
            case 2:
                sections.AddCut(a, b);
                break;
            case 3:
                if (TZelSection* s = sections.Items(index)) s->SetTimeIn(a);
                break;
            case 4:
                if (TZelSection* s = sections.Items(index)) s->SetTimeOut(b);
                break;
            case 5:
                sections.InsertSection(a, b, static_cast<std::size_t>(index), skKeep);
                break;
            }
        }
        // Setting times and inserting can leave sections crossed, overlapping or out of order, so
        // the rules below are checked only after this call.
        sections.FullConsolidation();
        const std::vector<Span> spans = Spans(sections);
        ASSERT_FALSE(spans.empty());
        // Together with the check below that each section starts where the one before ended, these
        // two prove that 0..100 is covered without gaps.
        EXPECT_EQ(spans.front().in, 0) << round;
        EXPECT_EQ(spans.back().out, 100) << round;
        for (std::size_t i = 0; i < spans.size(); ++i) {
            EXPECT_LE(spans[i].in, spans[i].out) << round;
            // Cuts are exempt from the minimum, since a short gap between two sections has to
            // remain a cut.
            if (spans[i].kind != skCut) {
                EXPECT_GT(spans[i].out - spans[i].in, sections.MinSectionSize());
            }
            // The first section has no neighbour before it to compare with.
            if (i == 0) continue;
            EXPECT_EQ(spans[i].in, spans[i - 1].out) << round << " at " << i;
            EXPECT_NE(spans[i].kind, spans[i - 1].kind) << round << " at " << i;
        }
    }
}

} // namespace section_collection_test
} // namespace pelvor
