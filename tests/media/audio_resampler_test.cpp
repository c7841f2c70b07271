/*
 * Feeds sine tones through a polyphase resampler, both directly and through the filter stage that
 * wraps it. The direct tests look at the filter bank, the step and the refused rates; the stage
 * tests look at what is left in the input block, at timestamps and at blocks passed through.
 * Resampled drives the stage block by block, carrying the unconsumed samples over, and
 * SwrResampled gives libswresample's answer for the same filter. Cutting the input must not alter
 * one output sample, and the noise level must match libswresample's.
 */
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <random>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "media/audio/resample_stage.h"
#include "media/audio/sample_formats.h"
#include "media/av_owners.h"
#include "tests/media/audio_chain_tone_fit.h"

namespace pelvor::test {
namespace audio_resampler_test {

std::vector<float> Tone(int rate, int count, double frequency = 1000, double amplitude = 0.5) {
    std::vector<float> tone(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        tone[std::size_t(i)] =
            float(amplitude * std::sin(2 * std::numbers::pi * frequency * i / rate));
    return tone;
}

TAudioSampleBase Block(const float* samples, int count, int rate, int channels = 1) {
    TAudioSampleBase block;
    block.sample_format = kSampleFmtFltp;
    block.sample_rate = rate;
    block.channel_count = channels;
    // The format, rate and channel count are set before room is appended, because they decide how
    // many planes there are and how large they get.
    block.timestamp = 0.0;
    for (float* plane : block.append_float_room(count))
        std::copy(samples, samples + count, plane);
    return block;
}

// Runs the blocks of `cuts` through one stage, as a chain would: what the stage leaves of
// a block comes again in front of the next.
std::vector<float> Resampled(const std::vector<float>& tone, int in_rate, int out_rate,
                             const std::vector<int>& cuts) {
    Tresample_filter stage;
    stage.set_sample_rate(out_rate);
    // A block of no samples still carries format, rate and channels, so the first add finds a
    // matching geometry.
    TAudioSampleBase pending = Block(tone.data(), 0, in_rate);
    std::vector<float> out;
    std::size_t at = 0;
    for (const int cut : cuts) {
        TAudioSampleBase piece = Block(tone.data() + at, cut, in_rate);
        at += std::size_t(cut);
        EXPECT_TRUE(pending.add(piece));
        // On prOk, process points this at the stage's output, while pending keeps the input
        // samples that later windows still need. What remains there after the last cut is not
        // flushed, so the output ends a little short.
        TAudioSampleBase* block = &pending;
        EXPECT_EQ(stage.process(block), prOk);
        // A short first block may yield nothing and leave no planes; null with a count of 0 is
        // then an empty range.
        const float* samples = block->float_planes().empty() ? nullptr : block->float_planes()[0];
        out.insert(out.end(), samples, samples + block->sample_count());
        block->delete_samples(-1, true);
    }
    return out;
}

// libswresample set up as the stage's resampler: 16 taps, 1024 phases, cut-off 1, Kaiser
// window of β 12, no interpolation between phases, and the phase count fixed by the phase
// shift (not one fitted to the rate pair).
std::vector<float> SwrResampled(const std::vector<float>& tone, int in_rate, int out_rate) {
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* allocated = nullptr;
    swr_alloc_set_opts2(&allocated, &mono, AV_SAMPLE_FMT_FLTP, out_rate, &mono, AV_SAMPLE_FMT_FLTP,
                        in_rate, 0, nullptr);
    const TSwrContextPtr swr(allocated);
    // The options have to be set between allocation and swr_init, which builds the filter from
    // them.
    av_opt_set_int(swr.get(), "filter_size", 16, 0);
    av_opt_set_int(swr.get(), "phase_shift", 10, 0);
    av_opt_set_int(swr.get(), "linear_interp", 0, 0);
    av_opt_set_double(swr.get(), "cutoff", 1.0, 0);
    av_opt_set_int(swr.get(), "filter_type", SWR_FILTER_TYPE_KAISER, 0);
    av_opt_set_int(swr.get(), "kaiser_beta", 12, 0);
    av_opt_set_int(swr.get(), "exact_rational", 0, 0);
    EXPECT_GE(swr_init(swr.get()), 0);
    // Room for the scaled length and some spare: 44100 samples going to 48000 Hz get 48000 + 256.
    // swr_convert stops at this capacity and keeps the rest inside.
    std::vector<float> out(tone.size() * std::size_t(out_rate) / std::size_t(in_rate) + 256);
    std::uint8_t* dst[] = {reinterpret_cast<std::uint8_t*>(out.data())};
    const std::uint8_t* src[] = {reinterpret_cast<const std::uint8_t*>(tone.data())};
    const int made = swr_convert(swr.get(), dst, int(out.size()), src, int(tone.size()));
    // A negative result is an error code and becomes an empty vector.
    out.resize(std::size_t(std::max(made, 0)));
    return out;
}

TEST(AudioResamplerTest, FilterLengthAndStepFollowTheRates) {
    TPolyphaseResampler up;
    // The output rate comes first. One input sample is 1024 phases, so each output sample advances
    // 44100 * 1024 / 48000 = 940.8 phases, kept as a fraction of two integers so that no rounding
    // error builds up.
    ASSERT_TRUE(up.init(48000, 44100, 16, 10, false, 1.0, 12));
    EXPECT_EQ(up.filter_length(), 16);
    EXPECT_EQ(up.dst_incr(), 44100 * 1024);
    EXPECT_EQ(up.src_incr(), 48000);
    EXPECT_DOUBLE_EQ(double(up.dst_incr()) / up.src_incr(), 940.8);
    // The first window starts 7 input samples before the data, which puts tap 7 of its 16 on input
    // sample 0.
    EXPECT_EQ(up.index(), -1024 * 7);
    // Every phase passes a constant unchanged; the extra row is phase 0 a tap later.
    const std::vector<float>& bank = up.filter_bank();
    ASSERT_EQ(bank.size(), 1025u * 16);
    for (int p = 0; p < 1024; p += 97) {
        double sum = 0;
        for (int i = 0; i < 16; ++i)
            sum += bank[std::size_t(p * 16 + i)];
        EXPECT_NEAR(sum, 1.0, 1e-6) << "phase " << p;
    }
    for (int i = 1; i < 16; ++i)
        EXPECT_EQ(bank[std::size_t(1024 * 16 + i)], bank[std::size_t(i - 1)]);
    EXPECT_EQ(bank[1024 * 16], bank[15]);

    // No input gives no output; a compensation over no samples is none.
    int consumed = -1;
    EXPECT_EQ(up.resample(nullptr, nullptr, 0, consumed, 64, true), 0);
    EXPECT_EQ(consumed, 0);
    up.compensate(10, 0);
    EXPECT_EQ(up.dst_incr(), 44100 * 1024);

    TPolyphaseResampler down;
    // Going down, the filter is stretched by the rate ratio: 16 * 48000 / 22050 = 34.8, rounded up
    // to 35 taps.
    ASSERT_TRUE(down.init(22050, 48000, 16, 10, false, 1.0, 12));
    EXPECT_EQ(down.filter_length(), 35);

    TPolyphaseResampler unusable;
    EXPECT_FALSE(unusable.init(0, 44100, 16, 10, false, 1.0, 12));
    EXPECT_FALSE(unusable.init(48000, 4000000, 16, 10, false, 1.0, 12));
    EXPECT_FALSE(unusable.init(1, 192000, 16, 10, false, 1.0, 12));
}

TEST(AudioResamplerTest, BlocksKeepTheLookAheadAndTheirTimestamps) {
    const std::vector<float> tone = Tone(44100, 1000);
    Tresample_filter stage;
    stage.set_sample_rate(48000);
    TAudioSampleBase input = Block(tone.data(), 1000, 44100);
    input.timestamp = 5.0;
    TAudioSampleBase* block = &input;
    ASSERT_EQ(stage.process(block), prOk);
    EXPECT_EQ(block->sample_rate, 48000);
    EXPECT_EQ(block->timestamp, 5.0);
    EXPECT_GT(input.sample_count(), 0);
    EXPECT_LE(input.sample_count(), 16);
    // The input's time moves on by the samples consumed: with 8 left it would be 5.0 + 992 /
    // 44100. The output keeps 5.0, the time of the block's start, and holds about 992 * 48000 /
    // 44100 = 1080 samples.
    EXPECT_DOUBLE_EQ(input.timestamp, 5.0 + (1000 - input.sample_count()) / 44100.0);
    // Produced up to the first output sample whose window reaches past the input.
    EXPECT_NEAR(block->sample_count(), (1000 - 8) * 48000.0 / 44100, 2);
}

TEST(AudioResamplerTest, BlocksTheRateNeedsNotChangePassUnchanged) {
    const std::vector<float> tone = Tone(48000, 100);
    struct Case {
        const char* what;
        int rate;
        std::int32_t format;
    } const cases[] = {
        {"same rate", 48000, kSampleFmtFltp},
        {"not planar float", 44100, kSampleFmtFlt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tresample_filter stage;
        TAudioSampleBase input = Block(tone.data(), 100, c.rate);
        // Only the label changes. With one channel, packed and planar float have the same layout,
        // so the data still fits it.
        input.sample_format = c.format;
        TAudioSampleBase* block = &input;
        EXPECT_EQ(stage.process(block), prSkip);
        EXPECT_EQ(block, &input);
        EXPECT_EQ(input.sample_count(), 100);
    }
}

// Blocks of any size, the first ones shorter than the filter, give the samples of one block.
TEST(AudioResamplerTest, CuttingTheInputDoesNotChangeTheOutput) {
    const int rates[][2] = {{44100, 48000}, {48000, 44100}, {48000, 22050}};
    for (const auto& rate : rates) {
        SCOPED_TRACE(std::to_string(rate[0]) + " -> " + std::to_string(rate[1]));
        // At 997 Hz none of these rates repeats the tone within 9000 samples, so a slip by a whole
        // period cannot go unnoticed.
        const std::vector<float> tone = Tone(rate[0], 9000, 997);
        // A fixed seed and a plain remainder give the same cuts with every standard library, which
        // a distribution object would not.
        std::mt19937 random(3);
        std::vector<int> cuts = {1, 3, 5, 2};
        // The four short cuts add up to 11. The loop limits each further cut to what is left, so
        // the total is exactly 9000 and Resampled stays inside the tone.
        int left = 9000 - 11;
        while (left > 0) {
            const int cut = std::min(left, int(random() % 700) + 1);
            cuts.push_back(cut);
            left -= cut;
        }
        const std::vector<float> whole = Resampled(tone, rate[0], rate[1], {9000});
        const std::vector<float> pieces = Resampled(tone, rate[0], rate[1], cuts);
        EXPECT_EQ(pieces, whole);
    }
}

TEST(AudioResamplerTest, VectorAndPlainSumsAgree) {
    const std::vector<float> tone = Tone(48000, 4000);
    TPolyphaseResampler plain, best;
    // At these rates the filter has 35 taps, so a sum in steps of 4 or 8 also has to handle a
    // remainder. The 4000 inputs make about 1838 outputs, within the room of 2000.
    ASSERT_TRUE(plain.init(22050, 48000, 16, 10, false, 1.0, 12));
    ASSERT_TRUE(best.init(22050, 48000, 16, 10, false, 1.0, 12));
    plain.set_dot_product(TPolyphaseResampler::PlainDotProduct());
    std::vector<float> a(2000), b(2000);
    int consumed_a = 0, consumed_b = 0;
    const int made_a = plain.resample(tone.data(), a.data(), 4000, consumed_a, 2000, true);
    const int made_b = best.resample(tone.data(), b.data(), 4000, consumed_b, 2000, true);
    ASSERT_EQ(made_a, made_b);
    EXPECT_EQ(consumed_a, consumed_b);
    for (int i = 0; i < made_a; ++i)
        ASSERT_NEAR(a[std::size_t(i)], b[std::size_t(i)], 1e-6) << i;
}

TEST(AudioResamplerTest, ToneIsAsCleanAsLibswresamplesWithTheSameFilter) {
    const int rates[][2] = {{44100, 48000}, {48000, 44100}, {48000, 22050}};
    for (const auto& rate : rates) {
        SCOPED_TRACE(std::to_string(rate[0]) + " -> " + std::to_string(rate[1]));
        const std::vector<float> tone = Tone(rate[0], rate[0]);
        const double ours =
            FitTone(Resampled(tone, rate[0], rate[1], {rate[0]}), rate[1], 1000).snr_db;
        // The bar is libswresample's own result, not a fixed number, since the shared filter
        // design sets how clean the tone can get.
        const double peer = FitTone(SwrResampled(tone, rate[0], rate[1]), rate[1], 1000).snr_db;
        // Up to the order of the single-precision sums.
        EXPECT_GE(ours, peer - 0.05) << "SNR ours " << ours << " dB, libswresample " << peer;
    }
}

} // namespace audio_resampler_test
} // namespace pelvor::test
