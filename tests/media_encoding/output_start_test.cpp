// An output's timeline starts where its content starts: audio alone starts with the source's
// first sample and keeps its last, while audio that starts after the picture keeps its
// distance to it as leading silence.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "tests/common/peer_tools.h"
#include "tests/common/probe_compact.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/input_test_support.h"
#include "tests/media_encoding/encode_runs.h"
#include "tests/media_encoding/encoding_fixtures.h"

namespace pelvor::test {
namespace output_start_test {

// The start_time of the first video and the first audio stream, from one ffprobe run.
struct StartTimes {
    double video = 0;
    double audio = 0;
};

StartTimes StartTimesOf(const std::filesystem::path& file) {
    StartTimes starts;
    bool video_seen = false, audio_seen = false;
    for (const auto& [section, record] :
         ProbeCompact(file, "-show_entries stream=codec_type,start_time")) {
        if (section != "stream") continue;
        const std::string& type = record.at("codec_type");
        if (type == "video" && !std::exchange(video_seen, true))
            starts.video = std::stod(record.at("start_time"));
        if (type == "audio" && !std::exchange(audio_seen, true))
            starts.audio = std::stod(record.at("start_time"));
    }
    EXPECT_TRUE(video_seen && audio_seen) << file;
    return starts;
}

TEST(OutputStartTest, AudioAloneHoldsTheSourcesSamplesFromTheFirstToTheLast) {
    // Vorbis decodes its first samples later than its first packet's time (priming).
    ScratchFolder folder;
    const auto source = EncodeSources().vorbis22;
    const auto output = folder / "out.wav";
    ASSERT_EQ(Encode(source, output, {{"pcm_s16le", {}}}), ENCRES_SUCCESS);
    ASSERT_EQ(std::stoi(ProbeStream(output, "a").at("sample_rate")), 22050);
    const std::vector<float> expected = DecodeFirstChannel(source);
    const std::vector<float> decoded = DecodeFirstChannel(output);
    // Sample for sample the source's (up to 16-bit rounding): no silence ahead of them or
    // behind them, nothing lost at either end.
    ASSERT_EQ(decoded.size(), expected.size());
    constexpr std::size_t kCompared = 256;
    ASSERT_GE(decoded.size(), kCompared);
    for (std::size_t i = 0; i < kCompared; ++i) {
        EXPECT_NEAR(decoded[i], expected[i], 0.001) << "sample " << i;
        const std::size_t from_end = decoded.size() - 1 - i;
        EXPECT_NEAR(decoded[from_end], expected[from_end], 0.001) << "sample " << from_end;
    }
}

TEST(OutputStartTest, SoundAfterThePictureKeepsItsDistanceAsLeadingSilence) {
    ScratchFolder folder;
    const auto source = EncodeSources().delayed;
    const auto output = folder / "late.mkv";
    ASSERT_EQ(Encode(source, output,
                     {{"", {}, AVMEDIA_TYPE_VIDEO}, {"mp2", {"ab=128000"}, AVMEDIA_TYPE_AUDIO}}),
              ENCRES_SUCCESS);
    const CheckedDecode decoded = DecodeWithErrors(output);
    EXPECT_EQ(decoded.errors, "");
    constexpr int kRate = 48000;
    constexpr double kFrame = 1152.0 / kRate;
    // Where the sound starts, measured from the picture's start.
    const auto sound_after_picture = [](const StartTimes& starts,
                                        const std::vector<float>& first_channel) {
        return starts.audio + SoundSpanOf(first_channel, kRate).start - starts.video;
    };
    const double wanted = sound_after_picture(StartTimesOf(source), DecodeFirstChannel(source));
    ASSERT_NEAR(wanted, 0.5, 0.01);
    const StartTimes output_starts = StartTimesOf(output);
    EXPECT_NEAR(sound_after_picture(output_starts, decoded.first_channel), wanted, kFrame);
    // The output's audio starts with the picture, silent up to the sound.
    EXPECT_LE(output_starts.audio, output_starts.video);
    EXPECT_GT(SoundSpanOf(decoded.first_channel, kRate).start, wanted - kFrame);
}

} // namespace output_start_test
} // namespace pelvor::test
