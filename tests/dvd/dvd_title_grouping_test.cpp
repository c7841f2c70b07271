// The grouping passes of the DVD title analysis over models built in memory. Every case also
// runs with its titles made and wrapped in reversed and in shuffled order: the lists, kinds
// and numbers must not depend on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>

#include "dvd/analysis/dvd_grouping_passes.h"
#include "dvd_title_builder.h"
#include "foundation/format.h"

namespace pelvor {
namespace dvd_title_grouping_test {

using namespace pelvor::testing;
using K = EV2PlaylistKind;
using P = EVscDvdAngleBlockPosition;

// "1/first,1/first+1,...": the cells Cells(first, count, ...) makes.
std::string Ids(int first, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += Format("%s1/%d", i == 0 ? "" : ",", first + i);
    return text;
}

// One number serves as both chain and title number, which is enough to tell titles apart within a
// set. The expected trees print a title as set.chain, so chain 2 of the default set appears as
// 1.2.
TitleSpec Title(std::int32_t chain, std::vector<CellSpec> cells, bool entry = true) {
    TitleSpec spec;
    spec.chain = chain;
    spec.number = chain;
    spec.entry = entry;
    spec.cells = std::move(cells);
    return spec;
}

// The first list is taken by value and extended, so the caller's cells stay unchanged and can be
// used again in other cases.
std::vector<CellSpec> Joined(std::vector<CellSpec> a, const std::vector<CellSpec>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct PassCase {
    const char* name;
    std::vector<TitleSpec> titles;
    std::function<void(TitleDisc&)> run;
    std::string expected; // the list, "trash:", the trash
};

// Builds a fresh disc for every run, because the passes move titles about and would otherwise pass
// their changes on to the next order. Only the title list is numbered. A title in the trash
// therefore shows #-1/-1, while a listed one shows its running order and its category number, as
// in #1/0.
std::string RunCase(const PassCase& c, const std::vector<std::size_t>& order) {
    TitleDisc disc(c.titles, order);
    c.run(disc);
    std::int32_t number = 0;
    std::int32_t category = 0;
    disc.titles.NumberEntries(number, category);
    // Both lists need their kind texts brought up to date after the pass and before the trees are
    // described.
    disc.titles.UpdateKindTexts();
    disc.trash.UpdateKindTexts();
    return DescribeTree(disc.titles) + "trash:\n" + DescribeTree(disc.trash);
}

// Runs each case three times against a single expected text: in the given order, reversed and
// shuffled. With one title the three runs are the same, and with two titles the shuffle repeats
// one of the two earlier orders.
void ExpectPassCases(const std::vector<PassCase>& cases) {
    for (const PassCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::size_t> order(c.titles.size());
        std::iota(order.begin(), order.end(), 0);
        EXPECT_EQ(RunCase(c, order), c.expected);
        std::reverse(order.begin(), order.end());
        EXPECT_EQ(RunCase(c, order), c.expected) << "reversed";
        // The shuffle starts from the reversed order, and the fixed seed makes a failing order
        // come back on the next run.
        std::shuffle(order.begin(), order.end(), std::mt19937(7));
        EXPECT_EQ(RunCase(c, order), c.expected) << "shuffled";
    }
}

void Parts(TitleDisc& disc) {
    GroupParts(disc.titles, {K::v2pkPart});
}

// The two titles share seven cells of one minute each and differ in the rest. A foreign cell of 4
// s still lets a title become a part, and one of 6 s does not. The holder is the title that
// contains the other, whatever its number: in the third case title 2 takes title 1. A part's
// category number starts again at 0 in its own list, hence #1/0 below #0/0.
TEST(DvdTitleGroupingTest, TitlesInsideAnotherOfTheSameSourceBecomeItsParts) {
    const auto eight = Cells(1, 8, Minutes(1));
    const auto sevenAnd = [](std::uint32_t own) {
        return Joined(Cells(1, 7, Minutes(1)), {{1, 20, own}});
    };
    // Has the same cells as the 4 s case that does form a part, so only the differing source can
    // keep it apart.
    TitleSpec elsewhere = Title(2, sevenAnd(Seconds(4)));
    elsewhere.source = "other/VTS_01_0.IFO";
    ExpectPassCases({
        {"own cell of 4 s",
         {Title(1, eight), Title(2, sevenAnd(Seconds(4)))},
         Parts,
         "1.1 a0 {UK+Part} #0/0 cells " + Ids(1, 8) + "\n  1.2 a0 {Part} #1/0 cells " + Ids(1, 7) +
             ",1/20\ntrash:\n"},
        {"own cell of 6 s",
         {Title(1, eight), Title(2, sevenAnd(Seconds(6)))},
         Parts,
         "1.1 a0 {UK} #0/0 cells " + Ids(1, 8) + "\n1.2 a0 {UK} #1/1 cells " + Ids(1, 7) +
             ",1/20\ntrash:\n"},
        {"the later title holds the earlier",
         {Title(1, sevenAnd(Seconds(4))), Title(2, eight)},
         Parts,
         "1.2 a0 {UK+Part} #0/0 cells " + Ids(1, 8) + "\n  1.1 a0 {Part} #1/0 cells " + Ids(1, 7) +
             ",1/20\ntrash:\n"},
        {"another source",
         {Title(1, eight), elsewhere},
         Parts,
         "1.1 a0 {UK} #0/0 cells " + Ids(1, 8) + "\n1.2 a0 {UK} #1/1 cells " + Ids(1, 7) +
             ",1/20\ntrash:\n"},
    });
}

// Covers two ways to get angles. A closed block in one title is split into a title for each block
// cell, each keeping the cells around the block. Two titles with equal cell numbers are joined
// when their lengths are close: 100 and 98 minutes are, 100 and 97 are not.
TEST(DvdTitleGroupingTest, AngleBlocksSplitAndEqualTitlesOfASetBecomeAngles) {
    const auto angles = [](TitleDisc& disc) { GroupAngles(disc.titles, disc.model); };
    // Cells 2 to 4 are the block and cells 1 and 5 are common to all angles, so the angles read
    // 1/1,1/2,1/5, then 1/1,1/3,1/5, then 1/1,1/4,1/5.
    const std::vector<CellSpec> block{{1, 1, Minutes(1)},
                                      {1, 2, Seconds(30), 0, P::abpFirst},
                                      {1, 3, Seconds(30), 0, P::abpMiddle},
                                      {1, 4, Seconds(30), 0, P::abpLast},
                                      {1, 5, Minutes(1)}};
    std::vector<CellSpec> unclosed = block;
    // Index 3 is cell 1/4, the one that closes the block. Without it the title has to stay whole,
    // with all five cells.
    unclosed[3].angle = P::abpNone;
    // Both titles get the cells 1/1 and 1/9, so they differ in length alone: 50 + 48 makes 98
    // minutes and 50 + 47 makes 97.
    const auto shared = [](std::uint32_t second) {
        return std::vector<CellSpec>{{1, 1, Minutes(50)}, {1, 9, second}};
    };
    // A block cell without length still yields an angle, but that angle goes to the trash and
    // keeps its UK kind there instead of gaining the trash kind.
    ExpectPassCases({
        {"a block of three cells",
         {Title(1, block)},
         angles,
         "1.1 a0 {Angle} #0/0 cells 1/1,1/2,1/5\n"
         "  1.1 a1 {Angle} #1/0 cells 1/1,1/3,1/5\n"
         "  1.1 a2 {Angle} #2/1 cells 1/1,1/4,1/5\ntrash:\n"},
        {"a block nothing closes",
         {Title(1, unclosed)},
         angles,
         "1.1 a0 {UK} #0/0 cells " + Ids(1, 5) + "\ntrash:\n"},
        {"a block closed by its first cell",
         {Title(1, {{1, 1, Minutes(1)}, {1, 2, Seconds(30), 0, P::abpLast}})},
         angles,
         "1.1 a0 {UK} #0/0 cells 1/1,1/2\ntrash:\n"},
        {"an angle of no length",
         {Title(1, {{1, 1, Seconds(30), 0, P::abpFirst}, {1, 2, 0, 0, P::abpLast}})},
         angles,
         "1.1 a0 {Angle} #0/0 cells 1/1\ntrash:\n1.1 a1 {UK} #-1/-1 cells 1/2\n"},
        {"100 and 98 minutes",
         {Title(1, shared(Minutes(50))), Title(2, shared(Minutes(48)))},
         angles,
         "1.2 a0 {UK+Angle} #0/0 cells 1/1,1/9\n  1.1 a0 {UK+Angle} #1/0 cells 1/1,1/9\n"
         "trash:\n"},
        {"100 and 97 minutes",
         {Title(1, shared(Minutes(50))), Title(2, shared(Minutes(47)))},
         angles,
         "1.2 a0 {UK} #0/0 cells 1/1,1/9\n1.1 a0 {UK} #1/1 cells 1/1,1/9\ntrash:\n"},
    });
}

// Checks what the tree text does not show: after the split each title is measured over its own
// cells, 60 + 30 = 90 s for the first angle and 60 + 20 = 80 s for the second.
TEST(DvdTitleGroupingTest, AngleBlockTitlesTakeTheirOwnCellsAndMeasures) {
    TitleDisc disc({Title(1, {{1, 1, Minutes(1)},
                              {1, 2, Seconds(30), 0, P::abpFirst},
                              {1, 3, Seconds(20), 0, P::abpLast}})});
    GroupAngles(disc.titles, disc.model);
    // The split adds the second angle to the model as a title of its own. The test stops here if
    // it is absent, since item 1 is read below.
    ASSERT_EQ(disc.model.Playlists.Count(), 2u);
    const TDscrDvdPlaylistWrapper& first = disc.titles.GetEntry(0);
    EXPECT_FLOAT_EQ(first.Duration(), 90);
    EXPECT_FLOAT_EQ(disc.titles.MaxDuration(), 90);
    ASSERT_TRUE(first.hasAngles());
    const TDscrDvdPlaylistWrapper& second = first.FAngles->GetEntry(0);
    EXPECT_FLOAT_EQ(second.Duration(), 80);
    EXPECT_EQ(second.FAngleNumber, 1);
    EXPECT_EQ(second.Playlist(), &disc.model.Playlists.Items(1));
    // The cell taken from the block no longer counts as part of one in the new title.
    EXPECT_FALSE(second.Playlist()->Cells.Items(1).AngleBlock());
}

// A version shares the first and last cell of its holder and has cell 1/9 in place of the two
// between. The holder is the title with more cells, even if it is the shorter one, and titles of
// equal duration are not joined.
TEST(DvdTitleGroupingTest, VersionsLeaveOutACellOfTheirHolder) {
    const auto holder = Cells(1, 4, Minutes(10));
    // The middle cell sets the total: 5 minutes give 25 against the holder's 40, and 20 minutes
    // give exactly 40, the case of equal durations.
    const auto version = [](std::uint32_t middle) {
        return std::vector<CellSpec>{{1, 1, Minutes(10)}, {1, 9, middle}, {1, 4, Minutes(10)}};
    };
    const auto versions = [](TitleDisc& disc) { GroupVersions(disc.titles); };
    const auto inSet = [](std::int32_t set, std::int32_t chain, std::vector<CellSpec> cells) {
        TitleSpec spec = Title(chain, std::move(cells));
        spec.set = set;
        return spec;
    };
    // Lasts 50 minutes against the 40 of its holder 1.1, which makes it the longest title of the
    // four.
    const std::vector<CellSpec> longVersion{
        {1, 1, Minutes(10)}, {1, 9, Minutes(30)}, {1, 4, Minutes(10)}};
    // Lasts 46 minutes against the 48 of its holder 2.1. Once 1.2 has moved under 1.1, title 2.1
    // is the longest left and must still be compared with this one.
    const std::vector<CellSpec> otherVersion{
        {1, 1, Minutes(12)}, {1, 9, Minutes(22)}, {1, 4, Minutes(12)}};
    ExpectPassCases({
        // The longest title is a version of a shorter one with more cells: the title that
        // takes its place still meets every later one.
        {"a longer version moving away",
         {inSet(1, 1, holder), inSet(1, 2, longVersion), inSet(2, 1, Cells(1, 4, Minutes(12))),
          inSet(2, 2, otherVersion)},
         versions,
         "2.1 a0 {Version} #0/0 cells " + Ids(1, 4) +
             "\n  2.2 a0 {Version} #1/0 cells 1/1,1/9,1/4\n1.1 a0 {Version} #2/1 cells " +
             Ids(1, 4) + "\n  1.2 a0 {Version} #3/0 cells 1/1,1/9,1/4\ntrash:\n"},
        {"a gap",
         {Title(1, holder), Title(2, version(Minutes(5)))},
         versions,
         "1.1 a0 {Version} #0/0 cells " + Ids(1, 4) +
             "\n  1.2 a0 {Version} #1/0 cells 1/1,1/9,1/4\ntrash:\n"},
        {"equal durations",
         {Title(1, holder), Title(2, version(Minutes(20)))},
         versions,
         "1.1 a0 {UK} #0/0 cells " + Ids(1, 4) + "\n1.2 a0 {UK} #1/1 cells 1/1,1/9,1/4\n" +
             "trash:\n"},
    });
}

// The four-cell title lasts 400 frames. The gap row lasts 250 and the equal row 100 + 200 + 100 =
// 400, and the two give different non-zero relations. Each remaining row breaks one or more
// conditions and gives 0: another set, another last cell, another first cell, or nothing in place
// of the dropped cells.
TEST(DvdTitleGroupingTest, VersionRelationTable) {
    struct Case {
        const char* name;
        std::vector<CellSpec> held;
        std::int32_t set;
        int relation;
    };
    const Case cases[] = {
        {"a gap", {{1, 1, 100}, {1, 9, 50}, {1, 4, 100}}, 1, 12},
        {"equal durations", {{1, 1, 100}, {1, 9, 200}, {1, 4, 100}}, 1, 11},
        {"another set", {{1, 1, 100}, {1, 9, 50}, {1, 4, 100}}, 2, 0},
        {"ends elsewhere", {{1, 1, 100}, {1, 9, 50}}, 1, 0},
        {"two cells", {{1, 9, 100}, {1, 4, 100}}, 1, 0},
        {"no gap", {{1, 1, 100}, {1, 4, 100}}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TitleSpec held = Title(2, c.held);
        held.set = c.set;
        TitleDisc disc({Title(1, Cells(1, 4, 100)), held});
        EXPECT_EQ(VersionRelation(disc.titles.GetEntry(0), disc.titles.GetEntry(1)), c.relation);
    }
}

// Parts move up and send the container to the trash only if together they hold all its cells and
// are entry chains. Cells 1-2 and 3-4 cover 1 to 4; cells 1-2 alone leave 1/3 and 1/4 out. In the
// other cases the container stays and the parts are trashed.
TEST(DvdTitleGroupingTest, PartsReplaceTheContainerOnlyWhenTheyCoverIt) {
    const auto check = [](TitleDisc& disc) {
        // The parts must hang under their container before CheckParts can weigh one against the
        // other.
        Parts(disc);
        CheckParts(disc.titles, disc.trash);
    };
    const auto part = [](std::int32_t chain, std::uint8_t first, bool entry = true) {
        return Title(chain, Cells(first, 2, Minutes(10)), entry);
    };
    const std::string container = "1.1 a0 {Trash} #-1/-1 cells " + Ids(1, 4) + "\n";
    // A container whose parts go to the trash holds none: it loses its part kind.
    ExpectPassCases({
        {"covered",
         {Title(1, Cells(1, 4, Minutes(10))), part(2, 1), part(3, 3)},
         check,
         "1.2 a0 {} #0/0 cells 1/1,1/2\n1.3 a0 {} #1/1 cells 1/3,1/4\ntrash:\n" + container},
        {"an inner cell left out",
         {Title(1, Cells(1, 4, Minutes(10))), part(2, 1)},
         check,
         "1.1 a0 {UK} #0/0 cells " + Ids(1, 4) + "\ntrash:\n1.2 a0 {Trash} #-1/-1 cells 1/1,1/2\n"},
        {"parts that are no entry chains",
         {Title(1, Cells(1, 4, Minutes(10))), part(2, 1, false), part(3, 3, false)},
         check,
         "1.1 a0 {UK} #0/0 cells " + Ids(1, 4) +
             "\ntrash:\n1.2 a0 {Trash} #-1/-1 cells 1/1,1/2\n1.3 a0 {Trash} #-1/-1 cells "
             "1/3,1/4\n"},
    });
}

// A title whose subtitle language is a blank goes to the trash, while one with a language code
// stays.
TEST(DvdTitleGroupingTest, TitlesWithUnnamedSubtitlesAreTrashed) {
    const auto withSubtitle = [](std::int32_t chain, const char* language,
                                 std::vector<CellSpec> cells) {
        TitleSpec spec = Title(chain, std::move(cells));
        spec.subpictures = {{0x20, language}};
        return spec;
    };
    const auto trash = [](TitleDisc& disc) { TrashBlankSubtitleTitles(disc.titles); };
    // The order matters: versions are grouped first, then holder and version become children of a
    // dummy, and only then are titles dropped. Both children have a blank subtitle, so the emptied
    // dummy ends in the trash as well.
    const auto grouped = [](TitleDisc& disc) {
        GroupVersions(disc.titles);
        GroupChildrenUnderDummies(disc.titles);
        TrashBlankSubtitleTitles(disc.titles);
    };
    const std::vector<CellSpec> version{{1, 1, 600}, {1, 9, 300}, {1, 4, 600}};
    ExpectPassCases({
        {"blank and English",
         {withSubtitle(1, " ", Cells(1, 2, 900)), withSubtitle(2, "en", Cells(3, 2, 900))},
         trash,
         "1.2 a0 {UK} #0/0 cells 1/3,1/4\ntrash:\n1.1 a0 {Trash} #-1/-1 cells 1/1,1/2\n"},
        {"a dummy losing every child",
         {withSubtitle(1, " ", Cells(1, 4, 600)), withSubtitle(2, " ", version)},
         grouped,
         "trash:\n1.2 a0 {Trash} #-1/-1 cells 1/1,1/9,1/4\n1.1 a0 {Trash} #-1/-1 cells " +
             Ids(1, 4) + "\ndummy {}\n"},
    });
}

TEST(DvdTitleGroupingTest, WithoutATrashDroppedTitlesLeaveTheModel) {
    // Declared before the list so that it is destroyed after it; the wrapper in the list refers to
    // a title held here.
    TDvdVsController model;
    // Made without a trash, unlike the lists of the other cases, so a dropped title has nowhere to
    // go and is removed from the model too.
    TDscrDvdList list;
    TitleSpec spec = Title(1, Cells(1, 2, 900));
    spec.subpictures = {{0x20, " "}};
    auto w = std::make_unique<TDscrDvdPlaylistWrapper>(0);
    ASSERT_TRUE(w->FillFromTitle(AddTitle(model, spec)));
    list.AddEntry(std::move(w));
    TrashBlankSubtitleTitles(list);
    EXPECT_TRUE(list.Empty());
    EXPECT_TRUE(model.Playlists.Empty());
}

// Holder and children become siblings under a dummy, so their category numbers run 0, 1 in one
// list. Angles are sorted by title, which puts 1.1 before the 1.2 that held it. Versions go
// shortest first, 1500 frames before 2400. The first child gets the default kind.
TEST(DvdTitleGroupingTest, ChildrenHangUnderDummiesWithTheFirstAsDefault) {
    const auto shared = [](std::uint32_t second) {
        return std::vector<CellSpec>{{1, 1, Minutes(50)}, {1, 9, second}};
    };
    const std::vector<CellSpec> version{{1, 1, 600}, {1, 9, 300}, {1, 4, 600}};
    ExpectPassCases({
        {"angles by title index",
         {Title(1, shared(Minutes(50))), Title(2, shared(Minutes(48)))},
         [](TitleDisc& disc) {
             GroupAngles(disc.titles, disc.model);
             GroupChildrenUnderDummies(disc.titles);
         },
         "dummy {MultiAngles}\n  1.1 a0 {UK+Default+Angle} #0/0 cells 1/1,1/9\n"
         "  1.2 a0 {UK+Angle} #1/1 cells 1/1,1/9\ntrash:\n"},
        {"versions shortest first",
         {Title(1, Cells(1, 4, 600)), Title(2, version)},
         [](TitleDisc& disc) {
             GroupVersions(disc.titles);
             GroupChildrenUnderDummies(disc.titles);
         },
         "dummy {MultiVersions}\n  1.2 a0 {Default+Version} #0/0 cells 1/1,1/9,1/4\n"
         "  1.1 a0 {Version} #1/1 cells " +
             Ids(1, 4) + "\ntrash:\n"},
    });
}

} // namespace dvd_title_grouping_test
} // namespace pelvor
