// Play items loaded from clip information files, the clip files they register, their check
// state, chapters and the merged ranges of the stripped duration.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "bluray/database/hd_paths.h"
#include "foundation/published_props_compare.h"
#include "tests/bd_support/bd_fixtures.h"
#include "tests/bd_support/bd_tree.h"
#include "tests/bluray/hd_project_fixture.h"

namespace pelvor {
namespace hd_project_play_items_test {

using enum EHDCheckState;
using testing::AddBareItem;
using testing::AddPlaylist;
using testing::AddStream;
using testing::ProjectDisc;

class HdProjectPlayItems : public ::testing::Test {
protected:
    ProjectDisc disc;
    THdVsController project;

    // Adds at the end, as position 1000 lies past the items. A playlist index past the last one
    // appends a playlist, so Add(0, ...) also works on an empty project. Times of 0 take the
    // clip's own.
    std::uint16_t Add(std::size_t playlist, const std::string& clip, std::uint32_t in = 0,
                      std::uint32_t out = 0, std::uint8_t connection = 1) {
        return project.AddPlayItem(playlist, 1000, disc.ClipInf(clip), in, out, connection, 0, 0);
    }
    TVscHdPlayItem& Item(std::size_t playlist, std::size_t item) {
        return project.Playlists().Items(playlist).PlayItems.Items(item);
    }
    // A clip information file beside the disc's, made from fixture clip 0 and changed.
    std::string WriteClip(const std::string& name,
                          const std::function<void(THdClipInformationFile&)>& change) {
        // Works on a copy, so `change` does not touch the fixture. No stream file is written
        // beside the new clip information.
        THdClipInformationFile clip = testing::FixtureClip(0);
        change(clip);
        const std::string path = disc.ClipInf(name);
        EXPECT_EQ(clip.save(path), 0);
        return path;
    }
};

TEST_F(HdProjectPlayItems, LoadTakesTimesStreamsAndClipFromTheClipInformation) {
    ASSERT_EQ(Add(0, "00001"), 0);
    const TSTCSequence& sequence = testing::FixtureClip(0).blkSequenceInfo.Items.front();
    const TVscHdPlayItem& item = Item(0, 0);
    EXPECT_EQ(item.inTime, sequence.PresentationStartTime);
    EXPECT_EQ(item.outTime, sequence.PresentationEndTime);
    // Turns 45 kHz ticks into microseconds: 45000 * 200 / 9 = 1000000. The product has to be
    // formed in 64 bits, since 32 bits would wrap beyond 21474836 ticks, which is under eight
    // minutes.
    EXPECT_EQ(item.Duration,
              std::int64_t{sequence.PresentationEndTime - sequence.PresentationStartTime} * 200 /
                  9);
    EXPECT_EQ(item.TSRecordingRate, 6000000u);
    ASSERT_EQ(item.PrimaryVideoStreams.Count(), 1u);
    EXPECT_EQ(item.PrimaryVideoStreams.Items(0).PID, 0x1011);
    EXPECT_EQ(item.PrimaryVideoStreams.Items(0).StreamAttribute.VideoFormat, 6);
    ASSERT_EQ(item.PrimaryAudioStreams.Count(), 1u);
    EXPECT_EQ(item.PrimaryAudioStreams.Items(0).StreamCodingType, 0x81);
    EXPECT_EQ(item.FileSize, static_cast<std::int64_t>(std::filesystem::file_size(
                                 ClipInfPathToStreamPath(disc.ClipInf("00001")))));
    // This name comes from the clip's position in the project, here the first, while the item name
    // below keeps that of the source file.
    EXPECT_EQ(item.FileName(), "00000");
    EXPECT_EQ(item.PlayItemName(), "00001.clpi");
    EXPECT_EQ(item.Enabled(), hdcsYes);
}

TEST_F(HdProjectPlayItems, ClipFilesAreCountedAndNamedByPosition) {
    for (const char* clip : {"00001", "00002", "00001"})
        ASSERT_EQ(Add(0, clip), 0);
    TVscClipFilesCollection& clips = project.ClipFilesCollection;
    ASSERT_EQ(clips.Count(), 2u);
    // Items of 00001, 00002 and 00001 give two clip files; the first is linked from items 0 and 2.
    EXPECT_EQ(clips.Items(0).RefCount, 2);
    EXPECT_EQ(clips.Items(0).LinkedPlayItems.Count(), 2u);
    EXPECT_EQ(clips.Items(0).LinkedPlayItems.Items(1).FGUID, Item(0, 2).FGUID);
    EXPECT_EQ(Item(0, 1).FileName(), "00001");

    // The clip file stays because another item still uses it. The items left move up, so the
    // former item 2 is now item 1.
    Item(0, 0).Free();
    EXPECT_EQ(clips.Items(0).RefCount, 1);
    Item(0, 1).Free(); // the other item of clip 00001
    // With its last item gone, clip 00001 leaves the collection, and the clip file of 00002 moves
    // from position 1 to 0. A file name is therefore not stable across removals.
    ASSERT_EQ(clips.Count(), 1u);
    EXPECT_EQ(Item(0, 0).FileName(), "00000");
}

TEST_F(HdProjectPlayItems, ClipFilesGiveOneClipInformationEach) {
    for (const char* clip : {"00001", "00002", "00001"})
        ASSERT_EQ(Add(0, clip), 0);
    THDClipInfCollection clipInfs;
    // Three stale entries, one more than there are clips, so that entries kept or appended to
    // would show in the count or in the old name.
    for (int i = 0; i < 3; ++i)
        clipInfs.add().ClipInfFileName = "old";
    project.ClipFilesCollection.AssignTo(clipInfs);
    ASSERT_EQ(clipInfs.Count(), 2u);
    EXPECT_EQ(clipInfs.GetItem(0).ClipInfFileName, "");
}

TEST_F(HdProjectPlayItems, AClipThatDoesNotLoadGivesAnItemWithAStatusAndNothingElse) {
    const std::string notClip = disc.ClipInf("00007");
    // The temporary stream closes at the end of this statement, so the text is on disk before an
    // item loads it.
    std::ofstream(notClip) << "not a clip information file";
    const std::string noSequence =
        WriteClip("00008", [](THdClipInformationFile& c) { c.blkSequenceInfo.Items.clear(); });
    struct Case {
        std::string path;
        std::uint16_t status;
    } cases[] = {{disc.ClipInf("00009"), kClipInfMissing},
                 {notClip, kClipInfNotClipInf},
                 {noSequence, kPlayItemNoStcSequence}};
    TVscHdPlaylist& playlist = AddPlaylist(project);
    for (const Case& c : cases) {
        // Called on the collection, which returns the item itself; the controller's call behind
        // Add gives just a status. The failed item stays in the playlist, without streams or
        // times.
        TVscHdPlayItem& item = playlist.PlayItems.AddPlayItem(c.path, 0, 0, 1, 0, 0);
        EXPECT_EQ(item.FErrorStatus, c.status) << c.path;
        EXPECT_EQ(item.streamCount(), 0) << c.path;
        EXPECT_EQ(item.outTime, 0u) << c.path;
        EXPECT_EQ(item.FileName(), "") << c.path;
    }
    playlist.PlayItems.AddPlayItem(playlist.PlayItems.Items(0)); // a copy takes no clip either
    EXPECT_EQ(project.ClipFilesCollection.Count(), 0u);
}

TEST_F(HdProjectPlayItems, ControllerRefusesMissingAndForeignFiles) {
    AddPlaylist(project);
    AddPlaylist(project);
    EXPECT_EQ(Add(0, "00009"), kHdProjectSourceMissing);
    // The file exists and lies in the right folder, so what is refused is its kind and not its
    // absence.
    const std::string text = (disc.Disc() / "BDMV" / "CLIPINF" / "00001.txt").string();
    std::ofstream(text) << "x";
    EXPECT_EQ(project.AddPlayItem(5, 0, text, 0, 0, 1, 0, 0), kHdProjectNotClipInformation);
    // Two playlists were there and index 5 appended a third; refusing the file does not take it
    // back.
    EXPECT_EQ(project.Playlists().Count(), 3u); // the appended playlist stays

    // Index 9 is past the end too, so a fourth playlist is appended rather than placed at 9, and
    // its default name carries its position.
    ASSERT_EQ(Add(9, "00002"), 0);
    ASSERT_EQ(project.Playlists().Count(), 4u);
    EXPECT_EQ(project.Playlists().Last().PlaylistName(), "Playlist 4");
    EXPECT_EQ(project.Playlists().Last().PlayItems.Count(), 1u);
}

TEST_F(HdProjectPlayItems, GivenTimesReplaceTheClipsAndSetTheDuration) {
    const std::uint32_t start =
        testing::FixtureClip(0).blkSequenceInfo.Items[0].PresentationStartTime;
    // Times are 45 kHz ticks: 90000 of them make 2 seconds, or 2000000 microseconds. An out time
    // before the in time gives a duration of 0, not a negative or wrapped one, while the in time
    // is kept as given.
    struct Case {
        std::uint32_t in, out;
        std::int64_t duration;
    } cases[] = {{start, start + 90000, 2000000}, {start + 45000, start, 0}};
    for (const Case& c : cases) {
        // Emptying the project makes Add(0, ...) build a new first playlist, so Item(0, 0) is the
        // item of this case.
        project.Playlists().Clear();
        ASSERT_EQ(Add(0, "00001", c.in, c.out), 0);
        EXPECT_EQ(Item(0, 0).inTime, c.in);
        EXPECT_EQ(Item(0, 0).Duration, c.duration);
        EXPECT_FLOAT_EQ(Item(0, 0).DurationInSeconds, static_cast<float>(c.duration) / 1e6f);
    }
}

TEST_F(HdProjectPlayItems, ConnectionConditionIsOneOfThePlaylistValues) {
    // Pairs of given and stored values: 1, 5 and 6 pass unchanged, while 0 and 3 are outside that
    // set and become 1.
    const std::pair<std::uint8_t, std::uint8_t> cases[] = {{1, 1}, {5, 5}, {6, 6}, {0, 1}, {3, 1}};
    for (auto [given, taken] : cases) {
        project.Playlists().Clear();
        ASSERT_EQ(Add(0, "00001", 0, 0, given), 0);
        EXPECT_EQ(Item(0, 0).ConnectionCondition, taken) << int(given);
    }
}

TEST_F(HdProjectPlayItems, LowerQualityVideoBecomesSecondary) {
    const std::string path = WriteClip("00006", [](THdClipInformationFile& c) {
        TblkStreamCodingInfo second = c.blkProgramInfo.Streams.front();
        second.StreamPID = 0x1B00;
        static_cast<TStreamAttributeVideo&>(*second.blkStreamCodingType).VideoFormat = 1; // 480i
        // Goes in front of the original, so that taking the first stream as primary would fail:
        // the choice has to go by quality, not order.
        c.blkProgramInfo.Streams.insert(c.blkProgramInfo.Streams.begin(), second);
    });
    TVscHdPlayItem& item = AddPlaylist(project).PlayItems.AddPlayItem(path, 0, 0, 1, 0, 0);
    ASSERT_EQ(item.PrimaryVideoStreams.Count(), 1u);
    EXPECT_EQ(item.PrimaryVideoStreams.Items(0).PID, 0x1011);
    ASSERT_EQ(item.SecondaryVideoStreams.Count(), 1u);
    EXPECT_EQ(item.SecondaryVideoStreams.Items(0).PID, 0x1B00);
}

TEST_F(HdProjectPlayItems, CheckStateComesFromTheStreams) {
    TVscHdPlaylist& playlist = AddPlaylist(project);
    TVscHdPlayItem& item = AddBareItem(playlist, "/d/00001.clpi", 0, 90000);
    EXPECT_EQ(item.Enabled(), hdcsYes);
    auto& stream = AddStream(item.PrimaryAudioStreams, 0x1100, 0x81);
    stream.SetEnabled(hdcsNo);
    EXPECT_EQ(item.Enabled(), hdcsNo);
    // The first stream is off and the added one is on by default. Such a mix reads as hdcsChilds,
    // where a single switched-off stream made the whole item hdcsNo.
    AddStream(item.PGStreams, 0x1200, 0x90);
    EXPECT_EQ(item.Enabled(), hdcsChilds);
    item.SetEnabled(hdcsYes);
    EXPECT_EQ(stream.Enabled(), hdcsYes);
    // Unlike hdcsYes, this value is not passed down: the streams stay on, yet the item no longer
    // reports hdcsYes.
    item.SetEnabled(hdcsChilds);
    EXPECT_EQ(item.Enabled(), hdcsChilds);
    EXPECT_EQ(stream.Enabled(), hdcsYes);
}

TEST_F(HdProjectPlayItems, MissingStreamsAreAddedByPid) {
    TVscHdPlaylist& playlist = AddPlaylist(project);
    TVscHdPlayItem& source = AddBareItem(playlist, "/d/00001.clpi", 0, 90000);
    AddStream(source.PrimaryAudioStreams, 0x1100, 0x81);
    AddStream(source.PrimaryAudioStreams, 0x1101, 0x81).IsExternal = true;
    AddStream(source.PGStreams, 0x1200, 0x90);
    for (bool withExternal : {false, true}) {
        TVscHdPlayItem& target = AddBareItem(playlist, "/d/00002.clpi", 0, 90000);
        // Same PID as the source's primary audio, but in another list. 0x1100 counts as present
        // whichever list holds it, so the primary audio can gain nothing but the external 0x1101,
        // and that in the second pass.
        AddStream(target.SecondaryAudioStreams, 0x1100, 0xA1);
        target.AddMissingStreamsFromPlayItem(source, withExternal);
        EXPECT_EQ(target.PrimaryAudioStreams.Count(), withExternal ? 1u : 0u);
        EXPECT_EQ(target.PGStreams.Count(), 1u);
        EXPECT_TRUE(target.hasStreamWithPidX(0x1200));
    }
}

TEST_F(HdProjectPlayItems, ChaptersStayOrderedAndTheNearestIsRemoved) {
    TVscHdPlayItem& item = AddBareItem(AddPlaylist(project), "/d/00001.clpi", 45000, 450000);
    EXPECT_EQ(item.RemoveChapter(0), kPlayItemNoChapter);
    // The call number goes into EntryESPID.
    const std::int64_t stamps[] = {300, 100, 200, 100};
    for (std::uint16_t call = 0; call < 4; ++call)
        item.Chapters.AddChapter(0, stamps[call], 0, 1, call);
    // A chapter with an equal stamp goes in front of the older one: calls 1 and 3 both give 100
    // and 3 comes first, followed by 200 from call 2 and 300 from call 0.
    const std::uint16_t callOrder[] = {3, 1, 2, 0};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(item.Chapters.Items(i).EntryESPID, callOrder[i]);

    EXPECT_EQ(item.SortAndTrimChapters(), 0);
    ASSERT_EQ(item.Chapters.Count(), 3u); // the repeated 100 is dropped
    // 150 lies as far from 100 as from 200; the tie goes to the earlier chapter, so 200 becomes
    // the first.
    EXPECT_EQ(item.RemoveChapter(150), 0);
    EXPECT_EQ(item.Chapters.Items(0).MarkTimeStamp, 200);

    // Its time in seconds counts from the item's in time: 90000 - 45000 = 45000 ticks, one second
    // at 45 kHz.
    TVscChapter& chapter = item.Chapters.AddChapter(0, 90000, 0, 1, 0xFFFF);
    EXPECT_FLOAT_EQ(chapter.MarkTimeInSeconds(), 1.0f);
    EXPECT_EQ(chapter.RefToPlayItemId(), 0);
}

TEST_F(HdProjectPlayItems, RangesMergeOnlyWhenTheyOverlapOrTouch) {
    struct Range {
        const char* clip;
        std::uint32_t in, out;
    };
    struct Case {
        std::vector<Range> items;
        // The number left after merging. 0 to 90000 and 45000 to 135000 become 0 to 135000, which
        // is 3 seconds; a gap or a different clip keeps two ranges, whose lengths add up.
        std::size_t ranges;
        std::int64_t duration;
    } cases[] = {
        {{{"a", 0, 90000}, {"a", 45000, 135000}}, 1, 3000000},
        {{{"a", 0, 45000}, {"a", 45000, 90000}}, 1, 2000000},
        {{{"a", 0, 45000}, {"a", 90000, 135000}}, 2, 2000000},
        {{{"a", 90000, 135000}, {"a", 0, 45000}}, 2, 2000000},
        {{{"a", 0, 90000}, {"b", 0, 90000}}, 2, 4000000},
    };
    TVscHdPlaylist& playlist = AddPlaylist(project);
    for (const Case& c : cases) {
        // StrippedDuration works on the playlist's own items, so those of the previous case have
        // to go first.
        playlist.PlayItems.Clear();
        TVscMicroPlayItemsCollection ranges(nullptr);
        for (const Range& r : c.items)
            ranges.Add(AddBareItem(playlist, r.clip, r.in, r.out));
        EXPECT_EQ(ranges.Count(), c.ranges);
        EXPECT_EQ(playlist.StrippedDuration(), c.duration);
    }
}

TEST_F(HdProjectPlayItems, ComparisonSeesExactlyThePublishedPlayItemProperties) {
    TVscHdPlaylist& playlist = AddPlaylist(project);
    TVscHdPlayItem& reference = AddBareItem(playlist, "/d/00001.clpi", 0, 90000);
    AddStream(reference.PrimaryAudioStreams, 0x1100, 0x81);
    using P = TVscHdPlayItem;
    struct Case {
        const char* name;
        std::function<void(P&)> change;
        // True where the change has to make the comparison fail, false for members it has to
        // overlook.
        bool published;
    };
    const Case cases[] = {
        {"ClipGUID", [](P& p) { p.FClipGUID = NewGuid(); }, true},
        {"ConnectionCondition", [](P& p) { p.ConnectionCondition = 5; }, true},
        {"FileSize", [](P& p) { p.FileSize = 2; }, true},
        {"GUID", [](P& p) { p.FGUID = NewGuid(); }, true},
        {"inTime", [](P& p) { p.inTime = 1; }, true},
        {"Is3D", [](P& p) { p.Is3D = true; }, true},
        {"OriginalStructurePath", [](P& p) { p.OriginalStructurePath = "/e"; }, true},
        {"outTime", [](P& p) { p.outTime = 1; }, true},
        {"SourceLocationPath", [](P& p) { p.SourceLocationPath = "/e"; }, true},
        {"sourceType", [](P& p) { p.sourceType = EMovieType::m2ts; }, true},
        {"PlayItemName", [](P& p) { p.SetPlayItemName("n"); }, true},
        {"Angles", [](P& p) { p.Angles.AddAngle("00002", "M2TS", 0); }, true},
        {"Chapters", [](P& p) { p.Chapters.AddChapter(0, 1, 0, 1, 0); }, true},
        {"clipStreamType", [](P& p) { p.clipStreamType = 2; }, true},
        {"Duration", [](P& p) { p.Duration = 1; }, true},
        {"DurationInSeconds", [](P& p) { p.DurationInSeconds = 1; }, true},
        {"Enabled", [](P& p) { p.SetEnabled(hdcsNo); }, true},
        {"a stream", [](P& p) { p.PrimaryAudioStreams.Items(0).PID = 0x1101; }, true},
        {"PiPStreams", [](P& p) { AddStream(p.PiPStreams, 0x1A00, 0x90); }, true},
        {"isDivergence", [](P& p) { p.isDivergence = true; }, true},
        {"stillMode", [](P& p) { p.stillMode = 1; }, true},
        {"StillTime", [](P& p) { p.StillTime = 300; }, true},
        {"strDuration", [](P& p) { p.strDuration = "x"; }, true},
        {"TSRecordingRate", [](P& p) { p.TSRecordingRate = 1; }, true},
        {"UOMask", [](P& p) { p.UOMask.uoStop = 1; }, true},
        {"Expanded", [](P& p) { p.Expanded = true; }, true},
        {"status", [](P& p) { p.FErrorStatus = 4; }, false},
        {"Data", [](P& p) { p.Data = &p; }, false},
    };
    for (const Case& c : cases) {
        P& changed = playlist.PlayItems.Add();
        // The copy has to compare equal before the change, GUID included, so that a difference
        // found afterwards comes from the change alone. A new item per case keeps the changes from
        // adding up.
        changed.Assign(reference);
        ASSERT_TRUE(SamePublishedProps(&reference, &changed)) << c.name;
        c.change(changed);
        EXPECT_EQ(SamePublishedProps(&reference, &changed), !c.published) << c.name;
    }
}

} // namespace hd_project_play_items_test
} // namespace pelvor
