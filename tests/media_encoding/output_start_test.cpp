// An output's timeline starts where its content starts: audio alone starts with the source's
// first sample and keeps its last, while audio that starts after the picture keeps its
// distance to it as leading silence.
#include <gtest/gtest.h>

#include <string>

#include "tests/common/scratch_folder.h"
#include "tests/media/input_test_support.h"
#include "tests/media_encoding/encode_runs.h"
#include "tests/media_encoding/encoding_fixtures.h"

namespace pelvor::test {
namespace output_start_test {

double StartTime(const std::filesystem::path& file, const std::string& type) {
    return std::stod(ProbeStream(file, type).at("start_time"));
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
    EXPECT_EQ(DecodeErrors(output), "");
    constexpr int kRate = 48000;
    constexpr double kFrame = 1152.0 / kRate;
    // Where the sound starts, measured from the picture's start.
    const auto sound_after_picture = [](const std::filesystem::path& file) {
        return StartTime(file, "a") + SoundSpanOf(DecodeFirstChannel(file), kRate).start -
               StartTime(file, "v");
    };
    const double wanted = sound_after_picture(source);
    ASSERT_NEAR(wanted, 0.5, 0.01);
    EXPECT_NEAR(sound_after_picture(output), wanted, kFrame);
    // The output's audio starts with the picture, silent up to the sound.
    EXPECT_LE(StartTime(output, "a"), StartTime(output, "v"));
    EXPECT_GT(SoundSpanOf(DecodeFirstChannel(output), kRate).start, wanted - kFrame);
}

} // namespace output_start_test
} // namespace pelvor::test
