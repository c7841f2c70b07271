// Input files against ffprobe: the chosen demuxer, the duration and every packet on the
// zero-based timeline; a transport stream whose clock restarts, played as one timeline and
// kept in its side file.
#include "media/input/ffmpeg_input_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

#include "media/input/section_side_file.h"
#include "tests/media/input_test_support.h"
#include "tests/storage/fake_file_system.h"

namespace pelvor {
namespace input_file_test {

namespace fs = std::filesystem;
using test::ProbeNumber;

struct PacketTimes {
    int stream_index = -1;
    double pts = std::numeric_limits<double>::quiet_NaN();
    double dts = std::numeric_limits<double>::quiet_NaN();
};

double Seconds(std::int64_t ts, AVRational time_base) {
    return ts == AV_NOPTS_VALUE ? std::numeric_limits<double>::quiet_NaN()
                                : static_cast<double>(ts) * av_q2d(time_base);
}

std::vector<PacketTimes> ReadAll(TFFmpegInputFile& file) {
    std::vector<PacketTimes> packets;
    TPacket packet;
    AVStream* record = nullptr;
    TFFmpegInputFile::StreamPtr stream;
    double offset = 0;
    while (file.read_packet(packet, record, offset, stream)) {
        packets.push_back({packet->stream_index, Seconds(packet->pts, record->time_base),
                           Seconds(packet->dts, record->time_base)});
        offset = 0;
    }
    return packets;
}

class InputFileAgainstFfprobe : public ::testing::TestWithParam<test::InputFixture> {
protected:
    test::ScratchDataFolder data_folder_;
};

TEST_P(InputFileAgainstFfprobe, DemuxerDurationAndPacketsOnTheZeroBasedTimeline) {
    const fs::path& path = test::Fixtures().*GetParam().file;
    TFFmpegInputFile file;
    file.set_filename(path.string());
    ASSERT_TRUE(file.open(0));

    const auto format = test::ProbeRecords("format=format_name,duration", path);
    ASSERT_EQ(format.size(), 1u);
    EXPECT_EQ(std::string(file.AVcontainer().name()), format[0].at("format_name"));
    EXPECT_NEAR(file.duration(), test::ProbeTimelineDuration(path), 1e-3);

    const auto peer = test::ProbeRecords("packet=stream_index,pts_time,dts_time", path);
    double start = std::numeric_limits<double>::infinity();
    for (const auto& p : peer) {
        const double dts = ProbeNumber(p.at("dts_time"));
        if (!std::isnan(dts)) start = std::min(start, dts);
    }
    const std::vector<PacketTimes> ours = ReadAll(file);
    EXPECT_TRUE(file.eof_reached());
    ASSERT_EQ(ours.size(), peer.size());
    // One tick of the coarsest time base these containers use.
    constexpr double kTick = 1.0 / 1000 + 1e-6;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE("packet " + std::to_string(i));
        EXPECT_EQ(ours[i].stream_index, std::stoi(peer[i].at("stream_index")));
        const double peer_dts = ProbeNumber(peer[i].at("dts_time"));
        if (std::isnan(peer_dts) || std::isnan(ours[i].dts)) continue;
        EXPECT_NEAR(ours[i].dts, peer_dts - start, kTick);
        const double peer_pts = ProbeNumber(peer[i].at("pts_time"));
        if (!std::isnan(peer_pts)) {
            EXPECT_NEAR(ours[i].pts, peer_pts - start, kTick);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, InputFileAgainstFfprobe,
                         ::testing::ValuesIn(test::kInputFixtures), test::InputFixtureName);

TEST(InputFile, UnknownOrMissingFilesDoNotOpen) {
    const test::ScratchFolder folder;
    const test::ScratchDataFolder data_folder;
    TFFmpegInputFile nothing;
    EXPECT_FALSE(nothing.open(0)) << "no member";
    TFFmpegInputFile text;
    text.set_filename(folder.Write("notes.mp3", "just some words, no sound at all\n").string());
    EXPECT_FALSE(text.open(0));
    TFFmpegInputFile missing;
    missing.set_filename(folder.file("gone.wav"));
    EXPECT_FALSE(missing.open(0));
}

// A member inside an image has no host name: probing and opening read the cluster's stream.
TEST(InputFile, OpensAMemberInsideAnImage) {
    const test::ScratchDataFolder data_folder;
    const fs::path& wav = test::Fixtures().wav;
    std::ifstream in(wav, std::ios::binary);
    test::Bytes bytes{std::istreambuf_iterator<char>(in), {}};
    TFFmpegInputFile file;
    ASSERT_TRUE(file.cluster().AddInterfacedFileAtom(
        std::make_shared<test::FakeFileEntry>("TONE.WAV", std::move(bytes)), 0));
    ASSERT_TRUE(file.open(0));
    EXPECT_EQ(std::string(file.AVcontainer().name()), "wav");
    EXPECT_EQ(ReadAll(file).size(), test::ProbeRecords("packet=stream_index", wav).size());
}

// Two recordings joined by cat, the second with its clock 1000 s later.
class ClockReset : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string sources = "-f lavfi -i testsrc=size=64x48:rate=25 "
                                    "-f lavfi -i sine=frequency=440:sample_rate=48000 "
                                    "-c:v mpeg2video -c:a mp2 -f mpegts ";
        const fs::path first = test::MakeMedia(sources + "-t 2", folder_ / "first.ts");
        const fs::path second =
            test::MakeMedia(sources + "-t 3 -output_ts_offset 1000", folder_ / "second.ts");
        expected_ = test::ProbeDuration(first) + test::ProbeDuration(second);
        test::PeerOutput("cat " + test::Quoted(first) + " " + test::Quoted(second) + " > " +
                         test::Quoted(joined_));
    }

    const test::ScratchFolder folder_;
    const test::ScratchDataFolder data_folder_;
    const fs::path joined_ = folder_ / "joined.ts";
    double expected_ = 0;
    // ffprobe measures each recording by its presentation times within half a frame; our
    // timeline starts at the first decoding time, up to a video frame earlier.
    static constexpr double kTolerance = 2 * (0.02 + 0.04);
};

TEST_F(ClockReset, PlaysAsOneGaplessTimelineAndKeepsItInTheSideFile) {
    // A side file left over from an older run, longer than the new one: nothing of it stays.
    std::ofstream(joined_.string() + ".zavovo") << std::string(100000, 'x');
    TFFmpegInputFile file;
    file.set_filename(joined_.string());
    ASSERT_TRUE(file.parse_sections());
    EXPECT_NEAR(file.duration(), expected_, kTolerance);
    EXPECT_EQ(file.monotonizer().Count(), 2u);
    const fs::path side = PrimarySideFile(joined_.string());
    ASSERT_TRUE(fs::exists(side));
    EXPECT_LT(fs::file_size(side), 100000u);

    // The packets lie on one timeline: no gap of the clock's jump, none beyond the end.
    ASSERT_TRUE(file.seek(0, 0));
    file.close();
    ASSERT_TRUE(file.open(0));
    double latest = 0;
    for (const PacketTimes& p : ReadAll(file)) {
        if (std::isnan(p.dts)) continue;
        EXPECT_LT(p.dts, latest + 0.5) << "a jump on the timeline";
        latest = std::max(latest, p.dts);
    }
    EXPECT_NEAR(latest, expected_, kTolerance);

    TFFmpegInputFile again;
    again.set_filename(joined_.string());
    ASSERT_TRUE(again.open(0));
    EXPECT_TRUE(again.monotonizer().Completed()) << "taken from the side file, not parsed";
    EXPECT_DOUBLE_EQ(again.duration(), file.duration());
    EXPECT_NEAR(again.AVcontext()->duration / 1e6, file.duration(), 1e-6);
}

TEST_F(ClockReset, SideFileGoesToTheFallbackFolderWhenTheMediaFolderCannotTakeIt) {
    // Tests run as root, so a folder of the side file's name is what stops the write.
    fs::create_directory(PrimarySideFile(joined_.string()));
    TFFmpegInputFile file;
    file.set_filename(joined_.string());
    ASSERT_TRUE(file.parse_sections());
    const fs::path fallback = data_folder_.path() / "zavovo" / "joined.ts.zavovo";
    EXPECT_EQ(FallbackSideFile(joined_.string()), fallback);
    EXPECT_TRUE(fs::is_regular_file(fallback));
    EXPECT_TRUE(fs::is_directory(PrimarySideFile(joined_.string())));

    TFFmpegInputFile again;
    again.set_filename(joined_.string());
    ASSERT_TRUE(again.open(0));
    EXPECT_TRUE(again.monotonizer().Completed());
}

} // namespace input_file_test
} // namespace pelvor
