// The audio kernels against libswresample's swr_convert on the same stereo blocks at equal
// rates (format conversion only): s16 to fltp and fltp to s16. libswresample measures no
// level, so the level kernel is put beside swr_convert's pass over the same planes (fltp to
// flt) and beside the plain kernel. Prints each pair's time ratio (ours / peer).
#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <cstdio>
#include <random>
#include <vector>

#include "bench/common/recording_reporter.h"
#include "media/audio/audio_kernels.h"

namespace pelvor {
namespace {

// Times our audio kernels and swr_convert over in-memory stereo blocks and prints how they
// compare. Each benchmark body builds its own Blocks before its timed loop, so set-up stays out of
// the measured time and one case cannot disturb another's samples. RegisterAll gives the bodies
// their names, main runs them through a RecordingReporter, and the reporter's map of times is then
// searched by those same names. A name therefore has to match in RegisterAll and in main's ratios
// table, or its row is left out.
constexpr int kFrames = 4096; // a large decoded block
constexpr int kChannels = 2;

struct Blocks {
    std::vector<std::int16_t> s16 = std::vector<std::int16_t>(kFrames * kChannels);
    std::vector<float> left = std::vector<float>(kFrames), right = std::vector<float>(kFrames);
    std::vector<float> interleaved = std::vector<float>(kFrames * kChannels);
    // Holds the addresses of this object's own left and right buffers, so it must be declared
    // after them. A copied Blocks would still point at the first one's samples; the bodies use it
    // in place.
    float* planes[kChannels] = {left.data(), right.data()};

    Blocks() {
        // The fixed seed gives each Blocks the same samples, so ours and the peer convert equal
        // data.
        std::mt19937 random(7);
        for (auto& x : s16)
            x = std::int16_t(random());
        for (int i = 0; i < kFrames; ++i) {
            left[i] = std::uniform_real_distribution<float>(-1, 1)(random);
            right[i] = std::uniform_real_distribution<float>(-1, 1)(random);
        }
    }
};

// Layout and rate are the same on both sides, which leaves only the sample format to convert: 4096
// frames in give 4096 frames out. The caller owns the context and releases it with swr_free.
SwrContext* MakeSwr(AVSampleFormat in, AVSampleFormat out) {
    AVChannelLayout layout;
    av_channel_layout_default(&layout, kChannels);
    SwrContext* swr = nullptr;
    swr_alloc_set_opts2(&swr, &layout, out, 48000, &layout, in, 48000, 0, nullptr);
    swr_init(swr);
    return swr;
}

void SwrBlocks(benchmark::State& state, AVSampleFormat in, AVSampleFormat out) {
    Blocks blocks;
    SwrContext* swr = MakeSwr(in, out);
    const std::uint8_t* planar_in[kChannels] = {
        reinterpret_cast<const std::uint8_t*>(blocks.left.data()),
        reinterpret_cast<const std::uint8_t*>(blocks.right.data())};
    const std::uint8_t* packed_in[1] = {reinterpret_cast<const std::uint8_t*>(blocks.s16.data())};
    std::uint8_t* planar_out[kChannels] = {reinterpret_cast<std::uint8_t*>(blocks.left.data()),
                                           reinterpret_cast<std::uint8_t*>(blocks.right.data())};
    std::uint8_t* s16_out[1] = {reinterpret_cast<std::uint8_t*>(blocks.s16.data())};
    std::uint8_t* flt_out[1] = {reinterpret_cast<std::uint8_t*>(blocks.interleaved.data())};
    const bool from_planes = in == AV_SAMPLE_FMT_FLTP;
    // Source and destination are different buffers in the three registered pairs: s16 is converted
    // into the planes, and the planes into s16 or interleaved.
    std::uint8_t** to = out == AV_SAMPLE_FMT_FLTP  ? planar_out
                        : out == AV_SAMPLE_FMT_S16 ? s16_out
                                                   : flt_out;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            swr_convert(swr, to, kFrames, from_planes ? planar_in : packed_in, kFrames));
    swr_free(&swr);
}

void OursS16ToFltp(benchmark::State& state) {
    Blocks blocks;
    const TAudioKernels& kernels = AudioKernels();
    for (auto _ : state) {
        kernels.s16_to_fltp_2(blocks.s16.data(), blocks.planes, kFrames);
        // The result goes to memory that nothing reads afterwards, so the compiler has to be told
        // that memory is observed or it might drop the work.
        benchmark::ClobberMemory();
    }
}

void OursFltpToS16(benchmark::State& state) {
    Blocks blocks;
    const TAudioKernels& kernels = AudioKernels();
    const float* planes[kChannels] = {blocks.left.data(), blocks.right.data()};
    for (auto _ : state) {
        kernels.fltp_to_s16_2(planes, blocks.s16.data(), kFrames);
        benchmark::ClobberMemory();
    }
}

void Level(benchmark::State& state, const TAudioKernels& kernels) {
    Blocks blocks;
    const float* planes[kChannels] = {blocks.left.data(), blocks.right.data()};
    for (auto _ : state)
        benchmark::DoNotOptimize(kernels.level(planes, kFrames, kChannels, 1.0f));
}

const TAudioKernels kPlainKernels = BindAudioKernels(0);

void RegisterAll() {
    // UseRealTime makes the benchmark library add "/real_time" to the reported name, which is why
    // main looks for that suffix.
    benchmark::RegisterBenchmark("ours/s16_to_fltp", OursS16ToFltp)->UseRealTime();
    benchmark::RegisterBenchmark("swr/s16_to_fltp", SwrBlocks, AV_SAMPLE_FMT_S16,
                                 AV_SAMPLE_FMT_FLTP)
        ->UseRealTime();
    benchmark::RegisterBenchmark("ours/fltp_to_s16", OursFltpToS16)->UseRealTime();
    benchmark::RegisterBenchmark("swr/fltp_to_s16", SwrBlocks, AV_SAMPLE_FMT_FLTP,
                                 AV_SAMPLE_FMT_S16)
        ->UseRealTime();
    benchmark::RegisterBenchmark("ours/level", Level, AudioKernels())->UseRealTime();
    benchmark::RegisterBenchmark("plain/level", Level, kPlainKernels)->UseRealTime();
    benchmark::RegisterBenchmark("swr/fltp_to_flt", SwrBlocks, AV_SAMPLE_FMT_FLTP,
                                 AV_SAMPLE_FMT_FLT)
        ->UseRealTime();
}

} // namespace
} // namespace pelvor

int main(int argc, char** argv) {
    using namespace pelvor;
    benchmark::Initialize(&argc, argv);
    RegisterAll();
    bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const struct {
        const char* label;
        const char* ours;
        const char* peer;
    } ratios[] = {
        {"s16 to fltp, ours/swr", "ours/s16_to_fltp", "swr/s16_to_fltp"},
        {"fltp to s16, ours/swr", "ours/fltp_to_s16", "swr/fltp_to_s16"},
        {"level, ours/swr fltp to flt", "ours/level", "swr/fltp_to_flt"},
        {"level, ours/plain", "ours/level", "plain/level"},
    };
    std::printf("\n%-32s %10s\n", "stereo blocks of 4096 frames", "ratio");
    for (const auto& r : ratios) {
        const auto ours = reporter.times.find(std::string(r.ours) + "/real_time");
        const auto peer = reporter.times.find(std::string(r.peer) + "/real_time");
        // A case left out by a command-line filter or ended with an error has no entry, and its
        // pair is skipped.
        if (ours == reporter.times.end() || peer == reporter.times.end()) continue;
        // Both times share the default unit, so it cancels: 500 ns against 1000 ns prints 0.50,
        // ours taking half the time.
        std::printf("%-32s %10.2f\n", r.label, ours->second / peer->second);
    }
    return 0;
}
