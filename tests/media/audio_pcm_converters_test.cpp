/*
 * Runs sample converters in three bindings: a plain one, one for SSE2, and one for what the
 * running processor offers. Random interleaved samples go through each binding and must equal
 * libswresample's result, while fixed inputs pin rounding and limiting. The six-channel mix to
 * stereo is held against expected numbers, then against the plain binding on random frames.
 */
#include "media/audio/pcm_converters.h"

#include <climits>
#include <gtest/gtest.h>

#include "audio_sample_planes.h"
#include "foundation/cpu_info.h"

namespace pelvor::test {
namespace audio_pcm_converters_test {

struct ConverterVariant {
    const char* name;
    TPcmConverters converters;
};
std::vector<ConverterVariant> Variants() {
    return {{"plain", BindPcmConverters(0)},
            {"sse2", BindPcmConverters(SIMD_SSE2)},
            {"this processor", BindPcmConverters(CpuInfo().SimdSet)}};
}

struct Conversion {
    const char* name;
    AVSampleFormat in, out;
    // A lambda without captures converts to this function pointer, so converters with different
    // argument types fit one table and one loop.
    void (*run)(const TPcmConverters&, SamplePlanes&, SamplePlanes&);
};

const Conversion kConversions[] = {
    {"float to s16", AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_S16,
     [](const TPcmConverters& c, SamplePlanes& in, SamplePlanes& out) {
         // These converters take no channel count, only a flat run of interleaved samples, so the
         // length has to cover all channels together.
         c.float_to_s16(in.At<float>(0), out.At<std::int16_t>(0), int(in.Samples()));
     }},
    {"s32 to s16", AV_SAMPLE_FMT_S32, AV_SAMPLE_FMT_S16,
     [](const TPcmConverters& c, SamplePlanes& in, SamplePlanes& out) {
         c.s32_to_s16(in.At<std::int32_t>(0), out.At<std::int16_t>(0), int(in.Samples()));
     }},
    {"s16 to float", AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_FLT,
     [](const TPcmConverters& c, SamplePlanes& in, SamplePlanes& out) {
         c.s16_to_float(in.At<std::int16_t>(0), out.At<float>(0), int(in.Samples()));
     }},
    {"s32 to float", AV_SAMPLE_FMT_S32, AV_SAMPLE_FMT_FLT,
     [](const TPcmConverters& c, SamplePlanes& in, SamplePlanes& out) {
         c.s32_to_float(in.At<std::int32_t>(0), out.At<float>(0), int(in.Samples()));
     }},
};

TEST(AudioPcmConvertersTest, ConversionsEqualLibswresample) {
    for (const Conversion& conversion : kConversions) {
        for (int channels : {1, 2, 6, 8}) {
            // Counts from 0 to 70 cover empty input and, with one channel, every remainder that a
            // vector step of up to 64 samples can leave.
            for (int count = 0; count <= 70; ++count) {
                SamplePlanes in(conversion.in, channels, count);
                // With at most 8 channels, count * 8 + channels gives each pair its own seed: no
                // samples of 8 channels gets 8, one sample of 1 channel gets 9. A failure repeats
                // with the same data.
                in.FillRandom(std::uint32_t(count * 8 + channels));
                const SamplePlanes expected = SwrConverted(in, conversion.out);
                for (const ConverterVariant& variant : Variants()) {
                    SamplePlanes out(conversion.out, channels, count);
                    conversion.run(variant.converters, in, out);
                    ASSERT_EQ(out.Data(), expected.Data())
                        << conversion.name << ", " << variant.name << ", " << channels
                        << " channels, count " << count;
                }
            }
        }
    }
}

TEST(AudioPcmConvertersTest, KnownValues) {
    for (const ConverterVariant& variant : Variants()) {
        const TPcmConverters& c = variant.converters;
        // Full scale is 32768, so 1.0 lands one past the range and is limited to 32767, while -1.0
        // fits exactly. The last value scales to 0.5 and must become 0; placed ninth, it is what a
        // step of eight leaves over.
        const float floats[9] = {1.0f, -1.0f, 0.5f, 1.5f, -1.5f, 0, 0, 0, 0.5f / 32768};
        std::int16_t s16[9];
        c.float_to_s16(floats, s16, 9);
        EXPECT_EQ(std::vector<std::int16_t>(s16, s16 + 9),
                  (std::vector<std::int16_t>{32767, -32768, 16384, 32767, -32768, 0, 0, 0, 0}))
            << variant.name;

        // Narrowing keeps the high 16 bits without rounding: 65535 gives 0, and negative values go
        // down, so -1 stays -1 and -65537 becomes -2.
        const std::int32_t s32[9] = {300 * 65536 + 5, -1,     INT32_MIN, INT32_MAX,      65535,
                                     65536,           -65536, -65537,    300 * 65536 + 5};
        c.s32_to_s16(s32, s16, 9);
        EXPECT_EQ(std::vector<std::int16_t>(s16, s16 + 9),
                  (std::vector<std::int16_t>{300, -1, -32768, 32767, 0, 1, -1, -2, 300}))
            << variant.name;

        const std::int16_t words[9] = {-32768, 16384, 0, 0, 0, 0, 0, 0, -32768};
        float out[9];
        c.s16_to_float(words, out, 9);
        EXPECT_EQ(out[0], -1.0f) << variant.name;
        EXPECT_EQ(out[1], 0.5f) << variant.name;
        EXPECT_EQ(out[8], -1.0f) << variant.name;
    }
}

// Frames of six channels, repeated so that the vector step sees them too.
TEST(AudioPcmConvertersTest, SixChannelsToStereo) {
    // The expected numbers fit left = p0 + (p2 - p4 - p5) / 2 and right = p1 + (p2 + p4 + p5) / 2,
    // of which the high 16 bits are kept. In units of 0x10000 the first case gives left (2 - 1 -
    // 1) / 2 = 0 and right (2 + 1 + 1) / 2 = 2. p3 adds nothing, as "front only" shows. In the
    // last case half of -1 goes down to -1, not to 0.
    const struct {
        const char* what;
        std::int32_t p[6];
        std::int16_t left, right;
    } cases[] = {
        {"centre and surround", {0, 0, 0x20000, 0, 0x10000, 0x10000}, 0, 2},
        {"front only", {0x10000, -0x20000, 0, 0x7FFFFFFF, 0, 0}, 1, -2},
        // Sums past 32 bits are limited, not wrapped.
        {"loud", {INT32_MAX, INT32_MAX, INT32_MAX, 0, INT32_MAX, INT32_MAX}, 16383, 32767},
        {"loud negative",
         {INT32_MIN, INT32_MIN, INT32_MIN, 0, INT32_MIN, INT32_MIN},
         -16384,
         -32768},
        {"surround against front",
         {INT32_MAX, INT32_MIN, 0, 0, INT32_MIN, INT32_MIN},
         32767,
         -32768},
        {"odd surround sum", {0, 0, 0, 0, -1, 0}, 0, -1},
    };
    for (const ConverterVariant& variant : Variants()) {
        for (const auto& c : cases) {
            std::int32_t frames[5 * 6];
            for (int f = 0; f < 5; ++f)
                std::copy(std::begin(c.p), std::end(c.p), frames + 6 * f);
            std::int16_t out[10];
            variant.converters.s32_6ch_to_s16_stereo(frames, out, 5);
            for (int f = 0; f < 5; ++f) {
                EXPECT_EQ(out[2 * f], c.left) << variant.name << ", " << c.what << ", frame " << f;
                EXPECT_EQ(out[2 * f + 1], c.right) << variant.name << ", " << c.what;
            }
        }
    }
}

TEST(AudioPcmConvertersTest, SixChannelVariantsAgreeOnRandomFrames) {
    // Agreement with the plain binding says nothing about the mix itself; the fixed cases above
    // pin that.
    const TPcmConverters plain = BindPcmConverters(0);
    for (int frames = 0; frames <= 70; ++frames) {
        SamplePlanes in(AV_SAMPLE_FMT_S32, 6, frames);
        in.FillRandom(std::uint32_t(frames));
        SamplePlanes expected(AV_SAMPLE_FMT_S16, 2, frames);
        plain.s32_6ch_to_s16_stereo(in.At<std::int32_t>(0), expected.At<std::int16_t>(0), frames);
        for (const ConverterVariant& variant : Variants()) {
            SamplePlanes out(AV_SAMPLE_FMT_S16, 2, frames);
            variant.converters.s32_6ch_to_s16_stereo(in.At<std::int32_t>(0),
                                                     out.At<std::int16_t>(0), frames);
            ASSERT_EQ(out.Data(), expected.Data()) << variant.name << ", " << frames << " frames";
        }
    }
}

} // namespace audio_pcm_converters_test
} // namespace pelvor::test
