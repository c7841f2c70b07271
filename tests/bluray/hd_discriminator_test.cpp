// The Blu-ray playlist analysis over in-memory projects: which titles end up as main
// features, bonuses or gone, how they are grouped, marked, numbered and named.
#include "bluray/analysis/hd_discriminator.h"

#include <algorithm>
#include <fstream>
#include <map>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bluray/analysis/hd_grouping_passes.h"
#include "bluray/database/kind_texts.h"
#include "foundation/iso639_table.h"
#include "tests/bluray/analysis_fixture.h"
#include "tests/bluray/hd_project_fixture.h"
#include "tests/common/scratch_folder.h"

namespace pelvor::testing {
namespace hd_discriminator_test {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using K = EV2PlaylistKind;
using R = EV2DiscriminatorTypeResult;

// One title of a distribution case: its name and the clips it plays whole.
struct TitleSpec {
    std::string name;
    std::vector<std::string> clips;
    // Left at its default, this gives the title the stock streams, which include audio; a case
    // without audio has to clear it.
    TitleStreams streams = {};
};

// The byte rate sets the ratio that ranks titles, in million bytes per second: 600'000'000 bytes a
// minute over 60 seconds give the 10.0 named in the cases, and 516'000'000 give 8.6.
struct ClipSpec {
    std::string name;
    double minutes;
    std::int64_t bytesPerMinute = 1'000'000;
};

// Input and expected outcome of one distribution. The main and bonus entries use the notation of
// Names, in which a group is an asterisk with its children in brackets, while gone holds plain
// title names. With distributed false the three expected lists are not consulted.
struct DistributionCase {
    std::string label;
    std::vector<ClipSpec> clips;
    std::vector<TitleSpec> titles;
    std::vector<std::string> main;
    std::vector<std::string> bonuses;
    std::vector<std::string> gone; // titles that left the project
    bool distributed = true;
};

// Fills the project with the case's clips and then with its titles in the given order, whose
// values are indices into c.titles. Clips come first, because the title items refer to them by
// name. A title missing from the order would not be created.
void Build(AnalysisProject& disc, const DistributionCase& c,
           const std::vector<std::size_t>& order) {
    for (const ClipSpec& clip : c.clips)
        disc.Clip(clip.name, clip.minutes, clip.bytesPerMinute);
    for (std::size_t t : order) {
        std::vector<TitleItem> items;
        for (const std::string& clip : c.titles[t].clips)
            items.push_back({clip});
        disc.Title(c.titles[t].name, items, c.titles[t].streams);
    }
}

// The order in which the titles are declared: 0, 1, 2 for three titles, and an empty list for
// none.
std::vector<std::size_t> Identity(std::size_t n) {
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = i;
    return order;
}

// Works on a copy, so the caller's list keeps its order. It serves comparisons where membership
// counts and position does not.
std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::ranges::sort(v);
    return v;
}

// Default streams with the audio taken out, which is what turns a title into a slide show in the
// cases below.
TitleStreams NoAudio() {
    TitleStreams s;
    s.audioPids.clear();
    return s;
}

const std::vector<DistributionCase> kCases = {
    {"a 20 s title is trash",
     {{"A", 100}, {"B", 20.0 / 60}},
     {{"feature", {"A"}}, {"short", {"B"}}},
     {"feature"},
     {},
     {"short"}},
    {"below 40 % of the longest is a bonus before ratios count",
     {{"A", 100}, {"B", 39, 5'000'000}},
     {{"feature", {"A"}}, {"extra", {"B"}}},
     {"feature"},
     {"extra"},
     {}},
    {"ratios 10.0 and 8.6 are both main features",
     {{"A", 100, 600'000'000}, {"B", 95, 516'000'000}},
     {{"one", {"A"}}, {"two", {"B"}}},
     {"*[two, one]"},
     {},
     {}},
    {"a ratio of 8.4 is a bonus",
     {{"A", 100, 600'000'000}, {"B", 95, 504'000'000}},
     {{"one", {"A"}}, {"two", {"B"}}},
     {"one"},
     {"two"},
     {}},
    {"only 20 s titles: nothing is a main feature",
     {{"A", 20.0 / 60}, {"B", 20.0 / 60}},
     {{"a", {"A"}}, {"b", {"B"}}},
     {},
     {},
     {},
     false},
    {"a title without audio is a slide show and discarded",
     {{"A", 100}, {"B", 50}},
     {{"feature", {"A"}}, {"pictures", {"B"}, NoAudio()}},
     {"feature"},
     {},
     {"pictures"}},
    {"a contiguous extract is discarded",
     {{"A", 50}, {"B", 50}, {"C", 10}},
     {{"full", {"A", "B", "C"}}, {"cut", {"A", "B"}}},
     {"full"},
     {},
     {"cut"}},
    {"a non-contiguous extract makes its container a commented version",
     {{"A", 50}, {"B", 10}, {"C", 50}},
     {{"full", {"A", "B", "C"}}, {"cut", {"A", "C"}}},
     {"cut"},
     {"full"},
     {}},
    {"a title within 2 % of a longer one is covered",
     {{"A", 50}, {"B", 49}, {"C", 1}},
     {{"long", {"A", "B", "C"}}, {"inner", {"A", "B"}}},
     {"long"},
     {},
     {"inner"}},
    {"equal durations differing in the middle clip are angles",
     {{"A", 50}, {"B", 10}, {"C", 10}, {"D", 50}},
     {{"first", {"A", "B", "D"}}, {"second", {"A", "C", "D"}}},
     {"*[first, second]"},
     {},
     {}},
    {"different durations differing in one clip are versions",
     {{"A", 50}, {"B", 10}, {"C", 15}, {"D", 50}},
     {{"cinema", {"A", "B", "D"}}, {"extended", {"A", "C", "D"}}},
     {"*[cinema, extended]"},
     {},
     {}},
    {"main features of 45 and 46 minutes are a series",
     {{"A", 45}, {"B", 46}},
     {{"episode 1", {"A"}}, {"episode 2", {"B"}}},
     {"episode 1", "episode 2"},
     {},
     {}},
    {"a short bonus with menus on every item is discarded",
     {{"A", 100}, {"B", 1}},
     {{"feature", {"A"}}, {"menu", {"B"}, {.menu = true}}},
     {"feature"},
     {},
     {"menu"}},
    {"the same bonus with an external menu stream stays",
     {{"A", 100}, {"B", 1}},
     {{"feature", {"A"}}, {"menu", {"B"}, {.menu = true, .externalMenu = true}}},
     {"feature"},
     {"menu"},
     {}},
};

// Both parameterised tests below run for each entry of kCases, so a new case is checked for its
// lists and for independence from the playlist order.
class Distribution : public ::testing::TestWithParam<DistributionCase> {};

TEST_P(Distribution, SortsTitlesIntoTheirLists) {
    const DistributionCase& c = GetParam();
    AnalysisProject disc;
    Build(disc, c, Identity(c.titles.size()));
    // The constructor already places the project's playlists in the unknown and trash lists, so
    // the project has to be filled before it.
    TV2HdDiscriminator analysis(disc.project, false, false);
    EXPECT_EQ(analysis.Distribute(false, false, false), c.distributed);
    // Without a main feature the result type holds the error alone and the disc gets no name, so
    // the lists are not compared.
    if (!c.distributed) {
        EXPECT_EQ(analysis.ResultType(), EV2DiscriminatorTypeResultSet{R::v2dtrError});
        EXPECT_EQ(analysis.name(), "");
        return;
    }
    EXPECT_EQ(Sorted(Names(analysis.MainFeatures())), Sorted(c.main));
    EXPECT_EQ(Sorted(Names(analysis.Bonuses())), Sorted(c.bonuses));
    // A successful distribution leaves no title undecided and keeps neither slide shows nor trash,
    // so these three lists are expected empty whatever the case.
    EXPECT_THAT(Names(analysis.SlideShows()), IsEmpty());
    EXPECT_THAT(Names(analysis.Trash()), IsEmpty());
    EXPECT_THAT(Names(analysis.UnKnown()), IsEmpty());
    for (const TitleSpec& title : c.titles) {
        // Checked in both directions: a title named in gone must have left the project, and one
        // not named there must still be in it.
        const bool gone = std::ranges::find(c.gone, title.name) != c.gone.end();
        EXPECT_EQ(disc.Find(title.name) == nullptr, gone) << title.name;
    }
}

// The names are compared unsorted, so positions in the lists have to agree as well, along with
// kinds and numbers. A sort whose ties fell back on the playlist order would show up here.
TEST_P(Distribution, DoesNotDependOnThePlaylistOrder) {
    const DistributionCase& c = GetParam();
    AnalysisProject straight;
    Build(straight, c, Identity(c.titles.size()));
    TV2HdDiscriminator first(straight.project, false, false);
    const bool distributed = first.Distribute(false, false, false);
    std::vector<std::size_t> reversed = Identity(c.titles.size());
    std::ranges::reverse(reversed);
    std::vector<std::size_t> rotated = Identity(c.titles.size());
    // Moves the first title to the end; begin() + 1 needs at least one title in the case.
    std::ranges::rotate(rotated, rotated.begin() + 1);
    for (const auto& order : {reversed, rotated}) {
        AnalysisProject shuffled;
        Build(shuffled, c, order);
        TV2HdDiscriminator second(shuffled.project, false, false);
        ASSERT_EQ(second.Distribute(false, false, false), distributed);
        EXPECT_EQ(Names(first.MainFeatures()), Names(second.MainFeatures()));
        EXPECT_EQ(Names(first.Bonuses()), Names(second.Bonuses()));
        for (const TitleSpec& title : c.titles) {
            const TVscHdPlaylist* a = straight.Find(title.name);
            const TVscHdPlaylist* b = shuffled.Find(title.name);
            ASSERT_EQ(a == nullptr, b == nullptr) << title.name;
            // Gone from both projects, as the assertion above has made sure, so there is nothing
            // left to compare.
            if (!a) continue;
            EXPECT_EQ(a->KindSet, b->KindSet) << title.name;
            EXPECT_EQ(a->Order, b->Order) << title.name;
            EXPECT_EQ(a->CategoryOrder, b->CategoryOrder) << title.name;
        }
    }
}

// GoogleTest allows letters, digits and underscores in a parameter name, so anything else in the
// label becomes an underscore. Two labels must still differ after that, because duplicate names
// are rejected.
INSTANTIATE_TEST_SUITE_P(Cases, Distribution, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name;
    // std::isalnum is undefined for negative values, which a plain char may hold, hence the cast.
    for (char ch : info.param.label)
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

// Kinds are compared as whole sets, so one too many fails as well. In the series both episodes are
// default titles, whereas the versions and the angles have a single default, the first of the
// group. Of the versions with 100 and 110 minutes that is the shorter one.
TEST(HdDiscriminator, KindsAndResultsOfTheGroupings) {
    struct Row {
        std::string label;
        std::vector<ClipSpec> clips;
        std::vector<TitleSpec> titles;
        EV2DiscriminatorTypeResultSet result;
        std::map<std::string, EV2PlaylistKindSet> kinds;
    };
    const std::vector<Row> rows = {
        {"one title",
         {{"A", 100}},
         {{"feature", {"A"}}},
         {R::v2dtrMainTitle},
         {{"feature", {K::v2pkMainFeature, K::v2pkDefault}}}},
        {"series",
         {{"A", 45}, {"B", 46}},
         {{"e1", {"A"}}, {"e2", {"B"}}},
         {R::v2dtrSeries},
         {{"e1", {K::v2pkEpisode, K::v2pkDefault}}, {"e2", {K::v2pkEpisode, K::v2pkDefault}}}},
        {"one title in two versions",
         {{"A", 100}, {"B", 110}},
         {{"short", {"A"}}, {"long", {"B"}}},
         {R::v2dtrMainTitle, R::v2dtrMultiVerion},
         {{"short", {K::v2pkMainFeature, K::v2pkDefault, K::v2pkVersion}},
          {"long", {K::v2pkMainFeature, K::v2pkVersion}}}},
        {"angles",
         {{"A", 50}, {"B", 10}, {"C", 10}, {"D", 50}},
         {{"first", {"A", "B", "D"}}, {"second", {"A", "C", "D"}}},
         {R::v2dtrMainTitle, R::v2dtrMultiAngle},
         {{"first", {K::v2pkMainFeature, K::v2pkDefault, K::v2pkAngle}},
          {"second", {K::v2pkMainFeature, K::v2pkAngle}}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        AnalysisProject disc;
        // Build reads just the clips and titles of a case, so the label and the expected lists are
        // left empty.
        Build(disc, {"", row.clips, row.titles, {}, {}, {}}, Identity(row.titles.size()));
        TV2HdDiscriminator analysis(disc.project, false, false);
        ASSERT_TRUE(analysis.Distribute(false, false, false));
        EXPECT_EQ(analysis.ResultType(), row.result);
        for (const auto& [name, kinds] : row.kinds) {
            ASSERT_NE(disc.Find(name), nullptr) << name;
            EXPECT_EQ(disc.Find(name)->KindSet, kinds) << name;
        }
    }
}

// Both titles play A and B and differ in their streams and chapters. 00002 has five chapters
// against two and stays, although 00001 comes first in the project. The audio stream 0x1101, which
// just 00001 has, is added to the one already in 00002, which makes two.
TEST(HdDiscriminator, MergesIdenticalTitlesKeepingTheOneWithMoreChapters) {
    AnalysisProject disc;
    disc.Clip("A", 60);
    disc.Clip("B", 60);
    TitleStreams few{.chapters = 2};
    TitleStreams many{.subtitles = 2, .chapters = 5};
    // Starts as a copy of few, so the two chapters come along and just the audio differs.
    TitleStreams withExtraAudio = few;
    withExtraAudio.audioPids = {0x1100, 0x1101};
    disc.Title("00001", {{"A"}, {"B"}}, withExtraAudio);
    disc.Title("00002", {{"A"}, {"B"}}, many);
    TV2HdDiscriminator analysis(disc.project, false, false);
    ASSERT_TRUE(analysis.Distribute(false, false, false));
    EXPECT_THAT(Names(analysis.MainFeatures()), ElementsAre("00002"));
    EXPECT_EQ(disc.Find("00001"), nullptr);
    const TVscHdPlayItem& kept = disc.Find("00002")->PlayItems.Items(0);
    ASSERT_EQ(kept.PrimaryAudioStreams.Count(), 2u); // copied from the trashed copy
    EXPECT_EQ(kept.PrimaryAudioStreams.Items(1).PID, 0x1101);
    EXPECT_EQ(kept.PGStreams.Count(), 2u);
}

// The titles differ in one clip and run 110 and 115 minutes, which with equal audio makes a group
// of versions, as in the case table. Here the title with the better audio becomes the main feature
// alone. The other one moves to the bonuses as a commented version and loses its main feature
// kind.
TEST(HdDiscriminator, AVersionWithBetterAudioTakesThePlaceOfTheTitle) {
    AnalysisProject disc;
    disc.Clip("A", 50);
    disc.Clip("B", 10);
    disc.Clip("C", 15);
    disc.Clip("D", 50);
    TitleStreams dts{.audioCoding = 0x82};
    TitleStreams lpcm{.audioCoding = 0x80};
    disc.Title("dts", {{"A"}, {"B"}, {"D"}}, dts);
    disc.Title("lpcm", {{"A"}, {"C"}, {"D"}}, lpcm);
    TV2HdDiscriminator analysis(disc.project, false, false);
    ASSERT_TRUE(analysis.Distribute(false, false, false));
    EXPECT_THAT(Names(analysis.MainFeatures()), ElementsAre("lpcm"));
    EXPECT_THAT(Names(analysis.Bonuses()), ElementsAre("dts"));
    EXPECT_TRUE(disc.Find("dts")->KindSet.Contains(K::v2pkCommentedVersion));
    EXPECT_FALSE(disc.Find("dts")->KindSet.Contains(K::v2pkMainFeature));
}

// Each group of versions decides its commented version from its own members: a group
// where every title has secondary streams keeps its version, whatever another group held.
TEST(HdDiscriminator, CommentedVersionsAreDecidedPerGroup) {
    // Durations decide which group comes first. Without the pad the mixed group starts at 110
    // minutes against 112 for the other one; with 20 minutes of pad it starts at 130. The outcome
    // must be the same both times, since a decision carried over from one group would change the
    // other.
    for (const bool mixedGroupFirst : {true, false}) {
        SCOPED_TRACE(mixedGroupFirst);
        AnalysisProject disc;
        for (const char* clip : {"A", "B", "C", "D"})
            disc.Clip(clip, 50);
        disc.Clip("x", 10);
        disc.Clip("y", 15);
        disc.Clip("z", 12);
        disc.Clip("w", 17);
        const TitleStreams plain;
        const TitleStreams secondary{.secondaryVideo = true};
        // The mixed group is the shorter one, so it is looked at first when asked to.
        const double shift = mixedGroupFirst ? 0 : 20;
        // The clip is created in both rounds, with a length of one minute when no title plays it.
        disc.Clip("pad", shift > 0 ? shift : 1);
        std::vector<TitleItem> m1 = {{"A"}, {"x"}, {"B"}};
        std::vector<TitleItem> m2 = {{"A"}, {"y"}, {"B"}};
        if (shift > 0) {
            m1.push_back({"pad"});
            m2.push_back({"pad"});
        }
        disc.Title("mixed plain", m1, plain);
        disc.Title("mixed secondary", m2, secondary);
        disc.Title("all secondary 1", {{"C"}, {"z"}, {"D"}}, secondary);
        disc.Title("all secondary 2", {{"C"}, {"w"}, {"D"}}, secondary);
        TV2HdDiscriminator analysis(disc.project, false, false);
        ASSERT_TRUE(analysis.Distribute(false, false, false));
        // In the mixed group the title with secondary video is the commented version and goes to
        // the bonuses. In the other group both titles have secondary video, so it does not tell
        // them apart and neither is moved.
        EXPECT_THAT(Names(analysis.Bonuses()), ElementsAre("mixed secondary"));
        EXPECT_FALSE(disc.Find("all secondary 2")->KindSet.Contains(K::v2pkCommentedVersion));
    }
}

TEST(HdDiscriminator, RepeatingTitleIsASlideShowAndLeaves) {
    AnalysisProject disc;
    disc.Clip("A", 100);
    disc.Clip("S", 1);
    disc.Title("feature", {{"A"}});
    // Clip S plays from 0 to 10 seconds and then from 5 to 60, so five seconds come twice and the
    // title counts as repeating.
    disc.Title("loop", {{"S", 0, SecondsTicks(10)}, {"S", SecondsTicks(5), SecondsTicks(60)}});
    TV2HdDiscriminator analysis(disc.project, false, false);
    TDscrHdList& unknown = analysis.UnKnown();
    // The pass is called directly with a list of its own, so the moved title can still be looked
    // at; a whole distribution leaves the slide show list empty.
    TDscrHdList shows(&analysis, &analysis.Trash());
    MoveRepeatingTitles(unknown, shows, {K::v2pkSlideShow});
    EXPECT_THAT(Names(shows), ElementsAre("loop"));
    EXPECT_EQ(disc.Find("loop")->KindSet, EV2PlaylistKindSet{K::v2pkSlideShow});
}

// The longest title runs 100 minutes. An inner title of 99 is within 2 % and is trashed, and so is
// the much shorter one of 60, while 95 lies between the two limits and stays.
TEST(HdDiscriminator, CoveredTitlesAgainstTheLongest) {
    struct Row {
        double innerMinutes;
        bool trashed;
    };
    for (const Row row : {Row{95, false}, Row{60, true}, Row{99, true}}) {
        SCOPED_TRACE(row.innerMinutes);
        AnalysisProject disc;
        disc.Clip("A", 50);
        disc.Clip("B", 50);
        disc.Title("long", {{"A"}, {"B"}});
        // A gives the first 50 minutes and the out point in B supplies the rest: for 95 minutes,
        // the first 45 of B.
        disc.Title("inner", {{"A"}, {"B", 0, MinutesTicks(row.innerMinutes - 50)}});
        TV2HdDiscriminator analysis(disc.project, false, false);
        TDscrHdList& unknown = analysis.UnKnown();
        // The pass measures the other titles against the longest, so the list is put in order of
        // falling duration before the call.
        unknown.SortWith(CompareByDurationDesc);
        TDscrHdList trash(&analysis);
        TrashCoveredTitles(unknown, trash, {K::v2pkTrash});
        EXPECT_EQ(Names(trash),
                  row.trashed ? std::vector<std::string>{"inner"} : std::vector<std::string>{});
    }
}

// With connection 0 the three items do not count as one continuous title, so the main feature
// becomes a dummy with one part for each clip.
TEST(HdDiscriminator, ADiscontinuousFeatureIsSplitIntoParts) {
    AnalysisProject disc;
    for (const char* clip : {"A", "B", "C"})
        disc.Clip(clip, 40);
    disc.Title("feature", {{"A"}, {"B"}, {"C"}}, {.connection = 0});
    TV2HdDiscriminator analysis(disc.project, false, false);
    ASSERT_TRUE(analysis.Distribute(false, false, true));
    TDscrHdList& main = analysis.MainFeatures();
    ASSERT_EQ(main.Count(), 1u);
    EXPECT_TRUE(main.GetEntry(0).isDummy());
    EXPECT_TRUE(main.FResultType.Contains(R::v2dtrParts));
    const TDscrHdList& parts = *main.GetEntry(0).FParts;
    ASSERT_EQ(parts.Count(), 3u);
    const char* clips[] = {"A", "B", "C"};
    for (std::size_t p = 0; p < 3; ++p) {
        const TVscHdPlaylist& part = *parts.GetEntry(p).Playlist();
        // Each part is a playlist of its own, named after the clip it plays, so this also checks
        // that the parts are in playing order.
        EXPECT_EQ(part.PlaylistPath, "playlist." + AnalysisProject::ClipPath(clips[p]));
        EXPECT_EQ(part.CategoryOrder, static_cast<std::int32_t>(p));
        EXPECT_TRUE(part.KindSet.Contains(K::v2pkPart));
        // The displayed number starts at 1 while CategoryOrder starts at 0, so part 0 ends in 1.
        // Adding to a character like this works for up to nine parts.
        EXPECT_EQ(parts.GetEntry(p).FKindSetToText.back(), static_cast<char>('1' + p));
    }
    EXPECT_NE(disc.Find("feature"), nullptr); // the project keeps the whole playlist
    TDscrHDListEnumerator walk(main);
    std::vector<const TVscHdPlaylist*> walked;
    while (walk.MoveNext())
        walked.push_back(walk.GetCurrent()->Playlist());
    ASSERT_EQ(walked.size(), 3u);
    // The same pointer is expected, so the walk delivers the parts held in the list and not the
    // whole playlist.
    EXPECT_EQ(walked[1], parts.GetEntry(1).Playlist());
}

// 30 and 20 minutes are below 40 % of 100, so both are bonuses. Order runs on from the main
// features into the bonuses as 0, 1, 2, while CategoryOrder starts again at 0 in the second list.
TEST(HdDiscriminator, NumbersTitlesAcrossLists) {
    AnalysisProject disc;
    disc.Clip("A", 100);
    disc.Clip("B", 30);
    disc.Clip("C", 20);
    disc.Title("feature", {{"A"}});
    disc.Title("making of", {{"B"}});
    disc.Title("trailer", {{"C"}});
    TV2HdDiscriminator analysis(disc.project, false, false);
    ASSERT_TRUE(analysis.Distribute(false, false, false));
    // Bonuses come longest first.
    EXPECT_EQ(disc.Find("feature")->Order, 0);
    EXPECT_EQ(disc.Find("making of")->Order, 1);
    EXPECT_EQ(disc.Find("trailer")->Order, 2);
    EXPECT_EQ(disc.Find("feature")->CategoryOrder, 0);
    EXPECT_EQ(disc.Find("making of")->CategoryOrder, 0);
    EXPECT_EQ(disc.Find("trailer")->CategoryOrder, 1);
    // The text counts from 1, so category order 1 is shown as 2.
    EXPECT_EQ(analysis.Bonuses().GetEntry(1).FKindSetToText.back(), '2');
}

TEST(HdDiscriminator, RemovesTheStreamsAskedFor) {
    AnalysisProject disc;
    disc.Clip("A", 100);
    disc.Title("feature", {{"A"}}, {.secondaryVideo = true, .menu = true});
    // The streams are marked before the analysis is built, so it meets them in this state. The
    // reference stays usable after the distribution because the feature remains in the project.
    auto& item = disc.Find("feature")->PlayItems.Items(0);
    item.PGStreams.Items(0).IsExternal = true;
    item.PrimaryAudioStreams.Items(0).StreamKind = EStreamKind::skBonus;
    // A second audio stream that has to survive. Without it the title would lose its whole primary
    // audio.
    AddStream(item.PrimaryAudioStreams, 0x1101, 0x81).StreamAttribute.AudioPresentationType = 6;
    TV2HdDiscriminator analysis(disc.project, false, false);
    ASSERT_TRUE(analysis.Distribute(true, true, false));
    EXPECT_EQ(item.PGStreams.Count(), 0u);
    EXPECT_EQ(item.IGStreams.Count(), 0u);
    EXPECT_EQ(item.SecondaryVideoStreams.Count(), 0u);
    // The stream marked skBonus is gone and 0x1101 has moved up to index 0. The wrapper must
    // report the same count, so what it knows of the streams has to follow the removal.
    ASSERT_EQ(item.PrimaryAudioStreams.Count(), 1u);
    EXPECT_EQ(item.PrimaryAudioStreams.Items(0).PID, 0x1101);
    EXPECT_EQ(analysis.MainFeatures().GetEntry(0).AudioStreamCount(), 1u);
}

// An audio code without a grade ranks as 0 and does not stop the analysis. The raw code can still
// be read from the stream.
TEST(HdDiscriminator, UnknownAudioCodeGradesZeroAndTheDiscIsAnalysed) {
    AnalysisProject disc;
    disc.Clip("A", 100);
    disc.Title("feature", {{"A"}}, {.audioCoding = 0x42});
    TV2HdDiscriminator analysis(disc.project, false, false);
    ASSERT_TRUE(analysis.Distribute(false, false, false));
    const TDscrHdPlaylistWrapper& feature = analysis.MainFeatures().GetEntry(0);
    EXPECT_EQ(feature.FBestAudioCodec.codec, 0);
    EXPECT_EQ(feature.GetAudioStreamCodecId(0), 0x42);
}

TEST(HdDiscriminator, UnusablePlaylistStaysInTheProjectUntouched) {
    AnalysisProject disc;
    disc.Clip("A", 100);
    disc.Title("feature", {{"A"}});
    TVscHdPlaylist& empty = AddPlaylist(disc.project);
    empty.SetPlaylistName("empty");
    TV2HdDiscriminator analysis(disc.project, false, false);
    // A playlist without play items is put in the trash list by the constructor, before any
    // distribution.
    EXPECT_THAT(Names(analysis.Trash()), ElementsAre("empty"));
    ASSERT_TRUE(analysis.Distribute(false, false, false));
    // Unlike the titles discarded in the case table it stays in the project, and the count of 0
    // shows that the analysis holds no reference to it.
    ASSERT_NE(disc.Find("empty"), nullptr);
    EXPECT_EQ(disc.Find("empty")->RefCount(), 0);
}

// The wrapper's stream calls take an index and have a fixed answer past the end: PID 0, codec
// 0xFFFF and hdcsUnknown for a state, while setting has no effect.
TEST(HdDiscriminator, WrapperAnswersThroughTheOverviews) {
    AnalysisProject disc;
    disc.Clip("A", 100);
    disc.Title("feature", {{"A"}}, {.videoFormat = 4});
    TV2HdDiscriminator analysis(disc.project, false, false);
    ASSERT_TRUE(analysis.Distribute(false, false, false));
    TDscrHdPlaylistWrapper& w = analysis.MainFeatures().GetEntry(0);
    // FVideoCodec carries the video format code the title was built with.
    EXPECT_EQ(w.FVideoCodec, 4);
    EXPECT_EQ(w.GetAudioStreamPID(0), 0x1100);
    EXPECT_EQ(w.GetAudioStreamLanguageCode(0), "eng");
    EXPECT_EQ(w.GetAudioStreamShortDescription(0), Iso639ByCode("eng").Name);
    EXPECT_EQ(w.GetAudioStreamPID(1), 0);
    EXPECT_EQ(w.GetAudioStreamCodecId(5), 0xFFFF);
    EXPECT_EQ(w.GetPgstreamPID(0), 0x1200);
    EXPECT_EQ(w.GetVideoStreamEnabledState(3), EHDCheckState::hdcsUnknown);
    // Writes through to the stream in the playlist, which is then read without going through the
    // wrapper.
    w.SetAudioStreamEnabledState(0, EHDCheckState::hdcsNo);
    EXPECT_EQ(disc.Find("feature")->PlayItems.Items(0).PrimaryAudioStreams.Items(0).Enabled(),
              EHDCheckState::hdcsNo);
    w.SetPgStreamEnabledState(9, EHDCheckState::hdcsNo); // past the end: nothing
}

// Clips of 3 and 5 minutes both become main features with no bonus split off, and Clip 1 comes
// first although it is added second. The clip without audio ends up in neither list.
TEST(HdDiscriminator, AvchdClipsAreMainFeaturesNamedByTheirPlaylists) {
    AnalysisProject disc(EVscSourceType::pstAVCHD);
    disc.Clip("A", 3);
    disc.Clip("B", 5);
    disc.Clip("C", 4);
    disc.Title("Clip 2", {{"B"}});
    disc.Title("Clip 1", {{"A"}});
    disc.Title("silent", {{"C"}}, NoAudio());
    TV2HdDiscriminator analysis(disc.project, false, false);
    ASSERT_TRUE(analysis.Distribute(false, false, false));
    EXPECT_EQ(analysis.ResultType(), EV2DiscriminatorTypeResultSet{R::v2dtrAvchd});
    EXPECT_THAT(Names(analysis.MainFeatures()), ElementsAre("Clip 1", "Clip 2"));
    EXPECT_THAT(Names(analysis.Bonuses()), IsEmpty());
    const TDscrHdPlaylistWrapper& first = analysis.MainFeatures().GetEntry(0);
    // The text is the playlist name as it stands. v2pkNoNumber goes with that, whereas the parts
    // and bonuses above end in their number.
    EXPECT_EQ(first.FKindSetToText, "Clip 1");
    EXPECT_TRUE(first.Playlist()->KindSet.Contains(K::v2pkNoNumber));
    EXPECT_TRUE(first.Playlist()->KindSet.Contains(K::v2pkAvchdClip));
}

// The metadata title wins over the image's file name, which wins over the folder that holds the
// disc structure. Where there is no such folder the label of the mounted device is used, and
// failing that the text of the result.
TEST(HdDiscriminator, NamesTheDisc) {
    test::ScratchFolder folder;
    // A plain file plays the drive. The mount table names it as the device behind / and the link
    // in by-label points to it, so a label can be found without a disc.
    const auto device = folder.path() / "sr0";
    std::ofstream(device).put('x');
    std::filesystem::create_directories(folder.path() / "by-label");
    // The link name spells the space as an escape, so it has to be decoded to give MY DISC.
    std::filesystem::create_symlink(device, folder.path() / "by-label" / "MY\\x20DISC");
    // The stream is a temporary that closes at the end of the statement, so the table is complete
    // on disk before it is read. Its second line belongs to another device and must not be picked
    // for /.
    std::ofstream(folder.path() / "mountinfo")
        << "36 35 98:0 / / rw - ext4 " << device.string() << " rw\n"
        << "40 36 11:0 / /media/other\\040disc ro - udf /dev/sr1 ro\n";
    struct Row {
        std::string structurePath;
        std::string source;
        std::string metadataTitle;
        bool labelled;
        std::string name; // empty: the result text
    };
    // In the second row the AVCHD folder is passed over, giving Film. In the third and fourth the
    // structure lies right under /, so there is no folder name to take and the label decides, or
    // the result text if no mount table exists.
    const std::vector<Row> rows = {
        {"/Movies/Film/BDMV/index.bdmv", "/Movies/Film", "", true, "Film"},
        {"/Film/AVCHD/BDMV/INDEX.BDM", "/Film", "", true, "Film"},
        {"/BDMV/index.bdmv", "/", "", true, "MY DISC"},
        {"/BDMV/index.bdmv", "/", "", false, ""},
        {"/Movies/Film/BDMV/index.bdmv", "/images/Holiday.iso", "", true, "Holiday"},
        {"/Movies/Film/BDMV/index.bdmv", "/images/Holiday.iso", "Meta title", true, "Meta title"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.structurePath + " " + row.source);
        AnalysisProject disc;
        disc.Clip("A", 100);
        disc.Title("feature", {{"A"}});
        disc.project.ClipFilesCollection.Items(0).OriginalStructurePath = row.structurePath;
        if (!row.metadataTitle.empty()) {
            THDBdmTCollection info;
            info.Add().Title = row.metadataTitle;
            disc.project.SetHdInfo(info);
        }
        TV2HdDiscriminator analysis(disc.project, false, false);
        analysis.FSrcModelPath = row.source;
        // No file called none is created, which leaves the lookup without a mount table.
        analysis.LabelSources = {folder.path() / (row.labelled ? "mountinfo" : "none"),
                                 folder.path() / "by-label"};
        ASSERT_TRUE(analysis.Distribute(false, false, false));
        EXPECT_EQ(analysis.name(),
                  row.name.empty() ? DiscriminatorResultToString(analysis.ResultType()) : row.name);
    }
}

// Five steps give six records, 0 to 5, because the start is posted as well. The six pumps match
// them: pending events are processed as often as a record is posted.
TEST(HdDiscriminator, PostsEveryStepOfTheDistribution) {
    struct Sink : IHdProgressSink {
        std::vector<THdProgressRecord> records;
        int pumps = 0;
        void Post(const THdProgressRecord& r) override { records.push_back(r); }
        void ProcessPendingEvents() override { ++pumps; }
    } sink;
    AnalysisProject disc;
    disc.Clip("A", 100);
    disc.Title("feature", {{"A"}});
    TV2HdDiscriminator analysis(disc.project, false, false);
    analysis.FHandle = &sink;
    ASSERT_TRUE(analysis.Distribute(false, false, false));
    std::vector<std::uint32_t> steps;
    for (const THdProgressRecord& r : sink.records) {
        EXPECT_EQ(r.kind, kHdProgressDistribute);
        EXPECT_EQ(r.total, 5);
        EXPECT_EQ(r.flag, 1u);
        steps.push_back(r.done);
    }
    EXPECT_THAT(steps, ElementsAre(0u, 1u, 2u, 3u, 4u, 5u));
    EXPECT_EQ(sink.pumps, 6);
}

// The copy must own a project of its own. It is read after the source analysis and its project are
// destroyed, so a pointer left into either would dangle.
TEST(HdDiscriminator, CopiesAreIndependentOfTheSource) {
    TV2HdDiscriminator copy;
    {
        auto disc = std::make_unique<AnalysisProject>();
        for (const char* clip : {"A", "B", "C"})
            disc->Clip(clip, 40);
        disc->Clip("D", 30);
        // Connection 0 splits the feature into three parts, and 30 of 120 minutes makes the other
        // title a bonus, so the copy has to carry nested lists as well as flat ones.
        disc->Title("feature", {{"A"}, {"B"}, {"C"}}, {.connection = 0});
        disc->Title("bonus", {{"D"}});
        auto source = std::make_unique<TV2HdDiscriminator>(disc->project, false, false);
        ASSERT_TRUE(source->Distribute(false, false, false));
        // Set by hand, so the copy's name has to come from the source and cannot be worked out
        // again from the disc.
        source->FName = "copied";
        source->AssignTo(copy);
        source.reset();
        disc.reset(); // the source's project is gone before the copy is read
    }
    ASSERT_NE(copy.Controller(), nullptr);
    EXPECT_TRUE(copy.FOwnsProject);
    EXPECT_EQ(copy.name(), "copied");
    EXPECT_THAT(Names(copy.Bonuses()), ElementsAre("bonus"));
    const TDscrHdPlaylistWrapper& feature = copy.MainFeatures().GetEntry(0);
    // Covers the entry's own playlist. The loop below covers the parts, which hang one level lower
    // and have to be moved to the new project as well.
    EXPECT_EQ(feature.Playlist()->Project(), copy.Controller());
    TDscrHDListEnumerator walk = copy.MainFeatures().GetEnumerator();
    std::size_t parts = 0;
    while (walk.MoveNext()) {
        EXPECT_EQ(walk.GetCurrent()->Playlist()->Project(), copy.Controller());
        ++parts;
    }
    EXPECT_EQ(parts, 3u);
}

TEST(HdDiscriminator, CheckStateAndEnabledDurationOverTheResultLists) {
    AnalysisProject disc;
    disc.Clip("A", 100);
    disc.Clip("B", 30);
    disc.Title("feature", {{"A"}});
    disc.Title("bonus", {{"B"}});
    TV2HdDiscriminator analysis(disc.project, false, false);
    ASSERT_TRUE(analysis.Distribute(false, false, false));
    EXPECT_EQ(analysis.Enabled(), EHDCheckState::hdcsYes);
    // Turning off the bonuses alone leaves a mixture over the result lists, which is reported as
    // hdcsChilds.
    analysis.Bonuses().SetEnabled(EHDCheckState::hdcsNo);
    EXPECT_EQ(analysis.Enabled(), EHDCheckState::hdcsChilds);
    analysis.SetEnabled(EHDCheckState::hdcsChilds); // ignored
    EXPECT_EQ(analysis.Enabled(), EHDCheckState::hdcsChilds);
    analysis.SetEnabled(EHDCheckState::hdcsNo);
    EXPECT_EQ(analysis.Enabled(), EHDCheckState::hdcsNo);
    // The duration is in seconds and follows the playlists' own enabled state, which the check
    // state of the analysis has not changed: (100 + 30) * 60 = 7800. Turning off the bonus
    // playlist itself leaves 6000.
    EXPECT_NEAR(analysis.GetEnabledDuration(), 130 * 60, 0.01);
    disc.Find("bonus")->SetEnabled(EHDCheckState::hdcsNo);
    EXPECT_NEAR(analysis.GetEnabledDuration(), 100 * 60, 0.01);
}

} // namespace hd_discriminator_test
} // namespace pelvor::testing
