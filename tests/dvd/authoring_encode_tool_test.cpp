// Title sets encoded by pelvor-dvdtool encode, one conversion job each, read back by ffprobe.
#include <gtest/gtest.h>

#include <map>

#include "tests/common/probe_compact.h"
#include "tests/dvd/ffmpeg_made_media.h"

namespace pelvor::test {
namespace authoring_encode_tool_test {

#ifdef PELVOR_DVDTOOL
// Two seconds each, grainy so that the encoder spends the rate it is given: 16:9 PAL with 5.1
// FLAC; NTSC with 48 kHz stereo AC-3 (which is copied); PAL video alone; a stereo WAV; and
// an SRT file.
const fs::path& EncodeMedia() {
    static const fs::path root = MakeMediaOnce("authoring_encode_v4", [](const fs::path& f) {
        const std::string ffmpeg = "ffmpeg -nostdin -y -v error ";
        return std::vector<std::string>{
            ffmpeg +
                "-f lavfi -i 'testsrc2=size=720x576:rate=25:duration=2,noise=alls=12:allf=t' "
                "-f lavfi -i sine=sample_rate=48000:duration=2 -filter_complex "
                "'[1:a]pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0[a]' -map 0:v -map "
                "'[a]' -c:v mpeg4 -q:v 2 -aspect 16:9 -c:a flac " +
                Quote(f / "pal.mkv"),
            ffmpeg +
                "-f lavfi -i testsrc2=size=720x480:rate=30000/1001:duration=2 -f lavfi -i "
                "sine=sample_rate=48000:duration=2 "
                "-ac 2 -c:v mpeg4 -q:v 2 -c:a ac3 -b:a 192k " +
                Quote(f / "ntsc.mkv"),
            ffmpeg + "-f lavfi -i testsrc2=size=720x576:rate=25:duration=2 -c:v mpeg4 " +
                Quote(f / "vid.mkv"),
            ffmpeg + "-f lavfi -i sine=sample_rate=48000:duration=2 -ac 2 " + Quote(f / "snd.wav"),
            "printf '1\\n00:00:00,000 --> 00:00:01,500\\nHello\\n' > " + Quote(f / "s.srt"),
        };
    });
    return root;
}

// Made before the test shards, which read them side by side (see shared_fixtures_test.cpp).
TEST(DvdSharedFixtures, AuthoringEncodeMedia) {
    EXPECT_TRUE(fs::exists(EncodeMedia() / "complete"));
}

using Record = ProbeRecord;

// ffprobe's records of one kind ("stream", "frame", "packet").
std::vector<Record> Probe(const fs::path& file, const std::string& arguments,
                          const std::string& kind) {
    std::vector<Record> records;
    for (auto& [section, record] : ProbeCompact(file, arguments))
        if (section == kind) records.push_back(std::move(record));
    return records;
}

// The file's first stream of each type ("video", "audio", "subtitle"), from one probe.
std::map<std::string, Record> StreamsOf(const fs::path& file) {
    std::map<std::string, Record> streams;
    for (Record& r : Probe(file, "-show_streams", "stream"))
        streams.try_emplace(r["codec_type"], r);
    return streams;
}

// Runs plan --target-mb 700 and encode on TITLE into OUT; answers the rate encode chose.
int Encode(const std::string& options, const fs::path& out, const std::string& title) {
    const std::string tool = std::string(PELVOR_DVDTOOL);
    const Result plan = RunPeer(tool + " plan --target-mb 700 " + options + title);
    EXPECT_EQ(plan.Status, 0) << plan.Output;
    const auto planned = plan.Output.find("video_rate ");
    EXPECT_NE(planned, std::string::npos) << plan.Output;
    for (const char* line :
         {"\npreset VEP_", "\noption 1 input #0#", "\noption 1 video codec=mpeg2video\n",
          "\noption 1 video mpv_flags=+strict_gop\n", "\noption 1 output threads="})
        EXPECT_NE(plan.Output.find(line), std::string::npos) << line << plan.Output;
    fs::remove(out); // an existing file would make the job pick another name
    const Result encoded =
        RunPeer(tool + " encode --target-mb 700 " + options + Quote(out) + " " + title);
    EXPECT_EQ(encoded.Status, 0) << encoded.Output;
    const auto rate = encoded.Output.rfind("video_rate ");
    if (rate == std::string::npos || planned == std::string::npos) return 0;
    EXPECT_EQ(std::stoi(plan.Output.substr(planned + 11)),
              std::stoi(encoded.Output.substr(rate + 11)));
    return std::stoi(encoded.Output.substr(rate + 11));
}

fs::path Output(const char* name) {
    const fs::path folder = fs::path(PELVOR_BINARY_DIR) / "tests" / "authoring_encode_out";
    fs::create_directories(folder);
    return folder / name;
}

// Display-order picture types: an I picture every `gop` pictures, B pictures in runs of two.
void ExpectDvdGops(const fs::path& file, std::size_t gop) {
    std::vector<Record> frames =
        Probe(file, "-select_streams v -show_frames -show_entries frame=pict_type", "frame");
    ASSERT_GT(frames.size(), gop);
    std::string types;
    for (Record& f : frames)
        types += f["pict_type"];
    for (std::size_t i = 0; i < types.size(); ++i)
        EXPECT_EQ(types[i] == 'I', i % gop == 0) << i << " " << types;
    EXPECT_NE(types.find("PBBP"), std::string::npos) << types;
    EXPECT_EQ(types.find("BBB"), std::string::npos) << types;
}

// Bit/s of the video stream of a PAL file.
double PalVideoRate(const fs::path& file) {
    double bytes = 0;
    std::vector<Record> packets =
        Probe(file, "-select_streams v -show_packets -show_entries packet=size", "packet");
    for (Record& p : packets)
        bytes += std::stod(p["size"]);
    return bytes * 8 / (static_cast<double>(packets.size()) / 25);
}

TEST(AuthoringEncodeTool, WidePalEncodesDvdVideoAndSixChannelAc3) {
    const fs::path out = Output("pal.vob");
    const int rate = Encode("--wide ", out, Quote(EncodeMedia() / "pal.mkv"));
    std::map<std::string, Record> streams = StreamsOf(out);
    Record& video = streams["video"];
    EXPECT_EQ(video["codec_name"], "mpeg2video");
    EXPECT_EQ(video["width"], "720");
    EXPECT_EQ(video["height"], "576");
    EXPECT_EQ(video["r_frame_rate"], "25/1");
    EXPECT_EQ(video["sample_aspect_ratio"], "64:45");
    ExpectDvdGops(out, 12);
    // Two seconds are too short for the rate control to settle closer; an ignored rate would
    // give FFmpeg's default of 200 kbit/s.
    EXPECT_NEAR(PalVideoRate(out), rate, rate * 0.1);
    Record& audio = streams["audio"];
    EXPECT_EQ(audio["codec_name"], "ac3");
    EXPECT_EQ(audio["channels"], "6");
    EXPECT_EQ(audio["bit_rate"], "448000");
}

TEST(AuthoringEncodeTool, NtscCopiesItsAc3) {
    const fs::path source = EncodeMedia() / "ntsc.mkv";
    const fs::path out = Output("ntsc.vob");
    Encode("--ntsc ", out, Quote(source));
    Record video = StreamsOf(out)["video"];
    EXPECT_EQ(video["width"], "720");
    EXPECT_EQ(video["height"], "480");
    EXPECT_EQ(video["r_frame_rate"], "30000/1001");
    ExpectDvdGops(out, 15);

    const fs::path copied = Output("ntsc_copy.vob");
    ASSERT_EQ(RunPeer("ffmpeg -nostdin -y -v error -i " + Quote(source) +
                      " -map 0:a -c copy -f vob " + Quote(copied))
                  .Status,
              0);
    const auto hashes = [](const fs::path& file) {
        std::vector<std::string> list;
        for (Record& p : Probe(file,
                               "-select_streams a -show_packets -show_data_hash md5 "
                               "-show_entries packet=data_hash",
                               "packet"))
            list.push_back(p["data_hash"]);
        return list;
    };
    EXPECT_EQ(hashes(out), hashes(copied));
}

TEST(AuthoringEncodeTool, PcmFormatWritesLpcm) {
    const fs::path out = Output("pcm.vob");
    Encode("--audio pcm_2ch ", out, Quote(EncodeMedia() / "pal.mkv"));
    Record audio = StreamsOf(out)["audio"];
    EXPECT_EQ(audio["codec_name"], "pcm_dvd");
    EXPECT_EQ(audio["channels"], "2");
}
TEST(AuthoringEncodeTool, PositionsPlayInTurn) {
    const fs::path& media = EncodeMedia();
    const fs::path joined = Output("joined.vob");
    Encode("--wide ", joined, Quote(media / "pal.mkv") + "+" + Quote(media / "pal.mkv"));
    EXPECT_NEAR(std::stod(StreamsOf(joined)["video"]["duration"]), 4.0, 0.04);
}

TEST(AuthoringEncodeTool, FilesSideBySidePlayTogether) {
    const fs::path& media = EncodeMedia();
    const fs::path beside = Output("beside.vob");
    Encode("", beside,
           Quote(media / "vid.mkv") + "," + Quote(media / "snd.wav") + "," +
               Quote(media / "s.srt"));
    std::map<std::string, Record> streams = StreamsOf(beside);
    EXPECT_EQ(streams["video"]["codec_name"], "mpeg2video");
    EXPECT_EQ(streams["audio"]["codec_name"], "ac3");
    EXPECT_EQ(streams["subtitle"]["codec_name"], "dvd_subtitle");
    EXPECT_NEAR(std::stod(streams["audio"]["duration"]), 2.0, 0.05);
}

// Sound only at the second position is silent while the first plays.
TEST(AuthoringEncodeTool, SoundOnlyAtTheSecondPositionIsSilentWhileTheFirstPlays) {
    const fs::path& media = EncodeMedia();
    const fs::path later = Output("later.vob");
    Encode("", later, Quote(media / "vid.mkv") + "+" + Quote(media / "pal.mkv"));
    EXPECT_NEAR(std::stod(StreamsOf(later)["audio"]["duration"]), 4.0, 0.05);
    const auto loudest = [&](const char* window) {
        const Result volume = RunPeer("ffmpeg -nostdin -i " + Quote(later) + " -map 0:a " + window +
                                      " -af volumedetect -f null -");
        const auto at = volume.Output.find("max_volume: ");
        return at == std::string::npos ? 0.0 : std::stod(volume.Output.substr(at + 12));
    };
    EXPECT_LT(loudest("-t 1.5"), -80);
    EXPECT_GT(loudest("-ss 2.7 -t 1"), -40);
}
#endif

} // namespace authoring_encode_tool_test
} // namespace pelvor::test
