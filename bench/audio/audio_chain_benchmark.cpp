// The polyphase resampler and the ready-made audio chain against their peers.
//
// Resampler: a 1 kHz tone of ten seconds, mono float, 44.1 to 48 kHz, through our stage,
// libswresample with its default set-up, and the sox command line (default quality); the
// time ratios (ours / peer) and each one's SNR against the best-fitting 1 kHz tone.
// Chain: 48 kHz 5.1 float to 44.1 kHz stereo with the compressor on, against ffmpeg's
// aresample,pan,acompressor doing the same; time per second of audio. The command-line
// peers are timed whole (best of three), start-up included, over 30 seconds of audio.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "bench/common/recording_reporter.h"
#include "media/audio/gp_audio_filter.h"

namespace pelvor {
namespace {

namespace fs = std::filesystem;

// Measures a mono resampler and a 5.1-to-stereo chain in two ways: in-process cases run under the
// benchmark library, and command-line tools timed as whole shell commands. Main runs the
// in-process cases first, then writes raw float files into a scratch folder, runs the tools on
// them and combines both sets of times into ratios. The resamplers are also run once more, outside
// the timing, so that ToneSnr can grade their output. A tool that fails yields a negative time,
// which drops its rows and leaves the rest standing.
constexpr int kInRate = 44100, kOutRate = 48000;
constexpr int kToneSeconds = 10;
constexpr int kChainRate = 48000, kChainSeconds = 30, kChainChannels = 6;
constexpr int kBlock = 4096; // frames per decoded block

// One period is rate / 1000 samples, so at 48000 index 12 is a quarter period and holds the full
// amplitude. The product is worked out in double from the left, which keeps a large index from
// overflowing an int.
std::vector<float> Tone(int rate, int count, double amplitude = 0.5) {
    std::vector<float> tone(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        tone[std::size_t(i)] = float(amplitude * std::sin(2 * std::numbers::pi * 1000 * i / rate));
    return tone;
}

const std::vector<float>& InputTone() {
    static const std::vector<float> tone = Tone(kInRate, kInRate * kToneSeconds);
    return tone;
}

// SNR in dB against the best-fitting 1 kHz tone, edges left out.
double ToneSnr(const std::vector<float>& x, int rate) {
    // The first and last 1024 samples hold the resampler's start and end, where the filter lacks a
    // full set of neighbours and the tone is not steady. The input needs more than 2048 samples:
    // the subtraction is unsigned and would wrap for a very short one.
    const std::size_t begin = 1024, end = x.size() - 1024;
    auto w = [&](std::size_t i) { return 2 * std::numbers::pi * 1000 * double(i) / rate; };
    double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const double s = std::sin(w(i)), c = std::cos(w(i));
        ss += s * s, cc += c * c, sc += s * c, xs += x[i] * s, xc += x[i] * c;
    }
    // Least squares for x = a sin + b cos, solved from the two normal equations by Cramer's rule.
    // Fitting both terms absorbs a constant gain and delay, so neither counts as noise. Over whole
    // periods ss and cc come near half the sample count and sc near zero, which keeps det well
    // away from zero.
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
    double signal = 0, noise = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const double fit = a * std::sin(w(i)) + b * std::cos(w(i));
        signal += fit * fit;
        noise += (x[i] - fit) * (x[i] - fit);
    }
    return 10 * std::log10(signal / noise);
}

TAudioSampleBase MonoBlock(const float* samples, int count) {
    TAudioSampleBase block;
    block.sample_format = kSampleFmtFltp;
    block.sample_rate = kInRate;
    block.channel_count = 1;
    block.timestamp = 0;
    for (float* plane : block.append_float_room(count))
        std::copy(samples, samples + count, plane);
    return block;
}

std::vector<float> OursResampled() {
    const std::vector<float>& tone = InputTone();
    Tresample_filter stage;
    stage.set_sample_rate(kOutRate);
    // A block of no samples, made only to give pending its format, rate and channel count before
    // the first add.
    TAudioSampleBase pending = MonoBlock(tone.data(), 0);
    std::vector<float> out;
    for (std::size_t at = 0; at < tone.size(); at += kBlock) {
        // 441000 samples make 107 full blocks and a last one of 2728.
        const int count = int(std::min<std::size_t>(kBlock, tone.size() - at));
        pending.add(MonoBlock(tone.data() + at, count));
        TAudioSampleBase* block = &pending;
        stage.process(block);
        const float* samples = block->float_planes()[0];
        out.insert(out.end(), samples, samples + block->sample_count());
        block->delete_samples(-1, true);
    }
    return out;
}

std::vector<float> SwrResampled() {
    const std::vector<float>& tone = InputTone();
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* swr = nullptr;
    swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_FLT, kOutRate, &mono, AV_SAMPLE_FMT_FLT, kInRate,
                        0, nullptr);
    swr_init(swr);
    std::vector<float> out;
    // Twice the input block leaves headroom: 4096 frames at 44100 become about 4458 at 48000.
    std::vector<float> room(kBlock * 2);
    for (std::size_t at = 0; at < tone.size(); at += kBlock) {
        const int count = int(std::min<std::size_t>(kBlock, tone.size() - at));
        std::uint8_t* dst[] = {reinterpret_cast<std::uint8_t*>(room.data())};
        const std::uint8_t* src[] = {reinterpret_cast<const std::uint8_t*>(tone.data() + at)};
        // A negative result is an error code; the clamp below turns it into no samples, so the
        // range stays valid.
        const int made = swr_convert(swr, dst, int(room.size()), src, count);
        out.insert(out.end(), room.begin(), room.begin() + std::max(made, 0));
    }
    swr_free(&swr);
    return out;
}

fs::path Scratch() {
    static const fs::path folder = [] {
        // mkdtemp overwrites the six X characters in place, so it needs a writable string. The
        // static runs this once, and later calls get the same folder.
        std::string pattern = (fs::temp_directory_path() / "pelvor-bench-XXXXXX").string();
        return fs::path(mkdtemp(pattern.data()));
    }();
    return folder;
}

void WriteFloats(const fs::path& file, const std::vector<float>& samples) {
    // The stream is a temporary, closed at the end of this statement, so the data is on file
    // before a command opens it.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()),
               std::streamsize(samples.size() * sizeof(float)));
}

std::vector<float> ReadFloats(const fs::path& file) {
    std::vector<float> samples(fs::file_size(file) / sizeof(float));
    std::ifstream(file, std::ios::binary)
        .read(reinterpret_cast<char*>(samples.data()),
              std::streamsize(samples.size() * sizeof(float)));
    return samples;
}

// The best wall time of three runs of a shell command, in seconds; a negative one when it
// fails.
double TimeCommand(const std::string& command) {
    // Negative stands for no run yet, so the first time is taken whatever it is. Keeping the least
    // of three lessens the effect of cold caches and other load.
    double best = -1;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) return -1;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (best < 0 || seconds < best) best = seconds;
    }
    return best;
}

// 5.1 at 48 kHz: a tone on the front pair and the centre, quieter surrounds.
std::vector<float> FiveOnePlane(int channel) {
    const double amplitude[kChainChannels] = {0.3, 0.3, 0.2, 0.05, 0.1, 0.1};
    return Tone(kChainRate, kChainRate * kChainSeconds, amplitude[channel]);
}

void OursResample(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(OursResampled());
}

void SwrResample(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(SwrResampled());
}

// Per iteration one second of 5.1 audio through the chain, in blocks as a decoder gives them.
void OursChain(benchmark::State& state) {
    std::vector<std::vector<float>> planes;
    for (int c = 0; c < kChainChannels; ++c)
        planes.push_back(Tone(kChainRate, kChainRate, 0.3));
    TGpAudioFilter chain;
    chain.SetSampleRate(44100);
    chain.SetOutpuChannels(2);
    chain.Compressor()->SetEnabled(true);
    for (auto _ : state)
        for (int at = 0; at < kChainRate; at += kBlock) {
            // 48000 frames split into 11 full blocks and a last one of 2944, so an iteration
            // covers exactly one second.
            const int count = std::min(kBlock, kChainRate - at);
            std::vector<std::uint8_t*> pointers;
            for (auto& plane : planes)
                pointers.push_back(reinterpret_cast<std::uint8_t*>(plane.data() + at));
            TAudioSampleBase block;
            block.sample_format = kSampleFmtFltp;
            block.sample_rate = kChainRate;
            block.channel_count = kChainChannels;
            block.channel_layout = 0x3F;
            block.timestamp = double(at) / kChainRate;
            block.map_samples(pointers.data(), count);
            chain.process(block).delete_samples(-1, true);
        }
}

} // namespace
} // namespace pelvor

int main(int argc, char** argv) {
    using namespace pelvor;
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("ours/resample_44k1_48k", OursResample)->UseRealTime();
    benchmark::RegisterBenchmark("swr/resample_44k1_48k", SwrResample)->UseRealTime();
    benchmark::RegisterBenchmark("ours/chain_second_5.1", OursChain)->UseRealTime();
    bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const fs::path folder = Scratch();
    WriteFloats(folder / "tone.f32", InputTone());
    const double sox = TimeCommand("sox -t f32 -r 44100 -c 1 " + (folder / "tone.f32").string() +
                                   " -t f32 " + (folder / "sox.f32").string() + " rate 48000");

    // Frame by frame, one sample per channel, as the raw f32le input of ffmpeg expects. The inner
    // scope frees the separate planes, 34.56 MB, before the command is timed.
    std::vector<float> interleaved;
    {
        std::vector<std::vector<float>> planes;
        for (int c = 0; c < kChainChannels; ++c)
            planes.push_back(FiveOnePlane(c));
        for (std::size_t i = 0; i < planes[0].size(); ++i)
            for (const auto& plane : planes)
                interleaved.push_back(plane[i]);
    }
    WriteFloats(folder / "five_one.f32", interleaved);
    // In pan, < scales the gains to a sum of 1, so here each of the four sources gets 0.25 and the
    // left output peaks near 0.16 before the compressor: a quarter of 0.3 + 0.2 + 0.1 + 0.05.
    const double ffmpeg =
        TimeCommand("ffmpeg -nostdin -y -v error -f f32le -ar 48000 -ac 6 -channel_layout 5.1 -i " +
                    (folder / "five_one.f32").string() +
                    " -af 'aresample=44100,pan=stereo|FL<FL+FC+BL+LFE|FR<FR+FC+BR+LFE,acompressor' "
                    "-f f32le " +
                    (folder / "ffmpeg.f32").string());

    auto time_of = [&](const char* name) {
        const auto found = reporter.times.find(std::string(name) + "/real_time");
        return found == reporter.times.end() ? -1.0 : found->second;
    };
    // Reported times are in nanoseconds, the library's default unit, and become seconds here. A
    // missing case turns from -1 into a small negative number, which the tests for > 0 below still
    // reject.
    const double ours_resample = time_of("ours/resample_44k1_48k") * 1e-9;
    const double swr_resample = time_of("swr/resample_44k1_48k") * 1e-9;
    const double ours_chain = time_of("ours/chain_second_5.1") * 1e-9;

    std::printf("\n%-44s %10s\n", "mono 1 kHz tone, 10 s, 44.1 to 48 kHz", "ratio");
    if (ours_resample > 0 && swr_resample > 0)
        std::printf("%-44s %10.2f\n", "resampler, ours/libswresample default",
                    ours_resample / swr_resample);
    if (sox > 0 && ours_resample > 0)
        std::printf("%-44s %10.2f\n", "resampler, ours/sox (whole command)", ours_resample / sox);
    std::printf("%-44s %10s\n", "SNR against the ideal tone", "dB");
    std::printf("%-44s %10.2f\n", "ours", ToneSnr(OursResampled(), kOutRate));
    std::printf("%-44s %10.2f\n", "libswresample default", ToneSnr(SwrResampled(), kOutRate));
    if (sox > 0)
        std::printf("%-44s %10.2f\n", "sox", ToneSnr(ReadFloats(folder / "sox.f32"), kOutRate));
    std::printf("\n%-44s %10s\n", "48 kHz 5.1 to 44.1 kHz stereo, compressed", "ratio");
    // The chain's time covers one second of audio and ffmpeg's covers 30, so the latter is divided
    // first: 0.6 s becomes 0.02 s, and 0.01 s of ours prints 0.50.
    if (ffmpeg > 0 && ours_chain > 0)
        std::printf("%-44s %10.2f\n", "chain per second, ours/ffmpeg (whole command)",
                    ours_chain / (ffmpeg / kChainSeconds));
    fs::remove_all(folder);
    return 0;
}
