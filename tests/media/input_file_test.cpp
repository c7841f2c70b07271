// Input files against ffprobe: the chosen demuxer, the duration and every packet on the
// zero-based timeline; a transport stream whose clock restarts, played as one timeline and
// kept in its side file.
#include "media/input/ffmpeg_input_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>

#include "foundation/format.h"
#include "media/input/section_side_file.h"
#include "tests/common/recording_log.h"
#include "tests/media/input_test_support.h"
#include "tests/media/pes_time_damage.h"
#include "tests/media/stream_decoding.h"
#include "tests/storage/fake_file_system.h"

namespace pelvor {
namespace input_file_test {

namespace fs = std::filesystem;
using test::ProbeNumber;
using test::ShiftPesTime;
using test::ShiftVideoPesTimes;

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

    const test::PeerTimeline timeline = test::ProbeTimeline(path);
    ASSERT_FALSE(timeline.format.empty());
    EXPECT_EQ(std::string(file.AVcontainer().name()), timeline.format.at("format_name"));
    EXPECT_NEAR(file.duration(), timeline.duration, 1e-3);

    const auto& peer = timeline.packets;
    const double start = timeline.first_shown;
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

// The duration starts with the first picture shown, whichever stream's packet comes first in
// the file (B-frames decode before it, the sound may lead it).
TEST(InputFile, ProgramStreamDurationStartsAtTheFirstPictureShown) {
    for (const test::ProgramStreamClip& clip : test::kProgramStreamClips) {
        SCOPED_TRACE(clip.name);
        const test::ScratchFolder folder;
        const fs::path path = test::MakeMedia(clip.arguments, folder / "clip.mpg");
        TFFmpegInputFile file;
        file.set_filename(path.string());
        ASSERT_TRUE(file.open(0));
        EXPECT_NEAR(file.duration(), test::ProbeTimelineDuration(path), 1e-3);
    }
}

// A stream that starts long after the others (a second sound track, subtitles 5 s in) lies
// beyond what opening reads ahead: its first packet still comes at its own time, measured
// from the timeline's zero, the earliest start of the others.
TEST(InputFile, AStreamStartingAfterTheReadAheadKeepsItsStart) {
    const test::ScratchFolder folder;
    const fs::path cue = folder.Write("late.srt", "1\n00:00:05,000 --> 00:00:06,000\nlate\n");
    const std::string picture_and_sound = "-f lavfi -i color=gray:size=64x48:rate=25:duration=7 "
                                          "-f lavfi -i sine=f=440:r=48000:d=7 ";
    const std::string late_sound = "-itsoffset 5 -f lavfi -i sine=f=660:r=48000:d=2 ";
    const std::string codecs = "-map 0:v -map 1:a -map 2 -c:v libx264 -preset veryfast "
                               "-pix_fmt yuv420p -c:a aac -ac 1 ";
    const struct {
        const char* name;
        std::string arguments;
    } cases[] = {
        {"late.mkv", picture_and_sound + late_sound + codecs},
        {"late.ts", picture_and_sound + late_sound + codecs},
        {"late.mp4", picture_and_sound + late_sound + codecs},
        {"subtitles.mkv",
         picture_and_sound + "-i " + test::Quoted(cue) + " " + codecs + "-c:s srt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = test::MakeMedia(c.arguments, folder / c.name);
        // A transport stream lists its streams under the program too, in the same order.
        const auto streams = test::ProbeRecords("stream=start_time", path);
        ASSERT_GE(streams.size(), 3u);
        const double zero = std::min(ProbeNumber(streams[0].at("start_time")),
                                     ProbeNumber(streams[1].at("start_time")));
        const auto late = test::ProbeRecords("packet=pts_time", path, "-select_streams 2");
        ASSERT_FALSE(late.empty());
        TFFmpegInputFile file;
        file.set_filename(path.string());
        ASSERT_TRUE(file.open(0));
        const std::vector<PacketTimes> packets = ReadAll(file);
        const auto first = std::find_if(packets.begin(), packets.end(),
                                        [](const PacketTimes& p) { return p.stream_index == 2; });
        ASSERT_NE(first, packets.end());
        EXPECT_NEAR(first->pts, ProbeNumber(late.front().at("pts_time")) - zero, 1e-3);
    }
}

// Matroska stores presentation times alone: every picture of H.264 with B pictures gets a
// decoding time, before it shows and after the one decoded before it, from the start and
// after a seek, and none is said to be damaged; a slide show with sound among them, which
// FFmpeg probes before a picture decodes (taking it for a stream without reordering), and one
// whose tenth picture stays two minutes (its reference pictures show two minutes after the
// clock has them decode).
TEST(InputFile, MatroskaPicturesDecodeInOrderBeforeTheyShow) {
    const char* const pictures[] = {
        "-f lavfi -i testsrc=size=176x144:rate=25:duration=4 -f lavfi -i sine=d=4 ",
        "-f lavfi -i testsrc=size=176x144:rate=1/2:duration=16 -f lavfi -i sine=d=16 ",
        ("-f lavfi -i testsrc2=size=96x72:rate=25 -f lavfi -i sine=d=130 -frames:v 22 -vf "
         "\"setpts='(N*0.5+gte(N\\,10)*120)/TB'\" -fps_mode vfr "),
    };
    const test::ScratchFolder folder;
    for (const char* source : pictures) {
        SCOPED_TRACE(source);
        const test::RecordingLog log;
        const fs::path path = test::MakeMedia(
            std::string(source) + "-c:v libx264 -preset veryfast -pix_fmt yuv420p -bf 3 -g 12 "
                                  "-x264-params b-adapt=0 -c:a aac",
            folder / "clip.mkv");
        TFFmpegInputFile file;
        file.set_filename(path.string());
        ASSERT_TRUE(file.open(0));
        for (const double seek_to : {-1.0, 2.0}) {
            SCOPED_TRACE(seek_to);
            if (seek_to >= 0) {
                ASSERT_TRUE(file.seek(0, seek_to));
            }
            std::size_t pictures_read = 0;
            double last_decoded = -std::numeric_limits<double>::infinity();
            for (const PacketTimes& packet : ReadAll(file)) {
                if (packet.stream_index != 0) continue;
                ++pictures_read;
                EXPECT_LE(packet.dts, packet.pts);
                EXPECT_GT(packet.dts, last_decoded);
                last_decoded = packet.dts;
            }
            EXPECT_GT(pictures_read, 1u);
        }
        for (const test::LoggedLine& line : log.Lines())
            EXPECT_EQ(line.text.find("Damaged"), std::string::npos) << line.text;
    }
}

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

// A 6 s transport stream whose pictures 40, 90 and 120 claim times 15 s ahead, their
// neighbours on the stream's line: the undamaged file's timeline length.
double MakeLoneTimesFarAhead(const fs::path& damaged) {
    test::MakeMedia("-f lavfi -i testsrc=size=64x48:rate=25:duration=6 -f lavfi -i sine=duration=6 "
                    "-c:v mpeg2video -c:a mp2 -f mpegts",
                    damaged);
    const double whole = test::ProbeTimelineDuration(damaged);
    ShiftVideoPesTimes(damaged, {40, 90, 120}, 15);
    return whole;
}

// Damaged time stamps that leave their stream for one packet, short of a jump to another
// recording, stretched the timeline to the latest of them.
TEST(InputFile, LoneTimesFarAheadDoNotStretchTheTimeline) {
    const test::ScratchFolder folder;
    const test::ScratchDataFolder data_folder;
    const fs::path damaged = folder / "damaged.ts";
    const double whole = MakeLoneTimesFarAhead(damaged);
    const double decoded =
        test::PeerHashes("-i " + test::Quoted(damaged) + " -map 0:v").size() / 25.0;
    ASSERT_NEAR(decoded, 6, 0.05);
    TFFmpegInputFile file;
    file.set_filename(damaged.string());
    ASSERT_TRUE(file.parse_sections());
    EXPECT_NEAR(file.duration(), whole, 0.05);
}

// Lone damaged picture times in three places of one stream: the first is said where it lies,
// the others counted in one line as the reading ends, not said once each. Pictures read only to
// lay out the sound's timeline (no output takes them) say nothing: their damage reaches no
// output.
TEST(InputFile, DamagedTimesAreSaidOncePerStreamAndKind) {
    const test::ScratchFolder folder;
    const test::ScratchDataFolder data_folder;
    const fs::path damaged = folder / "damaged.ts";
    MakeLoneTimesFarAhead(damaged);
    struct Case {
        const char* name;
        bool pictures_taken;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"pictures taken",
         true,
         {"a picture claims", "Damaged time in stream 0: 2 more pictures placed after the one "
                              "before"}},
        {"pictures read for the timeline only", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::RecordingLog log;
        {
            TFFmpegInputFile file;
            file.set_filename(damaged.string());
            ASSERT_TRUE(file.open(0));
            TFFmpegInputFile::StreamPtr pictures;
            ASSERT_TRUE(file.find_stream(0, pictures));
            if (!c.pictures_taken) pictures->set_Discard(AVDISCARD_ALL);
            ReadAll(file);
        }
        std::vector<std::string> said;
        std::string all;
        for (const test::LoggedLine& line : log.Lines())
            if (line.text.starts_with("Damaged time in stream 0")) {
                said.push_back(line.text);
                all += line.text + "\n";
            }
        EXPECT_EQ(said.size(), c.said.size()) << all;
        if (said.size() != c.said.size()) continue;
        for (std::size_t i = 0; i < said.size(); ++i)
            EXPECT_NE(said[i].find(c.said[i]), std::string::npos) << said[i];
    }
}

// Two recordings of one clock joined by cat: every stream steps back by the first one's length
// together, a jump of the file's clock shorter than a stream's own step back may be (sound a
// cut gives twice steps back alone). The second plays after the first, all of it.
TEST(InputFile, TwoRecordingsOfOneClockJoinedPlayOneAfterTheOther) {
    const test::ScratchFolder folder;
    const test::ScratchDataFolder data_folder;
    const std::string sources = "-f lavfi -i testsrc=size=64x48:rate=25:duration=2 "
                                "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 "
                                "-c:v mpeg2video -c:a mp2 -f mpegts ";
    const fs::path first = test::MakeMedia(sources, folder / "first.ts");
    const fs::path joined = folder / "joined.ts";
    test::PeerOutput("cat " + test::Quoted(first) + " " + test::Quoted(first) + " > " +
                     test::Quoted(joined));
    TFFmpegInputFile file;
    file.set_filename(joined.string());
    ASSERT_TRUE(file.parse_sections());
    EXPECT_EQ(file.monotonizer().Count(), 2u);
    EXPECT_NEAR(file.duration(), 2 * test::PeerDuration(first), 0.1);
}

// A program stream whose first picture's decoding time alone is damaged, a minute before its
// presentation time, which the next picture's decoding time follows: the picture decodes
// right before that one, said once, and the timeline keeps the file's length.
TEST(InputFile, ALoneDamagedDecodingTimeDecodesBeforeTheNextPicture) {
    const test::ScratchFolder folder;
    const test::ScratchDataFolder data_folder;
    const fs::path damaged =
        test::MakeMedia("-f lavfi -i testsrc=size=64x48:rate=25:duration=4 -c:v mpeg2video -bf 2 "
                        "-output_ts_offset 100 -f vob",
                        folder / "damaged.mpg");
    double whole = 0;
    {
        TFFmpegInputFile intact;
        intact.set_filename(damaged.string());
        ASSERT_TRUE(intact.parse_sections());
        whole = intact.duration();
    }
    fs::remove(PrimarySideFile(damaged.string()));
    {
        std::fstream bytes(damaged, std::ios::in | std::ios::out | std::ios::binary);
        std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(bytes)), {});
        const std::uint8_t video_pes[] = {0, 0, 1, 0xe0};
        const auto pes =
            std::search(data.begin(), data.end(), std::begin(video_pes), std::end(video_pes));
        ASSERT_LT(pes + 19, data.end());
        ASSERT_EQ(pes[7] & 0xc0, 0xc0) << "the first picture carries both times";
        ShiftPesTime(&pes[14], -60);
        bytes.seekp(0);
        bytes.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    }
    const test::RecordingLog log;
    TFFmpegInputFile file;
    file.set_filename(damaged.string());
    ASSERT_TRUE(file.parse_sections());
    EXPECT_NEAR(file.duration(), whole, 0.1);
    ASSERT_TRUE(file.seek(0, 0));
    file.close();
    ASSERT_TRUE(file.open(0));
    double latest = 0;
    for (const PacketTimes& p : ReadAll(file))
        latest = std::max(latest, p.dts);
    EXPECT_NEAR(latest, whole, 0.2);
    const std::vector<test::LoggedLine> lines = log.Lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const test::LoggedLine& line) {
                                return line.text.find("Damaged time in stream 0") !=
                                       std::string::npos;
                            }),
              2)
        << "said once as the file is measured, once as it is read";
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
        expected_ = test::PeerDuration(first) + test::PeerDuration(second);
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

// A picture every 4 s beside sound, two recordings joined by cat with the clock 100 s later:
// 25 of the pictures' steps, a pause their pace alone would allow. The sound jumps with them,
// so the file's clock jumped: one new section for both, no hole in either.
TEST(InputFile, ASlowStreamJumpsWithTheFileClock) {
    const test::ScratchFolder folder;
    const test::ScratchDataFolder data_folder;
    const std::string sources = "-f lavfi -i testsrc=size=64x48:rate=1/4:duration=12 "
                                "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=12 "
                                "-c:v mpeg2video -r 1/4 -c:a mp2 -f mpegts ";
    const fs::path first = test::MakeMedia(sources, folder / "first.ts");
    const fs::path second =
        test::MakeMedia(sources + "-output_ts_offset 100", folder / "second.ts");
    const fs::path joined = folder / "joined.ts";
    test::PeerOutput("cat " + test::Quoted(first) + " " + test::Quoted(second) + " > " +
                     test::Quoted(joined));
    TFFmpegInputFile file;
    file.set_filename(joined.string());
    ASSERT_TRUE(file.parse_sections());
    EXPECT_EQ(file.monotonizer().Count(), 2u);
    EXPECT_NEAR(file.duration(), 24, 0.2);
    ASSERT_TRUE(file.seek(0, 0));
    file.close();
    ASSERT_TRUE(file.open(0));
    std::map<int, double> latest;
    for (const PacketTimes& p : ReadAll(file)) {
        if (std::isnan(p.dts)) continue;
        const auto [last, first_packet] = latest.try_emplace(p.stream_index, p.dts);
        EXPECT_LT(p.dts, last->second + 4.5) << "a hole in stream " << p.stream_index;
        last->second = std::max(last->second, p.dts);
    }
    for (const auto& [stream, last] : latest)
        EXPECT_LT(last, 24.2) << "stream " << stream;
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

// A side file holds the measure of the very file it was taken from: a file of the same size
// in its place (another length), one rewritten in place with its times put back, a side file
// written before it carried its media's stamp, or the fallback side file of another file of
// the same name, is not taken: the file is measured again.
TEST(SideFile, IsTakenOnlyForTheFileItMeasured) {
    const test::ScratchFolder folder;
    const test::ScratchDataFolder data_folder;
    // 8000 samples a second: one second of 16-bit sound holds as many bytes as two of 8-bit.
    const fs::path one_second = folder / "one.wav", two_seconds = folder / "two.wav";
    const std::string tone = "-fflags +bitexact -f lavfi -i sine=d=%d:r=8000 -ac 1 "
                             "-map_metadata -1 -flags +bitexact -c:a %s";
    test::MakeMedia(SafeFormat(tone, 1, "pcm_s16le"), one_second);
    test::MakeMedia(SafeFormat(tone, 2, "pcm_u8"), two_seconds);
    ASSERT_EQ(fs::file_size(one_second), fs::file_size(two_seconds));
    const auto measured = [](const fs::path& media) {
        TFFmpegInputFile file;
        file.set_filename(media.string());
        EXPECT_TRUE(file.parse_sections());
        return file.duration();
    };
    const auto put_in_place = [&](const fs::path& media) {
        fs::copy_file(two_seconds, media.string() + ".new");
        fs::rename(media.string() + ".new", media);
    };
    const auto rewrite_keeping_times = [&](const fs::path& media) {
        const auto written = fs::last_write_time(media);
        std::ofstream(media, std::ios::binary | std::ios::trunc)
            << std::ifstream(two_seconds, std::ios::binary).rdbuf();
        fs::last_write_time(media, written);
    };
    // The stamp: a tag of 8 bytes, the media's five fields, then the rules' two.
    constexpr std::uintmax_t kStampSize = 8 + 7 * 8;
    const auto strip_stamp = [](const fs::path& media) {
        const fs::path side = PrimarySideFile(media.string());
        fs::resize_file(side, fs::file_size(side) - kStampSize);
    };
    const auto other_rules = [](const fs::path& media) {
        const fs::path side = PrimarySideFile(media.string());
        std::fstream file(side, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(std::streamoff(fs::file_size(side) - 2 * 8));
        file.put('\x7f');
    };
    const struct {
        const char* name;
        std::function<void(const fs::path&)> change;
        bool side_file_taken;
        double seconds;
    } cases[] = {
        {"unchanged", [](const fs::path&) {}, true, 1},
        {"another file of the size put in its place", put_in_place, false, 2},
        {"rewritten in place, its times put back", rewrite_keeping_times, false, 2},
        {"a side file without the stamp", strip_stamp, false, 1},
        {"a side file measured by other rules", other_rules, false, 1},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path media = folder / ("row" + std::to_string(row++) + ".wav");
        fs::copy_file(one_second, media);
        EXPECT_NEAR(measured(media), 1, 0.01);
        c.change(media);
        TFFmpegInputFile again;
        again.set_filename(media.string());
        ASSERT_TRUE(again.open(0));
        EXPECT_EQ(again.monotonizer().Completed(), c.side_file_taken);
        again.close();
        EXPECT_NEAR(measured(media), c.seconds, 0.01);
    }

    // Two folders whose side files cannot be written beside the media share the fallback
    // folder, where one file's side file has the other's name.
    std::vector<fs::path> twins;
    for (const char* place : {"a", "b"}) {
        fs::create_directories(folder / place);
        twins.push_back(folder / place / "track.wav");
        fs::create_directory(PrimarySideFile(twins.back().string()));
    }
    fs::copy_file(one_second, twins[0]);
    fs::copy_file(two_seconds, twins[1]);
    EXPECT_NEAR(measured(twins[0]), 1, 0.01);
    ASSERT_TRUE(fs::is_regular_file(FallbackSideFile(twins[1].string())));
    EXPECT_NEAR(measured(twins[1]), 2, 0.01);
}

} // namespace input_file_test
} // namespace pelvor
