// The sound of DVD titles converted to MP3 one audio stream at a time: every kind a VOB
// carries (AC-3, MPEG audio, LPCM) on PAL and NTSC discs gives its tone from the first frame
// to the last, with no silence the disc does not hold and the length the disc's stream has.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "dvd/demux/dvd_demuxer.h"
#include "media/codec_registry.h"
#include "media/demux_source.h"
#include "tests/common/probe_compact.h"
#include "tests/common/scratch_folder.h"
#include "tests/dvd/dvd_fixtures.h"
#include "tests/dvd/ffmpeg_made_media.h"
#include "tests/media_encoding/encode_runs.h"
#include "tests/media_encoding/quiet_runs.h"

namespace pelvor::test {
namespace dvd_title_audio_test {

// Four seconds of NTSC with an AC-3 and an MPEG audio stream, authored by dvdauthor: the
// sound starts a few milliseconds after the first picture, the MPEG stream first.
fs::path NtscTwoSoundsDisc() {
    const fs::path root = MakeMediaOnce("dvd_ntsc_two_sounds_v1", [](const fs::path& f) {
        const std::string disc = Quote(f / "disc");
        return std::vector<std::string>{
            "ffmpeg -nostdin -y -v error -f lavfi -i testsrc=size=720x480:rate=30000/1001:"
            "duration=4 -f lavfi -i sine=f=440:r=48000:d=4 -f lavfi -i sine=f=880:r=48000:d=4 "
            "-map 0 -map 1 -map 2 -target ntsc-dvd -c:a:0 ac3 -c:a:1 mp2 -b:a:1 224k " +
                Quote(f / "clip.mpg"),
            "VIDEO_FORMAT=NTSC dvdauthor -o " + disc + " -t " + Quote(f / "clip.mpg"),
            "VIDEO_FORMAT=NTSC dvdauthor -o " + disc + " -T",
        };
    });
    return root / "disc" / "VIDEO_TS";
}

// The profile of a project's MP3 conversion.
const TOptionLines kMp3Options{"ar=44100", "sample_fmt=s16", "ac=2", "ab=192000", "threads=1"};

struct TitleSound {
    const char* kind;
    fs::path (*folder)();
    int stream;         // among the title's audio streams
    const char* vob_id; // the stream in ffmpeg's reading of the VOB
};

class DvdTitleAudio : public ::testing::TestWithParam<TitleSound> {};

TEST_P(DvdTitleAudio, ConvertsToAWholeToneWithoutGaps) {
    RegisterDvdDemuxer();
    RegisterOwnItemTable();
    const TitleSound& sound = GetParam();
    const fs::path folder = sound.folder();
    ScratchFolder scratch;
    const fs::path output = scratch / "sound.mp3";
    ASSERT_EQ(Encode(folder / "VTS_01_0.IFO", output,
                     {{"mp3", kMp3Options, AVMEDIA_TYPE_AUDIO, false, sound.stream}}),
              ENCRES_SUCCESS);
    // ffmpeg reads the title's VOB as a programme stream: the sound it decodes is the disc's.
    const std::vector<float> source = DecodedAudioStream(folder / "VTS_01_1.VOB", sound.vob_id);
    const std::vector<float> decoded = DecodedAudioStream(output, "a:0");
    ASSERT_FALSE(source.empty());
    // Within one MP3 frame of the disc's length, and no silence beyond the disc's own (its
    // encoders' delays at the start).
    EXPECT_NEAR(double(decoded.size()) / 44100, double(source.size()) / 48000, 1152.0 / 44100);
    EXPECT_LT(LongestQuietBeforeTheEnd(decoded, 44100),
              LongestQuietBeforeTheEnd(source, 48000) + 0.002);
}

// Both sound streams of the NTSC title in one output: each keeps the whole length ffmpeg's
// conversion of the VOB gives it, the one that starts first losing nothing of its head to the
// other, and neither holds silence the disc does not.
TEST(DvdTitleSounds, BothStreamsInOneOutputKeepTheirWholeLength) {
    RegisterDvdDemuxer();
    RegisterOwnItemTable();
    const fs::path folder = NtscTwoSoundsDisc();
    ScratchFolder scratch;
    const fs::path output = scratch / "sounds.mkv";
    ASSERT_EQ(Encode(folder / "VTS_01_0.IFO", output,
                     {{"mp3", kMp3Options, AVMEDIA_TYPE_AUDIO, false, 0},
                      {"mp3", kMp3Options, AVMEDIA_TYPE_AUDIO, false, 1}}),
              ENCRES_SUCCESS);
    const fs::path peer = scratch / "peer.mkv";
    PeerOutput("ffmpeg -nostdin -y -v error -i " + Quote(folder / "VTS_01_1.VOB") +
               " -map 0:i:0x80 -map 0:i:0x1c0 -c:a libmp3lame -ar 44100 -ac 2 -b:a 192k " +
               Quote(peer));
    // From the first loud sample to the last, in seconds: a lost head or tail shortens it.
    // Loud is against the stream's own peak, as the encoders' levels differ.
    const auto heard = [](const std::vector<float>& samples) {
        float peak = 0;
        for (const float sample : samples)
            peak = std::max(peak, std::abs(sample));
        const auto loud = [peak](float sample) { return std::abs(sample) > peak / 2; };
        const auto first = std::find_if(samples.begin(), samples.end(), loud);
        const auto last = std::find_if(samples.rbegin(), samples.rend(), loud);
        return first == samples.end()
                   ? 0.0
                   : double(samples.rend() - last - (first - samples.begin())) / 44100;
    };
    for (const std::string stream : {"a:0", "a:1"}) {
        SCOPED_TRACE(stream);
        const std::vector<float> expected = DecodedAudioStream(peer, stream);
        const std::vector<float> decoded = DecodedAudioStream(output, stream);
        ASSERT_FALSE(expected.empty());
        EXPECT_NEAR(double(decoded.size()) / 44100, double(expected.size()) / 44100,
                    1152.0 / 44100);
        EXPECT_NEAR(heard(decoded), heard(expected), 0.002);
        EXPECT_LT(LongestQuietBeforeTheEnd(decoded, 44100),
                  LongestQuietBeforeTheEnd(expected, 44100) + 0.006);
    }
}

// The sound streams' first times keep the distances to the picture's that their packs' PES
// times hold, as ffprobe reads them from the VOB.
TEST(DvdTitleSounds, FirstTimesKeepThePacksDistancesToThePicture) {
    RegisterDvdDemuxer();
    RegisterOwnItemTable();
    const fs::path folder = NtscTwoSoundsDisc();
    std::map<int, double> peer_start; // by stream id
    for (const auto& [section, record] :
         ProbeCompact(folder / "VTS_01_1.VOB", "-show_entries stream=id,start_time"))
        if (section == "stream" && record.contains("start_time"))
            peer_start[std::stoi(record.at("id"), nullptr, 16)] =
                std::stod(record.at("start_time"));
    TDemuxOpenRequest request;
    request.file_name = (folder / "VTS_01_0.IFO").string();
    std::unique_ptr<TDemuxSource> source;
    ASSERT_EQ(TDemuxSource::Open(std::move(request), source), 0);
    std::map<int, double> start;
    TPacket packet;
    while (start.size() < source->streams().size() && source->ReadPacket(packet) >= 0) {
        const AVStream& stream = *source->streams()[std::size_t(packet->stream_index)];
        if (packet->pts != AV_NOPTS_VALUE && !start.contains(stream.id))
            start[stream.id] = double(packet->pts) * av_q2d(stream.time_base);
    }
    constexpr int kVideo = 0x1e0;
    ASSERT_TRUE(start.contains(kVideo) && peer_start.contains(kVideo));
    for (const int id : {0x80, 0x1c0}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(start.contains(id) && peer_start.contains(id));
        EXPECT_NEAR(start[id] - start[kVideo], peer_start[id] - peer_start[kVideo], 1e-4);
    }
}

fs::path PalStreamsDisc() {
    return testing::AuthoredDvd("pal_streams").folder;
}

INSTANTIATE_TEST_SUITE_P(Sounds, DvdTitleAudio,
                         ::testing::Values(TitleSound{"PalAc3", &PalStreamsDisc, 0, "i:0x80"},
                                           TitleSound{"PalMp2", &PalStreamsDisc, 1, "i:0x1c0"},
                                           TitleSound{"PalLpcm", &PalStreamsDisc, 2, "i:0xa0"},
                                           TitleSound{"NtscAc3", &NtscTwoSoundsDisc, 0, "i:0x80"},
                                           TitleSound{"NtscMp2", &NtscTwoSoundsDisc, 1, "i:0x1c0"}),
                         [](const auto& info) { return std::string(info.param.kind); });

} // namespace dvd_title_audio_test
} // namespace pelvor::test
