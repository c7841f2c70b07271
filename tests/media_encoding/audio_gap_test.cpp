// Audio whose input lacks a stretch keeps its timeline: the gap is silence and the tone after
// it is at its original time.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/common/scratch_folder.h"
#include "tests/media/audio_chain_tone_fit.h"
#include "tests/media_encoding/encode_runs.h"
#include "tests/media_encoding/encoding_fixtures.h"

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

} // namespace audio_gap_test
} // namespace pelvor::test
