/*
 * Tests the stage that converts blocks between fltp and the other sample formats. RandomPlanes
 * makes the input, BlockOf wraps it in a block, Converted runs it through a new stage, and
 * ExpectNear compares the result with what libswresample makes of the same input. Tests with
 * hand-made values pin down scale, rounding, limits and NaN, where a random comparison would not
 * show which rule was broken. The last ones cover blocks that need no conversion, timestamps, and
 * a change of format while the stage still holds output.
 */
#include "media/audio/audio_format_stage.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

#include "tests/media/audio_sample_planes.h"

namespace pelvor::test {
namespace audio_format_stage_test {

constexpr int kCount = 203; // not a whole number of vector steps

const AVSampleFormat kFormats[] = {
    AV_SAMPLE_FMT_U8,   AV_SAMPLE_FMT_S16,  AV_SAMPLE_FMT_S32,  AV_SAMPLE_FMT_FLT,
    AV_SAMPLE_FMT_DBL,  AV_SAMPLE_FMT_U8P,  AV_SAMPLE_FMT_S16P, AV_SAMPLE_FMT_S32P,
    AV_SAMPLE_FMT_DBLP, AV_SAMPLE_FMT_FLTP,
};
const int kChannelCounts[] = {1, 2, 6, 8};

// Random samples of any format: bytes for u8, doubles a little past ±1 for dbl.
SamplePlanes RandomPlanes(AVSampleFormat format, int channels, std::uint32_t seed) {
    SamplePlanes planes(format, channels, kCount);
    const AVSampleFormat packed = av_get_packed_sample_fmt(format);
    // FillRandom serves the other formats; these two are filled below, from a generator with a
    // fixed start, so a failure can be repeated.
    if (packed != AV_SAMPLE_FMT_U8 && packed != AV_SAMPLE_FMT_DBL) {
        planes.FillRandom(seed);
        return planes;
    }
    std::mt19937 random(seed);
    for (std::size_t p = 0; p < planes.Data().size(); ++p) {
        // A packed format has one plane with the samples of all channels and a planar one has a
        // plane for each channel, so the number comes from the plane's size in bytes. Six channels
        // of packed u8 give 6 * 203 = 1218 samples in one plane.
        const std::size_t samples =
            planes.Data()[p].size() / std::size_t(av_get_bytes_per_sample(format));
        for (std::size_t i = 0; i < samples; ++i) {
            // The cast keeps the low 8 bits, so the whole range from 0 to 255 can come up.
            if (packed == AV_SAMPLE_FMT_U8)
                planes.At<std::uint8_t>(int(p))[i] = std::uint8_t(random());
            else
                planes.At<double>(int(p))[i] =
                    std::uniform_real_distribution<double>(-1.2, 1.2)(random);
        }
    }
    return planes;
}

TAudioSampleBase BlockOf(const SamplePlanes& planes, double timestamp = 1.0) {
    TAudioSampleBase block;
    // add_samples gets just pointers and a count, so the format and channel count, which give the
    // number of planes and bytes, are set before it.
    block.sample_format = planes.Format();
    block.channel_count = planes.Channels();
    block.sample_rate = 48000;
    block.timestamp = timestamp;
    const std::vector<const std::uint8_t*> bytes = planes.Bytes();
    EXPECT_TRUE(block.add_samples(bytes.data(), planes.Count()));
    return block;
}

// The stage's result for `in` converted to `target`.
TAudioSampleBase Converted(const SamplePlanes& in, AVSampleFormat target) {
    Taudioformat_filter stage;
    stage.set_sample_fmt(target);
    TAudioSampleBase input = BlockOf(in);
    TAudioSampleBase* block = &input;
    // Use this for pairs that need a conversion: for others process answers prSkip and leaves the
    // samples in the input, and the checks here fail.
    EXPECT_EQ(stage.process(block), prOk);
    EXPECT_EQ(block, stage.audio_out());
    EXPECT_EQ(input.sample_count(), 0);
    TAudioSampleBase result;
    // The block belongs to the stage, which is destroyed on return, so the samples go to a block
    // of their own. map gives that block the same format, which add needs.
    result.map(*block, true);
    EXPECT_TRUE(result.add(*block));
    return result;
}

// Integer samples may differ by one step from the peer; floats must be equal.
void ExpectNear(const SamplePlanes& expected, const TAudioSampleBase& actual) {
    const AVSampleFormat packed = av_get_packed_sample_fmt(expected.Format());
    ASSERT_EQ(actual.sample_format, int(expected.Format()));
    ASSERT_EQ(actual.sample_count(), expected.Count());
    const auto planes = actual.byte_planes();
    // Checked before the loop, which uses the same index for both lists of planes.
    ASSERT_EQ(planes.size(), expected.Data().size());
    const int bytes = av_get_bytes_per_sample(expected.Format());
    for (std::size_t p = 0; p < planes.size(); ++p) {
        const std::size_t samples = expected.Data()[p].size() / std::size_t(bytes);
        for (std::size_t i = 0; i < samples; ++i) {
            const std::uint8_t* want = expected.Data()[p].data() + i * std::size_t(bytes);
            const std::uint8_t* got = planes[p] + i * std::size_t(bytes);
            // A double holds each u8, s16 and s32 value exactly, so the difference is exact too,
            // even between the two ends of s32.
            double a = 0, b = 0;
            switch (packed) {
            case AV_SAMPLE_FMT_U8:
                a = *want, b = *got;
                break;
            case AV_SAMPLE_FMT_S16:
                a = *reinterpret_cast<const std::int16_t*>(want);
                b = *reinterpret_cast<const std::int16_t*>(got);
                break;
            case AV_SAMPLE_FMT_S32:
                a = *reinterpret_cast<const std::int32_t*>(want);
                b = *reinterpret_cast<const std::int32_t*>(got);
                break;
            default:
                // Comparing bytes is stricter than ==: 0.0 and -0.0 would count as different.
                ASSERT_EQ(std::memcmp(want, got, std::size_t(bytes)), 0)
                    << av_get_sample_fmt_name(expected.Format()) << " plane " << p << " sample "
                    << i;
                // This goes on with the next sample, past the check below the switch, since a and
                // b are not set for floating-point formats.
                continue;
            }
            ASSERT_LE(std::abs(a - b), 1.0)
                << av_get_sample_fmt_name(expected.Format()) << " plane " << p << " sample " << i;
        }
    }
}

TEST(AudioFormatStageTest, EveryFormatConvertsToFltpAndBackAsLibswresampleDoes) {
    for (const AVSampleFormat format : kFormats) {
        // fltp to fltp is no conversion, so Converted could not get its prOk.
        if (format == AV_SAMPLE_FMT_FLTP) continue;
        for (const int channels : kChannelCounts) {
            SCOPED_TRACE(std::string(av_get_sample_fmt_name(format)) + " x" +
                         std::to_string(channels));
            const SamplePlanes in = RandomPlanes(format, channels, 11 + channels);
            ExpectNear(SwrConverted(in, AV_SAMPLE_FMT_FLTP), Converted(in, AV_SAMPLE_FMT_FLTP));

            // The way back starts from new random floats and not from the result above, so each
            // direction is checked on its own and errors in the two cannot cancel out.
            const SamplePlanes floats = RandomPlanes(AV_SAMPLE_FMT_FLTP, channels, 5 + channels);
            ExpectNear(SwrConverted(floats, format), Converted(floats, format));
        }
    }
}

// Full-scale values: u8 is centred on 128, s32 scales by 2^31.
TEST(AudioFormatStageTest, IntegerScalesSpanTheFullRange) {
    // For u8 the value is (raw - 128) / 128, so 255 gives 127 / 128 and 192 gives 0.5. For s32 it
    // is raw / 2^31, so 16777216, which is 2^24, gives 1 / 128. A float holds these results
    // exactly, so they are compared without tolerance.
    struct Case {
        AVSampleFormat format;
        std::int64_t raw;
        float value;
    } const cases[] = {
        {AV_SAMPLE_FMT_S16, -32768, -1.0f},
        {AV_SAMPLE_FMT_S16, 16384, 0.5f},
        {AV_SAMPLE_FMT_U8, 0, -1.0f},
        {AV_SAMPLE_FMT_U8, 128, 0.0f},
        {AV_SAMPLE_FMT_U8, 255, 127 / 128.0f},
        {AV_SAMPLE_FMT_U8P, 192, 0.5f},
        {AV_SAMPLE_FMT_S32, 1 << 30, 0.5f},
        {AV_SAMPLE_FMT_S32P, -(1ll << 31), -1.0f},
        {AV_SAMPLE_FMT_S32, 16777216, 1.0f / 128},
    };
    for (const Case& c : cases)
        for (const int channels : {1, 2, 6}) {
            SCOPED_TRACE(std::string(av_get_sample_fmt_name(c.format)) + " " +
                         std::to_string(c.raw) + " x" + std::to_string(channels));
            SamplePlanes in(c.format, channels, 5);
            const int bytes = av_get_bytes_per_sample(c.format);
            // raw is 64 bits wide and the first bytes are copied. On a little-endian machine these
            // are the low ones, so two bytes of -32768 are 00 80, the same number as an s16.
            for (std::size_t p = 0; p < in.Data().size(); ++p)
                for (std::size_t i = 0; i < in.Data()[p].size(); i += std::size_t(bytes))
                    std::memcpy(in.At<std::uint8_t>(int(p)) + i, &c.raw, std::size_t(bytes));
            const TAudioSampleBase out = Converted(in, AV_SAMPLE_FMT_FLTP);
            for (float* plane : out.float_planes())
                for (int i = 0; i < 5; ++i)
                    ASSERT_EQ(plane[i], c.value);
        }
}

TEST(AudioFormatStageTest, FloatsRoundHalfToEvenAndStopAtTheIntegerLimits) {
    SamplePlanes in(AV_SAMPLE_FMT_FLTP, 2, 4);
    const float left[] = {1.0f, -1.0f, 1.5f / 32768, 2.5f / 32768};
    const float right[] = {-1.5f, 0.5f, 0.75f, 2.0f};
    std::memcpy(in.At<float>(0), left, sizeof left);
    std::memcpy(in.At<float>(1), right, sizeof right);
    const TAudioSampleBase s16 = Converted(in, AV_SAMPLE_FMT_S16);
    const std::int16_t* frames = s16.int16_planes()[0];
    // Left and right samples alternate. 1.0 scales to 32768, one more than s16 can hold, and stops
    // at 32767. The halves 1.5 and 2.5 both go to the even 2.
    const std::int16_t want_s16[] = {32767, -32768, -32768, 16384, 2, 24576, 2, 32767};
    EXPECT_TRUE(std::equal(frames, frames + 8, want_s16));

    const TAudioSampleBase u8 = Converted(in, AV_SAMPLE_FMT_U8P);
    // 1.0 gives 128 + 128 = 256 and stops at 255. 1.5 / 32768 is about 0.006 of a u8 step, so it
    // and the sample after it end on the centre, 128.
    const std::uint8_t want_u8[] = {255, 0, 128, 128};
    EXPECT_TRUE(std::equal(u8.byte_planes()[0], u8.byte_planes()[0] + 4, want_u8));

    const TAudioSampleBase s32 = Converted(in, AV_SAMPLE_FMT_S32P);
    // Plane 1 is the right channel: -1.5 and 2.0 lie beyond full scale and stop at the two limits,
    // and 0.5 becomes 2^30.
    const auto* high = reinterpret_cast<const std::int32_t*>(s32.byte_planes()[1]);
    EXPECT_EQ(high[0], std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(high[1], 1 << 30);
    EXPECT_EQ(high[3], std::numeric_limits<std::int32_t>::max());
}

// Below the integers' unit the halves go to the even neighbour and a NaN to the lowest value,
// in the formats no kernel serves (s32 planes are what an MP3 encoder takes).
TEST(AudioFormatStageTest, HalvesOfTheUnitRoundToEvenWithoutAKernel) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        AVSampleFormat format;
        double unit;
        std::int64_t offset;
    } const cases[] = {{AV_SAMPLE_FMT_S32P, 2147483648.0, 0}, {AV_SAMPLE_FMT_U8P, 128.0, 128}};
    const float units[] = {0.5f, 1.5f, -2.5f, 3.25f, -0.75f};
    // 0.5 goes to 0, 1.5 to 2 and -2.5 to -2, while 3.25 and -0.75 are no halves and go to the
    // nearest integer. For u8 the offset is added afterwards, so 1.5 ends as 130 and -2.5 as 126.
    const std::int64_t rounded[] = {0, 2, -2, 3, -1};
    for (const Case& c : cases) {
        SCOPED_TRACE(av_get_sample_fmt_name(c.format));
        SamplePlanes in(AV_SAMPLE_FMT_FLTP, 1, 6);
        // Dividing by a power of two changes just the exponent, so the float is exact and a half
        // is still a half once the stage has scaled it up again.
        for (int i = 0; i < 5; ++i)
            in.At<float>(0)[i] = float(units[i] / c.unit);
        in.At<float>(0)[5] = nan;
        const TAudioSampleBase out = Converted(in, c.format);
        const std::uint8_t* plane = out.byte_planes()[0];
        // Reads both formats as 64-bit numbers, so one table of rounded values serves them both.
        const auto sample = [&](int i) {
            return c.format == AV_SAMPLE_FMT_U8P
                       ? std::int64_t(plane[i])
                       : std::int64_t(reinterpret_cast<const std::int32_t*>(plane)[i]);
        };
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(sample(i), rounded[i] + c.offset) << units[i];
        EXPECT_EQ(sample(5), c.format == AV_SAMPLE_FMT_U8P
                                 ? 0
                                 : std::int64_t(std::numeric_limits<std::int32_t>::min()));
    }
}

TEST(AudioFormatStageTest, BlocksWithoutAConversionPassUnchanged) {
    struct Case {
        const char* what;
        // A plain integer, so that a number outside the formats can be set too.
        std::int32_t target;
        AVSampleFormat input;
    } const cases[] = {
        {"already in the target format", kSampleFmtFltp, AV_SAMPLE_FMT_FLTP},
        {"neither side fltp", kSampleFmtFlt, AV_SAMPLE_FMT_S16},
        {"target out of range becomes none", 12, AV_SAMPLE_FMT_FLTP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Taudioformat_filter stage;
        stage.set_sample_fmt(c.target);
        TAudioSampleBase input = BlockOf(RandomPlanes(c.input, 2, 3));
        TAudioSampleBase* block = &input;
        // With prSkip both the pointer and the samples stay as they were, so whatever comes next
        // reads the input itself.
        EXPECT_EQ(stage.process(block), prSkip);
        EXPECT_EQ(block, &input);
        EXPECT_EQ(input.sample_count(), kCount);
    }
    Taudioformat_filter stage;
    stage.set_sample_fmt(12);
    // The setter replaces the number at once, so the stage does not keep a target it cannot use.
    EXPECT_EQ(stage.sample_fmt(), kSampleFmtNone);
}

TEST(AudioFormatStageTest, OutputContinuesTheInputsTimestamps) {
    Taudioformat_filter stage;
    stage.set_sample_fmt(kSampleFmtFltp);
    TAudioSampleBase input = BlockOf(RandomPlanes(AV_SAMPLE_FMT_S16, 2, 1), 3.0);
    TAudioSampleBase* block = &input;
    ASSERT_EQ(stage.process(block), prOk);
    EXPECT_EQ(block->timestamp, 3.0);
    // The 203 samples taken last about 4.2 ms at 48000 Hz, and the input's clock moves on by that
    // much, while the output has the time of its first sample.
    EXPECT_DOUBLE_EQ(input.timestamp, 3.0 + kCount / 48000.0);
}

TEST(AudioFormatStageTest, ANewFormatWhileOutputIsHeldLosesNothing) {
    Taudioformat_filter stage;
    stage.set_sample_fmt(kSampleFmtFltp);
    TAudioSampleBase stereo = BlockOf(RandomPlanes(AV_SAMPLE_FMT_S16, 2, 1));
    TAudioSampleBase* block = &stereo;
    ASSERT_EQ(stage.process(block), prOk);

    TAudioSampleBase mono = BlockOf(RandomPlanes(AV_SAMPLE_FMT_S16, 1, 2));
    block = &mono;
    // A block has one channel count, so mono cannot be appended to the stereo samples held. The
    // refusal comes before anything is consumed, and both blocks keep their 203 samples.
    EXPECT_EQ(stage.process(block), prError);
    EXPECT_EQ(mono.sample_count(), kCount);
    EXPECT_EQ(stage.audio_out()->sample_count(), kCount);
    EXPECT_EQ(stage.audio_out()->channel_count, 2);

    // Once the consumer took the held samples the new format is set up.
    stage.audio_out()->delete_samples(-1, true);
    // block still points to mono after the refusal, so the same call can simply be repeated.
    ASSERT_EQ(stage.process(block), prOk);
    EXPECT_EQ(block->channel_count, 1);
}

} // namespace audio_format_stage_test
} // namespace pelvor::test
