// The Blu-ray title demuxer on trees written by our own writers over ffmpeg-made clips: its
// packets against ffmpeg's framemd5 of the clip, by playlist, clip information and stream file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bluray/database/navigation_operands.h"
#include "bluray/project/hd_project_exchange.h"
#include "media/codec_registry.h"
#include "media/demux/bluray/pes_assembler.h"
#include "media/demux_source.h"
#include "media/input/ffmpeg_input_file.h"
#include "tests/bd_support/bd_fixtures.h"
#include "tests/bd_support/bd_tree.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/damaged_media.h"
#include "tests/media/demuxed_packets.h"
#include "tests/media/media_fixtures.h"
#include "tests/media/stream_decoding.h"
#include "tests/media/ts_test_writer.h"

namespace pelvor {
namespace bd_demuxer_test {

namespace fs = std::filesystem;

// These constants are positions in testing::BdFixtures(), so a reordering of that list changes
// which clip each test runs on without any compile error here.
constexpr std::size_t k1080p24Ac3 = 0;
constexpr std::size_t k720p50Lpcm = 1;
// Players list only titles of three minutes or more.
constexpr std::size_t kLongH264Ac3 = 3;
constexpr std::size_t k720p25Eac3Dts = 4;

// The defaulted comparison lets the tests compare whole vectors and maps of packets in one
// expectation, so a difference in order, count, time, size or content all fails it. The dts is
// left out, and so is not compared.
struct Packet {
    std::int64_t pts = 0;
    int size = 0;
    std::string md5;
    bool operator==(const Packet&) const = default;
};
// Holds one read in two forms: packet by packet, and as one digest per stream that does not depend
// on where packets begin and end. The second form serves audio, where ffmpeg and the demuxer cut
// the same bytes differently. The keys are stream indexes.
struct ReadStreams {
    std::map<int, std::vector<Packet>> packets;
    std::map<int, std::string> bytes_md5; // of each stream's payloads strung together
};
using Packets = std::map<int, std::vector<Packet>>;

// Hashes exactly packet.size bytes, so the result can be compared with the hash column of
// framemd5, which covers the payload alone.
std::string Md5(const AVPacket& packet) {
    return test::Md5(std::vector<std::uint8_t>(packet.data, packet.data + packet.size));
}

// The MD5 of all payload bytes of one stream of a clip, as ffmpeg's md5 muxer gives it.
// `ffmpeg -c copy -f framemd5` of a clip, per stream in reading order.
Packets PeerPackets(const fs::path& clip) {
    Packets packets;
    // The -copyts option keeps the clip's own timestamps. Without it ffmpeg may shift them, and
    // the tests could no longer subtract the clip's start time to get title times.
    std::istringstream lines(test::PeerOutput("ffmpeg -v error -copyts -i " + test::Quote(clip) +
                                              " -map 0 -c copy -f framemd5 -"));
    std::string line;
    while (std::getline(lines, line)) {
        // The framemd5 output opens with header lines that begin with '#'; only the lines after
        // them describe packets.
        if (line.empty() || line[0] == '#') continue;
        int stream = 0, size = 0;
        long long dts = 0, pts = 0, duration = 0;
        char md5[40] = {};
        // The columns are stream, dts, pts, duration, size and hash, so a full line gives six
        // conversions. The width 39 leaves room for the terminating zero in the 40-byte buffer. A
        // line that does not give all six is skipped.
        if (std::sscanf(line.c_str(), "%d, %lld, %lld, %lld, %d, %39[0-9a-f]", &stream, &dts, &pts,
                        &duration, &size, md5) == 6)
            packets[stream].push_back({pts, size, md5});
    }
    return packets;
}

// Hands back the result code instead of checking it, so that tests of failing opens can compare
// the exact error. The item table is registered before every open, which means that registering it
// repeatedly within one process has to work.
int OpenWith(const fs::path& file, std::vector<std::string> options,
             std::unique_ptr<TDemuxSource>& source) {
    RegisterOwnItemTable();
    TDemuxOpenRequest request;
    request.file_name = file.string();
    request.options = std::move(options);
    return TDemuxSource::Open(std::move(request), source);
}

std::unique_ptr<TDemuxSource> Open(const fs::path& file) {
    std::unique_ptr<TDemuxSource> source;
    // An EXPECT is used because the fatal ASSERT macros cannot be used in a function that returns
    // a value. After a failure the test goes on, so callers check the pointer with ASSERT_TRUE
    // before they use it.
    EXPECT_EQ(OpenWith(file, {}, source), 0) << file;
    return source;
}

// Reads from the source's current position to its end, which leaves the source used up: a second
// call would need a seek or a fresh open first.
ReadStreams ReadAll(TDemuxSource& source) {
    ReadStreams read;
    std::map<int, std::vector<std::uint8_t>> bytes;
    TPacket packet;
    int result;
    while ((result = source.ReadPacket(packet)) == 0) {
        const int stream = packet->stream_index;
        read.packets[stream].push_back({packet->pts, packet->size, Md5(*packet.get())});
        bytes[stream].insert(bytes[stream].end(), packet->data, packet->data + packet->size);
    }
    // The loop stops on any non-zero result. Checking for end of file keeps a read error in
    // mid-stream from passing as merely a shorter title.
    EXPECT_EQ(result, AVERROR_EOF);
    for (const auto& [stream, all] : bytes)
        read.bytes_md5[stream] = test::Md5(all);
    return read;
}

// Keeps the folder and the path into it together. The tests hold the Tree for as long as they open
// or read files below bdmv.
struct Tree {
    test::ScratchFolder scratch;
    fs::path bdmv;
};

// One movie object playing playlist 1 for the first playback, the top menu and one title.
void AddPlayFirstPlaylist(testing::BdTree& model) {
    constexpr std::uint16_t kPlayPlaylistCode = 0x020;
    model.movieObjects.MovieObjects.emplace_back().NavigationCommand.AddCommandByCode(
        kPlayPlaylistCode, ImmediateOperand(1));
    TIndexObject object;
    object.ObjectType = TIndexObject::kMovieObject;
    // Refers to the movie object added just above by its position, which is 0 only because the
    // model had no movie objects before this call.
    object.MObjIDRef = 0;
    model.index.blkIndexes.FirstPlayBackTitle = object;
    model.index.blkIndexes.TopMenuObject = object;
    model.index.blkIndexes.MovieTitle.emplace_back().TitleObject = object;
}

// One clip, "00001", played whole by playlist "00001" with a chapter at its start.
std::unique_ptr<Tree> OneClipTree(std::size_t fixture) {
    // The Tree lives on the heap so that it can be handed to the test without moving or copying
    // the scratch folder inside it.
    auto tree = std::make_unique<Tree>();
    testing::BdTree model;
    model.clips = {{"00001", fixture}};
    THdPlayList& playlist = model.playlists.emplace_back();
    playlist.PlaylistFileName = "00001";
    playlist.blkAppInfoPlayList.Initialize();
    playlist.blkPlayList.PlayItems.push_back(
        testing::WholeClipItem("00001", testing::FixtureClip(fixture)));
    // A mark's time is given on the clip's own clock, not as time since the start of the title. A
    // chapter at the title's start therefore carries the item's in-time rather than 0.
    const std::uint32_t in_time = playlist.blkPlayList.PlayItems[0].InTime;
    playlist.blkPlayListMarks.Items.push_back({1, 0, in_time, 0xFFFF, 0});
    AddPlayFirstPlaylist(model);
    // The writer returns the root of the disc tree, while the tests want the BDMV folder in it.
    // Tests that need the root again take bdmv.parent_path().
    tree->bdmv = testing::WriteBdTree(tree->scratch.path(), model) / "BDMV";
    return tree;
}

// The packets of a read before a title time, per stream.
Packets Before(const Packets& packets, std::int64_t end) {
    // A stream with no packet before the end gets no entry at all, just as ReadAll has no entry
    // for a stream it never met, so the two maps can be compared directly.
    Packets cut;
    for (const auto& [stream, list] : packets)
        for (const Packet& packet : list)
            if (packet.pts < end) cut[stream].push_back(packet);
    return cut;
}

TEST(BdDemuxer, PacketsOfAWholeClipMatchFfmpeg) {
    for (const std::size_t fixture : {k1080p24Ac3, k720p50Lpcm, k720p25Eac3Dts}) {
        SCOPED_TRACE(testing::BdFixtures().at(fixture).name);
        const auto tree = OneClipTree(fixture);
        const fs::path clip = testing::BdFixtures().at(fixture).stream;
        const Packets peers = PeerPackets(clip);
        const std::map<int, std::string> peer_md5s =
            test::PeerStreamMd5s("-i " + test::Quote(clip) + " -map 0 -c copy");
        const TSTCSequence& sequence = testing::FixtureClip(fixture).blkSequenceInfo.Items.at(0);
        // Blu-ray structures count time at 45 kHz while packets are stamped at 90 kHz, hence the
        // factor of 2: a start of 27000000 becomes 54000000. Widening to 64 bits before the
        // multiplication keeps large 32-bit times from wrapping.
        const std::int64_t in_time = std::int64_t(sequence.PresentationStartTime) * 2;
        // Opening the clip information and opening the stream file should both play the whole
        // clip, so both go through the same checks.
        const fs::path files[] = {tree->bdmv / "CLIPINF" / "00001.clpi",
                                  tree->bdmv / "STREAM" / "00001.m2ts"};
        // Declared outside the loop because the last read is needed again below, as the reference
        // for the playlist.
        ReadStreams whole;
        for (const fs::path& file : files) {
            SCOPED_TRACE(file.filename().string());
            const auto source = Open(file);
            ASSERT_TRUE(source);
            EXPECT_EQ(source->format().name(), "AVCHD/BDMV");
            whole = ReadAll(*source);
            ASSERT_EQ(whole.packets.size(), peers.size());
            for (const auto& [stream, list] : peers) {
                SCOPED_TRACE("stream " + std::to_string(stream));
                // Compares the joined payload of every stream, audio included, so bytes that are
                // lost, repeated or swapped show up even where packet boundaries differ.
                EXPECT_EQ(whole.bytes_md5.at(stream), peer_md5s.at(stream));
                // Audio PES may hold several frames, which ffmpeg's parser splits.
                if (source->streams()[std::size_t(stream)]->codecpar->codec_type !=
                    AVMEDIA_TYPE_VIDEO)
                    continue;
                const std::vector<Packet>& mine = whole.packets.at(stream);
                // This has to be fatal: the loop below indexes both lists by the same number and
                // would run past the end of the shorter one.
                ASSERT_EQ(mine.size(), list.size());
                for (std::size_t i = 0; i < list.size(); ++i) {
                    EXPECT_EQ(mine[i].md5, list[i].md5) << "packet " << i;
                    // ffmpeg's times are on the clip's clock, the demuxer's start at 0 at the
                    // presentation start. With an in-time of 54000000, a packet ffmpeg puts at
                    // 54003754 has to come out at 3754.
                    EXPECT_EQ(mine[i].pts, list[i].pts - in_time) << "packet " << i;
                }
            }
        }
        // The playlist's item ends at its out-time: what starts there is not played.
        const auto source = Open(tree->bdmv / "PLAYLIST" / "00001.mpls");
        ASSERT_TRUE(source);
        // The end is turned into title time, since the packets it is compared with are already
        // counted from the in-time.
        const std::int64_t out_time = std::int64_t(sequence.PresentationEndTime) * 2 - in_time;
        const Packets played = ReadAll(*source).packets;
        // Both sides come from our own demuxer here, so audio packets are cut alike and all
        // streams can be compared in full, times and sizes included.
        EXPECT_EQ(played, Before(whole.packets, out_time));
    }
}

// Clip "00001" whole, then clip "00002" (the same stream) cut by a second and a half at its
// start, past its first key frame, and half a second at its end.
std::unique_ptr<Tree> TwoItemTree() {
    // Builds the tree shared by the tests on joins, seeks, title choice and images. Playlist
    // "00001" joins a whole item and a cut one; playlist "00002" plays the clip once, so that the
    // index has two titles of different length.
    auto tree = std::make_unique<Tree>();
    testing::BdTree model;
    model.clips = {{"00001", k1080p24Ac3}, {"00002", k1080p24Ac3}};
    THdPlayList& playlist = model.playlists.emplace_back();
    playlist.PlaylistFileName = "00001";
    playlist.blkAppInfoPlayList.Initialize();
    const THdClipInformationFile& clip = testing::FixtureClip(k1080p24Ac3);
    playlist.blkPlayList.PlayItems.push_back(testing::WholeClipItem("00001", clip));
    TPlayItem cut = testing::WholeClipItem("00002", clip);
    // Item times are in 45 kHz units: 67500 / 45000 is 1.5 seconds, and the 22500 below is half a
    // second. The tests use the same cuts doubled, as 135000 and 45000 at 90 kHz.
    cut.InTime += 67500;
    cut.OutTime -= 22500;
    playlist.blkPlayList.PlayItems.push_back(std::move(cut));
    // The mark belongs to the second item (index 1) and lies 90000 units, or 2 seconds, into its
    // clip. As the item starts at 1.5 seconds, the chapter falls half a second after the join,
    // which is 45000 at 90 kHz past the first item's length.
    playlist.blkPlayListMarks.Items.push_back(
        {1, 1, clip.blkSequenceInfo.Items.at(0).PresentationStartTime + 90000, 0xFFFF, 0});
    THdPlayList& second = model.playlists.emplace_back();
    second.PlaylistFileName = "00002";
    second.blkAppInfoPlayList.Initialize();
    second.blkPlayList.PlayItems.push_back(testing::WholeClipItem("00001", clip));
    second.blkPlayListMarks.Items.push_back(
        {1, 0, clip.blkSequenceInfo.Items.at(0).PresentationStartTime, 0xFFFF, 0});
    tree->bdmv = testing::WriteBdTree(tree->scratch.path(), model) / "BDMV";
    return tree;
}

TEST(BdDemuxer, PlayItemsPlayFromTheKeyFrameBeforeTheirInTimeToTheirOutTime) {
    const auto tree = TwoItemTree();
    const auto source = Open(tree->bdmv / "PLAYLIST" / "00001.mpls");
    ASSERT_TRUE(source);
    const fs::path clip = testing::BdFixtures().at(k1080p24Ac3).stream;
    const TSTCSequence& sequence = testing::FixtureClip(k1080p24Ac3).blkSequenceInfo.Items.at(0);
    const std::int64_t start = std::int64_t(sequence.PresentationStartTime) * 2;
    const std::int64_t end = std::int64_t(sequence.PresentationEndTime) * 2;
    const std::int64_t in_time = start + 135000;
    const std::int64_t out_time = end - 45000;
    // Finds the last video key frame at or before the cut, where reading of the second item has to
    // begin so that the picture at the in-time can be decoded.
    std::int64_t key_before_in = start;
    for (const testing::ProbedPacket& packet : testing::Probe(clip).packets)
        if (packet.streamIndex == 0 && packet.key && packet.pts <= in_time)
            key_before_in = std::max(key_before_in, packet.pts);
    // If the only key frame before the cut were the first one, an item played from its clip's very
    // start would pass too, and the test would prove nothing about the entry point.
    ASSERT_GT(key_before_in, start) << "the cut should lie past the clip's first key frame";

    const std::vector<Packet> peer_video = PeerPackets(clip).at(0);
    std::vector<Packet> expected;
    // The first item is the whole clip: title time is the clip time less its start, and a packet
    // at or after the end is not played.
    for (const Packet& packet : peer_video)
        if (packet.pts < end) expected.push_back({packet.pts - start, packet.size, packet.md5});
    // The second item's in-time is placed at the end of the first, at end - start. Packets between
    // the key frame and the in-time thus get times before the join: with a first item of 10
    // seconds and a key frame half a second before the cut, the item opens at 9.5 seconds. Times
    // step back there while the reading order stays by item.
    for (const Packet& packet : peer_video)
        if (packet.pts >= key_before_in && packet.pts < out_time)
            expected.push_back({packet.pts - in_time + end - start, packet.size, packet.md5});
    // Only the video is compared, since ffmpeg splits audio into other packets than the demuxer
    // gives.
    EXPECT_EQ(ReadAll(*source).packets.at(0), expected);
}

TEST(BdDemuxer, SeeksLandOnWholePacketsOfTheirPlayItem) {
    const auto tree = TwoItemTree();
    const auto source = Open(tree->bdmv / "PLAYLIST" / "00001.mpls");
    ASSERT_TRUE(source);
    const TSTCSequence& sequence = testing::FixtureClip(k1080p24Ac3).blkSequenceInfo.Items.at(0);
    const std::int64_t first_duration =
        (std::int64_t(sequence.PresentationEndTime) - sequence.PresentationStartTime) * 2;
    // Both items use copies of the same clip, so this one size is enough to tell from a byte
    // position which item a packet belongs to.
    const std::int64_t clip_size =
        std::int64_t(fs::file_size(testing::BdFixtures().at(k1080p24Ac3).stream));
    // The second item is shorter by 1.5 + 0.5 seconds, which is 180000 at 90 kHz. The container's
    // duration is in AV_TIME_BASE units, so the sum is rescaled before the comparison.
    EXPECT_EQ(source->context()->duration,
              av_rescale(2 * first_duration - 180000, AV_TIME_BASE, 90000));
    const Packets peers = PeerPackets(testing::BdFixtures().at(k1080p24Ac3).stream);
    std::vector<std::string> peer_video;
    for (const Packet& packet : peers.at(0))
        peer_video.push_back(packet.md5);

    struct Case {
        const char* name;
        std::int64_t title_time; // 90 kHz
        int item;                // the play item whose clip the first packet comes from
        std::int64_t earliest;   // the first video packet's title time is at least this
    };
    // The lower bounds leave room for a seek to land on an earlier key frame, up to two seconds
    // back. For a time in the second item the landing point may even lie before the join in title
    // time, because that item is entered at a key frame before its in-time.
    const Case cases[] = {
        {"before 0", -450000, 0, 0},
        {"title start", 0, 0, 0},
        {"mid first item", first_duration / 2, 0, first_duration / 2 - 2 * 90000},
        {"second item's start", first_duration, 1, first_duration - 2 * 90000},
        {"mid second item", first_duration + 90000, 1, first_duration - 90000},
        {"past the end", 100 * 90000, 1, first_duration},
    };
    // One source serves all the cases in turn, so data left over from an earlier position would
    // show up in a later case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(source->Seek(0, c.title_time, AVSEEK_FLAG_BACKWARD), 0);
        TPacket packet;
        int result;
        // Audio may come first after a seek. It is skipped because the bounds below hold for the
        // first video packet.
        while ((result = source->ReadPacket(packet)) == 0 && packet->stream_index != 0) {
        }
        // A seek past the end may also leave nothing to read. End of file is accepted only for a
        // target beyond twice the first item's length, which no time inside this title reaches.
        if (result == AVERROR_EOF && c.item == 1 && c.title_time > first_duration * 2) continue;
        ASSERT_EQ(result, 0);
        // Positions run on through the clips as if they were joined. For clips of size S, a
        // position below S divides to 0 and one from S up to 2S divides to 1, which is the item's
        // index.
        EXPECT_EQ(packet->pos / clip_size, c.item);
        EXPECT_GE(packet->pts, c.earliest);
        // At 90 kHz, 3754 is about one frame at 24 frames per second, so the first packet may lie
        // at most two frames after the target. A negative target counts as 0.
        EXPECT_LE(packet->pts, std::max<std::int64_t>(c.title_time, 0) + 2 * 3754);
        // A whole frame of the clip, nothing of what was read before the seek.
        EXPECT_NE(std::find(peer_video.begin(), peer_video.end(), Md5(*packet.get())),
                  peer_video.end());
    }
}

TEST(BdDemuxer, OpensTheTitleItsFileNames) {
    const auto tree = TwoItemTree();
    const TSTCSequence& sequence = testing::FixtureClip(k1080p24Ac3).blkSequenceInfo.Items.at(0);
    const std::int64_t whole =
        (std::int64_t(sequence.PresentationEndTime) - sequence.PresentationStartTime) * 2;
    // Playlist "00001" plays the clip twice less the two seconds cut from its second item, 180000
    // at 90 kHz.
    const std::int64_t first_playlist = 2 * whole - 180000;
    struct Case {
        const char* name;
        fs::path file;
        std::vector<std::string> options;
        int result;
        std::int64_t duration; // 90 kHz
        std::vector<std::int64_t> chapter_starts;
        std::vector<std::int64_t> chapter_ids;
    };
    const fs::path index = tree->bdmv / "index.bdmv";
    // Chapters come from playlist marks, so a clip opened by name has none. With no option the
    // index plays its playlists one after another: the second playlist's chapter at its own 0
    // moves to first_playlist, and chapter ids start again at 1 for each playlist.
    const Case cases[] = {
        {"playlist",
         tree->bdmv / "PLAYLIST" / "00001.mpls",
         {},
         0,
         first_playlist,
         {whole + 45000},
         {1}},
        {"index naming a playlist", index, {"MPLS=00002"}, 0, whole, {0}, {1}},
        {"index naming a clip", index, {"CLPI=00001"}, 0, whole, {}, {}},
        {"index: every playlist",
         index,
         {},
         0,
         first_playlist + whole,
         {whole + 45000, first_playlist},
         {1, 1}},
        {"index naming a missing playlist", index, {"MPLS=00009"}, AVERROR(EIO), 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TDemuxSource> source;
        ASSERT_EQ(OpenWith(c.file, c.options, source), c.result);
        // A failed open leaves no source to look into.
        if (c.result < 0) continue;
        const AVFormatContext& context = *source->context();
        EXPECT_EQ(context.duration, av_rescale(c.duration, AV_TIME_BASE, 90000));
        // Fatal, because the loop below indexes the context's chapter array by the expected count.
        ASSERT_EQ(context.nb_chapters, c.chapter_starts.size());
        for (std::size_t i = 0; i < c.chapter_starts.size(); ++i) {
            EXPECT_EQ(context.chapters[i]->start, c.chapter_starts[i]);
            EXPECT_EQ(context.chapters[i]->id, c.chapter_ids[i]);
        }
    }
}

// The one-title structure a project cuts out for the first playlist, the project gone first.
std::shared_ptr<THdStructure> FirstTitleOfAProject(const fs::path& index, std::string& origin) {
    // This structure and the project below are locals and are gone when the function returns, so
    // the result has to stand without them. Any step that fails gives null, which the caller
    // checks.
    const std::unique_ptr<THdStructure> source =
        THdStructure::CreateSpecializedStructureHD(index.string(), nullptr);
    if (!source || source->Load(2, 2) != 0) return nullptr;
    THdVsController project;
    AssignStructureToProject(*source, project);
    if (project.Playlists().Count() == 0) return nullptr;
    return CreateHdStructForDemuxer(project.Playlists().Items(0), origin, false,
                                    EHDCheckState::hdcsUnknown);
}

TEST(BdDemuxer, AHandedStructurePlaysTheTitleOfItsPlaylistFile) {
    const auto tree = TwoItemTree();
    const fs::path index = tree->bdmv / "index.bdmv";
    std::string origin;
    std::shared_ptr<THdStructure> structure = FirstTitleOfAProject(index, origin);
    ASSERT_TRUE(structure);
    EXPECT_EQ(fs::path(origin), index);

    const auto by_file = Open(tree->bdmv / "PLAYLIST" / "00001.mpls");
    ASSERT_TRUE(by_file);
    const ReadStreams expected = ReadAll(*by_file);
    {
        // The inner block ends the first demuxer before the structure is handed on below. The
        // request gets a copy of the shared pointer, so the test's own reference stays valid for
        // the second half.
        RegisterOwnItemTable();
        TDemuxOpenRequest request;
        request.file_name = origin; // alone, it would open every playlist of the tree
        request.objects.hd_object = structure;
        std::unique_ptr<TDemuxSource> by_object;
        ASSERT_EQ(TDemuxSource::Open(std::move(request), by_object), 0);
        // Playlist "00001" alone is shorter than all the playlists together, so equal durations
        // show that the structure decided the title and not the file name.
        EXPECT_EQ(by_object->context()->duration, by_file->context()->duration);
        EXPECT_EQ(by_object->context()->nb_chapters, by_file->context()->nb_chapters);
        EXPECT_EQ(ReadAll(*by_object).packets, expected.packets);
    }

    // An input file hands its objects to the demuxer it opens; the structure lives on with
    // the demuxer after its maker let it go.
    TFFmpegInputFile file;
    file.set_filename(origin);
    TDemuxObjects objects;
    objects.hd_object = std::move(structure); // the input file holds the only reference
    file.set_objects(std::move(objects));
    ASSERT_TRUE(file.open(0));
    EXPECT_EQ(std::string(file.AVcontainer().name()), "AVCHD/BDMV");
    EXPECT_EQ(file.AVcontext()->duration, by_file->context()->duration);
    std::map<int, std::size_t> counts;
    TPacket packet;
    AVStream* record = nullptr;
    double offset = 0;
    TFFmpegInputFile::StreamPtr stream;
    // The loop ends when read_packet returns false, which does not say whether the end was reached
    // or a read failed. The counts compared below would reveal a read that stopped early.
    while (file.read_packet(packet, record, offset, stream))
        ++counts[record->index];
    // Indexing the counts with [] gives 0 for a stream that never delivered a packet, so a lost
    // stream fails with its number instead of throwing.
    for (const auto& [index, packets] : expected.packets)
        EXPECT_EQ(counts[index], packets.size()) << "stream " << index;
    // The index names the disc, not this title: its timeline is kept in no side file of it.
    EXPECT_FALSE(file.save_sections());
    file.close();
}

// The same title is opened once from the image and once from the folder it was made of, and both
// have to deliver the same packets. The folder's own behaviour is checked against ffmpeg by other
// tests, so here it can serve as the reference.
TEST(BdDemuxer, AnImageOfTheTreePlaysItsTitles) {
    const auto tree = TwoItemTree();
    const test::ScratchFolder images;
    const fs::path image = images / "DISC.ISO";
    testing::WriteImageOf(tree->bdmv.parent_path(), image);
    const fs::path index = tree->bdmv / "index.bdmv";
    struct Case {
        const char* name;
        std::vector<std::string> options;
        fs::path same_as; // opened with the same options
    };
    const Case cases[] = {
        {"a playlist", {"MPLS=00001"}, index},
        {"a clip", {"CLPI=00002"}, index},
        {"every playlist", {}, index},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TDemuxSource> from_image, from_folder;
        ASSERT_EQ(OpenWith(image, c.options, from_image), 0);
        ASSERT_EQ(OpenWith(c.same_as, c.options, from_folder), 0);
        EXPECT_EQ(from_image->format().name(), "AVCHD/BDMV");
        EXPECT_EQ(from_image->context()->duration, from_folder->context()->duration);
        EXPECT_EQ(ReadAll(*from_image).packets, ReadAll(*from_folder).packets);
    }
    std::unique_ptr<TDemuxSource> source;
    // Naming a playlist that is not there has to fail with the same error in an image as in a
    // folder.
    EXPECT_EQ(OpenWith(image, {"MPLS=00009"}, source), AVERROR(EIO));
}

// One encoded audio frame cut out of its file, with what is needed to wrap it again in a PES
// packet.
struct ElementaryFrame {
    test::Bytes bytes;
    std::int64_t pts = 0; // 90 kHz
    int extended_id = 0;
};

// The frames of an elementary stream file as ffprobe cuts it.
std::vector<ElementaryFrame> FramesOf(const fs::path& file, int extended_id) {
    // The file is read whole, so that each frame can be cut out by the position and size ffprobe
    // reports.
    std::ifstream in(file, std::ios::binary);
    const test::Bytes bytes{std::istreambuf_iterator<char>(in), {}};
    std::vector<ElementaryFrame> frames;
    std::istringstream lines(
        test::PeerOutput("ffprobe -v error -show_entries packet=pts_time,size,pos -of csv=p=0 " +
                         test::Quote(file)));
    std::string line;
    while (std::getline(lines, line)) {
        double seconds = 0;
        long long size = 0, pos = 0;
        // Stops at the first line that does not parse or that points outside the file, and returns
        // the frames found so far. Callers check that the list is not empty.
        if (std::sscanf(line.c_str(), "%lf,%lld,%lld", &seconds, &size, &pos) != 3 || pos < 0 ||
            std::size_t(pos + size) > bytes.size())
            break;
        // Seconds are rounded to the nearest 90 kHz tick, since the printed decimals are not
        // exact: 0.032 seconds becomes 2880.
        frames.push_back({test::Bytes(bytes.begin() + pos, bytes.begin() + pos + size),
                          std::llround(seconds * 90000), extended_id});
    }
    return frames;
}

// A TrueHD stream and its AC-3 core travel on one PID under extended stream ids 0x72 and
// 0x76: the demuxer parts them into the TrueHD stream and its companion.
TEST(BdDemuxer, TrueHdAndItsAc3CoreSharingAPidBecomeTwoStreams) {
    const test::ScratchFolder folder;
    const fs::path truehd = folder / "tone.thd";
    const fs::path ac3 = folder / "tone.ac3";
    // One ffmpeg run encodes the same tone into both files, so the two streams cover the same half
    // second and their frames can be interleaved by time.
    test::PeerOutput("ffmpeg -nostdin -v error -f lavfi -i sine=duration=0.5:sample_rate=48000 "
                     "-c:a truehd -strict -2 -f truehd " +
                     test::Quote(truehd) + " -c:a ac3 -f ac3 " + test::Quote(ac3));
    std::vector<ElementaryFrame> frames = FramesOf(truehd, 0x72);
    const std::vector<ElementaryFrame> core = FramesOf(ac3, kTrueHdAc3ExtendedId);
    ASSERT_FALSE(frames.empty());
    ASSERT_FALSE(core.empty());
    frames.insert(frames.end(), core.begin(), core.end());
    // The sort is stable and the AC-3 frames were appended last, so a TrueHD frame stays ahead of
    // an AC-3 frame with the same time, and each stream keeps its own order.
    std::stable_sort(
        frames.begin(), frames.end(),
        [](const ElementaryFrame& a, const ElementaryFrame& b) { return a.pts < b.pts; });
    // A start of one second instead of 0 gives the clip a real time offset, written both into the
    // PES times and into the clip information below.
    constexpr std::int64_t kStart = 90000;
    constexpr int kPid = 0x1100;
    test::TsWriter writer({192, 4});
    // Each frame becomes one PES packet of its own on the common PID. Only the extended id tells
    // the two codecs apart, so that is all the demuxer has to part them by.
    for (const ElementaryFrame& frame : frames)
        writer.AddPes(kPid, test::MakePes({0xFD, frame.bytes, kStart + frame.pts, AV_NOPTS_VALUE,
                                           true, frame.extended_id}));
    // The stream file goes into a BDMV/STREAM folder because the clip information written below is
    // found by its place in the tree, under CLIPINF with the same number.
    const fs::path stream = folder / "BDMV" / "STREAM" / "00001.m2ts";
    fs::create_directories(stream.parent_path());
    // The stream object is a temporary that ends with this statement, so the file is flushed and
    // closed before anything opens it.
    std::ofstream(stream, std::ios::binary)
        .write(reinterpret_cast<const char*>(writer.bytes().data()),
               std::streamsize(writer.bytes().size()));

    THdClipInformationFile clip;
    clip.blkClipInfo.ClipstreamType = 1;
    clip.blkClipInfo.ApplicationType = 1;
    clip.blkClipInfo.TSTypeInfoBlock.Formatidentifier = "HDMV";
    // Each source packet takes 192 bytes, the packet size given to the writer above.
    clip.blkClipInfo.NumberOfSourcePackets = std::uint32_t(writer.bytes().size() / 192);
    clip.blkSequenceInfo.One = 1;
    // The 90 kHz times are halved for the 45 kHz fields, so the start is stored as 45000. The end
    // is the time of the last frame itself; opening by stream file does not cut at that end, so
    // the last frame is still expected below.
    clip.blkSequenceInfo.Items.push_back(
        {kPid, 0, std::uint32_t(kStart / 2), std::uint32_t((kStart + frames.back().pts) / 2)});
    clip.blkProgramInfo.One = 1;
    // Only one stream is entered for the PID, with the coding type of TrueHD. The second stream
    // expected below has to come from the demuxer's own handling of the shared PID.
    TblkStreamCodingInfo& coding = clip.blkProgramInfo.Streams.emplace_back();
    coding.StreamPID = kPid;
    coding.StreamCodingType = 0x83;
    auto attribute = std::make_unique<TStreamAttributeAudio>();
    attribute->AudioPresentationType = 1;
    attribute->SamplingFrequency = 1;
    attribute->AudioLanguageCode = "und";
    coding.blkStreamCodingType = std::move(attribute);
    ASSERT_EQ(clip.save(folder.file("BDMV/CLIPINF/00001.clpi")), 0);

    const auto source = Open(stream);
    ASSERT_TRUE(source);
    // Fatal, since both streams are indexed straight after.
    ASSERT_EQ(source->streams().size(), 2u);
    EXPECT_EQ(source->streams()[0]->codecpar->codec_id, AV_CODEC_ID_TRUEHD);
    EXPECT_EQ(source->streams()[1]->codecpar->codec_id, AV_CODEC_ID_AC3);
    const ReadStreams read = ReadAll(*source);
    const fs::path files[] = {truehd, ac3};
    for (int index = 0; index < 2; ++index) {
        SCOPED_TRACE(files[index].filename().string());
        // Only the hashes are compared, in order. A frame delivered to the wrong stream, or one
        // missing or split, changes the list; timestamps are not checked here.
        std::vector<std::string> expected, ours;
        const Packets peer = PeerPackets(files[index]);
        for (const Packet& packet : peer.at(0))
            expected.push_back(packet.md5);
        for (const Packet& packet : read.packets.at(index))
            ours.push_back(packet.md5);
        EXPECT_EQ(ours, expected);
    }
}

TEST(BdDemuxer, DamagedTreesFailTheOpen) {
    struct Case {
        const char* name;
        std::size_t stream_bytes; // the clip's stream file replaced by this many zero bytes
        bool remove_clip_information;
        int result;
    };
    // Zeros hold no transport stream sync byte, so 4096 of them contain no packet, and 500 bytes
    // do not even fill three packets of 192. In the last case the stream file is empty as well,
    // and the differing error code shows that the clip information is what stopped the open.
    const Case cases[] = {
        {"stream file without packets", 4096, false, AVERROR_INVALIDDATA},
        {"stream file too short to probe", 500, false, AVERROR_INVALIDDATA},
        {"clip information missing", 0, true, AVERROR(EIO)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tree = OneClipTree(k1080p24Ac3);
        const fs::path stream = tree->bdmv / "STREAM" / "00001.m2ts";
        fs::remove(stream); // a link to the shared fixture: never written through
        std::ofstream(stream, std::ios::binary)
            .write(std::string(c.stream_bytes, '\0').data(), std::streamsize(c.stream_bytes));
        if (c.remove_clip_information) fs::remove(tree->bdmv / "CLIPINF" / "00001.clpi");
        std::unique_ptr<TDemuxSource> source;
        EXPECT_EQ(OpenWith(tree->bdmv / "PLAYLIST" / "00001.mpls", {}, source), c.result);
    }
}

// Key flags as ffprobe gives them (video: IDR pictures; every audio packet), so that copies
// get a seek index, and the H.264 parameter sets as extradata, so that MKV and MP4 copies
// can be written and read.
TEST(BdDemuxer, KeyFlagsAndParameterSetsMakeCopiesSeekable) {
    const auto tree = OneClipTree(k1080p24Ac3);
    const fs::path clip = testing::BdFixtures().at(k1080p24Ac3).stream;
    const fs::path clip_information = tree->bdmv / "CLIPINF" / "00001.clpi";
    const std::vector<bool> peer_keys = test::VideoKeyFlags(clip);
    // A clip with a single key frame could not show that key flags are placed correctly further
    // in, so the fixture has to have at least two.
    ASSERT_GT(std::count(peer_keys.begin(), peer_keys.end(), true), 1);
    // Passed on as a function so that the copy check can open the title afresh; the source below
    // is read to its end by the first check.
    const auto open = [&clip_information] { return Open(clip_information); };
    const auto source = open();
    ASSERT_TRUE(source);
    EXPECT_GT(source->streams()[0]->codecpar->extradata_size, 0);
    test::ExpectKeyFlags(test::ReadAllDemuxed(*source), peer_keys);
    test::ExpectCopiesKeepKeyFlags(open, tree->scratch.path(), peer_keys);
}

#ifdef PELVOR_MEDIATOOL
// A damaged stream file of a title decodes as far as its data goes.
TEST(BdDemuxer, DamagedStreamFilesDecodeAsFarAsTheirData) {
    const auto tree = OneClipTree(k1080p24Ac3);
    const fs::path clip = testing::BdFixtures().at(k1080p24Ac3).stream;
    const fs::path stream = tree->bdmv / "STREAM" / "00001.m2ts";
    // Taken from the undamaged clip once, as the measure for all the damaged versions.
    const test::TypeFrames whole = test::PeerDecodedFrames(clip);
    const test::FileBytes bytes = test::ReadFileBytes(clip);
    for (const test::MediaDamage& damage : test::MediaDamages()) {
        SCOPED_TRACE(damage.name);
        // Each kind of damage works on a fresh copy of the clean bytes, so the damages do not add
        // up. The clip information in the tree stays that of the whole clip throughout.
        test::FileBytes damaged = bytes;
        damage.apply(damaged);
        fs::remove(stream); // a link to the shared fixture: never written through
        test::WriteFileBytes(stream, damaged);
        // ffmpeg reads the damaged stream file; ours the title over it.
        const fs::path peer_copy = tree->scratch.path() / "damaged.m2ts";
        test::WriteFileBytes(peer_copy, damaged);
        test::ExpectDecodedAsFarAsTheData(PELVOR_MEDIATOOL, tree->bdmv / "CLIPINF" / "00001.clpi",
                                          whole, 3.0, peer_copy);
    }
}

// A stream file named by itself whose clip information is cut or damaged is still a whole
// transport stream: it converts in full, read as FFmpeg reads it, and the log names the
// damaged file.
TEST(BdDemuxer, AStreamFileBesideDamagedClipInformationConvertsWhole) {
    const fs::path clip = testing::BdFixtures().at(k1080p24Ac3).stream;
    const test::TypeFrames whole = test::PeerDecodedFrames(clip);
    // Two ways of spoiling the clip information: cut to its first 40 bytes, or kept at full length
    // with only the first 8 bytes left as they were. The second still begins like a proper file,
    // so a check of its opening bytes alone would not notice.
    const struct {
        const char* name;
        std::function<void(test::FileBytes&)> damage;
    } cases[] = {
        {"cut", [](test::FileBytes& bytes) { bytes.resize(40); }},
        {"zeroed past its header",
         [](test::FileBytes& bytes) { std::fill(bytes.begin() + 8, bytes.end(), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tree = OneClipTree(k1080p24Ac3);
        const fs::path clip_information = tree->bdmv / "CLIPINF" / "00001.clpi";
        test::FileBytes bytes = test::ReadFileBytes(clip_information);
        // The damage is done in memory first, and the file is then removed and written anew.
        c.damage(bytes);
        fs::remove(clip_information); // never written through a link to a shared fixture
        test::WriteFileBytes(clip_information, bytes);
        const fs::path output = tree->scratch.path() / "copy.mkv";
        const test::Result run = test::RunPeer(
            std::string(PELVOR_MEDIATOOL) + " convert 'video:codec=raw;audio:codec=raw' " +
            test::Quote(tree->bdmv / "STREAM" / "00001.m2ts") + " " + test::Quote(output));
        ASSERT_EQ(run.Status, 0) << run.Output;
        // The full path has to stand in the message, so that a user with many clips can tell which
        // file is meant.
        EXPECT_NE(run.Output.find(clip_information.string() + " is damaged"), std::string::npos)
            << run.Output;
        const test::TypeFrames copied = test::PeerDecodedFrames(output);
        // The video has to match exactly, which shows that nothing was lost at the start or end of
        // the stream; the audio has a small tolerance.
        EXPECT_EQ(copied.at("video"), whole.at("video"));
        EXPECT_NEAR(copied.at("audio"), whole.at("audio"), 0.04);
    }
}

// A title whose stream file is missing or empty cannot be read, and the log names that
// file, not its clip information (which is whole), however the title is named.
TEST(BdDemuxer, AStreamFileThatFailsIsNamedInTheLog) {
    const struct {
        const char* name;
        bool empty; // else missing
    } cases[] = {{"missing", false}, {"empty", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tree = OneClipTree(k1080p24Ac3);
        const fs::path stream = tree->bdmv / "STREAM" / "00001.m2ts";
        fs::remove(stream); // a link to the shared fixture: never written through
        // The braces matter: with parentheses this would declare a new variable called stream and
        // create no file. The temporary opens the path for writing and closes it at once, which
        // leaves a file of zero bytes.
        if (c.empty) std::ofstream{stream};
        // The title is named once by its playlist and once by its clip information, as the message
        // has to point at the stream file in both cases.
        for (const fs::path& title :
             {tree->bdmv / "PLAYLIST" / "00001.mpls", tree->bdmv / "CLIPINF" / "00001.clpi"}) {
            SCOPED_TRACE(title.filename().string());
            const test::Result run =
                test::RunPeer(std::string(PELVOR_MEDIATOOL) + " packets " + test::Quote(title));
            EXPECT_NE(run.Status, 0);
            EXPECT_NE(run.Output.find("stream file " + stream.string()), std::string::npos)
                << run.Output;
            // Guards against blaming the clip information, which is reported with these words when
            // it is the damaged file.
            EXPECT_EQ(run.Output.find("is damaged"), std::string::npos) << run.Output;
        }
    }
}

// The video packets pelvor-mediatool lists for a playlist are the ones ffprobe lists through
// libbluray's player, in order and size (its parser cuts audio into frames).
TEST(BdDemuxer, MediatoolListsThePlaylistsVideoLikeFfprobe) {
    const auto tree = OneClipTree(kLongH264Ac3);
    std::istringstream ours(test::PeerOutput(std::string(PELVOR_MEDIATOOL) + " packets " +
                                             test::Quote(tree->bdmv / "PLAYLIST" / "00001.mpls")));
    std::string line;
    // The first line of the listing names the demuxer. It has to be taken off before the loop,
    // which expects nothing but packet lines.
    ASSERT_TRUE(std::getline(ours, line));
    EXPECT_EQ(line, "demuxer=AVCHD/BDMV");
    std::vector<int> our_sizes;
    while (std::getline(ours, line)) {
        int stream = 0, size = 0;
        double dts = 0;
        char pts[32] = {}, duration[32] = {};
        // Times other than the dts are read as plain text up to the next comma, since only the
        // stream and the size are used and those columns need not hold numbers. A line that does
        // not give all five fields fails the test instead of being passed over.
        ASSERT_EQ(std::sscanf(line.c_str(), "%d, %lf, %31[^,], %31[^,], %d", &stream, &dts, pts,
                              duration, &size),
                  5)
            << line;
        if (stream == 0) our_sizes.push_back(size);
    }
    // The bluray: protocol takes the root of the disc, the folder above BDMV, and -playlist 1
    // picks the same title as 00001.mpls.
    const std::string peer_text = (test::PeerOutput(
        "ffprobe -v error -playlist 1 -select_streams v -show_entries packet=size -of csv=p=0 " +
        test::Quote("bluray:" + tree->bdmv.parent_path().string())));
    std::istringstream peers(peer_text);
    std::vector<int> peer_sizes;
    // Only lines that begin with a digit are taken as sizes, which also keeps std::stoi from
    // throwing on text. The cast is needed because std::isdigit is undefined for negative char
    // values.
    while (std::getline(peers, line)) // libbluray's own messages come in between
        if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
            peer_sizes.push_back(std::stoi(line));
    EXPECT_EQ(our_sizes, peer_sizes);
}
#endif

} // namespace bd_demuxer_test
} // namespace pelvor
