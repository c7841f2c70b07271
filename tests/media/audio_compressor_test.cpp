/*
 * Drives a Tcompressor_filter with blocks of constant level, so the level of each window is known
 * beforehand and the expected gain can be worked out by hand. Constant builds such a block, and
 * Compress sends it through the stage and reports how many samples came out. The tests go from the
 * knot curve and its range setting to window cutting, timestamps, the movement of the gain and the
 * configuration text. Some rely on state kept between calls: an unfinished window stays in the
 * input, and the gain reached carries over to the next block.
 */
#include "media/audio/compressor_stage.h"

#include <cmath>
#include <gtest/gtest.h>

#include "media/audio/sample_formats.h"

namespace pelvor::test {
namespace audio_compressor_test {

constexpr int kRate = 44100;
constexpr int kWindow = 896; // 0.02 s at 44.1 kHz, rounded up to 16 samples

TAudioSampleBase Constant(float value, int count, double timestamp = 0.0, int channels = 2) {
    TAudioSampleBase block;
    block.sample_format = kSampleFmtFltp;
    block.sample_rate = kRate;
    block.channel_count = channels;
    block.timestamp = timestamp;
    for (float* plane : block.append_float_room(count))
        std::fill(plane, plane + count, value);
    return block;
}

// Runs `input` through the stage; the samples it produced.
int Compress(Tcompressor_filter& stage, TAudioSampleBase& input,
             TAudioSampleBase** output = nullptr) {
    // process can redirect this pointer from the input to the block with the result, so the count
    // below is read through it and not through input.
    TAudioSampleBase* block = &input;
    EXPECT_EQ(stage.process(block), prOk);
    if (output) *output = block;
    const int made = block->sample_count();
    // Without a receiver the result is emptied, so the next call counts just its own samples. A
    // caller that asks for the block has to empty it itself.
    if (!output) block->delete_samples(-1, true);
    return made;
}

TEST(AudioCompressorTest, KnotCurveIsFlatOutsideAndStraightBetween) {
    Tcompressor_filter stage;
    // The values fit knots at -60, -20 and 0 dB with gains of 40, 14 and -6. So -40, halfway
    // between the first two, gives (40 + 14) / 2 = 27, and -10 gives (14 - 6) / 2 = 4. Levels
    // beyond the ends take the gain of the end knot.
    const struct {
        float level, gain;
    } cases[] = {{-80, 40}, {-60, 40}, {-40, 27}, {-20, 14}, {-10, 4}, {0, -6}, {10, -6}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(stage.FKnots.target_gain(c.level), c.gain) << c.level;

    TKnotArray knots;
    // With no knots the curve asks for no change, whatever the level.
    EXPECT_EQ(knots.target_gain(5), 0);
    const float levels[] = {0, -30, -50}, gains[] = {1, 2, 3};
    // build sorts by level and each gain moves with its level, so the pair given last, -50 and 3,
    // becomes knot 0.
    knots.build(levels, gains);
    EXPECT_EQ(knots.Knots(0)->LeveldB, -50);
    EXPECT_EQ(knots.Knots(0)->GaindB, 3);
    EXPECT_EQ(knots.Knots(2)->LeveldB, 0);
    // Fewer gains than levels change nothing.
    knots.build(levels, std::span<const float>(gains, 2));
    EXPECT_EQ(knots.Count(), 3u);
    // Unlike build, build_linear keeps the order given: -10 stays ahead of -70.
    knots.build_linear(-10, -70, 5, 6);
    EXPECT_EQ(knots.Knots(0)->LeveldB, -10);
    EXPECT_EQ(knots.Knots(1)->GaindB, 6);
}

TEST(AudioCompressorTest, RangeSettingGivesTwoKnots) {
    Tcompressor_filter stage;
    const double lowest[] = {1}, highest[] = {100}, two[] = {1, 2};
    stage.CompressRange(lowest);
    EXPECT_FLOAT_EQ(stage.FKnots.Knots(0)->GaindB, 15);
    EXPECT_FLOAT_EQ(stage.FKnots.Knots(1)->GaindB, -30);
    stage.CompressRange(highest);
    EXPECT_FLOAT_EQ(stage.FKnots.Knots(0)->GaindB, 55.5f);
    EXPECT_FLOAT_EQ(stage.FKnots.Knots(1)->LeveldB, 0);
    EXPECT_FLOAT_EQ(stage.FKnots.Knots(1)->GaindB, -3);
    // Two values are not accepted as a setting, so the knots stay as the value 100 left them.
    stage.CompressRange(two);
    EXPECT_FLOAT_EQ(stage.FKnots.Knots(1)->GaindB, -3);
    // An empty function is no function.
    stage.SetCompressionRangeFunction({});
    // The knots still hold the result for 100 here, so the 15 shows that the built-in mapping ran
    // again.
    stage.CompressRange(lowest);
    EXPECT_FLOAT_EQ(stage.FKnots.Knots(0)->GaindB, 15);
}

TEST(AudioCompressorTest, WholeWindowsAreProcessedAndTheRestWaits) {
    Tcompressor_filter stage;
    TAudioSampleBase input = Constant(0.001f, 1000, 7.0);
    TAudioSampleBase* out = nullptr;
    // 1000 samples hold one window of 896. The other 104 stay in the input, and its timestamp
    // moves on by the part taken.
    EXPECT_EQ(Compress(stage, input, &out), kWindow);
    EXPECT_EQ(input.sample_count(), 104);
    EXPECT_EQ(out->timestamp, 7.0);
    EXPECT_DOUBLE_EQ(input.timestamp, 7.0 + double(kWindow) / kRate);

    // The output's clock continues with the next block.
    out->delete_samples(-1, true);
    TAudioSampleBase more = Constant(0.001f, 2000, input.timestamp);
    ASSERT_TRUE(input.add(more));
    // 104 + 2000 = 2104 samples give two windows, 1792 samples, and leave 312 waiting.
    EXPECT_EQ(Compress(stage, input, &out), 2 * kWindow);
    EXPECT_DOUBLE_EQ(out->timestamp, 7.0 + double(kWindow) / kRate);
}

TEST(AudioCompressorTest, WindowsHoldAtLeastOneStep) {
    // A window is a multiple of 16 samples and at least 16, so 1e-9 s gives 6 windows, 96 samples,
    // out of 100. With a zero or negative duration the block is one window, even if its length,
    // 1000 or 77, is no multiple of 16.
    const struct {
        double duration;
        int count, made;
    } cases[] = {
        {1e-9, 100, 96}, // would round to no sample
        {0, 1000, 1000}, // the whole block
        {-1, 77, 77},
    };
    for (const auto& c : cases) {
        Tcompressor_filter stage;
        stage.Fwindow_duration = c.duration;
        TAudioSampleBase input = Constant(0.1f, c.count);
        EXPECT_EQ(Compress(stage, input), c.made) << c.duration;
    }
}

TEST(AudioCompressorTest, SilenceFreezesTheGain) {
    Tcompressor_filter stage;
    stage.Fstart_gaindB = -3;
    // At a rise of 3 dB/s ten windows would move the gain by about 0.6 dB, so a gain still at -3
    // shows that silence does not count as a level.
    TAudioSampleBase input = Constant(0.0f, 10 * kWindow);
    Compress(stage, input);
    EXPECT_FALSE(stage.started());
    EXPECT_FLOAT_EQ(stage.current_gain(), -3);
}

// A level of -20 dB (RMS 0.1) wants +14 dB: the level is in dB of amplitude.
TEST(AudioCompressorTest, SoftStartTakesTheCurvesGainAtOnce) {
    Tcompressor_filter stage;
    stage.Fsoft_start = true;
    TAudioSampleBase input = Constant(0.1f, kWindow);
    TAudioSampleBase* out = nullptr;
    Compress(stage, input, &out);
    EXPECT_NEAR(stage.current_gain(), 14, 1e-3);
    // +14 dB is a factor of about 5.01, so 0.1 becomes about 0.501.
    EXPECT_NEAR(out->float_planes()[1][5], 0.1 * std::pow(10.0, 14 / 20.0), 1e-4);

    Tcompressor_filter capped;
    capped.Fsoft_start = true;
    // The curve still wants 14 dB, so the 6 below comes from this cap.
    capped.Fmax_gaindB = 6;
    TAudioSampleBase again = Constant(0.1f, kWindow);
    Compress(capped, again);
    EXPECT_FLOAT_EQ(capped.current_gain(), 6);
}

TEST(AudioCompressorTest, GainMovesNoFasterThanItsRates) {
    // A window lasts about 0.0203 s, so the gain can rise by about 0.061 dB or fall by about 0.122
    // dB in each.
    const double window_seconds = double(kWindow) / kRate;
    const struct {
        float level;
        double per_window; // dB per window, the sign the direction
    } cases[] = {
        {0.002f, 3 * window_seconds}, // -54 dB wants +36 dB: rises at 3 dB/s
        {1.0f, -6 * window_seconds},  // 0 dB wants -6 dB: falls at 6 dB/s
    };
    for (const auto& c : cases) {
        Tcompressor_filter stage;
        // Forty windows move the gain by about +2.4 or -4.9 dB, short of the +36 and -6 dB wanted,
        // so the rate is the limit throughout, also in the 41st window below. From 50 windows on
        // the fall would reach -6 dB and the expectation would no longer hold.
        TAudioSampleBase input = Constant(c.level, 40 * kWindow);
        TAudioSampleBase* out = nullptr;
        Compress(stage, input, &out);
        EXPECT_NEAR(stage.current_gain(), 40 * c.per_window, 1e-3) << c.level;
        // Each window has the gain reached at its level.
        const float* left = out->float_planes()[0];
        EXPECT_NEAR(left[0], c.level * std::pow(10.0, c.per_window / 20), 1e-6);
        EXPECT_NEAR(left[kWindow], c.level * std::pow(10.0, 2 * c.per_window / 20), 1e-6);

        // The state carries on from block to block until the stage is released.
        TAudioSampleBase next = Constant(c.level, kWindow);
        Compress(stage, next);
        EXPECT_NEAR(stage.current_gain(), 41 * c.per_window, 1e-3);
        stage.UnInit();
        EXPECT_FALSE(stage.started());
        EXPECT_EQ(stage.current_gain(), 0);
    }
}

TEST(AudioCompressorTest, ConfigurationTextCarriesTheSettingsAndTheKnots) {
    Tcompressor_filter stage;
    const std::string text = stage.config();
    for (const char* name : {"filter.compressor#0", "window_duration", "max_gaindB",
                             "gain_incr_ratedB", "gain_decr_ratedB", "start_gaindB", "soft_start",
                             "freeze_belowdB", "max_control_channel", "Knots", "LeveldB"})
        EXPECT_NE(text.find(name), std::string::npos) << name << " in " << text;

    Tcompressor_filter copy;
    // The expected knots equal the defaults, so these are cleared first; those found below must
    // then come from the text.
    copy.FKnots.Clear();
    ASSERT_TRUE(copy.set_config(text));
    ASSERT_EQ(copy.FKnots.Count(), 3u);
    EXPECT_EQ(copy.FKnots.Knots(1)->LeveldB, -20);
    EXPECT_EQ(copy.FKnots.Knots(1)->GaindB, 14);
}

} // namespace audio_compressor_test
} // namespace pelvor::test
