// Whole trees written from our model objects, played by libbluray: its playlist listing
// equals our playlists, its HDMV player runs our movie objects, and the streams it splices
// are the clips in play order.
#include <gtest/gtest.h>
#include <libbluray/bluray.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "tests/bd_support/bd_fixtures.h"
#include "tests/bd_support/bd_tree.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace bd_tree_peer_test {

namespace fs = std::filesystem;
using testing::BdTree;

// Fixture streams by their place in BdFixtures().
constexpr std::size_t k1080p24 = 0;
// These numbers follow the recipe table in bd_fixtures.cpp and must change with its order.
constexpr std::size_t k720p50 = 1;
constexpr std::size_t kPast2To32 = 2;
constexpr std::size_t kLong = 3;

constexpr std::uint16_t kPlayListCode = 0x020; // PlayPL
constexpr std::uint16_t kMoveCode = 0x201;
constexpr std::uint16_t kEqualCode = 0x102;
// The move, the compare and the last play command of First play must name the same register, or
// the chosen playlist would not be the value moved.
constexpr std::uint32_t kGpr = 13;

// In 45 kHz ticks: three seconds are 135,000. OutTime must not lie before InTime, as the
// difference is unsigned.
std::uint32_t Duration(const TPlayItem& item) {
    return item.OutTime - item.InTime;
}

// The name must be made of digits, because it is the file's stem and is also read back as the
// playlist number for libbluray.
THdPlayList NamedPlayList(std::string name) {
    THdPlayList playlist;
    playlist.PlaylistFileName = std::move(name);
    playlist.blkAppInfoPlayList.Initialize();
    return playlist;
}

// The clip name and the fixture must be paired as in the tree's clips; otherwise the times and
// streams would describe another file than the one linked under that name.
TPlayItem Whole(const std::string& clip, std::size_t fixture) {
    return testing::WholeClipItem(clip, testing::FixtureClip(fixture));
}

// Chapters at each item's start and one in the middle of the first item.
void AddChapters(THdPlayList& playlist) {
    // The marks take their times from the items, so the playlist needs its play items, at least
    // one, before this call.
    const auto& items = playlist.blkPlayList.PlayItems;
    for (std::uint16_t i = 0; i < items.size(); ++i)
        playlist.blkPlayListMarks.Items.push_back({1, i, items[i].InTime, 0xFFFF, 0});
    // Appended last, so the marks are not in time order: two items give marks on items 0, 1 and 0.
    // A first item running from 100 to 300 gets this mark at 200.
    playlist.blkPlayListMarks.Items.push_back(
        {1, 0, items[0].InTime + Duration(items[0]) / 2, 0xFFFF, 0});
}

// The id is the place of the object in the tree's MovieObjects, so it depends on the order in
// which they were appended.
TIndexObject MovieObject(std::uint16_t id) {
    TIndexObject object;
    object.ObjectType = TIndexObject::kMovieObject;
    object.MObjIDRef = id;
    return object;
}

void AddPlayCommand(TMovieObjectBDMV& file, std::uint32_t playlist) {
    file.MovieObjects.emplace_back().NavigationCommand.AddCommandByCode(kPlayListCode,
                                                                        ImmediateOperand(playlist));
}

// First play moves 2 into a register, skips a play command behind a failing compare and
// plays the playlist the register names; the top menu and each title play one playlist.
void AddNavigation(BdTree& tree, std::size_t titles) {
    // Appending further objects may move this one, so the reference is used only up to the last of
    // the four commands. The object must also be the first in the tree, as the index names it by
    // 0.
    THDNavigationCommandCollection& first =
        tree.movieObjects.MovieObjects.emplace_back().NavigationCommand;
    first.AddCommandByCode(kMoveCode, GPROperand(kGpr), ImmediateOperand(2));
    // The register holds 2, which is not 5, so the player passes over the one command that follows
    // and goes on to the play command after it.
    first.AddCommandByCode(kEqualCode, GPROperand(kGpr), ImmediateOperand(5));
    first.AddCommandByCode(kPlayListCode, ImmediateOperand(1));
    first.AddCommandByCode(kPlayListCode, GPROperand(kGpr));
    AddPlayCommand(tree.movieObjects, 1);
    tree.index.blkIndexes.FirstPlayBackTitle = MovieObject(0);
    tree.index.blkIndexes.TopMenuObject = MovieObject(1);
    // Objects 0 and 1 are First play and the top menu, so title n runs object n + 1: title 3 runs
    // object 4, which plays playlist 3. Four titles make six objects in all.
    for (std::uint16_t title = 1; title <= titles; ++title) {
        AddPlayCommand(tree.movieObjects, title);
        tree.index.blkIndexes.MovieTitle.emplace_back().TitleObject =
            MovieObject(static_cast<std::uint16_t>(title + 1));
    }
}

// Playlist 1: two whole clips with chapters; 2: one clip with a sub path whose clip carries
// a secondary audio stream; 3: two angles, kept; 4: the 192 s clip.
BdTree BluRayTree() {
    BdTree tree;
    // Clip names do not follow the fixtures' order: 00003 is the long stream and 00004 the one
    // past 2^32.
    tree.clips = {{"00001", k1080p24}, {"00002", k720p50}, {"00003", kLong}, {"00004", kPast2To32}};

    THdPlayList& two = tree.playlists.emplace_back(NamedPlayList("00001"));
    two.blkPlayList.PlayItems = {Whole("00001", k1080p24), Whole("00002", k720p50)};
    AddChapters(two);

    THdPlayList& sub = tree.playlists.emplace_back(NamedPlayList("00002"));
    // The reference is used further down, so no other play item may be added to this playlist in
    // between.
    TPlayItem& item = sub.blkPlayList.PlayItems.emplace_back(Whole("00001", k1080p24));
    TSubPath& path = sub.blkPlayList.SubPaths.emplace_back();
    path.SubPathType = 5;
    TSubPlayItem& subItem = path.SubPlayItems.emplace_back();
    subItem.ClipinformationFileName = "00002";
    // Supplies the sub path's times and the sound attribute, so that both describe the clip the
    // sub path plays.
    const TPlayItem clip2 = Whole("00002", k720p50);
    subItem.InTime = clip2.InTime;
    subItem.OutTime = clip2.OutTime;
    subItem.ZZZOne = 5;
    TSecondaryAudioStreamInfoPair& secondary =
        item.blkSTNTable.SecondaryAudioStreamEntry.emplace_back();
    secondary.StreamEntry.seType = 2;
    // 0x1100 is the PID that WriteAll gives the first sound stream, so the entry names a stream
    // that clip 00002 really holds.
    secondary.StreamEntry.StreamEntryDefinition = TStreamEntryTypeTwo{0, 0, 0x1100};
    // Taken from the clip's own audio row, because this sound is LPCM while the main clip's is
    // AC-3.
    secondary.StreamAttribute = clip2.blkSTNTable.PrimaryAudioStreamEntries.at(0).StreamAttribute;
    secondary.PrimaryAudioStreamIDRef.addInit(0);
    AddChapters(sub);

    THdPlayList& angles = tree.playlists.emplace_back(NamedPlayList("00003"));
    // ExpectPlayListAsOurs counts the added angle only while this is set, and then expects two
    // angles: the item's own clip and 00004.
    angles.isKeepAngles = true;
    TPlayItem& angled = angles.blkPlayList.PlayItems.emplace_back(Whole("00001", k1080p24));
    angled.AngleCollection.AddAngle("00004", "M2TS", 0);
    AddChapters(angles);

    THdPlayList& long192 = tree.playlists.emplace_back(NamedPlayList("00004"));
    long192.blkPlayList.PlayItems = {Whole("00003", kLong)};
    AddChapters(long192);

    // Comes after the last playlist, since the count decides how many titles are made and title n
    // plays playlist n.
    AddNavigation(tree, tree.playlists.size());
    return tree;
}

// An AVCHD tree in 8.3 names whose playlist carries a "PLEX" block.
BdTree AvchdTree() {
    BdTree tree;
    tree.avchd = true;
    tree.clips = {{"00001", k1080p24}, {"00002", k720p50}};
    THdPlayList& playlist = tree.playlists.emplace_back(NamedPlayList("00001"));
    playlist.blkPlayList.PlayItems = {Whole("00001", k1080p24), Whole("00002", k720p50)};
    AddChapters(playlist);
    // Playback does not need this block; it is there to check that extension data survives saving
    // and loading.
    TblkPlayListMeta& meta = playlist.PlayListExtensionData.AddBlock().blkPlayListMeta;
    meta.PlayListName = "Summer 2024";
    meta.PlayListCharacterSet = 1;
    meta.blkTimeZone.FromByte(0x5B);
    meta.RecordTimeAndDate =
        THDByteCollection(std::vector<std::uint8_t>{0x20, 0x24, 6, 1, 9, 30, 0});
    AddNavigation(tree, 1);
    return tree;
}

// Keeps the tree beside the files written from it, so that tests compare libbluray's answers with
// the very objects that were saved. The root is the folder that holds BDMV, which for AVCHD lies
// one level below the scratch folder.
struct Disc {
    std::unique_ptr<test::ScratchFolder> folder = std::make_unique<test::ScratchFolder>();
    BdTree tree;
    fs::path root;
};

// Trees are written once per test process: they are links and a few small files.
const Disc& Written(BdTree (*make)()) {
    // Keyed by the function that makes the tree. Map entries do not move, so the returned
    // reference stays valid for the rest of the process. There is no lock, so the tests must call
    // this from one thread at a time.
    static std::map<BdTree (*)(), Disc> discs;
    auto [found, added] = discs.try_emplace(make);
    if (added) {
        // The tree is stored first and written from its place in the map, because WriteBdTree
        // takes it by a reference through which it may change.
        found->second.tree = make();
        found->second.root = testing::WriteBdTree(found->second.folder->path(), found->second.tree);
    }
    return found->second;
}

// unique_ptr calls this only for a non-null pointer, so a failed bd_open leaves an empty
// BlurayDisc and nothing to close.
struct BlurayCloser {
    void operator()(BLURAY* disc) const { bd_close(disc); }
};
using BlurayDisc = std::unique_ptr<BLURAY, BlurayCloser>;

BlurayDisc Open(const fs::path& root) {
    return BlurayDisc(bd_open(root.c_str(), nullptr));
}

// Empty for anything that is not sound, an attribute without a definition included, since a
// dynamic_cast of null gives null.
std::string Language(const TStreamAttribute& attribute) {
    if (const auto* audio =
            dynamic_cast<const TStreamAttributeAudio*>(attribute.StreamAttributeDefinition.get()))
        return audio->AudioLanguageCode;
    return "";
}

// libbluray uses the same format and rate fields for pictures and sound, so the kind of our
// attribute decides what they are compared with. An attribute of neither kind is checked by PID
// and coding type alone.
void ExpectStream(const BLURAY_STREAM_INFO& peer, std::uint16_t pid,
                  const TStreamAttribute& attribute, const std::string& where) {
    EXPECT_EQ(peer.pid, pid) << where;
    EXPECT_EQ(peer.coding_type, attribute.StreamCodingType) << where;
    const TStreamAttributeType* definition = attribute.StreamAttributeDefinition.get();
    if (const auto* video = dynamic_cast<const TStreamAttributeVideo*>(definition)) {
        EXPECT_EQ(peer.format, video->VideoFormat) << where;
        EXPECT_EQ(peer.rate, video->FrameRate) << where;
        EXPECT_EQ(peer.aspect, video->AspectRatio) << where;
    } else if (const auto* audio = dynamic_cast<const TStreamAttributeAudio*>(definition)) {
        EXPECT_EQ(peer.format, audio->AudioPresentationType) << where;
        EXPECT_EQ(peer.rate, audio->SamplingFrequency) << where;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(peer.lang)), Language(attribute))
            << where;
    }
}

// A template because primary and secondary rows are different types. The counts are asserted
// first, so that the loop stays inside both lists; a failed assertion leaves only this function,
// and the caller goes on with its other checks.
template <typename Rows>
void ExpectStreams(const BLURAY_STREAM_INFO* peer, std::size_t count, const Rows& rows,
                   const std::string& where) {
    ASSERT_EQ(count, rows.size()) << where;
    for (std::size_t i = 0; i < count; ++i)
        ExpectStream(peer[i], rows[i].StreamPID(), rows[i].StreamAttribute,
                     where + " row " + std::to_string(i));
}

// libbluray's view of a playlist equals ours: clips, times, marks, angles and every stream.
void ExpectPlayListAsOurs(BLURAY* disc, const THdPlayList& playlist) {
    // Read as a decimal number: "00002" asks libbluray for playlist 2.
    const std::uint32_t number = static_cast<std::uint32_t>(std::stoul(playlist.PlaylistFileName));
    const std::string where = "playlist " + playlist.PlaylistFileName;
    BLURAY_TITLE_INFO* info = bd_get_playlist_info(disc, number, 0);
    ASSERT_NE(info, nullptr) << where;
    const auto& items = playlist.blkPlayList.PlayItems;
    ASSERT_EQ(info->clip_count, items.size()) << where;
    // Running start of each item in 90 kHz ticks. Items of 135,000 and 90,000 ticks at 45 kHz
    // start at 0 and 270,000, and the whole lasts 450,000.
    std::uint64_t start = 0;
    std::vector<std::uint64_t> itemStarts;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const BLURAY_CLIP_INFO& clip = info->clips[i];
        const TblkSTNTable& table = items[i].blkSTNTable;
        EXPECT_STREQ(clip.clip_id, items[i].ClipinformationFileName.c_str()) << where;
        // Our times are at 45 kHz and libbluray's at 90 kHz. The ull widens before doubling; in 32
        // bits any time from 2^31 up would overflow.
        EXPECT_EQ(clip.in_time, 2ull * items[i].InTime) << where;
        EXPECT_EQ(clip.out_time, 2ull * items[i].OutTime) << where;
        EXPECT_EQ(clip.start_time, start) << where;
        ExpectStreams(clip.video_streams, clip.video_stream_count, table.PrimaryVideoStreamEntries,
                      where + " video");
        ExpectStreams(clip.audio_streams, clip.audio_stream_count, table.PrimaryAudioStreamEntries,
                      where + " audio");
        ExpectStreams(clip.sec_audio_streams, clip.sec_audio_stream_count,
                      table.SecondaryAudioStreamEntry, where + " secondary audio");
        itemStarts.push_back(start);
        start += 2ull * Duration(items[i]);
    }
    EXPECT_EQ(info->duration, start) << where;
    // The item's own clip is one angle and the added ones come on top. Only the first item is
    // looked at, so a test playlist should carry its angles there.
    EXPECT_EQ(info->angle_count, 1 + (playlist.isKeepAngles ? items[0].AngleCollection.Count() : 0))
        << where;
    const auto& marks = playlist.blkPlayListMarks.Items;
    ASSERT_EQ(info->mark_count, marks.size()) << where;
    // Holds because AddChapters gives all its marks the same type, the one libbluray counts as a
    // chapter.
    EXPECT_EQ(info->chapter_count, marks.size()) << where;
    for (std::size_t m = 0; m < marks.size(); ++m) {
        const TPlayItem& item = items.at(marks[m].RefToPlayItemId);
        // Our marks hold times on the clip's clock, libbluray's count from the start of the
        // playlist. The item's InTime is taken off and the item's start added: a mark at the start
        // of the second item above lands on 270,000, the one in the middle of the first on
        // 135,000. Marks are compared by place, so their order is checked too.
        EXPECT_EQ(info->marks[m].start, itemStarts[marks[m].RefToPlayItemId] +
                                            2ull * (marks[m].MarkTimeStamp - item.InTime))
            << where << " mark " << m;
        EXPECT_EQ(info->marks[m].clip_ref, marks[m].RefToPlayItemId) << where;
    }
    bd_free_title_info(info);
}

TEST(BdTreePeerTest, LibblurayListsOurPlayLists) {
    for (BdTree (*make)() : {&BluRayTree, &AvchdTree}) {
        const Disc& disc = Written(make);
        BlurayDisc bluray = Open(disc.root);
        ASSERT_NE(bluray, nullptr) << disc.root;
        // TITLES_ALL and a minimum length of 0 switch off libbluray's filters, so that short or
        // similar playlists count as well and the number must equal ours.
        EXPECT_EQ(bd_get_titles(bluray.get(), TITLES_ALL, 0), disc.tree.playlists.size());
        for (const THdPlayList& playlist : disc.tree.playlists)
            ExpectPlayListAsOurs(bluray.get(), playlist);
    }
}

// The written files load into what was saved, and save into the same bytes, the "PLEX" block
// that players skip included.
TEST(BdTreePeerTest, WrittenPlayListsReloadByteForByte) {
    for (BdTree (*make)() : {&BluRayTree, &AvchdTree}) {
        const Disc& disc = Written(make);
        const fs::path folder = disc.root / "BDMV" / "PLAYLIST";
        for (const THdPlayList& written : disc.tree.playlists) {
            const fs::path path =
                folder / (written.PlaylistFileName + (disc.tree.avchd ? ".MPL" : ".mpls"));
            THdPlayList read;
            ASSERT_EQ(read.Load(path.string()), 0) << path;
            // Set by hand before ToBytes, so that the second writing treats angles the way the
            // first did.
            read.isKeepAngles = written.isKeepAngles;
            std::ifstream file(path, std::ios::binary);
            const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
            EXPECT_EQ(read.ToBytes(), bytes) << path;
            // The bytes alone would also agree if saving had dropped the block, because the
            // playlist read back would lack it too. Comparing with the playlist in memory catches
            // that.
            EXPECT_EQ(read.PlayListExtensionData.blkPlayListExtensionData.size(),
                      written.PlayListExtensionData.blkPlayListExtensionData.size());
        }
    }
}

// Events up to the first playlist libbluray's player starts, or 0 when none starts.
std::uint32_t FirstPlayListPlayed(BLURAY* disc) {
    // One aligned unit of 32 source packets per read.
    std::vector<std::uint8_t> buffer(6144);
    // The limit ends the search when no playlist ever starts: at most 64 units, or 393,216 bytes,
    // are asked for. A negative answer from the read ends it earlier.
    for (int step = 0; step < 64; ++step) {
        BD_EVENT event{};
        if (bd_read_ext(disc, buffer.data(), static_cast<int>(buffer.size()), &event) < 0) break;
        // One read hands over a single event while more may be queued. The queue is emptied before
        // the next read, so the first playlist event is found in the order it was raised.
        for (; event.event != BD_EVENT_NONE; bd_get_event(disc, &event))
            if (event.event == BD_EVENT_PLAYLIST) return event.param;
    }
    return 0;
}

TEST(BdTreePeerTest, LibblurayRunsOurMovieObjects) {
    const Disc& disc = Written(&BluRayTree);
    {
        // The inner scope closes this disc before the loop below opens its own.
        BlurayDisc bluray = Open(disc.root);
        ASSERT_NE(bluray, nullptr);
        ASSERT_EQ(bd_play(bluray.get()), 1);
        // Playlist 1 would start first if the failing compare did not skip its command.
        EXPECT_EQ(FirstPlayListPlayed(bluray.get()), 2u);
    }
    // Each title gets a freshly opened disc, so that neither registers nor a playlist from the
    // title before can affect the result. Title n is expected to start playlist n, as
    // AddNavigation set it up.
    for (std::uint32_t title = 1; title <= disc.tree.playlists.size(); ++title) {
        BlurayDisc bluray = Open(disc.root);
        ASSERT_EQ(bd_play(bluray.get()), 1);
        ASSERT_EQ(bd_play_title(bluray.get(), title), 1) << title;
        EXPECT_EQ(FirstPlayListPlayed(bluray.get()), title) << title;
    }
}

// Answers the time stamp and size of each video packet in file order: a line "12600,8345" gives
// the pair 12600 and 8345. Lines without a comma are skipped.
std::vector<std::pair<std::int64_t, std::int64_t>> VideoPackets(const fs::path& stream) {
    const test::Result listing =
        test::RunPeer("ffprobe -v error -select_streams v:0 -show_entries packet=pts,size -of "
                      "csv=p=0 " +
                      test::Quote(stream));
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so works only in
    // functions returning void.
    EXPECT_EQ(listing.Status, 0) << listing.Output;
    std::vector<std::pair<std::int64_t, std::int64_t>> packets;
    std::stringstream lines(listing.Output);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t comma = line.find(',');
        if (comma == std::string::npos) continue;
        packets.emplace_back(std::stoll(line.substr(0, comma)), std::stoll(line.substr(comma + 1)));
    }
    return packets;
}

TEST(BdTreePeerTest, SplicedPlayListHoldsTheClipsInPlayOrder) {
    const Disc& disc = Written(&BluRayTree);
    const test::ScratchFolder out;
    const fs::path spliced = out / "spliced.m2ts";
    const test::Result splice =
        test::RunPeer("bd_splice -p 1 " + test::Quote(disc.root) + " " + test::Quote(spliced));
    ASSERT_EQ(splice.Status, 0) << splice.Output;
    // Playlist 1 plays these two fixtures in this order, so the expected list is simply one after
    // the other. Each clip's packets are expected with the time stamps they have in their own
    // file.
    auto expected = VideoPackets(testing::BdFixtures().at(k1080p24).stream);
    const auto second = VideoPackets(testing::BdFixtures().at(k720p50).stream);
    expected.insert(expected.end(), second.begin(), second.end());
    // Two empty listings would compare equal, so a probe that found nothing must not pass.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(VideoPackets(spliced), expected);
}

TEST(BdTreePeerTest, PeerToolsShowOurDurationsAndStreams) {
    const Disc& disc = Written(&BluRayTree);
    const test::Result titles = test::RunPeer("bd_list_titles -l " + test::Quote(disc.root));
    ASSERT_EQ(titles.Status, 0) << titles.Output;
    for (const THdPlayList& playlist : disc.tree.playlists) {
        // Each title's line names its whole seconds, the next line its audio languages.
        std::uint64_t ticks = 0;
        for (const TPlayItem& item : playlist.blkPlayList.PlayItems)
            ticks += Duration(item);
        // Whole seconds, rounded down: a playlist of 192.2 s is expected as "00:03:12".
        const std::uint64_t seconds = ticks / 45000;
        char duration[32];
        std::snprintf(duration, sizeof duration, "duration: %02u:%02u:%02u",
                      static_cast<unsigned>(seconds / 3600),
                      static_cast<unsigned>(seconds / 60 % 60),
                      static_cast<unsigned>(seconds % 60));
        const std::size_t line =
            titles.Output.find("(playlist: " + playlist.PlaylistFileName + ".mpls)");
        ASSERT_NE(line, std::string::npos) << titles.Output;
        // On the first line rfind finds no newline and gives npos, which wraps to 0 when 1 is
        // added, so the line start is right there too.
        const std::size_t lineStart = titles.Output.rfind('\n', line) + 1;
        // The search stays between the start of the line and the playlist's name, so the duration
        // of another title cannot match.
        EXPECT_NE(titles.Output.substr(lineStart, line - lineStart).find(duration),
                  std::string::npos)
            << duration << " in " << titles.Output;
        const std::string languages =
            "AUD: " + Language(playlist.blkPlayList.PlayItems[0]
                                   .blkSTNTable.PrimaryAudioStreamEntries[0]
                                   .StreamAttribute);
        // The text must begin two characters after the end of the title's line, just past the
        // newline and one character of indent. Searching from this title on keeps the languages of
        // earlier titles out.
        EXPECT_EQ(titles.Output.find(languages, line), titles.Output.find('\n', line) + 2)
            << languages << " after " << playlist.PlaylistFileName;
    }

    // Place 3 is playlist 00004, the one ffprobe is told to open below.
    const TPlayItem& item = disc.tree.playlists.at(3).blkPlayList.PlayItems.at(0);
    const test::Result probe =
        test::RunPeer("ffprobe -v error -show_entries format=duration:stream=codec_name -of "
                      "default=nw=1 -playlist 4 bluray:" +
                      disc.root.string());
    ASSERT_EQ(probe.Status, 0) << probe.Output;
    EXPECT_NE(probe.Output.find("codec_name=h264"), std::string::npos) << probe.Output;
    EXPECT_NE(probe.Output.find("codec_name=ac3"), std::string::npos) << probe.Output;
    const std::size_t at = probe.Output.find("duration=");
    ASSERT_NE(at, std::string::npos) << probe.Output;
    // Steps over the nine characters of "duration=", and stod stops at the end of the number.
    const double seconds = std::stod(probe.Output.substr(at + 9));
    // The two may differ by one picture at 24000/1001 Hz, about 0.042 s.
    EXPECT_NEAR(seconds, Duration(item) / 45000.0, 1001.0 / 24000.0) << probe.Output;
}

} // namespace bd_tree_peer_test
} // namespace pelvor
