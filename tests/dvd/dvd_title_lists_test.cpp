// The lists and wrappers of the DVD title analysis over models built in memory: running
// maxima, moves, check states, the main-title walk, numbering, freeing titles, the wrapper's
// answers and kind texts, and deep copies against another model.
#include <gtest/gtest.h>

#include <memory>

#include "bluray/database/hd_errors.h"
#include "bluray/database/kind_texts.h"
#include "dvd/analysis/dvd_playlist_wrapper.h"
#include "dvd_title_builder.h"

namespace pelvor {
namespace dvd_title_lists_test {

using namespace pelvor::testing;
using K = EV2PlaylistKind;
using S = EHDCheckState;

// Cell numbers start at ten times the chain, so chain 1 has 10 and 11 and chain 2 has 20 and 21,
// and titles share no cells. The first cell number must fit in eight bits, which holds up to chain
// 25. An odd frame count loses one frame in the halving.
TitleSpec Title(std::int32_t chain, std::uint32_t frames, std::size_t audio = 0) {
    TitleSpec spec;
    spec.chain = chain;
    spec.number = chain;
    spec.cells = Cells(static_cast<std::uint8_t>(chain * 10), 2, frames / 2);
    for (std::size_t i = 0; i < audio; ++i)
        spec.audio.push_back({static_cast<std::uint16_t>(0x80 + i), "en"});
    return spec;
}

// Answers Count() when no entry has the chain, so callers must ask for a chain that is in the
// list.
std::size_t IndexOfChain(const TDscrDvdList& list, std::int32_t chain) {
    for (std::size_t i = 0; i < list.Count(); ++i)
        if (list.GetEntry(i).FLittleIndex == chain) return i;
    return list.Count();
}

// A wrapper of its own title in `model`.
std::unique_ptr<TDscrDvdPlaylistWrapper> Wrapped(TDvdVsController& model, std::int32_t chain,
                                                 std::uint8_t level = 0) {
    // The duration follows from the chain, 62 s for chain 1 and 64 s for chain 2, so a test can
    // recognise a title by its length. The title itself belongs to `model`, which has to outlive
    // the wrapper.
    auto w = std::make_unique<TDscrDvdPlaylistWrapper>(level);
    w->FillFromTitle(AddTitle(model, Title(chain, Seconds(60 + 2 * chain))));
    return w;
}

// Stands for a group and has no title of its own; the tests fill its child lists as they need
// them.
std::unique_ptr<TDscrDvdPlaylistWrapper> Dummy() {
    auto w = std::make_unique<TDscrDvdPlaylistWrapper>(0);
    w->FDummy = true;
    return w;
}

// Chain 2 leads in duration, audio count and size. Deleting it must bring the maxima down to those
// of chain 3, 90 s and two streams, whereas deleting chain 1 changes nothing. With no entries left
// the maxima return to 0.
TEST(DvdTitleListsTest, MaximaFollowAddsAndDeletes) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> deleted; // chains
        float duration;
        std::uint8_t audio;
        std::int64_t size;
    };
    // The sizes follow from the frame count, at 2048 bytes for each frame.
    const Case cases[] = {
        {"nothing", {}, 120, 3, Seconds(120) * 2048},
        {"the top entry", {2}, 90, 2, Seconds(90) * 2048},
        {"a lower entry", {1}, 120, 3, Seconds(120) * 2048},
        {"the last one", {2, 1, 3}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TitleDisc disc(
            {Title(1, Seconds(60), 1), Title(2, Seconds(120), 3), Title(3, Seconds(90), 2)});
        // The index is looked up again for each chain, because every deletion shifts the entries
        // behind it.
        for (std::int32_t chain : c.deleted)
            disc.titles.DeleteEntry(IndexOfChain(disc.titles, chain));
        EXPECT_FLOAT_EQ(disc.titles.MaxDuration(), c.duration);
        EXPECT_EQ(disc.titles.MaxAudioStreams(), c.audio);
        EXPECT_EQ(disc.titles.FMaxSize, c.size);
        EXPECT_EQ(disc.titles.FMaxSdRatio > 0, c.size > 0);
        EXPECT_FALSE(disc.titles.FStable);
    }
}

// Level changes are relative to the entry's own level: up from 1 gives 0, down from 1 gives 2.
// Moving up from 0 stays at 0, since the level is unsigned and must not wrap round.
TEST(DvdTitleListsTest, MovesPlaceTheWrapperByModeAndRemoveKindsBeforeAddingThem) {
    struct Case {
        EMoveLevel mode;
        std::uint8_t from;
        std::uint8_t to;
    };
    const Case cases[] = {{EMoveLevel::kUp, 1, 0},
                          {EMoveLevel::kUp, 0, 0},
                          {EMoveLevel::kSame, 1, 1},
                          {EMoveLevel::kDown, 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        TDvdVsController model;
        TDscrDvdList source;
        TDscrDvdList target;
        auto entry = Wrapped(model, 1, c.from);
        entry->FAngles->AddEntry(Wrapped(model, 2, c.from + 1));
        // Set before the wrapper is handed to the list, which takes ownership and leaves `entry`
        // empty.
        entry->Playlist()->KindSet = {K::v2pkUK, K::v2pkBonus};
        entry->FEntryPgc = true;
        entry->FTitleNumber = 4;
        entry->FAngleNumber = 3;
        source.AddEntry(std::move(entry));
        // Bonus is in both sets on purpose. Removing first and adding second leaves Bonus and
        // Angle; the other order would take Bonus out again and leave Angle alone.
        source.MoveEntry(0, target, {K::v2pkUK, K::v2pkBonus}, {K::v2pkBonus, K::v2pkAngle},
                         c.mode);
        EXPECT_TRUE(source.Empty());
        EXPECT_FLOAT_EQ(source.MaxDuration(), 0);
        ASSERT_EQ(target.Count(), 1u);
        const TDscrDvdPlaylistWrapper& moved = target.GetEntry(0);
        EXPECT_EQ(moved.FLevel, c.to);
        // The move carries the wrapper over but leaves its title where it was in the model.
        EXPECT_EQ(moved.Playlist(), &model.Playlists.Items(0));
        EXPECT_EQ(moved.Playlist()->KindSet, (EV2PlaylistKindSet{K::v2pkBonus, K::v2pkAngle}));
        EXPECT_EQ(moved.FLittleIndex, 1);
        EXPECT_TRUE(moved.FEntryPgc);
        EXPECT_EQ(moved.FTitleNumber, 4);
        EXPECT_EQ(moved.FAngleNumber, 3);
        EXPECT_FLOAT_EQ(moved.Duration(), 62);
        EXPECT_FLOAT_EQ(target.MaxDuration(), 62);
        ASSERT_TRUE(moved.hasAngles());
        EXPECT_EQ(moved.FAngles->GetEntry(0).FLittleIndex, 2);
    }
}

// A dummy has no title to hold a state or an order, so after the move its state must still come
// from its version, and its order is -1. The version loses its kinds with the dummy but does not
// receive the trash kind.
TEST(DvdTitleListsTest, AMovedDummyStillStandsForItsChildren) {
    TDvdVsController model;
    TDscrDvdList source;
    TDscrDvdList target;
    auto dummy = Dummy();
    dummy->FVersions->AddEntry(Wrapped(model, 1));
    dummy->FVersions->GetEntry(0).SetEnabled(S::hdcsNo);
    source.AddEntry(std::move(dummy));
    source.MoveEntry(0, target, AllPlaylistKinds(), {K::v2pkTrash}, EMoveLevel::kSame);
    const TDscrDvdPlaylistWrapper& moved = target.GetEntry(0);
    EXPECT_TRUE(moved.isDummy());
    EXPECT_EQ(moved.Enabled(), S::hdcsNo);
    EXPECT_EQ(moved.Order(), -1);
    EXPECT_EQ(moved.FVersions->GetEntry(0).Playlist()->KindSet, EV2PlaylistKindSet{});
}

// An entry answering the state: a dummy over a check and an unchecked title for hdcsChilds.
std::unique_ptr<TDscrDvdPlaylistWrapper> Answering(TDvdVsController& model, S state) {
    // The partly checked state cannot simply be set on a title, so it is built from a dummy over
    // one checked and one unchecked title. The function calls itself for these two and goes no
    // deeper.
    if (state != S::hdcsChilds) {
        auto w = Wrapped(model, 1);
        w->SetEnabled(state);
        return w;
    }
    auto dummy = Dummy();
    dummy->FVersions->AddEntry(Answering(model, S::hdcsYes));
    dummy->FVersions->AddEntry(Answering(model, S::hdcsNo));
    return dummy;
}

// An empty list counts as unchecked. A partly checked entry gives way to a checked one beside it
// but shows through beside an unchecked one, while a checked and an unchecked title together
// answer partly checked.
TEST(DvdTitleListsTest, ListsAnswerTheStateOfTheirEntries) {
    struct Case {
        std::vector<S> entries;
        S answer;
    };
    const Case cases[] = {{{}, S::hdcsNo},
                          {{S::hdcsNo, S::hdcsNo}, S::hdcsNo},
                          {{S::hdcsNo, S::hdcsChilds}, S::hdcsChilds},
                          {{S::hdcsYes, S::hdcsChilds}, S::hdcsYes},
                          {{S::hdcsYes, S::hdcsNo}, S::hdcsChilds},
                          {{S::hdcsYes, S::hdcsYes}, S::hdcsYes}};
    for (std::size_t row = 0; row < std::size(cases); ++row) {
        SCOPED_TRACE(row);
        const Case& c = cases[row];
        TDvdVsController model;
        TDscrDvdList list;
        for (S state : c.entries)
            list.AddEntry(Answering(model, state));
        EXPECT_EQ(list.Enabled(), c.answer);
        // Partly checked is an answer and not a state to be set: asking for it must leave every
        // entry as it was.
        list.SetEnabled(S::hdcsChilds);
        EXPECT_EQ(list.Enabled(), c.answer);
        // Has to reach the titles below a dummy too, or the rows with a partly checked entry would
        // not end as unchecked.
        list.SetEnabled(S::hdcsNo);
        EXPECT_EQ(list.Enabled(), S::hdcsNo);
    }
}

// The three child lists are combined, and empty ones must be left out. An empty list alone answers
// unchecked, so counting the empty versions in the third row would turn its checked answer into a
// partly checked one.
TEST(DvdTitleListsTest, DummiesCombineTheirAnglesVersionsAndParts) {
    struct Case {
        const char* name;
        std::vector<S> angles, versions, parts;
        S answer;
    };
    const Case cases[] = {
        {"no children", {}, {}, {}, S::hdcsNo},
        {"only unchecked", {}, {S::hdcsNo}, {}, S::hdcsNo},
        {"checked angles and parts", {S::hdcsYes}, {}, {S::hdcsYes}, S::hdcsYes},
        {"checked angles, unchecked parts", {S::hdcsYes}, {}, {S::hdcsNo}, S::hdcsChilds},
        {"a mixed list", {}, {S::hdcsYes, S::hdcsNo}, {}, S::hdcsChilds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDvdVsController model;
        auto dummy = Dummy();
        for (S state : c.angles)
            dummy->FAngles->AddEntry(Answering(model, state));
        for (S state : c.versions)
            dummy->FVersions->AddEntry(Answering(model, state));
        for (S state : c.parts)
            dummy->FParts->AddEntry(Answering(model, state));
        EXPECT_EQ(dummy->Enabled(), c.answer);
        dummy->SetEnabled(S::hdcsChilds);
        EXPECT_EQ(dummy->Enabled(), c.answer);
        dummy->SetEnabled(S::hdcsYes);
        // Without children there is nothing to check, so such a dummy stays unchecked even after
        // being set.
        EXPECT_EQ(dummy->Enabled(), dummy->hasChildren() ? S::hdcsYes : S::hdcsNo);
    }
}

// Read whole, the list yields nothing to the walk. Entry by entry, the dummy is replaced by its
// first version, which gives 1, 4, 3 and passes over 5. With the parts result, the walk goes
// through the parts of the first entry instead, and an empty list must end it at once.
TEST(DvdTitleListsTest, TheWalkFollowsTheParseModeAndTheParts) {
    // Chains 1, 2 and 3; a dummy over versions 4 and 5; parts 6 and 7 under chain 1.
    struct Case {
        const char* name;
        EParseMode mode;
        bool parts;
        bool empty;
        std::vector<std::int32_t> walked;
    };
    const Case cases[] = {
        {"read whole", EParseMode::dscrpmAll, false, false, {}},
        {"entry by entry", EParseMode::dscrpmDefault, false, false, {1, 4, 3}},
        {"through the parts", EParseMode::dscrpmDefault, true, false, {6, 7}},
        {"parts of an empty list", EParseMode::dscrpmDefault, true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDvdVsController model;
        TDscrDvdList list;
        // Without a sort order the entries stay as they are added, which the expected sequences
        // rely on.
        list.DropOrder();
        if (!c.empty) {
            auto first = Wrapped(model, 1);
            first->FParts->DropOrder();
            first->FParts->AddEntry(Wrapped(model, 6));
            first->FParts->AddEntry(Wrapped(model, 7));
            list.AddEntry(std::move(first));
            auto dummy = Dummy();
            dummy->FVersions->DropOrder();
            dummy->FVersions->AddEntry(Wrapped(model, 4));
            dummy->FVersions->AddEntry(Wrapped(model, 5));
            list.AddEntry(std::move(dummy));
            list.AddEntry(Wrapped(model, 3));
        }
        list.FParseMode = c.mode;
        if (c.parts) list.FResultType.Include(EV2DiscriminatorTypeResult::v2dtrParts);
        std::vector<std::int32_t> walked;
        TDscrDvdListEnumerator walk = list.GetEnumerator();
        // The walk starts before the first entry, so there is no current one until MoveNext has
        // succeeded.
        EXPECT_EQ(walk.GetCurrent(), nullptr);
        while (walk.MoveNext())
            walked.push_back(walk.GetCurrent()->FLittleIndex);
        EXPECT_EQ(walked, c.walked);
    }
}

// Only the outer list is given the trash when it is made. ShareTrash has to hand it on through two
// levels, to the lists of the holder and to those of its version, including lists without entries.
TEST(DvdTitleListsTest, SharingTheTrashReachesEveryChildList) {
    TDvdVsController model;
    TDscrDvdList trash;
    TDscrDvdList list(&trash);
    auto holder = Wrapped(model, 1);
    auto version = Wrapped(model, 2);
    version->FParts->AddEntry(Wrapped(model, 3));
    holder->FVersions->AddEntry(std::move(version));
    list.AddEntry(std::move(holder));
    list.ShareTrash();
    const TDscrDvdPlaylistWrapper& top = list.GetEntry(0);
    for (const TDscrDvdList* child : top.ChildLists())
        EXPECT_EQ(child->FSharedTrash, &trash);
    for (const TDscrDvdList* child : top.FVersions->GetEntry(0).ChildLists())
        EXPECT_EQ(child->FSharedTrash, &trash);
}

// The order number runs on through nested lists and counts titles only, so the dummy takes none.
// Category numbers count per list: the two versions get 0 and 1 in their own, and the dummy uses
// up 0 in the outer one, which leaves 1 for title 3.
TEST(DvdTitleListsTest, NumberingRunsOrderOnAndCountsCategoriesPerList) {
    TDvdVsController model;
    TDscrDvdList list;
    list.DropOrder();
    auto dummy = Dummy();
    dummy->FVersions->DropOrder();
    dummy->FVersions->AddEntry(Wrapped(model, 1));
    dummy->FVersions->AddEntry(Wrapped(model, 2));
    list.AddEntry(std::move(dummy));
    list.AddEntry(Wrapped(model, 3));
    std::int32_t order = 0;
    std::int32_t category = 0;
    list.NumberEntries(order, category);
    struct Expected {
        std::int32_t order, category;
    };
    const Expected expected[] = {{0, 0}, {1, 1}, {2, 1}};
    // Titles enter the model in the order they are wrapped, so item i is chain i + 1.
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(model.Playlists.Items(i).Order, expected[i].order);
        EXPECT_EQ(model.Playlists.Items(i).CategoryOrder, expected[i].category);
    }
    // Both arguments are counted on in place and end at the next free number: three titles, and
    // two entries in the outer list.
    EXPECT_EQ(order, 3);
    EXPECT_EQ(category, 2);
}

// Of the versions 2, 3 and 4 only the last survives, and the single part 5 is the last of its list
// and stays. The freed titles leave the model as well as the lists, so 1, 4 and 5 remain.
TEST(DvdTitleListsTest, FreeingChildrenKeepsTheLastOfEachList) {
    TDvdVsController model;
    auto holder = Wrapped(model, 1);
    // Keeps the versions in the order they are added, so that 4 is the last.
    holder->FVersions->DropOrder();
    for (std::int32_t chain : {2, 3, 4})
        holder->FVersions->AddEntry(Wrapped(model, chain));
    holder->FParts->AddEntry(Wrapped(model, 5));

    holder->FreeChildrenPlaylists();
    ASSERT_EQ(holder->FVersions->Count(), 1u);
    EXPECT_EQ(holder->FVersions->GetEntry(0).Playlist()->LittleIndex, 4);
    std::vector<std::int32_t> left;
    for (std::size_t i = 0; i < model.Playlists.Count(); ++i)
        left.push_back(model.Playlists.Items(i).LittleIndex);
    EXPECT_EQ(left, (std::vector<std::int32_t>{1, 4, 5}));

    // The holder now gives up its own title too, which takes the model from three titles to two.
    holder->FreeAllPlaylists();
    EXPECT_EQ(holder->Playlist(), nullptr);
    EXPECT_EQ(model.Playlists.Count(), 2u);
}

// Compares a wrapper over a real title with a dummy. Stream indexes past the end must give an
// empty text, 0 or 0xFFFF, depending on the question, and an unknown state for a stream's check.
TEST(DvdTitleListsTest, WrapperAnswersFromItsTitle) {
    TDvdVsController model;
    TitleSpec spec = Title(1, Seconds(90));
    spec.audio = {{0x80, "en"}, {0xC1, "de"}};
    spec.subpictures = {{0x20, "de"}};
    TVscDvdVtst& title = AddTitle(model, spec);
    title.AudioStreams.Items(0).ChannelCount = 6;
    title.AudioStreams.Items(1).CodingMode = 2;
    title.VideoStream.Width = 720;
    title.VideoStream.Height = 576;
    title.VideoStream.Standard = 1;
    title.VideoStream.AspectRatio = 3;
    TDscrDvdPlaylistWrapper w(0);
    ASSERT_TRUE(w.FillFromTitle(title));
    TDscrDvdPlaylistWrapper dummy(0);
    dummy.FDummy = true;
    // The dummy points to the same title on purpose: its empty answers must come from the flag and
    // not from a missing title.
    dummy.FPlaylist = &title;
    struct Case {
        const char* what;
        std::string answer;
        std::string expected;
    };
    // Turns numbers into text so that one table can hold every answer; 0xC1 is compared as 193 on
    // both sides.
    const auto text = [](auto value) { return std::to_string(value); };
    const Case cases[] = {
        {"audio 0", w.GetAudioStreamDescription(0), "English - Dolby AC3 - 6 channels - 48Ksps"},
        {"audio 1 short", w.GetAudioStreamShortDescription(1), "Deutsch"},
        {"audio 1 code", w.GetAudioStreamLanguageCode(1), "de"},
        {"audio 1 pid", text(w.GetAudioStreamPID(1)), text(0xC1)},
        {"audio 1 coding", text(w.GetAudioStreamCodecId(1)), "2"},
        {"audio past the end", w.GetAudioStreamDescription(2), ""},
        {"audio codec past the end", text(w.GetAudioStreamCodecId(2)), text(0xFFFF)},
        {"subpicture", w.GetPgStreamDescription(0), "Deutsch"},
        {"subpicture pid", text(w.GetPgstreamPID(0)), text(0x20)},
        {"subpicture past the end", w.GetPgStreamLanguageCode(1), ""},
        {"video count", text(w.VideoStreamCount()), "1"},
        {"video pid", text(w.GetVideostreamPID(0)), text(0x1E0)},
        {"video 1 pid", text(w.GetVideostreamPID(1)), "0"},
        {"video", w.GetVideoStreamShortDescription(0), "720x576 (PAL) - 16:9"},
        {"source", w.SourcePath(), "VTS_01_0.IFO"},
        {"duration", w.DurationToString(), "0:01:30"},
        {"dummy audio", dummy.GetAudioStreamDescription(0), ""},
        {"dummy audio count", text(dummy.AudioStreamCount()), "0"},
        {"dummy video pid", text(dummy.GetVideostreamPID(0)), "0"},
        {"dummy duration", dummy.DurationToString(), ""},
        {"dummy order", text(dummy.Order()), "-1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.answer, c.expected) << c.what;

    w.SetAudioStreamEnabledState(1, S::hdcsNo);
    // The title has two audio streams, so index 5 must be ignored.
    w.SetAudioStreamEnabledState(5, S::hdcsNo);
    // Setting a state through a dummy must not reach the title it points to; the subpicture is
    // still checked below.
    dummy.SetPgStreamEnabledState(0, S::hdcsNo);
    EXPECT_EQ(title.AudioStreams.Items(1).Enabled, S::hdcsNo);
    EXPECT_EQ(w.GetAudioStreamEnabledState(1), S::hdcsNo);
    EXPECT_EQ(title.PGStreams.Items(0).Enabled, S::hdcsYes);
    EXPECT_EQ(w.GetAudioStreamEnabledState(2), S::hdcsUnknown);
}

// Category numbers count from 0 and the texts from 1, so category 2 reads "Episode 3". A default
// title and a main feature are written without a number.
TEST(DvdTitleListsTest, KindTextsNumberTheTitlesOfACategory) {
    struct Case {
        const char* name;
        EV2PlaylistKindSet kinds;
        std::int32_t category;
        const char* text;
    };
    const Case cases[] = {
        {"episode", {K::v2pkEpisode}, 2, "Episode 3"},
        {"angle", {K::v2pkUK, K::v2pkAngle}, 0, "Unknown angle 1"},
        {"part", {K::v2pkPart}, 1, "Part 2"},
        {"bonus", {K::v2pkBonus}, 4, "Bonus 5"},
        {"default bonus", {K::v2pkBonus, K::v2pkDefault}, 0, "Bonus"},
        {"main feature", {K::v2pkMainFeature}, 0, "Main feature"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDvdVsController model;
        TDscrDvdList list;
        list.AddEntry(Wrapped(model, 1));
        // Kinds and category are set on the title in the model; UpdateKindTexts has to bring them
        // into the wrapper and build the text there.
        model.Playlists.Items(0).KindSet = c.kinds;
        model.Playlists.Items(0).CategoryOrder = c.category;
        list.UpdateKindTexts();
        EXPECT_EQ(list.GetEntry(0).FKindSet, c.kinds);
        EXPECT_EQ(list.GetEntry(0).FKindSetToText, c.text);
    }
}

// A dummy gathers the kinds of the first child of each list. Version becomes MultiVersions, Part
// stays as it is, Bonus and Episode are taken over, and Default is left out because it applies to
// the child alone.
TEST(DvdTitleListsTest, DummiesTakeTheirKindsFromTheirFirstChildren) {
    TDvdVsController model;
    TDscrDvdList list;
    auto dummy = Dummy();
    dummy->FVersions->AddEntry(Wrapped(model, 1));
    dummy->FParts->AddEntry(Wrapped(model, 2));
    model.Playlists.Items(0).KindSet = {K::v2pkVersion, K::v2pkBonus, K::v2pkDefault};
    model.Playlists.Items(1).KindSet = {K::v2pkPart, K::v2pkEpisode};
    list.AddEntry(std::move(dummy));
    list.UpdateKindTexts();
    const TDscrDvdPlaylistWrapper& top = list.GetEntry(0);
    EXPECT_EQ(top.FKindSet, (EV2PlaylistKindSet{K::v2pkMultiVersions, K::v2pkPart, K::v2pkBonus,
                                                K::v2pkEpisode}));
    EXPECT_EQ(top.FKindSetToText, PlaylistKindToString(top.FKindSet));
    EXPECT_EQ(top.FVersions->GetEntry(0).FKindSetToText, "Bonus (default) version");
}

// The clone must match the source tree while referring only to the second model. The source is
// held by pointer so that it can be destroyed before the clone is checked.
TEST(DvdTitleListsTest, CopiesReferToTheTargetModelAndOutliveTheSource) {
    auto source = std::make_unique<TitleDisc>(std::vector<TitleSpec>{
        Title(1, Seconds(60), 1), Title(2, Seconds(90), 2), Title(3, Seconds(30))});
    TDscrDvdList& titles = source->titles;
    // Moves chain 3 one level down, under chain 2, so that the copy has a nested list to
    // reproduce.
    titles.MoveEntry(IndexOfChain(titles, 3), *titles.GetEntry(IndexOfChain(titles, 2)).FVersions,
                     {}, {K::v2pkVersion}, EMoveLevel::kDown);
    titles.GetEntry(0).FAngleNumber = 7;
    titles.FResultType = {EV2DiscriminatorTypeResult::v2dtrBonus};
    titles.UpdateKindTexts();
    const std::string before = DescribeTree(titles);

    TDvdVsController copy;
    // The target model needs its own copies of the titles before the list is cloned, because the
    // cloned wrappers are to refer to those.
    copy.Assign(source->model);
    TDscrDvdList target;
    titles.CloneInto(&target, copy);
    EXPECT_THROW(titles.CloneInto(nullptr, copy), EHdAssignError);
    // The call is repeated to read the message; rfind with position 0 matches only at the start of
    // the text.
    try {
        titles.CloneInto(nullptr, copy);
    } catch (const EHdAssignError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Unable to assign TDscrDvdList to ", 0), 0u);
    }
    // From here on, anything in the clone that still relied on the source list or its model would
    // refer to destroyed objects.
    source.reset();

    EXPECT_EQ(DescribeTree(target), before);
    EXPECT_EQ(target.FResultType,
              EV2DiscriminatorTypeResultSet{EV2DiscriminatorTypeResult::v2dtrBonus});
    EXPECT_EQ(target.CompareFunction(), CompareByTitleIndex);
    ASSERT_EQ(target.Count(), 2u);
    EXPECT_EQ(target.GetEntry(0).FAngleNumber, 7);
    for (std::size_t i = 0; i < target.Count(); ++i) {
        const TDscrDvdPlaylistWrapper& w = target.GetEntry(i);
        EXPECT_EQ(w.Playlist()->Project(), &copy);
        EXPECT_FLOAT_EQ(w.Duration(), w.Playlist()->DurationInSeconds());
    }
    const TDscrDvdPlaylistWrapper& version = target.GetEntry(1).FVersions->GetEntry(0);
    // Chain 3 was the third title added, so its copy is item 2 of the new model, and the nested
    // wrapper has to point there.
    EXPECT_EQ(version.Playlist(), &copy.Playlists.Items(2));
    EXPECT_EQ(version.FLevel, 1);
}

} // namespace dvd_title_lists_test
} // namespace pelvor
