// The analysis base and the Blu-ray result lists: maxima, moves, check states, numbering,
// freeing titles, the main-title walk and progress.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bluray/analysis/hd_grouping_passes.h"
#include "bluray/database/hd_errors.h"
#include "tests/bluray/analysis_fixture.h"

namespace pelvor::testing {
namespace hd_discriminator_lists_test {

using ::testing::ElementsAre;
using K = EV2PlaylistKind;
using R = EV2DiscriminatorTypeResult;
using S = EHDCheckState;

// Builds a level 0 wrapper without a playlist, so the measures are exactly the numbers passed in
// and a list can be exercised without a project.
std::unique_ptr<TDscrHdPlaylistWrapper> Wrapper(double sdRatio, std::int64_t duration = 0,
                                                std::int64_t size = 0) {
    auto w = std::make_unique<TDscrHdPlaylistWrapper>(0);
    w->FSdRatio = sdRatio;
    w->FDuration = duration;
    w->FSize = size;
    return w;
}

// The ratio is 0 for each wrapper made here, so the entries tie in the default sort and differ
// just in their check state.
std::unique_ptr<TDscrHdPlaylistWrapper> WithState(S state) {
    auto w = Wrapper(0);
    w->FEnabled = state;
    return w;
}

// The first entry has the best ratio and size, the second the longest duration. Removing the first
// therefore lowers the ratio from 10.0 to 4.0 and the size from 7 to 3, while the duration stays
// at 900. An emptied list goes back to zero maxima, and an index past the end raises instead of
// being ignored.
TEST(HdList, DeletingRecomputesTheMaximaTheEntryReached) {
    TDscrHdList list(nullptr);
    list.AddEntry(Wrapper(10.0, 500, 7));
    list.AddEntry(Wrapper(4.0, 900, 3));
    EXPECT_EQ(list.FMaxSdRatio, 10.0);
    EXPECT_EQ(list.FMaxDuration, 900);
    list.DeleteEntry(0); // sorted by ratio: the 10.0 entry is first
    EXPECT_EQ(list.FMaxSdRatio, 4.0);
    EXPECT_EQ(list.FMaxSize, 3);
    EXPECT_EQ(list.FMaxDuration, 900);
    list.DeleteEntry(0);
    EXPECT_EQ(list.FMaxSdRatio, 0.0);
    EXPECT_EQ(list.FMaxDuration, 0);
    EXPECT_EQ(list.FMaxSize, 0);
    EXPECT_THROW(list.DeleteEntry(0), std::out_of_range);
}

TEST(HdList, SortsAreStableAndEveryChangeMakesTheListUnstable) {
    TDscrHdList list(nullptr);
    EXPECT_TRUE(list.FStable);
    for (int i = 0; i < 4; ++i) {
        // Ratios run 1, 2, 1, 2 for insertion numbers 0 to 3. Sorting puts the higher ratio first
        // and keeps equal ones in insertion order, which gives 1, 3, 0, 2.
        auto w = Wrapper(i % 2 ? 2.0 : 1.0);
        w->FPrivateOrder = i;
        list.AddEntry(std::move(w));
    }
    EXPECT_FALSE(list.FStable);
    std::vector<std::int32_t> order;
    for (std::size_t i = 0; i < list.Count(); ++i)
        order.push_back(list.GetEntry(i).FPrivateOrder);
    EXPECT_THAT(order, ElementsAre(1, 3, 0, 2));
    // Set by hand so that the next call can show that replacing an entry clears the flag, just as
    // adding did.
    list.FStable = true;
    list.SetEntry(0, Wrapper(0));
    EXPECT_FALSE(list.FStable);
}

// A list answers from its entries. An empty list is No, Yes beside No gives Childs, and an entry
// that is itself Childs gives way to Yes but lifts No to Childs.
TEST(HdList, CheckStates) {
    struct Row {
        std::vector<S> entries;
        S list;
    };
    const Row rows[] = {
        {{}, S::hdcsNo},
        {{S::hdcsNo, S::hdcsChilds}, S::hdcsChilds},
        {{S::hdcsYes, S::hdcsChilds}, S::hdcsYes},
        {{S::hdcsNo, S::hdcsNo}, S::hdcsNo},
        {{S::hdcsYes, S::hdcsNo}, S::hdcsChilds},
    };
    for (const Row& row : rows) {
        TDscrHdList list(nullptr);
        for (S state : row.entries)
            list.AddEntry(WithState(state));
        EXPECT_EQ(list.Enabled(), row.list);
    }
    TDscrHdList list(nullptr);
    list.AddEntry(WithState(S::hdcsNo));
    // Childs describes a mixture and is not applied to entries, so the entry stays at No. Yes is
    // passed down and read back.
    list.SetEnabled(S::hdcsChilds);
    EXPECT_EQ(list.Enabled(), S::hdcsNo);
    list.SetEnabled(S::hdcsYes);
    EXPECT_EQ(list.Enabled(), S::hdcsYes);
}

// A dummy reads its state across its child lists: missing and empty lists both count as No, and a
// Yes version beside a No angle gives Childs. Setting Yes has to reach both lists, since one
// remaining No would still give Childs.
TEST(HdList, DummyCombinesItsChildren) {
    TDscrHdPlaylistWrapper dummy(0);
    dummy.FDummy = true;
    EXPECT_EQ(dummy.Enabled(), S::hdcsNo); // no child lists at all
    dummy.FVersions = std::make_unique<TDscrHdList>(nullptr);
    dummy.FAngles = std::make_unique<TDscrHdList>(nullptr);
    EXPECT_EQ(dummy.Enabled(), S::hdcsNo);
    dummy.FVersions->AddEntry(WithState(S::hdcsYes));
    dummy.FAngles->AddEntry(WithState(S::hdcsNo));
    EXPECT_EQ(dummy.Enabled(), S::hdcsChilds);
    dummy.SetEnabled(S::hdcsChilds);
    EXPECT_EQ(dummy.Enabled(), S::hdcsChilds);
    dummy.SetEnabled(S::hdcsYes);
    EXPECT_EQ(dummy.Enabled(), S::hdcsYes);
}

TEST(HdList, MoveTakesTheTitleChildrenAndMeasures) {
    AnalysisProject disc;
    disc.Clip("A", 100);
    TVscHdPlaylist& playlist = disc.Title("t", {{"A"}});
    playlist.KindSet = {K::v2pkBonus, K::v2pkTrash};
    TDscrHdList from(nullptr), to(nullptr);
    auto w = std::make_unique<TDscrHdPlaylistWrapper>(1);
    // The move is checked against real measures, so the wrapper has to be filled from the playlist
    // first.
    ASSERT_TRUE(w->FillFromPlaylist(playlist));
    w->FVersions = std::make_unique<TDscrHdList>(nullptr);
    w->FVersions->AddEntry(Wrapper(1));
    w->FPrivateOrder = 7;
    from.AddEntry(std::move(w));
    // The first set is taken out of the title's kinds before the second is put in: Bonus and Trash
    // go, then Trash and MainFeature come, so Trash, named in both, survives. With the steps
    // swapped it would be lost. kUp takes the level from 1 to 0.
    from.MoveEntry(0, to, {K::v2pkBonus, K::v2pkTrash}, {K::v2pkTrash, K::v2pkMainFeature},
                   EMoveLevel::kUp);
    ASSERT_TRUE(from.Empty());
    const TDscrHdPlaylistWrapper& moved = to.GetEntry(0);
    EXPECT_EQ(moved.FLevel, 0);
    EXPECT_EQ(moved.Playlist(), &playlist);
    EXPECT_EQ(playlist.KindSet, (EV2PlaylistKindSet{K::v2pkTrash, K::v2pkMainFeature}));
    // The duration agrees with the playlist's stripped duration, and the private order starts
    // again at 0 instead of carrying the 7 over.
    EXPECT_EQ(moved.Duration(), playlist.StrippedDuration());
    EXPECT_EQ(moved.FPrivateOrder, 0);
    ASSERT_TRUE(moved.hasVersions());
    EXPECT_EQ(moved.FVersions->Count(), 1u);
}

// This dummy has no playlist to be filled from, so the move must carry the flag itself. The Yes
// read at the end comes from the angle, which shows that the children came along and that the
// state is still combined from them.
TEST(HdList, AMovedDummyStaysADummy) {
    TDscrHdList from(nullptr), to(nullptr);
    auto dummy = Wrapper(1);
    dummy->FDummy = true;
    dummy->FAngles = std::make_unique<TDscrHdList>(nullptr);
    dummy->FAngles->AddEntry(WithState(S::hdcsYes));
    from.AddEntry(std::move(dummy));
    from.MoveEntry(0, to, {}, {}, EMoveLevel::kSame);
    EXPECT_TRUE(to.GetEntry(0).isDummy());
    EXPECT_EQ(to.GetEntry(0).Enabled(), S::hdcsYes);
}

// Parts hung under the first title of a group keep the grouping made below it.
TEST(HdList, PartsOfADummyGoToItsFirstTitleKeepingItsGroup) {
    AnalysisProject disc;
    disc.Clip("A", 100);
    TDscrHdList list(nullptr);
    // The holder starts as an ordinary title with a version and a part, and the version has an
    // angle of its own, so the grouping has to work on two levels.
    auto holder = std::make_unique<TDscrHdPlaylistWrapper>(0);
    holder->FPlaylist = &disc.Title("holder", {{"A"}});
    holder->FVersions = std::make_unique<TDscrHdList>(nullptr);
    holder->FParts = std::make_unique<TDscrHdList>(nullptr);
    holder->FParts->AddEntry(Wrapper(1));
    auto version = std::make_unique<TDscrHdPlaylistWrapper>(1);
    version->FPlaylist = &disc.Title("version", {{"A"}});
    version->FDuration = 1; // sorts before the holder's new wrapper
    version->FAngles = std::make_unique<TDscrHdList>(nullptr);
    auto angle = std::make_unique<TDscrHdPlaylistWrapper>(2);
    angle->FPlaylist = &disc.Title("angle", {{"A"}});
    version->FAngles->AddEntry(std::move(angle));
    holder->FVersions->AddEntry(std::move(version));
    list.AddEntry(std::move(holder));
    GroupChildrenUnderDummies(list);
    // Both titles with children become dummies, with the title itself wrapped as one of the
    // children. The inner group holds the angle and the version, the outer one that group and the
    // holder. The bare asterisk is the part, which has no playlist to name it.
    EXPECT_THAT(Names(list), ElementsAre("*[*[angle, version, *], holder]"));
    const TDscrHdPlaylistWrapper& first = list.GetEntry(0).FVersions->GetEntry(0);
    EXPECT_TRUE(first.hasParts());
    // The parts have moved and were not copied: the outer dummy is left without them.
    EXPECT_FALSE(list.GetEntry(0).hasParts());
}

// Two numbers are given out side by side. Order counts titles through the whole tree and a dummy
// takes none, hence 0, 1, 2. CategoryOrder counts positions within one list: the versions get 0
// and 1 in theirs, while the dummy uses up 0 in the outer list and leaves 1 for the plain title.
TEST(HdList, NumbersDummyChildrenInTheirOwnList) {
    AnalysisProject disc;
    disc.Clip("A", 100);
    TVscHdPlaylist* titles[3];
    for (auto*& t : titles)
        t = &disc.Title("t", {{"A"}});
    TDscrHdList list(nullptr);
    list.DropOrder();
    auto dummy = std::make_unique<TDscrHdPlaylistWrapper>(0);
    dummy->FDummy = true;
    dummy->FVersions = std::make_unique<TDscrHdList>(nullptr);
    dummy->FVersions->DropOrder();
    for (int v = 0; v < 2; ++v) {
        auto version = std::make_unique<TDscrHdPlaylistWrapper>(1);
        version->FPlaylist = titles[v];
        dummy->FVersions->AddEntry(std::move(version));
    }
    list.AddEntry(std::move(dummy));
    auto plain = std::make_unique<TDscrHdPlaylistWrapper>(0);
    plain->FPlaylist = titles[2];
    list.AddEntry(std::move(plain));
    std::int32_t order = 0, category = 0;
    list.NumberEntries(order, category);
    EXPECT_EQ(titles[0]->Order, 0);
    EXPECT_EQ(titles[1]->Order, 1);
    EXPECT_EQ(titles[2]->Order, 2);
    EXPECT_EQ(titles[0]->CategoryOrder, 0);
    EXPECT_EQ(titles[1]->CategoryOrder, 1);
    EXPECT_EQ(titles[2]->CategoryOrder, 1);
}

// Of v1, v2 and v3 just v3 stays in the list. v1 has no other holder and leaves the project; v2
// has a second reference, so its count drops from 2 to 1 and the playlist lives on.
TEST(HdList, FreeingChildrenKeepsTheLastOfEachList) {
    AnalysisProject disc;
    disc.Clip("A", 100);
    TDscrHdPlaylistWrapper holder(0);
    holder.FVersions = std::make_unique<TDscrHdList>(nullptr);
    holder.FVersions->DropOrder();
    for (const char* name : {"v1", "v2", "v3"}) {
        TVscHdPlaylist& playlist = disc.Title(name, {{"A"}});
        ASSERT_TRUE(holder.FVersions->AddWrappedPlaylist(playlist, {K::v2pkVersion}, 0));
    }
    disc.Find("v2")->AddRef(); // held twice: released, not freed
    holder.FreeChildrenPlaylists();
    EXPECT_EQ(disc.Find("v1"), nullptr);
    ASSERT_NE(disc.Find("v2"), nullptr);
    EXPECT_EQ(disc.Find("v2")->RefCount(), 1);
    EXPECT_NE(disc.Find("v3"), nullptr);
    EXPECT_EQ(holder.FVersions->Count(), 1u);
}

// The enumerator yields what plays as the main title. It follows the first entry down through
// dummies; with v2dtrParts in the result type it delivers the parts found there in order,
// otherwise a single title.
TEST(HdList, MainTitleWalk) {
    // A list read whole, an empty list of parts, and a walk that finds no parts yield nothing.
    TDscrHdList all(nullptr);
    all.AddEntry(Wrapper(1));
    all.FParseMode = EParseMode::dscrpmAll;
    TDscrHdList emptyParts(nullptr);
    emptyParts.FResultType = {R::v2dtrParts};
    TDscrHdList noParts(nullptr);
    noParts.FResultType = {R::v2dtrParts};
    noParts.AddEntry(Wrapper(1));
    for (const TDscrHdList* list : {&all, &emptyParts, &noParts}) {
        TDscrHDListEnumerator walk(*list);
        EXPECT_FALSE(walk.MoveNext());
        EXPECT_EQ(walk.GetCurrent(), nullptr);
    }
    // Down through the first entry's angles to its parts.
    TDscrHdList main(nullptr);
    main.FResultType = {R::v2dtrParts};
    auto dummy = Wrapper(1);
    dummy->FDummy = true;
    // The parts hang below the dummy's angle and not on the dummy itself, so the walk has to
    // descend before it finds them.
    dummy->FAngles = std::make_unique<TDscrHdList>(nullptr);
    auto angle = Wrapper(1);
    angle->FParts = std::make_unique<TDscrHdList>(nullptr);
    angle->FParts->DropOrder();
    for (int p = 0; p < 2; ++p) {
        auto part = Wrapper(1);
        part->FPrivateOrder = p;
        angle->FParts->AddEntry(std::move(part));
    }
    dummy->FAngles->AddEntry(std::move(angle));
    main.AddEntry(std::move(dummy));
    TDscrHDListEnumerator walk(main);
    std::vector<std::int32_t> parts;
    while (walk.MoveNext())
        parts.push_back(walk.GetCurrent()->FPrivateOrder);
    EXPECT_THAT(parts, ElementsAre(0, 1));
    // Without parts, a dummy stands for its first child.
    TDscrHdList plain(nullptr);
    auto holder = Wrapper(1);
    holder->FDummy = true;
    holder->FVersions = std::make_unique<TDscrHdList>(nullptr);
    auto version = Wrapper(1);
    TDscrHdPlaylistWrapper* first = version.get();
    holder->FVersions->AddEntry(std::move(version));
    plain.AddEntry(std::move(holder));
    TDscrHDListEnumerator plainWalk(plain);
    ASSERT_TRUE(plainWalk.MoveNext());
    // Compared by address, because these wrappers have no playlists to tell them apart. The next
    // step ends the walk after this one title.
    EXPECT_EQ(plainWalk.GetCurrent(), first);
    EXPECT_FALSE(plainWalk.MoveNext());
}

// The list is empty, so the error comes from the missing target and not from copying an entry.
TEST(HdList, CloningIntoNoListRaises) {
    THdVsController project;
    TDscrHdList list(nullptr);
    EXPECT_THROW(list.CloneInto(nullptr, project), EHdAssignError);
}

// An entry whose sole children are merged copies gives the grouping no versions or angles to put
// under a dummy. It raises instead of skipping the entry.
TEST(HdList, OnlyMergedChildrenCannotBeGrouped) {
    TDscrHdList list(nullptr);
    auto w = Wrapper(1);
    w->FMerge = std::make_unique<TDscrHdList>(nullptr);
    w->FMerge->AddEntry(Wrapper(1));
    list.AddEntry(std::move(w));
    EXPECT_THROW(GroupChildrenUnderDummies(list), std::invalid_argument);
}

// An extract counts as contiguous if its clips follow one another in the container without a gap
// and in the same order. Of A, B, C the runs B, C and A qualify; A, C skips B, C, B is reversed,
// and A, B, C, A is longer than the container.
TEST(HdList, ContiguousExtracts) {
    AnalysisProject disc;
    for (const char* clip : {"A", "B", "C"})
        disc.Clip(clip, 10);
    TDscrHdPlaylistWrapper container(0), child(0);
    container.FPlaylist = &disc.Title("full", {{"A"}, {"B"}, {"C"}});
    struct Row {
        std::vector<std::string> clips;
        bool contiguous;
    };
    const Row rows[] = {{{"B", "C"}, true},
                        {{"A"}, true},
                        {{"A", "C"}, false},
                        {{"C", "B"}, false},
                        {{"A", "B", "C", "A"}, false}};
    for (const Row& row : rows) {
        std::vector<TitleItem> items;
        for (const auto& clip : row.clips)
            items.push_back({clip});
        // Each row adds another title to the same project. The child is pointed straight at the
        // new one, so the repeated name does not matter.
        child.FPlaylist = &disc.Title("part", items);
        EXPECT_EQ(IsContiguousExtract(child, container), row.contiguous) << row.clips.size();
    }
}

// Progress of the base: the sink gets an owned record, the event its own text.
class ProbeAnalysis : public TV2HdDiscriminator {};

// The sink and the event are separate outlets with a text each. Step 3 with the event text makes
// the handler build 3event, while the text meant for the sink does not appear there.
TEST(HdAnalysisProgress, PostsOwnedRecordsAndFiresTheEvent) {
    struct Sink : IHdProgressSink {
        std::vector<THdProgressRecord> records;
        void Post(const THdProgressRecord& r) override { records.push_back(r); }
    } sink;
    ProbeAnalysis analysis;
    std::vector<std::string> events;
    analysis.FOnProgress = [&](TV2BaseDiscriminator&, std::int32_t, std::int32_t step, std::int32_t,
                               const std::string& text) {
        events.push_back(std::to_string(step) + text);
    };
    analysis.DoProgress(0, 3, 5, "posted", "event", 9, true); // no sink: the event only
    EXPECT_THAT(events, ElementsAre("3event"));
    analysis.FHandle = &sink;
    // The last argument holds the event back, so the event list keeps its one entry while the sink
    // gets a record. The record's text is the fourth argument, empty here, and a total of -1 is
    // passed on as it is.
    analysis.DoProgress(2, 7, -1, "", "quiet", 9, false);
    EXPECT_THAT(events, ElementsAre("3event"));
    ASSERT_EQ(sink.records.size(), 1u);
    EXPECT_EQ(sink.records[0].total, -1);
    EXPECT_EQ(sink.records[0].kind, 9);
    EXPECT_EQ(sink.records[0].flag, 2u);
    EXPECT_EQ(sink.records[0].done, 7u);
    EXPECT_EQ(sink.records[0].text, "");
}

// AssignTo takes the base class, so a target of the wrong class is noticed at run time. Other
// derives straight from the base and supplies the overrides it needs to be created.
TEST(HdAnalysisProgress, AssigningToAnotherClassRaises) {
    struct Other : TV2BaseDiscriminator {
        EHDCheckState Enabled() const override { return EHDCheckState::hdcsNo; }
        void SetEnabled(EHDCheckState) override {}
        float GetEnabledDuration() const override { return 0; }
        bool Distribute(bool, bool, bool) override { return false; }
    } other;
    TV2HdDiscriminator analysis;
    EXPECT_THROW(analysis.AssignTo(other), EHdAssignError);
}

} // namespace hd_discriminator_lists_test
} // namespace pelvor::testing
