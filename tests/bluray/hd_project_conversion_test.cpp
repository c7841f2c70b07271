// Copies between playlist files and the HD project: a playlist read into a project and
// written back keeps what both models hold, its metadata falls back to the file's time, and
// the project's switched-off and external parts never reach a written playlist.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <ctime>

#include "bluray/project/hd_playlist_to_project.h"
#include "bluray/project/hd_project_to_playlist.h"
#include "foundation/date_time_text.h"
#include "tests/bluray/hd_project_fixture.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace hd_project_conversion_test {

using enum EHDCheckState;

// Builds one stream row and takes over the attribute. The entry type is held twice, as seType and
// as the kind of definition stored, and the two have to agree: type 1 gets the plain PID entry,
// any other value passed here the type three entry with 0 ahead of the PID.
TStreamInfoPair Row(std::uint16_t pid, std::uint8_t codingType,
                    std::unique_ptr<TStreamAttributeType> attribute, std::uint8_t entryType = 1) {
    TStreamInfoPair row;
    row.StreamEntry.seType = entryType;
    if (entryType == 1)
        row.StreamEntry.StreamEntryDefinition = TStreamEntryTypeOne{pid};
    else
        row.StreamEntry.StreamEntryDefinition = TStreamEntryTypeThree{0, pid};
    row.StreamAttribute.StreamCodingType = codingType;
    row.StreamAttribute.StreamAttributeDefinition = std::move(attribute);
    return row;
}

// Frame rate and caption flag are set to non-zero values so that losing them in a copy shows up in
// the byte comparison.
std::unique_ptr<TStreamAttributeType> Video(std::uint8_t format, std::uint8_t aspect) {
    auto video = std::make_unique<TStreamAttributeVideo>();
    video->VideoFormat = format;
    video->FrameRate = 1;
    video->AspectRatio = aspect;
    video->CCFlag = 1;
    return video;
}
std::unique_ptr<TStreamAttributeType> Audio(const char* language) {
    auto audio = std::make_unique<TStreamAttributeAudio>();
    audio->AudioLanguageCode = language;
    audio->AudioPresentationType = 3;
    audio->SamplingFrequency = 1;
    return audio;
}
std::unique_ptr<TStreamAttributeType> Bitmap(const char* language) {
    auto bitmap = std::make_unique<TStreamAttributeOverlayBitmap>();
    bitmap->OBLanguageCode = language;
    return bitmap;
}
std::unique_ptr<TStreamAttributeType> Menu(const char* language) {
    auto menu = std::make_unique<TStreamAttributeMenu>();
    menu->MBLanguageCode = language;
    return menu;
}
// Lets the secondary lists reuse Row: the entry and attribute are copied over, and whatever else
// Pair holds keeps its default.
template <typename Pair> Pair Secondary(TStreamInfoPair row) {
    Pair pair;
    pair.StreamEntry = row.StreamEntry;
    pair.StreamAttribute = row.StreamAttribute;
    return pair;
}

// Times are ticks of 1/45000 s, so an item from 0 to 45000 lasts one second.
TPlayItem Item(const std::string& clip, std::uint32_t in, std::uint32_t out) {
    TPlayItem item;
    item.ClipinformationFileName = clip;
    item.ConnectionCondition = 1;
    item.InTime = in;
    item.OutTime = out;
    return item;
}

// A playlist holding only what the project model also holds, each field set away from its
// default; its clips are named in the order the project registers them.
THdPlayList RichPlayList() {
    THdPlayList playlist;
    playlist.PlaylistFileName = "00000";
    playlist.PlaylistPath = "/disc/BDMV/PLAYLIST/00000.mpls";
    playlist.isKeepAngles = true;
    TblkAppInfoPlayList& info = playlist.blkAppInfoPlayList;
    info.PlaybackType = 2;
    info.PlaybackCount = 3;
    info.RandomAccessFlag = 1;
    info.AudioMixFlag = 1;
    info.LosslessBypassFlag = 1;
    info.blkUOMaskTable.uoMenuCall = 1;
    info.blkUOMaskTable.uoStop = 1;

    // The sub path plays the same clip as the first play item, so one clip is reached from two
    // places.
    TSubPath& path = playlist.blkPlayList.SubPaths.emplace_back();
    path.SubPathType = 5;
    TSubPlayItem& sub = path.SubPlayItems.emplace_back();
    sub.ClipinformationFileName = "00000";
    sub.ConnectionCondition = 1;
    sub.ZZZOne = 1;
    sub.InTime = 1000;
    sub.OutTime = 5000;

    TPlayItem& first = playlist.blkPlayList.PlayItems.emplace_back(Item("00000", 90000, 180000));
    first.StillMode = 1;
    first.StillTime = 7;
    first.blkUOMaskTable.uoPauseOn = 1;
    // The angle's clip is also the clip of the second play item, which keeps the set of clips at
    // two.
    first.AngleCollection.AddAngle("00001", "M2TS", 0);
    TblkSTNTable& table = first.blkSTNTable;
    table.PrimaryVideoStreamEntries.push_back(Row(0x1011, 0x1B, Video(6, 3)));
    table.PrimaryAudioStreamEntries.push_back(Row(0x1100, 0x81, Audio("eng")));
    table.PrimaryAudioStreamEntries.push_back(Row(0x1101, 0x80, Audio("fra")));
    table.PGStreamEntries.push_back(Row(0x1200, 0x90, Bitmap("deu")));
    table.IGStreamEntries.push_back(Row(0x1400, 0x91, Menu("ita")));
    table.PiPPGTextSTStreamEntry.push_back(Row(0x1201, 0x90, Bitmap("spa")));
    table.SecondaryVideoStreamEntry.push_back(
        Secondary<TSecondaryVideoStreamInfoPair>(Row(0x1B00, 0x1B, Video(5, 3))));
    table.SecondaryAudioStreamEntry.push_back(
        Secondary<TSecondaryAudioStreamInfoPair>(Row(0x1A00, 0xA1, Audio("nld"))));

    TPlayItem& second = playlist.blkPlayList.PlayItems.emplace_back(Item("00001", 0, 45000));
    // Differs from the first item's 1, so a value carried over from the wrong item would be
    // noticed.
    second.ConnectionCondition = 5;
    second.blkSTNTable.PrimaryVideoStreamEntries.push_back(Row(0x1011, 0x1B, Video(4, 3)));

    auto& marks = playlist.blkPlayListMarks.Items;
    // The second number is the index of the play item and the third a time on that item's own
    // clock: 90000 and 120000 lie within the first item's 90000 to 180000, and 0 is the start of
    // the second. The middle mark also names the PID of the first item's video.
    marks.push_back({1, 0, 90000, 0xFFFF, 0});
    marks.push_back({1, 0, 120000, 0x1011, 450});
    marks.push_back({1, 1, 0, 0xFFFF, 0});

    TblkPlayListMeta& meta = playlist.PlayListExtensionData.AddBlock().blkPlayListMeta;
    meta.MakerID = 0x1234;
    meta.MakerModelCode = 0x5678;
    meta.RefToMenuThumbnailIndex = 3;
    // The time zone and the date below pass through the project's own types, so the round trip
    // tests both directions of their conversion.
    meta.blkTimeZone.FromByte(0x5B);
    // BCD digits, century first: 1 June 2024, 09:30:00.
    meta.RecordTimeAndDate =
        THDByteCollection(std::vector<std::uint8_t>{0x20, 0x24, 6, 1, 9, 0x30, 0});
    meta.PlayListCharacterSet = 0x90;
    meta.PlayListName = "Summer";
    return playlist;
}

// Gives each test an empty project and an empty list of clips already seen. Both last for the
// whole test, so several playlists can be filled into one project and share their clips.
class HdProjectConversion : public ::testing::Test {
protected:
    THdVsController project;
    std::vector<std::string> checked;

    // The playlist is added to the project first and converted in place, so the returned reference
    // points into the project and must not outlive it. A test may hold it across another Fill, so
    // adding a playlist must leave the earlier ones where they are.
    TVscHdPlaylist& Fill(const THdPlayList& source) {
        TVscHdPlaylist& playlist = project.Playlists().Add();
        AssignPlayListToProject(source, playlist, checked);
        return playlist;
    }
};

// Comparing the serialised bytes covers the fields of RichPlayList without naming them one by one:
// a value dropped on the way in or out falls back to its default and changes the output.
TEST_F(HdProjectConversion, PlayListThroughTheProjectWritesTheSameBytes) {
    THdPlayList source = RichPlayList();
    TVscHdPlaylist& playlist = Fill(source);
    EXPECT_EQ(playlist.PlaylistName(), "Summer");
    EXPECT_EQ(playlist.SubPaths.Items(0).SubPlayItems.Items(0).FileName(), "00000");
    THdPlayList written;
    AssignPlaylistToStructure(playlist, written);
    // The conversion is not relied on to carry this flag; it is set by hand to match the source,
    // so that both sides are serialised under the same setting.
    written.isKeepAngles = true;
    EXPECT_EQ(written.PlaylistFileName, "00000");
    EXPECT_EQ(written.ToBytes(), source.ToBytes());
}

// Set the file's time to a known instant; the expected date is that instant's local parts.
TDateTime TouchedLocal(const std::filesystem::path& file, std::time_t when) {
    // Access and modification time get the same whole second. The expected value is built from
    // local parts, so the test does not depend on the time zone of the machine.
    const timeval times[2] = {{when, 0}, {when, 0}};
    utimes(file.c_str(), times);
    tm local{};
    localtime_r(&when, &local);
    return EncodeDateTime({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                           local.tm_min, local.tm_sec, 0});
}

TEST_F(HdProjectConversion, MetadataFallsBackToTheFileTime) {
    const test::ScratchFolder folder;
    const std::filesystem::path file = folder.Write("BDMV/PLAYLIST/00007.mpls", "x");
    // Must happen before the first Fill, since the conversion reads the time from the file on
    // disk.
    const TDateTime fileTime = TouchedLocal(file, 1700000000);
    const std::vector<std::uint8_t> valid = {0x20, 0x24, 6, 1, 9, 0x30, 0};
    // 0x1A in the month is not a pair of decimal digits.
    const std::vector<std::uint8_t> notBcd = {0x20, 0x24, 0x1A, 1, 9, 0x30, 0};
    // Well-formed digits, but they name 30 February.
    const std::vector<std::uint8_t> noSuchDay = {0x20, 0x24, 2, 0x30, 9, 0x30, 0};
    // One playlist's metadata and what the project should make of it; plex says whether the source
    // has a metadata block at all, and without one the date and storedName are not used.
    struct Case {
        const char* what;
        bool plex;
        std::vector<std::uint8_t> date;
        std::string storedName;
        TDateTime expectedDate;
        std::string expectedName;
    } cases[] = {
        {"no metadata", false, {}, "", fileTime, "00007.mpls"},
        {"empty name", true, valid, "", EncodeDateTime({2024, 6, 1, 9, 30, 0, 0}),
         "Saturday 1 June 2024"},
        {"named", true, valid, "Trip", EncodeDateTime({2024, 6, 1, 9, 30, 0, 0}), "Trip"},
        {"not BCD", true, notBcd, "Trip", fileTime, "Trip"},
        {"no such day", true, noSuchDay, "", fileTime,
         FormatDateTime("dddd d mmmm yyyy", fileTime)},
    };
    // Date and name fall back separately. An unusable date is replaced by the file's time while
    // "Trip" survives; an empty name is replaced by the date in words, using whichever date was
    // settled on; with no block at all the name is that of the file.
    for (const Case& c : cases) {
        THdPlayList source;
        source.PlaylistPath = file.string();
        if (c.plex) {
            TblkPlayListMeta& meta = source.PlayListExtensionData.AddBlock().blkPlayListMeta;
            meta.RecordTimeAndDate = THDByteCollection(c.date);
            meta.PlayListName = c.storedName;
            meta.PlayListCharacterSet = 1;
        }
        // Fill appends to the same project on each pass, so the metadata is taken from the
        // playlist it returns and not from a fixed index.
        const TVscPlaylistMeta& meta = Fill(source).PlaylistMeta;
        EXPECT_DOUBLE_EQ(meta.RecordTimeAndDate, c.expectedDate) << c.what;
        EXPECT_EQ(meta.PlaylistName, c.expectedName) << c.what;
        // A stored character set is kept, here 1; 0x90 is the default when there is no block.
        EXPECT_EQ(meta.PlayListCharacterSet, c.plex ? 1 : 0x90) << c.what;
    }
}

TEST_F(HdProjectConversion, StreamRowsBecomeProjectStreams) {
    TPlayItem item = Item("00000", 0, 45000);
    TblkSTNTable& table = item.blkSTNTable;
    // The three videos leave the aspect ratio at 0, so the conversion has to supply it from the
    // video format: format 6 yields 3, format 2 yields 2, and format 8 leaves it at 0.
    table.PrimaryVideoStreamEntries.push_back(Row(1, 0x1B, Video(6, 0)));
    table.PrimaryVideoStreamEntries.push_back(Row(2, 0x1B, Video(2, 0)));
    table.PrimaryVideoStreamEntries.push_back(Row(3, 0x1B, Video(8, 0)));
    // Entry type 3 marks the stream as external in the project, and its PID is still read.
    table.PrimaryAudioStreamEntries.push_back(Row(4, 0x81, Audio("eng"), 3));
    table.SecondaryAudioStreamEntry.push_back(
        Secondary<TSecondaryAudioStreamInfoPair>(Row(5, 0xA1, Audio("eng"))));
    THdPlayList source;
    source.blkPlayList.PlayItems.push_back(std::move(item));
    const TVscHdPlayItem& converted = Fill(source).PlayItems.Items(0);
    const std::uint8_t aspects[] = {3, 2, 0};
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(converted.PrimaryVideoStreams.Items(i).StreamAttribute.AspectRatio, aspects[i]);
    EXPECT_TRUE(converted.PrimaryAudioStreams.Items(0).IsExternal);
    EXPECT_EQ(converted.PrimaryAudioStreams.Items(0).PID, 4);
    // The kind comes from the list the row stood in, primary or secondary; both rows here carry
    // the same sort of audio attribute.
    EXPECT_EQ(converted.PrimaryAudioStreams.Items(0).StreamKind, EStreamKind::skMain);
    EXPECT_EQ(converted.SecondaryAudioStreams.Items(0).StreamKind, EStreamKind::skBonus);
}

TEST_F(HdProjectConversion, TimesAndClipRegistration) {
    THdPlayList first;
    first.PlaylistPath = "/disc/BDMV/PLAYLIST/00001.mpls";
    // The second item ends before it starts. The unsigned difference would wrap round to a huge
    // length, so the expected duration is 0.
    first.blkPlayList.PlayItems = {Item("00005", 45000, 90000), Item("00006", 90000, 45000)};
    THdPlayList second;
    second.PlaylistPath = "/disc/BDMV/PLAYLIST/00002.mpls";
    // Repeats a clip of the first playlist, which must not be registered again.
    second.blkPlayList.PlayItems = {Item("00005", 0, 45000)};
    const TVscHdPlaylist& playlist = Fill(first);
    Fill(second);
    // 90000 - 45000 = 45000 ticks, one second, stored as 1000000 microseconds.
    EXPECT_EQ(playlist.PlayItems.Items(0).Duration, 1000000);
    EXPECT_FLOAT_EQ(playlist.PlayItems.Items(0).DurationInSeconds, 1.0f);
    EXPECT_EQ(playlist.PlayItems.Items(1).Duration, 0); // out before in
    // Clip paths are derived from the playlist's path, and each is listed once, in order of first
    // use, although 00005 is played by both playlists.
    EXPECT_EQ(checked, (std::vector<std::string>{"/disc/BDMV/CLIPINF/00005.clpi",
                                                 "/disc/BDMV/CLIPINF/00006.clpi"}));
    EXPECT_EQ(project.ClipFilesCollection.Count(), 2u);
}

TEST_F(HdProjectConversion, SwitchedOffAndExternalPartsAreNotWritten) {
    // Three items, each with one part to leave out: item 0 is switched off as a whole further
    // down, item 1 has its PG stream switched off, and item 2 has external audio. Item i runs from
    // 1000 * i to 1000 * i + 500 with chapters at its start and 100 ticks later.
    TVscHdPlaylist& playlist = testing::AddPlaylist(project);
    for (int i = 0; i < 3; ++i) {
        TVscHdPlayItem& item =
            testing::AddBareItem(playlist, "/disc/BDMV/CLIPINF/0000" + std::to_string(i) + ".clpi",
                                 1000u * i, 1000u * i + 500);
        testing::AddStream(item.PrimaryVideoStreams, 0x1011, 0x1B);
        testing::AddStream(item.PGStreams, 0x1200, 0x90).SetEnabled(i == 1 ? hdcsNo : hdcsYes);
        testing::AddStream(item.PrimaryAudioStreams, 0x1100, 0x81).IsExternal = i == 2;
        item.Chapters.AddChapter(0, 1000u * i, 0, 1, 0xFFFF);
        item.Chapters.AddChapter(0, 1000u * i + 100, 0, 1, 0xFFFF);
    }
    playlist.PlayItems.Items(0).SetEnabled(hdcsNo);
    THdPlayList written;
    AssignPlaylistToStructure(playlist, written);
    const auto& items = written.blkPlayList.PlayItems;
    // Must stop the test on failure, as the checks below index both items.
    ASSERT_EQ(items.size(), 2u);
    // Written item 0 is project item 1, so from here on the indexes are one lower than in the loop
    // above.
    EXPECT_EQ(items[0].ClipinformationFileName, "00001");
    EXPECT_TRUE(items[0].blkSTNTable.PGStreamEntries.empty());
    EXPECT_EQ(items[0].blkSTNTable.PrimaryAudioStreamEntries.size(), 1u);
    EXPECT_EQ(items[1].blkSTNTable.PGStreamEntries.size(), 1u);
    EXPECT_TRUE(items[1].blkSTNTable.PrimaryAudioStreamEntries.empty());
    // The chapters of the items after the skipped one stay on them.
    const std::vector<TPlayListMark> marks = {{1, 0, 1000, 0xFFFF, 0},
                                              {1, 0, 1100, 0xFFFF, 0},
                                              {1, 1, 2000, 0xFFFF, 0},
                                              {1, 1, 2100, 0xFFFF, 0}};
    // Marks count the written items, not the project's: the chapters of project item 1, at 1000
    // and 1100, now refer to item 0. The two chapters of the skipped item are gone, which leaves
    // four of six.
    EXPECT_EQ(written.blkPlayListMarks.Items, marks);
    const TblkPlayListMeta& meta =
        written.PlayListExtensionData.blkPlayListExtensionData.at(0).blkPlayListMeta;
    // The block is fetched with at(), which throws if none was written, so a missing block fails
    // the test instead of reading past the end.
    EXPECT_EQ(meta.PlayListCharacterSet, 0x90);
    EXPECT_EQ(written.PlayListExtensionData.blkPlayListExtensionData.at(0).ExtTypeIndicator,
              "PLEX");
}

// File names come from the position in the project, counting playlists that are switched off:
// "off" uses up 00000 without being written, and "on" becomes 00001 although it is the only file.
TEST_F(HdProjectConversion, SwitchedOffPlaylistsKeepTheOthersNames) {
    testing::AddPlaylist(project, "off", hdcsNo);
    TVscHdPlaylist& on = testing::AddPlaylist(project, "on");
    testing::AddBareItem(on, "/disc/BDMV/CLIPINF/00001.clpi", 0, 45000);
    THDPlayListCollection files;
    AssignPlaylistsToStructure(project.Playlists(), files);
    ASSERT_EQ(files.Count(), 1u);
    EXPECT_EQ(files.GetItem(0).PlaylistFileName, "00001");
}

} // namespace hd_project_conversion_test
} // namespace pelvor
