// Input clusters: decoding through the shared stream list against ffprobe's frame counts,
// files side by side and blocks one after another, accurate seeks against ffmpeg's
// framemd5, and keep sections stitched together.
#include "media/input/input_file_cluster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "tests/media/input_test_support.h"
#include "tests/media/stream_decoding.h"

namespace pelvor {
namespace input_file_cluster_test {

namespace fs = std::filesystem;
using StreamPtr = TFFmpegInputFileCluster::StreamPtr;

// Each file takes its list index as block number, so two files become two blocks played one after
// the other. Tests that want files side by side add them by hand under one number. A failed open
// is recorded as a test failure, but the cluster still comes back and the caller goes on with it.
std::shared_ptr<TFFmpegInputFileCluster> PlayingCluster(const std::vector<fs::path>& blocks) {
    auto cluster = std::make_shared<TFFmpegInputFileCluster>();
    for (std::size_t i = 0; i < blocks.size(); ++i)
        cluster->Add_file(blocks[i].string(), static_cast<int>(i));
    EXPECT_TRUE(cluster->open_playback());
    return cluster;
}

// Decodes until the end; `use` sees every stream that answered DATA. Answers the last status.
EDecoderStatus DecodeAll(TFFmpegInputFileCluster& cluster,
                         const std::function<bool(TMultimediaStream&)>& use) {
    // When the limit is reached the last status is returned, so a decoder that stops making
    // progress shows up as a status other than DECSTAT_END, not as a hanging test.
    constexpr int kEnough = 200000; // far more steps than any file here needs
    EDecoderStatus status = DECSTAT_READY;
    for (int step = 0; step < kEnough; ++step) {
        StreamPtr stream;
        status = cluster.decode_packet(stream);
        // A false from `use` ends decoding early, and the caller then gets DECSTAT_DATA. DATA
        // without a stream skips `use` and goes on, as does a status such as DECSTAT_READY.
        if (status == DECSTAT_DATA && stream && !use(*stream)) break;
        if (status == DECSTAT_END || status == DECSTAT_CLOSED || status == DECSTAT_CRASH) break;
    }
    return status;
}

// The hash is computed while the stream's parameters are locked and held as a string of its own,
// so it stays valid after the unlock and after later decoding steps replace the picture.
std::string PictureHash(TMultimediaStream& stream) {
    const std::string hash = test::PictureMd5(stream.lock_params().pict);
    stream.unlock_params();
    return hash;
}

// Maps stream index to decoded frames. The -count_frames option is what makes ffprobe decode the
// file and fill nb_read_frames. A missing field or text that is not a number throws and fails the
// test.
std::map<int, int> PeerFrameCounts(const fs::path& file) {
    std::map<int, int> counts;
    for (const auto& r : test::ProbeRecords("stream=index,nb_read_frames", file, "-count_frames"))
        counts[std::stoi(r.at("index"))] = std::stoi(r.at("nb_read_frames"));
    return counts;
}

class ClusterFrameCounts : public ::testing::TestWithParam<test::InputFixture> {
protected:
    // Being a fixture member, the folder exists before the test body opens a cluster and is
    // destroyed only after the body's clusters are gone.
    test::ScratchDataFolder data_folder_;
};

// The last frames come out of the decoders only when the block's end drains them.
TEST_P(ClusterFrameCounts, EqualFfprobesCountFrames) {
    // The parameter holds a pointer to a member of the fixtures structure, and `.*` picks the path
    // that this test instance is about.
    const fs::path& path = test::Fixtures().*GetParam().file;
    const auto cluster = PlayingCluster({path});
    std::map<int, int> ours;
    EXPECT_EQ(DecodeAll(*cluster,
                        [&](TMultimediaStream& stream) {
                            if (stream.codec_type() != AVMEDIA_TYPE_SUBTITLE)
                                ++ours[stream.stream_index()];
                            return true;
                        }),
              DECSTAT_END);
    // The whole maps are compared. A stream that gave no frame has no entry in `ours`, so it fails
    // against any entry ffprobe has for it. Subtitles are not counted above, so their entries must
    // leave the peer's map as well.
    std::map<int, int> peer = PeerFrameCounts(path);
    for (const auto& stream : cluster->streams()->Streams())
        if (stream->codec_type() == AVMEDIA_TYPE_SUBTITLE) peer.erase(stream->stream_index());
    EXPECT_EQ(ours, peer);
    EXPECT_TRUE(cluster->close_playback());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ClusterFrameCounts, ::testing::ValuesIn(test::kInputFixtures),
                         test::InputFixtureName);

class Cluster : public ::testing::Test {
protected:
    const test::ScratchFolder folder_;
    const test::ScratchDataFolder data_folder_;
    const test::MediaFixtures& fixtures_ = test::Fixtures();
};

TEST_F(Cluster, FilesOfOneBlockDecodeSideBySideInTimestampOrder) {
    const fs::path video = test::MakeMedia(
        "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -c:v libx264 -preset veryfast",
        folder_ / "video.mkv");
    auto cluster = std::make_shared<TFFmpegInputFileCluster>();
    cluster->Add_file(video.string(), 0);
    cluster->Add_file(fixtures_.wav.string(), 0);
    // Both files were added under block number 0, so they share one block and play at the same
    // time.
    ASSERT_EQ(cluster->block_count(), 1u);
    ASSERT_TRUE(cluster->open_playback());
    EXPECT_EQ(cluster->streams()->Count(), 2u);

    // Packets come in time order across the files, within one packet of either.
    double latest = 0;
    TPacket packet;
    AVStream* record = nullptr;
    StreamPtr stream;
    std::map<AVMediaType, int> packets;
    // Reads packets without decoding them, so the order seen here is the order in which the
    // cluster picks between its two files.
    while (cluster->read_packet(packet, record, stream)) {
        ++packets[stream->codec_type()];
        if (std::isnan(cluster->demux_ts())) continue; // not placed yet: read at once
        // The check is against the latest time so far, not the previous packet, so small backward
        // steps cannot add up. With `latest` at 1.00 a packet at 0.96 passes and one at 0.94
        // fails.
        EXPECT_GT(cluster->demux_ts(), latest - 0.05);
        latest = std::max(latest, cluster->demux_ts());
    }
    // Two seconds at 25 pictures a second make about 50 video packets, so 40 leaves some room. A
    // file that was not read at all leaves its count at zero.
    EXPECT_GT(packets[AVMEDIA_TYPE_VIDEO], 40);
    EXPECT_GT(packets[AVMEDIA_TYPE_AUDIO], 40);
    // Files side by side overlap, so the expected length is that of the 2 s clip and not the sum
    // of both files.
    EXPECT_NEAR(cluster->duration(), 2.0, 0.05);
    EXPECT_DOUBLE_EQ(cluster->frame_rate(), 25);
    EXPECT_NEAR(cluster->aspect_ratio(), 160.0 / 120, 1e-9);
    cluster->close_playback();
}

TEST_F(Cluster, BlocksPlayInSequenceOnOneTimeline) {
    const auto cluster = PlayingCluster({fixtures_.wav, fixtures_.flac});
    ASSERT_EQ(cluster->block_count(), 2u);
    const double first = test::PeerDuration(fixtures_.wav);
    const double expected = first + test::PeerDuration(fixtures_.flac);
    // Lengths add up across blocks and each block starts where the one before it ends: with files
    // of 2 s and 3 s, the second block would start at 2 and the cluster would last 5.
    EXPECT_NEAR(cluster->duration(), expected, 1e-3);
    EXPECT_EQ(cluster->block(1)->prev(), cluster->block(0));
    EXPECT_EQ(cluster->block(0)->prev(), nullptr);
    EXPECT_EQ(cluster->block(0)->next(), cluster->block(1));
    EXPECT_NEAR(cluster->block(1)->time_ofs(), first, 1e-3);

    double latest = 0;
    bool added = false;
    EXPECT_EQ(DecodeAll(*cluster,
                        [&](TMultimediaStream& stream) {
                            latest = std::max(latest, stream.zerobased_ts());
                            // A file added while the second block plays does not restart
                            // the play list.
                            if (!added && cluster->play_index() == 1) {
                                // Adds the file from inside the decoding loop, while the second
                                // block is playing. Number 7 leaves a gap after 0 and 1, yet the
                                // count below expects just one more block.
                                cluster->Add_file(fixtures_.ogg.string(), 7);
                                EXPECT_EQ(cluster->play_index(), 1);
                                added = true;
                            }
                            return true;
                        }),
              DECSTAT_END);
    // Without this check the test would pass its play list part even if the callback had not once
    // seen the second block playing.
    EXPECT_TRUE(added);
    EXPECT_EQ(cluster->block_count(), 3u);
    EXPECT_GT(latest, expected - 0.1);
    EXPECT_EQ(cluster->streams()->Count(), 1u) << "the second file follows the first's stream";
    cluster->close_playback();
}

// A stream placed later on the timeline (its offset) plays until the block ends, not its
// offset earlier.
TEST_F(Cluster, AStreamWithAnOffsetPlaysToTheBlockEnd) {
    const auto cluster = PlayingCluster({fixtures_.wav});
    ASSERT_EQ(cluster->streams()->Count(), 1u);
    constexpr double kOffset = 0.5;
    cluster->streams()->Streams().front()->set_offset_ts(kOffset);
    double latest = 0;
    EXPECT_EQ(DecodeAll(*cluster,
                        [&](TMultimediaStream& stream) {
                            latest = std::max(latest, stream.zerobased_ts());
                            return true;
                        }),
              DECSTAT_END);
    // Half the offset separates the two outcomes: a stream cut off its offset early ends near the
    // duration minus 0.5 and fails, while one that plays on passes the duration minus 0.25.
    EXPECT_GT(latest, cluster->duration() - kOffset / 2);
    cluster->close_playback();
}

TEST_F(Cluster, AccurateSeekGivesTheFrameFfmpegGives) {
    for (const double position : {1.2, 0.5}) {
        SCOPED_TRACE(position);
        // A new cluster for each position keeps the second seek free of state left by the first.
        const auto cluster = PlayingCluster({fixtures_.mkv});
        EXPECT_EQ(cluster->seek(position), DECSTAT_READY);
        std::string first;
        // Stops at the first picture after the seek, letting sound pass. The status is not checked
        // because stopping this way leaves DECSTAT_DATA. If no picture comes, `first` stays empty
        // and the comparison below fails.
        DecodeAll(*cluster, [&](TMultimediaStream& stream) {
            if (stream.codec_type() != AVMEDIA_TYPE_VIDEO) return true;
            first = PictureHash(stream);
            return false;
        });
        // With -ss ahead of -i, ffmpeg seeks in the input and then drops decoded frames before the
        // position, so its single frame is the one an accurate seek must show first.
        const std::vector<std::string> peer =
            test::PeerHashes("-ss " + std::to_string(position) + " -i " +
                             test::Quoted(fixtures_.mkv) + " -map 0:v -frames:v 1 -c:v rawvideo");
        ASSERT_EQ(peer.size(), 1u);
        EXPECT_EQ(first, peer[0]);
        cluster->close_playback();
    }
}

TEST(ClusterSeek, PreRollGrowsWithTheFilesSeekDifferenceWithinBounds) {
    struct Case {
        // The rows fit one second plus the difference, held between 1 and 16: 0.5 gives 1.5, 20
        // would give 21 and is cut to 16, and -3 would give -2 and is raised to 1.
        double seek_diff, pre_roll;
    } cases[] = {{0, 1}, {0.5, 1.5}, {20, 16}, {-3, 1}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(SeekPreRoll(c.seek_diff), c.pre_roll) << c.seek_diff;
}

// 45 s of small pictures and a tone, a key frame every 5 s.
class LongCluster : public Cluster {
protected:
    // The clip is made here because it needs folder_, which the base class has already built when
    // SetUp runs.
    void SetUp() override {
        long_ = test::MakeMedia("-f lavfi -i testsrc=size=64x48:rate=10:duration=45 "
                                "-f lavfi -i sine=frequency=440:sample_rate=8000:duration=45 "
                                "-c:v libx264 -preset ultrafast -g 50 -c:a aac",
                                folder_ / "long.mkv");
    }
    fs::path long_;
};

TEST_F(LongCluster, SeekLandsThePreRollBeforeThePositionAndNeverBeforeZero) {
    const auto cluster = PlayingCluster({long_});
    const std::shared_ptr<TFFmpegInputFile> file = cluster->block(0)->files()[0];
    EXPECT_EQ(cluster->seek(3), DECSTAT_READY);
    // With a pre-roll of 1 s, seeking to 3 lands at 2. Seeking to 0.5 would land at -0.5 and is
    // held at 0. No packet is read in between, so packet_ts shows the seek target itself.
    EXPECT_DOUBLE_EQ(file->packet_ts(), 2);
    EXPECT_EQ(cluster->seek(0.5), DECSTAT_READY);
    EXPECT_DOUBLE_EQ(file->packet_ts(), 0);
    cluster->close_playback();
}

// The seek lands on the key frame at 5 s: audio read before the first video packet places the
// file on the timeline is more than 2 s early and is skipped, never handed out as an empty
// packet.
TEST_F(LongCluster, PacketsTooEarlyAfterASeekAreSkipped) {
    // Drives the file directly, without a cluster, so the skipping seen here is done by the file's
    // own read_packet.
    TFFmpegInputFile file;
    file.set_filename(long_.string());
    ASSERT_TRUE(file.open(0));
    ASSERT_TRUE(file.seek(0, 9));
    TPacket packet;
    AVStream* record = nullptr;
    StreamPtr stream;
    double offset = 0;
    std::vector<AVMediaType> types;
    // The offset is passed by reference and may come back changed, so it is set to zero before
    // each further read.
    for (int n = 0; n < 200 && file.read_packet(packet, record, offset, stream); ++n, offset = 0) {
        EXPECT_GT(packet->size, 0);
        types.push_back(record->codecpar->codec_type);
    }
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(types.front(), AVMEDIA_TYPE_VIDEO);
    // Sound has to appear later on, or a file that threw away all its audio would pass the check
    // on the first packet.
    EXPECT_NE(std::find(types.begin(), types.end(), AVMEDIA_TYPE_AUDIO), types.end());
}

// `ours` holds `peer` without its first and last frame, from near `from` on; answers where
// that run ended.
std::size_t ExpectRun(const std::vector<std::string>& ours, const std::vector<std::string>& peer,
                      std::size_t from) {
    // Three frames are the fewest that leave one to look for. With two, the inner run is empty and
    // the search would match at once.
    EXPECT_GT(peer.size(), 2u);
    const auto inner_begin = peer.begin() + 1;
    const auto inner_end = peer.end() - 1;
    const auto found = std::search(ours.begin() + static_cast<std::ptrdiff_t>(from), ours.end(),
                                   inner_begin, inner_end);
    EXPECT_NE(found, ours.end());
    // Two frames may come before the run: the previous section's last frame, which its own inner
    // run leaves out, and this section's first frame.
    EXPECT_LE(found - ours.begin() - static_cast<std::ptrdiff_t>(from), 2) << "a frame too many";
    // The index just past the inner run, where this section's last frame may still stand. A run
    // found at 1 for a peer of 100 frames gives 99.
    return static_cast<std::size_t>(found - ours.begin()) + peer.size() - 2;
}

TEST_F(LongCluster, KeepSectionsPlayStitchedAndThenEnd) {
    auto cluster = std::make_shared<TFFmpegInputFileCluster>();
    TZelSectionCollection sections;
    sections.AddSection(10, 20, skKeep);
    sections.AddSection(30, 40, skKeep);
    // The sections are in place before the file is added and opened, so the duration checked next
    // already counts only the kept parts: 10 s and 10 s out of 45.
    cluster->set_sections(sections);
    cluster->Add_file(long_.string(), 0);
    ASSERT_TRUE(cluster->open_playback());
    EXPECT_DOUBLE_EQ(cluster->duration(), 20);

    std::vector<std::string> ours;
    EXPECT_EQ(DecodeAll(*cluster,
                        [&](TMultimediaStream& stream) {
                            if (stream.codec_type() == AVMEDIA_TYPE_VIDEO)
                                ours.push_back(PictureHash(stream));
                            return true;
                        }),
              DECSTAT_END);
    auto peer = [&](const char* from, const char* to) {
        return test::PeerHashes(std::string("-ss ") + from + " -to " + to + " -i " +
                                test::Quoted(long_) + " -map 0:v -c:v rawvideo");
    };
    const std::vector<std::string> first = peer("10", "20");
    const std::vector<std::string> second = peer("30", "40");
    // Each section holds about 100 pictures at 10 a second. The tolerance of 4 allows one frame
    // more or less at each of the four cuts.
    EXPECT_NEAR(ours.size(), first.size() + second.size(), 4);
    const std::size_t after_first = ExpectRun(ours, first, 0);
    // Searching from the end of the first run proves the order as well as the content, since the
    // second section cannot be matched earlier in the list.
    const std::size_t after_second = ExpectRun(ours, second, after_first);
    EXPECT_LE(ours.size(), after_second + 2) << "frames after the last section";
    cluster->close_playback();
}

// The timeline starts at the earliest decoding time, which lies before the container's start
// when B-frames decode early (mpeg2video here, mp4, mpegts) or the start skips an encoder
// delay (mp3). The block's end must be on that timeline from the opening on: players and
// encoders stop at the duration announced then, so a packet beyond it is lost.
TEST_F(Cluster, EveryPacketLiesWithinTheDurationAnnouncedAtOpen) {
    const fs::path early_video =
        test::MakeMedia("-f lavfi -i testsrc=size=160x120:rate=25:duration=2 "
                        "-f lavfi -i sine=frequency=1000:sample_rate=48000:duration=2 "
                        "-c:v mpeg2video -c:a ac3",
                        folder_ / "mpeg2 and ac3.mkv");
    for (const fs::path& path : {early_video, fixtures_.mp4, fixtures_.ts, fixtures_.mp3}) {
        SCOPED_TRACE(path.filename().string());
        const auto cluster = PlayingCluster({path});
        // Taken before any packet is read, because the checks below are about the value given at
        // opening, not one corrected while reading.
        const double announced = cluster->duration();
        constexpr double kTick = 1.0 / 1000 + 1e-6;
        const test::PeerTimeline timeline = test::ProbeTimeline(path);
        EXPECT_NEAR(announced, timeline.duration, 1e-3);

        const auto& peer = timeline.packets;
        const double first = timeline.first_shown;
        std::vector<std::pair<int, double>> ours;
        TPacket packet;
        AVStream* record = nullptr;
        StreamPtr stream;
        while (cluster->read_packet(packet, record, stream))
            ours.emplace_back(packet->stream_index,
                              packet->dts == AV_NOPTS_VALUE
                                  ? std::nan("")
                                  : static_cast<double>(packet->dts) * av_q2d(record->time_base));
        // Packets are compared by position, so a differing count has to stop the test before the
        // loop indexes the peer's list.
        ASSERT_EQ(ours.size(), peer.size());
        for (std::size_t i = 0; i < ours.size(); ++i) {
            SCOPED_TRACE("packet " + std::to_string(i));
            EXPECT_EQ(ours[i].first, std::stoi(peer[i].at("stream_index")));
            const double peer_dts = test::ProbeNumber(peer[i].at("dts_time"));
            if (std::isnan(peer_dts)) continue;
            // The peer's times are moved to start at zero: with `first` at 1.40, a peer time of
            // 1.48 must be 0.08 here. A packet without a decoding time on our side is NaN and
            // fails this comparison.
            EXPECT_NEAR(ours[i].second, peer_dts - first, kTick);
            EXPECT_LT(ours[i].second, announced) << "beyond the block's end";
        }
        EXPECT_LE(cluster->duration(), announced + kTick) << "the end moved out while reading";
        cluster->close_playback();
    }
}

TEST_F(Cluster, ClosingPlaybackThatWasNeverOpenedClearsAndReleasesNothing) {
    auto cluster = std::make_shared<TFFmpegInputFileCluster>();
    cluster->Add_file(fixtures_.wav.string(), 0);
    // Closing reports success even without an earlier open, and it empties the list: the one block
    // is gone afterwards and Remove_file answers -1.
    EXPECT_TRUE(cluster->close_playback());
    EXPECT_EQ(cluster->block_count(), 0u);
    // The test's own pointer must be the only owner left. A file or block still holding a shared
    // pointer to the cluster would raise this count.
    EXPECT_EQ(cluster.use_count(), 1);
    EXPECT_EQ(cluster->Remove_file(), -1);
}

} // namespace input_file_cluster_test
} // namespace pelvor
