// Audio whose input lacks a stretch keeps its timeline: the gap is silence and the tone after
// it is at its original time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>
#include <utility>

#include "tests/common/made_once.h"
#include "tests/common/peer_tools.h"
#include "tests/common/recording_log.h"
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

// Small films whose sound leaves the time before it: one whose sound packets from the second on
// are stamped an hour late (damage), and healthy ones that look like it. Made once per build
// tree.
struct LateStampFilm {
    std::string name;
    std::string arguments; // ffmpeg's, before the output
    bool damaged;
    // Where the tone is heard in the conversion, and where it is not (seconds).
    double heard_from, heard_to, quiet_from, quiet_to;
    double length; // of the converted sound
    // The most sound that may wait for the encoder at once: silence reaches it a piece at a
    // time, never a gap whole.
    double most_waiting;
};

// Pictures at 2 per second and a tone, each lasting as long as given, the sound filtered.
std::string FilmArguments(const std::string& picture_seconds, const std::string& tone_seconds,
                          const std::string& filters) {
    return "-f lavfi -i testsrc=size=160x120:rate=2:duration=" + picture_seconds +
           " -f lavfi -i sine=f=1000:r=44100:d=" + tone_seconds + " " + filters +
           " -c:v mpeg4 -c:a pcm_s16le -f matroska";
}

const std::vector<LateStampFilm>& LateStampFilms() {
    static const std::vector<LateStampFilm> films = {
        {"hour-late", FilmArguments("2", "2", "-af 'volume=4,asetpts=PTS+gte(N\\,1)*3600/TB'"),
         true, 0.1, 1.9, 0, 0, 2.0, 2.1},
        {"sound-starts-late", FilmArguments("40", "5", "-af 'volume=4,asetpts=PTS+35/TB'"), false,
         35.1, 39.9, 0.1, 34.9, 40, 1.5},
        {"silent-stretch",
         FilmArguments("45", "45", "-af 'volume=4,aselect=not(between(t\\,5\\,40))'"), false, 40.1,
         44.9, 5.1, 39.9, 45, 1.5},
        {"paused",
         FilmArguments("10", "10",
                       "-vf 'setpts=PTS+gte(T\\,5)*40/TB' "
                       "-af 'volume=4,asetpts=PTS+gte(T\\,5)*40/TB'"),
         false, 45.1, 49.9, 5.1, 44.9, 50, 10.1},
    };
    return films;
}

std::filesystem::path LateStampFilmFile(const LateStampFilm& film) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(PELVOR_BINARY_DIR) / "tests" / "media-late-stamps-v1";
    MakeOnceUnderLock(root, [&](const fs::path& where) {
        fs::create_directories(where);
        for (const LateStampFilm& each : LateStampFilms())
            PeerOutput("ffmpeg -nostdin -y -v error " + each.arguments + " " +
                       Quote(where / (each.name + ".mkv")));
        std::ofstream(where / "complete") << "late stamps\n";
    });
    return root / (film.name + ".mkv");
}

// Lines saying a damaged time, the reader's ("Damaged time in stream 1: ...") among them.
std::ptrdiff_t DamagedTimeLines(const std::vector<LoggedLine>& lines) {
    return std::count_if(lines.begin(), lines.end(), [](const LoggedLine& line) {
        std::string text = line.text;
        std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
        return text.find("damaged time") != std::string::npos;
    });
}

// A stamp far past the sound before it and past the pictures is damage: the reader has the
// block follow the sound before it, said once, and no hour of silence is made. A late sound, a
// silent stretch and a pause (whose pictures the decoder gives seconds late) keep their times,
// filled with silence a piece at a time.
TEST(AudioGapTest, AStampFarPastTheSoundAndThePicturesIsDamageNotAGap) {
    constexpr int kRate = 44100;
    for (const LateStampFilm& film : LateStampFilms()) {
        SCOPED_TRACE(film.name);
        ScratchFolder folder;
        const auto output = folder / "converted.mkv";
        auto encoder = MakeEncoder(
            LateStampFilmFile(film), output,
            {{"mpeg4", {"threads=1"}, AVMEDIA_TYPE_VIDEO}, {"pcm_s16le", {}, AVMEDIA_TYPE_AUDIO}});
        ASSERT_TRUE(encoder);
        RecordingLog log;
        ASSERT_EQ(encoder->encode(), ENCRES_SUCCESS);
        const std::vector<LoggedLine> lines = log.Lines();
        EXPECT_EQ(DamagedTimeLines(lines), film.damaged ? 1 : 0);
        const std::vector<float> decoded = DecodedAudioStream(output, "a:0");
        EXPECT_NEAR(double(decoded.size()) / kRate, film.length, 0.1);
        EXPECT_GT(Rms(decoded, film.heard_from, film.heard_to, kRate), 0.3);
        if (film.quiet_to > film.quiet_from) {
            EXPECT_LT(Rms(decoded, film.quiet_from, film.quiet_to, kRate), 0.001);
        }
        // Silence reaches the encoder a piece at a time, never a gap whole.
        EXPECT_LT(encoder->stream_by_type(AVMEDIA_TYPE_AUDIO, 0)->peak_sound_waiting(),
                  film.most_waiting);
    }
}

} // namespace audio_gap_test
} // namespace pelvor::test
