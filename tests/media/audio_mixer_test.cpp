#include "media/audio/mixer_stage.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

#include "media/audio/sample_formats.h"

namespace pelvor::test {
namespace audio_mixer_test {

constexpr std::uint64_t kLayout50 = 0x37;  // FL FR FC BL BR
constexpr std::uint64_t kLayout30 = 0x7;   // FL FR FC
constexpr std::uint64_t kLayout61 = 0x70F; // FL FR FC LFE BC SL SR
constexpr double k3dB = 0.70710678118654752;

// A block of `channels` planes of two samples: `value` on one channel, silence elsewhere.
TAudioSampleBase Impulse(int channels, int channel, float value, std::uint64_t layout = 0) {
    TAudioSampleBase block;
    block.sample_format = kSampleFmtFltp;
    block.sample_rate = 48000;
    block.channel_count = channels;
    block.channel_layout = layout;
    block.timestamp = 2.0;
    const TBufferArray<float> planes = block.append_float_room(2);
    for (int c = 0; c < channels; ++c)
        planes[std::size_t(c)][0] = planes[std::size_t(c)][1] = c == channel ? value : 0.0f;
    return block;
}

// What each output plane receives of the block.
std::vector<double> Mixed(Tfastmix_filter& stage, TAudioSampleBase& input) {
    TAudioSampleBase* block = &input;
    EXPECT_EQ(stage.process(block), prOk);
    std::vector<double> out;
    for (float* plane : block->float_planes())
        out.push_back(plane[1]);
    block->delete_samples(-1, true);
    return out;
}

TEST(AudioMixerTest, EachInputChannelReachesTheOutputsWithItsGain) {
    struct Case {
        int in, out, channel;
        std::uint64_t layout;
        std::vector<double> gains;
    };
    const double s50 = 1 + 2 * k3dB; // 5.0's louder side: front, centre, surround
    const double s30 = 1 + k3dB;     // 3.0's side: front, centre
    const double s61 = 1 + k3dB;     // 6.1's back: side surround, back centre
    const Case cases[] = {
        {1, 2, 0, 0, {1, 1}},
        {1, 6, 0, 0, {0.25, 0.25, 0.5, 0, 0, 0}},
        {2, 1, 1, 0, {0.5}},
        {2, 6, 0, 0, {0.5, 0, 0.5, 0.125, 0.3125, -0.25}},
        {2, 6, 1, 0, {0, 0.5, 0.5, 0.125, -0.25, 0.3125}},
        {6, 1, 0, 0, {0.25}},
        {6, 1, 2, 0, {0.5}},
        {6, 1, 3, 0, {0}},
        // The left side takes the left surround, the right side the right one.
        {6, 2, 0, 0, {8 / 24.0, 0}},
        {6, 2, 1, 0, {0, 8 / 24.0}},
        {6, 2, 2, 0, {8 / 24.0, 8 / 24.0}},
        {6, 2, 3, 0, {4 / 24.0, 4 / 24.0}},
        {6, 2, 4, 0, {4 / 24.0, 0}},
        {6, 2, 5, 0, {0, 4 / 24.0}},
        {8, 1, 0, 0, {10 / 48.0}},
        {8, 1, 2, 0, {8 / 48.0}},
        {8, 1, 7, 0, {4 / 48.0}},
        {8, 2, 0, 0, {8 / 24.0, 0}},
        {8, 2, 2, 0, {4 / 24.0, 4 / 24.0}},
        {8, 2, 3, 0, {4 / 24.0, 4 / 24.0}},
        {8, 2, 6, 0, {4 / 24.0, 0}},
        {8, 2, 7, 0, {0, 4 / 24.0}},
        {8, 6, 3, 0, {0, 0, 0, 0.5, 0, 0}},
        {8, 6, 6, 0, {0, 0, 0, 0, 0.5, 0}},
        // Other output counts: the first inputs, or the inputs repeated.
        {6, 4, 3, 0, {0, 0, 0, 1}},
        {6, 4, 4, 0, {0, 0, 0, 0}},
        {6, 4, 2, 0, {0, 0, 1, 0}},
        {2, 4, 0, 0, {1, 0, 1, 0}},
        // By speaker position: centres and surrounds at -3 dB, scaled to full scale.
        {5, 2, 0, kLayout50, {1 / s50, 0}},
        {5, 2, 2, kLayout50, {k3dB / s50, k3dB / s50}},
        {5, 2, 4, kLayout50, {0, k3dB / s50}},
        {3, 2, 2, kLayout30, {k3dB / s30, k3dB / s30}},
        // Mono folds the two sides of the stereo mix.
        {3, 1, 0, kLayout30, {1 / (2 + 2 * k3dB)}},
        {5, 6, 3, kLayout50, {0, 0, 0, 0, 1, 0}},
        {7, 6, 3, kLayout61, {0, 0, 0, 1 / s61, 0, 0}},
        {7, 6, 4, kLayout61, {0, 0, 0, 0, k3dB / s61, k3dB / s61}},
        {7, 2, 3, kLayout61, {0, 0}},
        // Without a layout naming its channels, FFmpeg's layout of the count: 4.0's back
        // centre reaches both sides at -6 dB.
        {4, 2, 3, 0, {0.5 / (1 + k3dB + 0.5), 0.5 / (1 + k3dB + 0.5)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.in) + " -> " + std::to_string(c.out) + ", channel " +
                     std::to_string(c.channel));
        Tfastmix_filter stage;
        stage.set_output_channels(c.out);
        TAudioSampleBase input = Impulse(c.in, c.channel, 1.0f, c.layout);
        const std::vector<double> out = Mixed(stage, input);
        ASSERT_EQ(out.size(), c.gains.size());
        for (std::size_t o = 0; o < out.size(); ++o)
            EXPECT_NEAR(out[o], c.gains[o], 1e-6) << "output " << o;
    }
}

// Whatever full-scale samples the channels carry, in phase or not, no output exceeds full
// scale: for each output the gains of all inputs, taken by size, sum to at most 1. Formulas
// and mixes by speaker position alike.
TEST(AudioMixerTest, NoInputWithinFullScaleMixesBeyondIt) {
    for (int out_channels = 1; out_channels <= 8; ++out_channels)
        for (int in_channels = 1; in_channels <= 10; ++in_channels) {
            if (in_channels == out_channels) continue;
            SCOPED_TRACE(std::to_string(in_channels) + " -> " + std::to_string(out_channels));
            std::vector<double> reach(std::size_t(out_channels), 0.0);
            for (int channel = 0; channel < in_channels; ++channel) {
                Tfastmix_filter stage;
                stage.set_output_channels(out_channels);
                TAudioSampleBase input = Impulse(in_channels, channel, 1.0f);
                TAudioSampleBase* block = &input;
                if (stage.process(block) != prOk) break; // no mix for these counts
                const auto planes = block->float_planes();
                ASSERT_EQ(planes.size(), reach.size());
                for (std::size_t o = 0; o < planes.size(); ++o)
                    reach[o] += std::fabs(planes[o][1]);
                block->delete_samples(-1, true);
            }
            for (const double sum : reach)
                EXPECT_LE(sum, 1.0 + 1e-6);
        }
}

TEST(AudioMixerTest, OutputNamesTheFirstSpeakersAndKeepsTheTimestamp) {
    Tfastmix_filter stage;
    stage.set_output_channels(6);
    TAudioSampleBase input = Impulse(2, 0, 1.0f);
    TAudioSampleBase* block = &input;
    ASSERT_EQ(stage.process(block), prOk);
    EXPECT_EQ(block->channel_count, 6);
    EXPECT_EQ(block->channel_layout, 0x3Fu);
    EXPECT_EQ(block->timestamp, 2.0);
    EXPECT_EQ(input.sample_count(), 0);
}

TEST(AudioMixerTest, BlocksItNeedNotMixPassUnchanged) {
    struct Case {
        const char* what;
        int output_channels;
        int in_channels;
        std::int32_t format;
    } const cases[] = {
        {"no output count", 0, 2, kSampleFmtFltp},
        {"already that count", 2, 2, kSampleFmtFltp},
        {"not planar float", 2, 6, kSampleFmtFlt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tfastmix_filter stage;
        stage.set_output_channels(c.output_channels);
        TAudioSampleBase input = Impulse(c.in_channels, 0, 1.0f);
        input.sample_format = c.format;
        TAudioSampleBase* block = &input;
        EXPECT_EQ(stage.process(block), prSkip);
        EXPECT_EQ(block, &input);
    }
}

} // namespace audio_mixer_test
} // namespace pelvor::test
