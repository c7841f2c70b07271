// Playlists, menus, intro and top menu of the HD project and the project root: state
// propagation both ways, overviews, durations and sizes, trimming, and copies of projects.
#include <gtest/gtest.h>
#include <libbluray/bluray.h>

#include <memory>

#include "foundation/published_props_compare.h"
#include "tests/bluray/hd_project_fixture.h"

namespace pelvor {
namespace hd_project_playlists_test {

using enum EHDCheckState;
using testing::AddBareItem;
using testing::AddPlaylist;
using testing::AddStream;

// Keeps posted records in arrival order and counts event runs separately, so a test can tell
// progress that was reported from events that were pumped.
class RecordingSink : public IHdProgressSink {
public:
    std::vector<THdProgressRecord> records;
    int eventRuns = 0;
    void Post(const THdProgressRecord& record) override { records.push_back(record); }
    void ProcessPendingEvents() override { ++eventRuns; }
};

class HdProjectPlaylists : public ::testing::Test {
protected:
    RecordingSink sink;
    // Declared after the sink because the project keeps the sink's address: members are destroyed
    // in reverse order, so the project goes first and cannot post to a dead sink.
    THdVsController project{&sink};

    // The returned reference is to the item held by the playlist, so changes made through it act
    // on the project. The default range of 0 to 90000 is two seconds at 45000 ticks a second.
    TVscHdPlayItem& ItemWithAudio(TVscHdPlaylist& playlist, const std::string& clip,
                                  std::uint16_t pid, std::int64_t size = 1000) {
        TVscHdPlayItem& item = AddBareItem(playlist, clip, 0, 90000, size);
        // Two items built here with the same pid have equal audio streams, which is what lets the
        // overview tests merge them. A test that needs a separate entry changes the language or
        // the pid.
        AddStream(item.PrimaryAudioStreams, pid, 0x81).StreamAttribute.AudioLanguageCode = "eng";
        return item;
    }
};

// A playlist without items has nothing that could be selected, so it reads hdcsNo. The project
// also counts as empty although it holds a playlist: items decide that, not playlists.
TEST_F(HdProjectPlaylists, PlaylistWithoutItems) {
    TVscHdPlaylist& playlist = AddPlaylist(project);
    EXPECT_EQ(playlist.Enabled(), hdcsNo);
    EXPECT_EQ(playlist.FileSize(), 0);
    EXPECT_EQ(playlist.Duration(), 0);
    EXPECT_EQ(playlist.StrippedDuration(), 0);
    EXPECT_TRUE(project.IsEmpty());
    EXPECT_TRUE(project.IsEmptyPlaylist());
}

TEST_F(HdProjectPlaylists, PlaylistStateFollowsItsItems) {
    // A mix of hdcsNo and hdcsYes gives hdcsChilds, but two items set to hdcsChilds give hdcsYes.
    // The playlist asks whether all its items take part, not whether each one is complete.
    struct Case {
        std::vector<EHDCheckState> items;
        EHDCheckState expected;
    } cases[] = {{{hdcsYes, hdcsYes}, hdcsYes},
                 {{hdcsNo, hdcsNo}, hdcsNo},
                 {{hdcsNo, hdcsYes}, hdcsChilds},
                 {{hdcsChilds, hdcsChilds}, hdcsYes}};
    TVscHdPlaylist& playlist = AddPlaylist(project);
    for (const Case& c : cases) {
        // The playlist is shared by the cases, so items of the previous case must go or they would
        // count in the next result.
        playlist.PlayItems.Clear();
        for (EHDCheckState state : c.items) {
            TVscHdPlayItem& item = ItemWithAudio(playlist, "/d/00001.clpi", 0x1100);
            // With a second stream the item has more than one child, so a partly selected item is
            // possible.
            AddStream(item.PGStreams, 0x1200, 0x90);
            item.SetEnabled(state);
        }
        EXPECT_EQ(playlist.Enabled(), c.expected);
    }
}

// The ranges 0 to 90000 and 45000 to 135000 overlap by 45000 ticks. Their union is 135000 ticks,
// or 3 seconds, given as 3000000 microseconds; the plain sum is 180000 ticks, or 4000000.
TEST_F(HdProjectPlaylists, RepeatedRangesCountOnceInTheStrippedDuration) {
    TVscHdPlaylist& playlist = AddPlaylist(project);
    AddBareItem(playlist, "/d/00001.clpi", 0, 90000);
    // It has to be the same clip path as above, because the overlap is found within one clip.
    AddBareItem(playlist, "/d/00001.clpi", 45000, 135000);
    EXPECT_EQ(playlist.StrippedDuration(), 3000000);
    EXPECT_EQ(playlist.Duration(), 4000000);
    // A switched-off item leaves the stripped duration, so what remains is the first range alone:
    // 90000 ticks, or 2 seconds.
    playlist.PlayItems.Items(1).SetEnabled(hdcsNo);
    EXPECT_EQ(playlist.StrippedDuration(), 2000000);
}

// The first playlist holds 00001 twice in different letter case, so it counts 100 + 20 = 120. The
// second counts 100 + 3 = 103, because its 4000 byte item is switched off.
TEST_F(HdProjectPlaylists, FileSizeCountsEachClipOnceWhateverItsLetterCase) {
    TVscHdPlaylist& first = AddPlaylist(project);
    AddBareItem(first, "/d/BDMV/CLIPINF/00001.clpi", 0, 90000, 100);
    AddBareItem(first, "/d/bdmv/clipinf/00001.CLPI", 0, 90000, 100);
    AddBareItem(first, "/d/BDMV/CLIPINF/00002.clpi", 0, 90000, 20);
    TVscHdPlaylist& second = AddPlaylist(project);
    AddBareItem(second, "/D/BDMV/CLIPINF/00001.clpi", 0, 90000, 100);
    AddBareItem(second, "/d/BDMV/CLIPINF/00003.clpi", 0, 90000, 3);
    AddBareItem(second, "/d/BDMV/CLIPINF/00004.clpi", 0, 90000, 4000).SetEnabled(hdcsNo);
    EXPECT_EQ(first.FileSize(), 120);
    EXPECT_EQ(second.FileSize(), 103);
    // The total is not 120 + 103: clip 00001 is used by both playlists and counts once for the
    // project, which gives 100 + 20 + 3 = 123.
    EXPECT_EQ(project.Playlists().FileSize(), 123);

    // A getter posts its progress without letting events run.
    ASSERT_EQ(sink.records.size(), 2u);
    // The sink is not cleared in this test, so the two records are all that was posted since the
    // project was built. The last one has done at 2, the number of playlists.
    EXPECT_EQ(sink.records[1].kind, 17);
    EXPECT_EQ(sink.records[1].flag, 1u);
    EXPECT_EQ(sink.records[1].done, 2u);
    EXPECT_EQ(sink.eventRuns, 0);
    // Silent mode stops the posting but not the calculation: the call below still runs, and the
    // number of records stays at two.
    project.SilentMode = true;
    project.Playlists().FileSize();
    EXPECT_EQ(sink.records.size(), 2u);
}

// An overview entry stands for the equal streams of several items. It lists their clips and passes
// a state change on to each of them, while streams that differ get entries of their own.
TEST_F(HdProjectPlaylists, OverviewMergesLikeStreams) {
    TVscHdPlaylist& playlist = AddPlaylist(project);
    TVscHdPlayItem& a = ItemWithAudio(playlist, "/d/CLIPINF/00001.clpi", 0x1100);
    TVscHdPlayItem& b = ItemWithAudio(playlist, "/d/CLIPINF/00002.clpi", 0x1100);
    ItemWithAudio(playlist, "/d/CLIPINF/00003.clpi", 0x1101)
        .PrimaryAudioStreams.Items(0)
        .StreamAttribute.AudioLanguageCode = "fra";
    // Three items give two entries: the eng streams with pid 0x1100 merge, and the fra stream with
    // pid 0x1101 stands alone.
    playlist.UpDateAudioStreamsCollection(true, false, false);
    ASSERT_EQ(playlist.AudioStreamsOverview.Count(), 2u);
    TVscOverviewAudioStream& merged = playlist.AudioStreamsOverview.Items(0);
    EXPECT_EQ(merged.ClipOwner, "00001.clpi, 00002.clpi");
    EXPECT_EQ(merged.Streams.Count(), 2u);
    EXPECT_EQ(merged.AudioLanguageCode, "eng");
    // Switching the entry off reaches the streams of both a and b. The third item keeps its own
    // stream selected, so the playlist as a whole ends at hdcsChilds and not at hdcsNo.
    merged.SetEnabled(hdcsNo);
    EXPECT_EQ(a.PrimaryAudioStreams.Items(0).Enabled(), hdcsNo);
    EXPECT_EQ(b.PrimaryAudioStreams.Items(0).Enabled(), hdcsNo);
    EXPECT_EQ(playlist.Enabled(), hdcsChilds);

    // By published properties: the same PID and attributes merge, another language not.
    AddStream(a.SecondaryAudioStreams, 0x1100, 0x81).StreamAttribute.AudioLanguageCode = "eng";
    // The call fills the overview anew, so the entry held in merged must not be used after it. The
    // new secondary stream equals the primary ones in pid, type and language but still gets its
    // own entry, which makes three.
    playlist.UpDateAudioStreamsCollection(false, false, false);
    ASSERT_EQ(playlist.AudioStreamsOverview.Count(), 3u);
    EXPECT_EQ(playlist.AudioStreamsOverview.Items(0).Streams.Count(), 2u);
    EXPECT_EQ(playlist.AudioStreamsOverview.Items(1).StnType, EStnType::stSecondaryAudio);
    // The third argument leaves secondary streams out, which brings the count back from three to
    // two.
    playlist.UpDateAudioStreamsCollection(false, false, true);
    EXPECT_EQ(playlist.AudioStreamsOverview.Count(), 2u);
    // The second argument limits the overview to items marked as Selected. Only a is marked, and
    // without its secondary stream it contributes one entry.
    a.Selected = true;
    playlist.UpDateAudioStreamsCollection(true, true, true);
    EXPECT_EQ(playlist.AudioStreamsOverview.Count(), 1u);
}

// Overview entries refer to streams owned by the items, so freeing a stream or an item must clear
// them. Otherwise a later SetEnabled on an entry would reach a freed stream.
TEST_F(HdProjectPlaylists, FreeingStreamsOrItemsEmptiesTheOverviews) {
    TVscHdPlaylist& playlist = AddPlaylist(project);
    TVscHdPlayItem& a = ItemWithAudio(playlist, "/d/00001.clpi", 0x1100);
    ItemWithAudio(playlist, "/d/00002.clpi", 0x1100);
    playlist.UpDateAudioStreamsCollection(true, false, false);
    // The single entry also covered the stream of the second item, which is still there. The whole
    // overview is emptied all the same, and callers have to build it again.
    a.PrimaryAudioStreams.Items(0).Free();
    EXPECT_EQ(playlist.AudioStreamsOverview.Count(), 0u);

    playlist.UpDateAudioStreamsCollection(true, false, false);
    ASSERT_EQ(playlist.AudioStreamsOverview.Count(), 1u);
    // The audio stream of a is already gone, so the entry comes from the other item alone. Freeing
    // a still empties the overview: it does not matter whether the item had a part in it.
    a.Free();
    EXPECT_EQ(playlist.AudioStreamsOverview.Count(), 0u);

    playlist.UpDateAudioStreamsCollection(true, false, false);
    // After a was freed, index 0 is the item that was added second.
    playlist.PlayItems.Items(0).SetEnabled(hdcsChilds);
    ASSERT_EQ(project.Playlists().Trim(), 0);
    // The loop has no expected values. It touches each entry that is left after the trim, which
    // would reach a freed stream if the trim had removed one and kept its entry.
    for (std::size_t i = 0; i < playlist.AudioStreamsOverview.Count(); ++i)
        playlist.AudioStreamsOverview.Items(i).SetEnabled(hdcsNo);
}

// Marks are stored in the time of their clip, while the overview needs them in the time of the
// playlist: the mark minus the inTime of its item, plus the length of the items before it.
TEST_F(HdProjectPlaylists, ChapterOverviewLiesOnThePlaylistsTimeLine) {
    TVscHdPlaylist& playlist = AddPlaylist(project);
    TVscHdPlayItem& first = AddBareItem(playlist, "/d/00001.clpi", 1000, 91000);
    first.Chapters.AddChapter(0, 1000, 0, 1, 0xFFFF);
    first.Chapters.AddChapter(0, 46000, 0, 1, 0xFFFF);
    TVscHdPlayItem& second = AddBareItem(playlist, "/d/00002.clpi", 5000, 50000);
    second.Chapters.AddChapter(1, 5000, 0, 1, 0xFFFF);
    second.Chapters.AddChapter(1, 27500, 0, 1, 0xFFFF);
    playlist.UpdateChaptersOverview();
    // The first item starts at 1000 and lasts 90000 ticks, so its marks 1000 and 46000 become 0
    // and 45000. In the second, 5000 becomes 90000, and 27500 becomes 90000 + 22500 = 112500.
    const std::int64_t stamps[] = {0, 45000, 90000, 112500};
    ASSERT_EQ(playlist.ChaptersOverview.Count(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(playlist.ChaptersOverview.Items(i).MarkTimeStamp, stamps[i]);
    // Seconds are ticks divided by 45000: 112500 / 45000 = 2.5.
    EXPECT_FLOAT_EQ(playlist.ChaptersOverview.Items(3).MarkTimeInSeconds(), 2.5f);
    // The text counts chapters within their item from zero, so the second chapter is called 1. The
    // playlist was added without a name and carries the default one, which counts from one.
    EXPECT_EQ(second.Chapters.Items(1).ToString(),
              "chapter 1 in Playitem \"00002.clpi\" in Playlist \"Playlist 1\"");
}

TEST_F(HdProjectPlaylists, PlaylistsAreNamedAndPlaced) {
    AddPlaylist(project);
    AddPlaylist(project, "Extras");
    // The proposed number is one more than the number of playlists. "Extras" takes up a number
    // too, although its name has none.
    EXPECT_EQ(project.NextPlaylistName(), "Playlist 3");
    AddPlaylist(project);
    EXPECT_EQ(project.Playlists().Last().PlaylistName(), "Playlist 3");
    // Inserting at index 0 moves the others back by one. File names follow the position, so the
    // playlist added first, now at index 1, is called 00001.
    project.AddPlayList(0, "First", hdcsYes, false, 0, 1, 0, 0, 0, 0, 0, 0, 1, 1, 0x90, {}, 0, 0,
                        1);
    EXPECT_EQ(project.Playlists().Items(0).PlaylistName(), "First");
    EXPECT_EQ(project.Playlists().Items(1).PlayListFileName(), "00001");
}

// Unselected playlists stand before and after the one that is kept, so a removal that skips an
// element once the indexes shift would leave one of them behind.
TEST_F(HdProjectPlaylists, TrimKeepsOnlyWhatIsSelected) {
    TVscHdPlaylist& no1 = AddPlaylist(project, "no1");
    AddBareItem(no1, "/d/00001.clpi", 0, 9).SetEnabled(hdcsNo);
    TVscHdPlaylist& mixed = AddPlaylist(project, "mixed");
    TVscHdPlayItem& kept = ItemWithAudio(mixed, "/d/00002.clpi", 0x1100);
    AddStream(kept.PGStreams, 0x1200, 0x90).SetEnabled(hdcsNo);
    // A subtitle stream at hdcsChilds is not fully selected and goes with the one at hdcsNo, which
    // leaves no PG stream at all.
    AddStream(kept.PGStreams, 0x1201, 0x90).SetEnabled(hdcsChilds);
    AddBareItem(mixed, "/d/00003.clpi", 0, 9).SetEnabled(hdcsNo);
    TVscHdPlaylist& no2 = AddPlaylist(project, "no2");
    AddBareItem(no2, "/d/00004.clpi", 0, 9).SetEnabled(hdcsNo);

    EXPECT_EQ(project.TrimProject(), 0);
    ASSERT_EQ(project.Playlists().Count(), 1u);
    TVscHdPlaylist& left = project.Playlists().Items(0);
    EXPECT_EQ(left.PlaylistName(), "mixed");
    ASSERT_EQ(left.PlayItems.Count(), 1u);
    EXPECT_EQ(left.PlayItems.Items(0).PGStreams.Count(), 0u);
    // What is left of the item is its selected audio stream, so the state rises to hdcsYes once
    // the unselected streams are gone.
    EXPECT_EQ(left.PlayItems.Items(0).Enabled(), hdcsYes);
    // Clip files go with the last item that uses them: of 00001 to 00004 only 00002 is still used.
    EXPECT_EQ(project.ClipFilesCollection.Count(), 1u);
}

// The members are initialised in the order of declaration, after the project in the base class,
// which puts the playlists at index 0 and 1. The references have to stay valid while the tests add
// more to the project.
class HdProjectNavigation : public HdProjectPlaylists {
protected:
    TVscHdPlaylist& playlist = AddPlaylist(project, "feature");
    TVscHdPlaylist& empty = AddPlaylist(project, "empty");
    TVscHdPlayItem& item = ItemWithAudio(playlist, "/d/00001.clpi", 0x1100);

    // Returns the first action of the menu, which is the new one because the tests call this at
    // most once for a menu. The default menu is the playlist management one.
    TVscHdAction& ActionTo(const std::string& guid, std::size_t menu = 1) {
        project.AddMenuAction(guid, menu, 0, hdcsYes);
        return project.Menus().Items(menu).Actions.Items(0);
    }
};

TEST_F(HdProjectNavigation, ProjectStartsWithFourMenus) {
    ASSERT_EQ(project.Menus().Count(), 4u);
    EXPECT_EQ(project.Menus().Items(3).MenuName, "Extras");
    EXPECT_EQ(project.Menus().Items(1).ToString(), "Playlist management");
    EXPECT_EQ(project.Menus().Items(0).Enabled(), hdcsNo); // no actions
    // This collection has no owner, which shows that menus can be added and named without a
    // project.
    TVscHdMenusCollection menus(nullptr);
    menus.AddMenu("a", hdcsYes);
    menus.AddMenu("b", hdcsYes);
    // The unnamed menu is the third one added here but is called "Menu 4", so the number in a
    // default name must not be taken for the number of calls.
    EXPECT_EQ(menus.AddMenu({}, hdcsYes).MenuName, "Menu 4");
    // A text that cannot be read as a GUID throws instead of adding an action without a target.
    EXPECT_THROW(project.AddMenuAction("{not a guid}", 0, 0, hdcsYes), EHdConvertError);
}

// The item has a single stream, so switching it off takes the item and the playlist down with it.
// From the playlist the change goes on to the action, the intro and the top menu that point at it.
TEST_F(HdProjectNavigation, StatesPropagateFromAStreamUpAndBackDown) {
    TVscHdAction& action = ActionTo(playlist.GUID());
    project.AssignIntro(playlist.GUID());
    project.AssignTopMenu(playlist.GUID());
    ASSERT_TRUE(project.Intro().isValid());

    item.PrimaryAudioStreams.Items(0).SetEnabled(hdcsNo);
    EXPECT_EQ(playlist.Enabled(), hdcsNo);
    EXPECT_EQ(action.StoredState(), hdcsNo);
    EXPECT_EQ(project.Intro().StoredState(), hdcsNo);
    EXPECT_EQ(project.TopMenu().StoredState(), hdcsNo);
    // An entry is valid only while its playlist is selected: having a target is not enough.
    EXPECT_FALSE(project.TopMenu().isValid());

    action.SetEnabled(hdcsYes); // selecting the action selects the playlist and its streams
    EXPECT_EQ(item.PrimaryAudioStreams.Items(0).Enabled(), hdcsYes);
    EXPECT_EQ(playlist.Enabled(), hdcsYes);
    EXPECT_EQ(project.Intro().StoredState(), hdcsYes);
    EXPECT_EQ(project.TopMenu().Enabled(), hdcsYes);

    // Selecting through an action reaches down to the streams, but switching off stays at the menu
    // and its actions. The playlist is still the target of the intro and the top menu here.
    project.Menus().Items(1).SetEnabled(hdcsNo);
    EXPECT_EQ(action.Enabled(), hdcsNo);
    EXPECT_EQ(playlist.Enabled(), hdcsYes); // an action's state does not reach down
}

TEST_F(HdProjectNavigation, ActionsReadTheirTargets) {
    TVscHdAction& toEmpty = ActionTo(empty.GUID());
    EXPECT_EQ(toEmpty.Enabled(), hdcsNo);
    // The state of an action comes from its target. A playlist without items has no stream to
    // select, so the request has no effect.
    toEmpty.SetEnabled(hdcsYes);
    EXPECT_EQ(toEmpty.Enabled(), hdcsNo);

    // A known GUID on a menu lets an action point at a menu instead of a playlist, since both are
    // looked up by GUID.
    project.Menus().Items(2).SetGUID("{11111111-2222-3333-4444-555555555555}");
    TVscHdAction& toMenu = ActionTo("{11111111-2222-3333-4444-555555555555}", 0);
    EXPECT_EQ(toMenu.GotoItem(), &project.Menus().Items(2));
    // An action that leads to a menu stays at hdcsYes whatever is set, even though this menu has
    // no actions of its own.
    toMenu.SetEnabled(hdcsNo);
    EXPECT_EQ(toMenu.Enabled(), hdcsYes);
    EXPECT_TRUE(toMenu.isValid());
    EXPECT_FALSE(ActionTo(kZeroGuidText, 3).isValid());
}

TEST_F(HdProjectNavigation, ResetIntroCannotBeSelectedAgainByItsSetter) {
    project.AssignIntro(playlist.GUID());
    EXPECT_EQ(project.Intro().GotoItem(), &playlist);
    project.ResetIntro();
    EXPECT_FALSE(project.Intro().isValid());
    EXPECT_EQ(project.Intro().gotoGUID(), kZeroGuidText);
    // A reset intro has the zero GUID and so no target, and the setter finds nothing to select.
    // Assigning a playlist is the way back, provided that the playlist has items.
    project.Intro().SetEnabled(hdcsYes);
    EXPECT_EQ(project.Intro().Enabled(), hdcsNo);
    project.AssignIntro(empty.GUID());
    EXPECT_EQ(project.Intro().Enabled(), hdcsNo); // its playlist has no item
}

TEST_F(HdProjectNavigation, FreeingATargetedPlaylistRemovesWhatPointsAtIt) {
    ActionTo(playlist.GUID());
    ActionTo(empty.GUID(), 0);
    project.AssignTopMenu(playlist.GUID());
    // From here on the fixture's references playlist and item must not be used. The action in menu
    // 1 is removed, the one to the other playlist stays, and the top menu, which is a fixed part
    // of the project, is reset to the zero GUID.
    playlist.Free();
    EXPECT_EQ(project.Menus().Items(1).Actions.Count(), 0u);
    EXPECT_EQ(project.Menus().Items(0).Actions.Count(), 1u);
    EXPECT_EQ(project.TopMenu().gotoGUID(), kZeroGuidText);
    EXPECT_EQ(project.TopMenu().StoredState(), hdcsNo);
    EXPECT_EQ(project.ClipFilesCollection.Count(), 0u);
}

TEST_F(HdProjectNavigation, TrimWithNothingSelectedLeavesNoPlaylist) {
    ActionTo(playlist.GUID());
    project.AssignIntro(playlist.GUID());
    project.AssignTopMenu(playlist.GUID());
    // The other playlist has no items and therefore counts as unselected already, so nothing in
    // the project is selected.
    playlist.SetEnabled(hdcsNo);
    // The status reports that nothing is left, but the trim has been carried out all the same:
    // callers find the playlists, the targets and the menu action gone.
    EXPECT_EQ(project.TrimProject(), kHdProjectNoPlaylistLeft);
    EXPECT_TRUE(project.Playlists().Empty());
    EXPECT_EQ(project.Intro().gotoGUID(), kZeroGuidText);
    EXPECT_EQ(project.TopMenu().StoredState(), hdcsNo);
    EXPECT_EQ(project.Menus().Items(1).Actions.Count(), 0u);
}

TEST_F(HdProjectNavigation, ComparisonSeesExactlyThePublishedPlaylistProperties) {
    using P = TVscHdPlaylist;
    // One row changes one property on a fresh copy. A published change must make the comparison
    // fail, and an unpublished one must leave the copies equal.
    struct Case {
        const char* name;
        std::function<void(P&)> change;
        bool published;
    };
    // A change in a published row must set a value other than the one the copy starts with, or the
    // row fails. A new published property needs a row here.
    const Case cases[] = {
        {"AudioMixFlag", [](P& p) { p.AudioMixFlag = 1; }, true},
        {"CategoryOrder", [](P& p) { p.CategoryOrder = 3; }, true},
        {"ChapterFrequency", [](P& p) { p.ChapterFrequency = 5; }, true},
        {"Enabled", [](P& p) { p.SetEnabled(hdcsNo); }, true},
        {"Expanded", [](P& p) { p.Expanded = true; }, true},
        {"GUID", [](P& p) { p.FGUID = NewGuid(); }, true},
        {"Hidden", [](P& p) { p.Hidden = true; }, true},
        {"isChapterForEachPlayItem", [](P& p) { p.isChapterForEachPlayItem = true; }, true},
        {"isContinuousPlay", [](P& p) { p.isContinuousPlay = false; }, true},
        {"KindSet", [](P& p) { p.IncludeSet({EV2PlaylistKind::v2pkBonus}); }, true},
        {"LosslessBypassFlag", [](P& p) { p.LosslessBypassFlag = 1; }, true},
        {"Order", [](P& p) { p.Order = 2; }, true},
        {"PlaybackCount", [](P& p) { p.PlaybackCount = 2; }, true},
        {"PlaybackType", [](P& p) { p.PlaybackType = 2; }, true},
        {"PlayItems", [](P& p) { p.PlayItems.Items(0).StillTime = 3; }, true},
        {"PlaylistMeta", [](P& p) { p.PlaylistMeta.TimeZoneValue = 9; }, true},
        {"PlaylistPath", [](P& p) { p.PlaylistPath = "/x"; }, true},
        {"RandomAccessFlag", [](P& p) { p.RandomAccessFlag = 1; }, true},
        {"SubPaths", [](P& p) { p.SubPaths.Add().SubPathType = 2; }, true},
        {"UOMask", [](P& p) { p.UOMask.uoPauseOn = 1; }, true},
        {"RefCount", [](P& p) { p.AddRef(); }, false},
        {"cpt", [](P& p) { p.cpt = 4; }, false},
        {"ChaptersOverview", [](P& p) { p.ChaptersOverview.Add(); }, false},
        {"AudioStreamsOverview", [](P& p) { p.UpDateAudioStreamsCollection(true, false, false); },
         false},
    };
    for (const Case& c : cases) {
        P& changed = project.Playlists().Add();
        changed.Assign(playlist);
        // Set by hand so that the copy starts out equal in this property too, whatever Assign does
        // with it.
        changed.CategoryOrder = playlist.CategoryOrder;
        // Without this check a published row would pass for the wrong reason whenever the copy
        // already differed before the change.
        ASSERT_TRUE(SamePublishedProps(&playlist, &changed)) << c.name;
        c.change(changed);
        EXPECT_EQ(SamePublishedProps(&playlist, &changed), !c.published) << c.name;
    }
}

// Projects over the clip information files of a disc.
class HdProjectOverDisc : public ::testing::Test {
protected:
    testing::ProjectDisc disc;
    // Held by pointer so that a test can destroy the original early and go on working with a copy.
    std::unique_ptr<THdVsController> project = std::make_unique<THdVsController>();

    void SetUp() override {
        // Index 9 lies past the end, so the items are appended in this order. Clip 00001 comes
        // twice and shares one clip file, which gives three clip files for the four items.
        for (const char* clip : {"00001", "00002", "00003", "00001"})
            ASSERT_EQ(project->AddPlayItem(0, 9, disc.ClipInf(clip), 0, 0, 1, 0, 0), 0);
        ASSERT_EQ(project->AddPlayItem(1, 0, disc.ClipInf("00002"), 0, 0, 1, 0, 0), 0);
        project->AddChapter(0, 1, 1000, 0, 1, 0xFFFF);
        project->AddMenuAction(project->Playlists().Items(1).GUID(), 1, 0, hdcsYes);
        project->AssignTopMenu(project->Playlists().Items(0).GUID());
        project->AVCHDName = "disc";
    }
};

TEST_F(HdProjectOverDisc, CopyIsEqualAndOutlivesTheOriginal) {
    THdVsController copy;
    project->AssignProjectTo(copy);
    // Equality alone would also hold if the copy shared objects with the original. The steps after
    // the reset are what show that it has its own.
    EXPECT_TRUE(SamePublishedProps(project.get(), &copy));
    ASSERT_EQ(copy.ClipFilesCollection.Count(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(copy.ClipFilesCollection.Items(i).FGUID,
                  project->ClipFilesCollection.Items(i).FGUID);
        EXPECT_EQ(copy.ClipFilesCollection.Items(i).RefCount,
                  project->ClipFilesCollection.Items(i).RefCount);
    }
    // The name comes from the place of the clip file in the collection, not from its source: item
    // 3 uses the source 00001, which is the first clip file and so 00000.
    EXPECT_EQ(copy.Playlists().Items(0).PlayItems.Items(3).FileName(), "00000");

    // From here on a pointer in the copy that still led into the original would be dangling.
    project.reset();
    TVscHdPlaylist& playlist = copy.Playlists().Items(0);
    EXPECT_EQ(playlist.PlayItems.Count(), 4u);
    EXPECT_EQ(copy.TopMenu().GotoItem(), &playlist);
    playlist.UpDateVideoStreamsCollection(true);
    // With the video off, the audio stream keeps the first item at hdcsChilds, and the top menu
    // stays at hdcsYes. It drops to hdcsNo only when the audio entry is switched off as well.
    playlist.VideoStreamsOverview.Items(0).SetEnabled(hdcsNo);
    EXPECT_EQ(playlist.PlayItems.Items(0).Enabled(), hdcsChilds);
    EXPECT_EQ(copy.TopMenu().StoredState(), hdcsYes);
    playlist.UpDateAudioStreamsCollection(true, false, false);
    playlist.AudioStreamsOverview.Items(0).SetEnabled(hdcsNo);
    EXPECT_EQ(copy.TopMenu().StoredState(), hdcsNo);
    playlist.PlayItems.Items(0).Free();
    // Items 0 and 3 both used this clip file, so freeing one of them takes the count from 2 to 1
    // and the file stays.
    EXPECT_EQ(copy.ClipFilesCollection.Items(0).RefCount, 1);
}

void ExpectSameStream(const TVscStreamBase& ours, const BLURAY_STREAM_INFO& peer) {
    EXPECT_EQ(ours.PID, peer.pid) << ours.ToString();
    EXPECT_EQ(ours.StreamCodingType, peer.coding_type) << ours.ToString();
}

TEST_F(HdProjectOverDisc, ItemsMatchWhatLibblurayReportsOfTheDisc) {
    BLURAY* bluray = bd_open(disc.Disc().c_str(), nullptr);
    ASSERT_NE(bluray, nullptr);
    BLURAY_TITLE_INFO* info = bd_get_playlist_info(bluray, 1, 0);
    ASSERT_NE(info, nullptr);
    const TVscHdPlayItemsCollection& items = project->Playlists().Items(0).PlayItems;
    // The project's playlist has a fourth item that repeats the first clip, so it may be longer
    // than the playlist on the disc. The loop covers just the clips that libbluray reports.
    ASSERT_GE(items.Count(), info->clip_count);
    for (std::uint32_t i = 0; i < info->clip_count; ++i) {
        const BLURAY_CLIP_INFO& clip = info->clips[i];
        const TVscHdPlayItem& item = items.Items(i);
        // libbluray gives times in 90 kHz ticks and the project in 45 kHz ticks, hence the factor
        // of two. The ull literal makes the product 64 bits wide, so large times do not wrap.
        EXPECT_EQ(2ull * item.inTime, clip.in_time) << i;
        EXPECT_EQ(2ull * item.outTime, clip.out_time) << i;
        // 90000 ticks are one second, and 90000 * 100 / 9 = 1000000, so the duration is in
        // microseconds. The cast comes before the multiplication to keep that in 64 bits.
        EXPECT_EQ(item.Duration, static_cast<std::int64_t>(clip.out_time - clip.in_time) * 100 / 9)
            << i;
        ASSERT_EQ(item.PrimaryVideoStreams.Count(), clip.video_stream_count) << i;
        ExpectSameStream(item.PrimaryVideoStreams.Items(0), clip.video_streams[0]);
        EXPECT_EQ(item.PrimaryVideoStreams.Items(0).StreamAttribute.VideoFormat,
                  clip.video_streams[0].format)
            << i;
        ASSERT_EQ(item.PrimaryAudioStreams.Count(), clip.audio_stream_count) << i;
        ExpectSameStream(item.PrimaryAudioStreams.Items(0), clip.audio_streams[0]);
    }
    // The title info belongs to the caller and needs its own release in addition to closing the
    // disc.
    bd_free_title_info(info);
    bd_close(bluray);
}

} // namespace hd_project_playlists_test
} // namespace pelvor
