/*
 * Checks the audio kernels, the inner loops that convert sample formats, measure level and apply
 * gain, in their plain and vector forms. Conversions must equal libswresample's output bit for bit
 * on random input, and a table of known values pins down rounding and clipping. Levels may differ
 * from the plain sums by a small tolerance, while gains must be exact. The tests walk through the
 * same list of kernel sets, and the conversion and gain tests run lengths from 0 to kMaxCount, so
 * vector steps and leftover samples are both covered.
 */
#include "media/audio/audio_kernels.h"

#include <climits>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

#include "audio_sample_planes.h"
#include "foundation/cpu_info.h"

namespace pelvor::test {
namespace audio_kernels_test {

constexpr int kMaxCount = 70; // every remainder of every step size

// The plain kernels, and the vector ones forced on (x86-64 always has SSE2).
struct KernelVariant {
    const char* name;
    TAudioKernels kernels;
};
// The argument is the set of instruction sets the kernels may use, and 0 leaves the plain ones.
// The last entry depends on the machine that runs the test, so a failure seen only there may not
// show on another processor.
std::vector<KernelVariant> Variants() {
    return {{"plain", BindAudioKernels(0)},
            {"sse2", BindAudioKernels(SIMD_SSE2)},
            {"this processor", BindAudioKernels(CpuInfo().SimdSet)}};
}

// One conversion with the channel counts it is tested for. `run` hides the differences between the
// kernels: packed samples go in or out through one pointer, planar ones through an array of
// pointers, one for each channel.
struct Conversion {
    const char* name;
    AVSampleFormat in, out;
    std::vector<int> channels;
    std::function<void(const TAudioKernels&, SamplePlanes&, SamplePlanes&)> run;
};

const std::vector<Conversion>& Conversions() {
    static const std::vector<Conversion> conversions = {
        {"s16 to fltp",
         AV_SAMPLE_FMT_S16,
         AV_SAMPLE_FMT_FLTP,
         {1, 2, 6},
         [](const TAudioKernels& k, SamplePlanes& in, SamplePlanes& out) {
             // Any count other than 1 or 2 ends up at the six-channel kernel, so the list of
             // channels above must hold only counts that have a kernel of their own.
             auto kernel = in.Channels() == 1   ? k.s16_to_fltp_1
                           : in.Channels() == 2 ? k.s16_to_fltp_2
                                                : k.s16_to_fltp_6;
             // The vector of plane pointers is a temporary, but it lives until the end of this
             // statement and so through the call.
             kernel(in.At<std::int16_t>(0), out.As<float>().data(), in.Count());
         }},
        {"s32 to fltp",
         AV_SAMPLE_FMT_S32,
         AV_SAMPLE_FMT_FLTP,
         {1, 2, 3, 6, 8},
         [](const TAudioKernels& k, SamplePlanes& in, SamplePlanes& out) {
             // A single kernel takes the channel count as an argument, hence the odd counts such
             // as 3 in the list.
             k.s32_to_fltp(in.At<std::int32_t>(0), out.As<float>().data(), in.Count(),
                           in.Channels());
         }},
        {"fltp to s16",
         AV_SAMPLE_FMT_FLTP,
         AV_SAMPLE_FMT_S16,
         {2, 6},
         [](const TAudioKernels& k, SamplePlanes& in, SamplePlanes& out) {
             auto kernel = in.Channels() == 2 ? k.fltp_to_s16_2 : k.fltp_to_s16_6;
             const std::vector<float*> src = in.As<float>();
             kernel(src.data(), out.At<std::int16_t>(0), in.Count());
         }},
        {"fltp to flt",
         AV_SAMPLE_FMT_FLTP,
         AV_SAMPLE_FMT_FLT,
         {6},
         [](const TAudioKernels& k, SamplePlanes& in, SamplePlanes& out) {
             const std::vector<float*> src = in.As<float>();
             k.fltp_to_flt_6(src.data(), out.At<float>(0), in.Count());
         }},
        {"flt to fltp",
         AV_SAMPLE_FMT_FLT,
         AV_SAMPLE_FMT_FLTP,
         {2, 6},
         [](const TAudioKernels& k, SamplePlanes& in, SamplePlanes& out) {
             auto kernel = in.Channels() == 2 ? k.flt_to_fltp_2 : k.flt_to_fltp_6;
             kernel(in.At<float>(0), out.As<float>().data(), in.Count());
         }},
    };
    return conversions;
}

// Every variant gives exactly libswresample's samples for every count up to kMaxCount.
TEST(AudioKernelsTest, ConversionsEqualLibswresample) {
    for (const Conversion& conversion : Conversions()) {
        for (int channels : conversion.channels) {
            for (int count = 0; count <= kMaxCount; ++count) {
                SamplePlanes in(conversion.in, channels, count);
                // The seed differs for each pair of count and channels, as channels stay within 1
                // to 8, and is the same on each run. A failure can be repeated from the values in
                // its message.
                in.FillRandom(std::uint32_t(count * 8 + channels));
                const SamplePlanes expected = SwrConverted(in, conversion.out);
                for (const KernelVariant& variant : Variants()) {
                    SamplePlanes out(conversion.out, channels, count);
                    conversion.run(variant.kernels, in, out);
                    ASSERT_EQ(out.Data(), expected.Data())
                        << conversion.name << ", " << variant.name << ", " << channels
                        << " channels, count " << count;
                }
            }
        }
    }
}

// Samples are scaled by 32768 and halves go to the even neighbour: 0.5 gives 0, 1.5 gives 2 and
// -2.5 gives -2. Results out of range are clipped, so 1.0 becomes 32767, and NaN comes out as
// -32768.
TEST(AudioKernelsTest, KnownValues) {
    const struct {
        float in;
        std::int16_t out;
    } to_s16[] = {
        {0.5f, 16384},   {1.5f, 32767},     {-1.5f, -32768},   {1.0f, 32767},
        {-1.0f, -32768}, {0.5f / 32768, 0}, {1.5f / 32768, 2}, {-2.5f / 32768, -2},
        {1e10f, 32767},  {-1e10f, -32768},  {NAN, -32768},     {0.0f, 0},
    };
    // The divisor is 2^31: 16777216 is 2^24 and gives 1/128. INT32_MAX has no exact float and
    // rounds up to 2^31, so it comes out as 1.0.
    const struct {
        std::int32_t in;
        float out;
    } s32_to_float[] = {
        {INT32_MIN, -1.0f}, {INT32_MAX, 1.0f}, {1 << 30, 0.5f}, {16777216, 1.0f / 128}, {0, 0.0f},
    };
    for (const KernelVariant& variant : Variants()) {
        for (const auto& c : to_s16) {
            const float left[4] = {c.in, c.in, c.in, c.in}, right[4] = {0, 0, 0, 0};
            const float* planes[2] = {left, right};
            std::int16_t out[8];
            variant.kernels.fltp_to_s16_2(planes, out, 4);
            // Output is interleaved, so index 6 is the left sample of the fourth pair. The right
            // channel is silent; a kernel that mixed up the two would give 0 here.
            EXPECT_EQ(out[6], c.out) << variant.name << " " << c.in;
        }
        for (const auto& c : s32_to_float) {
            const std::int32_t in[8] = {c.in, c.in, c.in, c.in, c.in, c.in, c.in, c.in};
            float plane[8];
            float* planes[1] = {plane};
            variant.kernels.s32_to_fltp(in, planes, 8, 1);
            EXPECT_EQ(plane[7], c.out) << variant.name << " " << c.in;
        }
    }
}

// Planes of `count` random samples in [-1, 1).
std::vector<std::vector<float>> RandomPlanes(int planes, int count, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    std::vector<std::vector<float>> result(static_cast<std::size_t>(planes));
    for (auto& plane : result)
        plane.resize(std::size_t(count));
    for (auto& plane : result)
        for (float& x : plane)
            x = sample(random);
    return result;
}

// The pointers lead into `planes`, which must outlive them and not be resized meanwhile.
std::vector<const float*> Pointers(const std::vector<std::vector<float>>& planes) {
    std::vector<const float*> pointers;
    for (const auto& plane : planes)
        pointers.push_back(plane.data());
    return pointers;
}

// Single precision sums in another order: a few units in the last place.
constexpr float kSinglePrecisionTolerance = 1e-5f;

TEST(AudioKernelsTest, LevelAndGainAgreeWithThePlainSums) {
    const TAudioKernels plain = BindAudioKernels(0);
    for (int planes : {1, 2, 6, 8}) {
        for (int count = 0; count <= kMaxCount; ++count) {
            const auto source = RandomPlanes(planes, count, std::uint32_t(count + 100 * planes));
            const std::vector<const float*> src = Pointers(source);
            const float expected_level = plain.level(src.data(), count, planes, 0.5f);
            for (const KernelVariant& variant : Variants()) {
                // Each variant is compared with the plain kernel and not with an outside
                // reference; the test after this one checks the value itself.
                EXPECT_NEAR(variant.kernels.level(src.data(), count, planes, 0.5f), expected_level,
                            kSinglePrecisionTolerance)
                    << variant.name << " " << planes << " planes, count " << count;
                // The target starts with random samples of another seed, so one that the kernel
                // failed to write would stand out.
                auto gained = RandomPlanes(planes, count, 0);
                std::vector<float*> dst;
                for (auto& plane : gained)
                    dst.push_back(plane.data());
                variant.kernels.gain(src.data(), dst.data(), count, 0.25f, planes);
                for (int p = 0; p < planes; ++p)
                    for (int i = 0; i < count; ++i)
                        ASSERT_EQ(gained[p][i], 0.25f * source[p][i]) << variant.name;
            }
        }
    }
}

// All samples are 0.5 in size, so the root mean square is 0.5 whatever their sign, and a scale of
// 0.5 turns it into 1.0. With no samples the level must be 0 and not the result of a division by
// zero.
TEST(AudioKernelsTest, LevelIsTheRootMeanSquareOverTheScale) {
    const std::vector<std::vector<float>> planes = {std::vector<float>(37, 0.5f),
                                                    std::vector<float>(37, -0.5f)};
    const std::vector<const float*> src = Pointers(planes);
    for (const KernelVariant& variant : Variants()) {
        EXPECT_FLOAT_EQ(variant.kernels.level(src.data(), 37, 2, 1.0f), 0.5f) << variant.name;
        EXPECT_FLOAT_EQ(variant.kernels.level(src.data(), 37, 2, 0.5f), 1.0f) << variant.name;
        EXPECT_EQ(variant.kernels.level(src.data(), 0, 2, 1.0f), 0.0f) << variant.name;
    }
}

} // namespace audio_kernels_test
} // namespace pelvor::test
