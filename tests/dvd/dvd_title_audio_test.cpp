// The sound of DVD titles converted to MP3 one audio stream at a time: every kind a VOB
// carries (AC-3, MPEG audio, LPCM) on PAL and NTSC discs gives its tone from the first frame
// to the last, with no silence the disc does not hold and the length the disc's stream has.
#include <gtest/gtest.h>

#include "dvd/demux/dvd_demuxer.h"
#include "media/codec_registry.h"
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
