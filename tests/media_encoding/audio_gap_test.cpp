// Audio whose input lacks a stretch keeps its timeline: the gap is silence and the tone after
// it is at its original time.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <utility>

#include "tests/common/made_once.h"
#include "tests/common/peer_tools.h"

#include "tests/common/scratch_folder.h"
#include "tests/media/audio_chain_tone_fit.h"
#include "tests/media_encoding/encode_runs.h"
#include "tests/media_encoding/encoding_fixtures.h"
#include "tests/media_encoding/quiet_runs.h"

namespace pelvor::test {
namespace audio_gap_test {

double Rms(const std::vector<float>& samples, double from, double to, int rate) {
    double sum = 0;
    const auto begin = std::size_t(from * rate), end = std::size_t(to * rate);
    for (std::size_t i = begin; i < end; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(end - begin));
}

TEST(AudioGapTest, AGapInTheInputBecomesSilenceAndLaterAudioKeepsItsTime) {
    ScratchFolder folder;
    const auto output = folder / "gap.wav";
    ASSERT_EQ(Encode(EncodeSources().gap, output, {{"pcm_s16le", {}}}), ENCRES_SUCCESS);
    const std::vector<float> decoded = DecodeFirstChannel(output);
    constexpr int kRate = 44100;
    ASSERT_NEAR(double(decoded.size()) / kRate, 6.0, 0.03);
    // A tone of 0.5 has the RMS 0.354.
    EXPECT_NEAR(Rms(decoded, 0.5, 1.9, kRate), 0.354, 0.01);
    EXPECT_LT(Rms(decoded, 2.1, 3.9, kRate), 0.001);
    EXPECT_NEAR(Rms(decoded, 4.1, 5.9, kRate), 0.354, 0.01);
    // The tone comes back where the input has it: its first block after the gap starts at
    // 4.017 s (block 173 of 1024 samples), its times rounded to milliseconds by Matroska.
    std::size_t onset = std::size_t(2.1 * kRate);
    while (onset < decoded.size() && std::abs(decoded[onset]) < 0.25f)
        ++onset;
    EXPECT_NEAR(double(onset) / kRate, 173 * 1024.0 / kRate, 0.002);
}

// A programme stream ffmpeg makes from `arguments` once per build tree, in tests/NAME.
std::filesystem::path ProgramStreamOnce(const std::string& name, const std::string& arguments) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(PELVOR_BINARY_DIR) / "tests" / name;
    MakeOnceUnderLock(root, [&](const fs::path& where) {
        fs::create_directories(where);
        PeerOutput("ffmpeg -nostdin -y -v error " + arguments + " " + Quote(where / "clip.mpg"));
        std::ofstream(where / "complete") << name << "\n";
    });
    return root / "clip.mpg";
}

// Ten seconds of an AC-3 tone in a DVD program stream: FFmpeg's parser gives an AC-3 frame
// that began in one PES the time of the next PES, so two frames in a row carry one time.
std::filesystem::path ProgramStreamTone() {
    return ProgramStreamOnce("media-ps-tone-v2",
                             "-f lavfi -i sine=f=440:r=48000:d=10 -c:a ac3 -b:a 448k -f dvd");
}

TEST(AudioGapTest, FramesStampedWithTheNextPesTimeFollowTheirPredecessors) {
    const std::string stamps =
        PeerOutput("ffprobe -v error -select_streams a -show_entries packet=pts -of csv=p=0 " +
                   Quote(ProgramStreamTone()));
    std::istringstream lines(stamps);
    std::string previous, line;
    int repeated = 0;
    while (std::getline(lines, line))
        repeated += line == std::exchange(previous, line);
    ASSERT_GT(repeated, 0) << "the fixture shows no frame with its successor's time";

    ScratchFolder folder;
    const auto output = folder / "tone.wav";
    ASSERT_EQ(Encode(ProgramStreamTone(), output, {{"pcm_s16le", {}}}), ENCRES_SUCCESS);
    const std::vector<float> decoded = DecodeFirstChannel(output);
    constexpr int kRate = 48000;
    EXPECT_NEAR(double(decoded.size()) / kRate, 10.0, 0.04);
    // From the first sample to the last: the source's own quiet start (the AC-3 encoder's
    // delay) is all the silence there is.
    EXPECT_LT(LongestQuietBeforeTheEnd(decoded, kRate),
              LongestQuietBeforeTheEnd(DecodedAudioStream(ProgramStreamTone(), "a:0"), kRate) +
                  0.002);
}

// Two seconds of a PAL DVD programme stream whose sound starts 35 ms after its first picture
// is decoded, and whose first sound packet comes before that picture in the file.
std::filesystem::path SoundAfterThePicture() {
    return ProgramStreamOnce("media-ps-late-sound-v1",
                             "-f lavfi -i sine=f=1000:r=48000:d=2 -f lavfi -i "
                             "testsrc=size=720x576:rate=25:duration=2 -target pal-dvd");
}

// The sound of such a stream alone (no picture in the output) starts with its first frame
// and goes on without a gap: its time counts from the picture's start from the first packet
// on, not from a start that moves back once the picture shows up.
TEST(AudioGapTest, SoundStartingAfterThePictureHasNoGapAfterItsFirstFrame) {
    const std::vector<float> source = DecodedAudioStream(SoundAfterThePicture(), "a:0");
    const struct {
        const char* name;
        OutputStreamSpec stream;
    } outputs[] = {
        {"sound.wav", {"pcm_s16le", {}}},
        {"sound.mp3", {"mp3", {"ar=44100", "sample_fmt=s16", "ac=2", "ab=192000", "threads=1"}}},
    };
    for (const auto& output : outputs) {
        SCOPED_TRACE(output.name);
        ScratchFolder folder;
        ASSERT_EQ(Encode(SoundAfterThePicture(), folder / output.name, {output.stream}),
                  ENCRES_SUCCESS);
        const int rate = std::stoi(ProbeStream(folder / output.name, "a").at("sample_rate"));
        const std::vector<float> decoded = DecodedAudioStream(folder / output.name, "a:0");
        EXPECT_NEAR(double(decoded.size()) / rate, double(source.size()) / 48000, 0.032);
        EXPECT_LT(LongestQuietBeforeTheEnd(decoded, rate),
                  LongestQuietBeforeTheEnd(source, 48000) + 0.002);
    }
}

} // namespace audio_gap_test
} // namespace pelvor::test
