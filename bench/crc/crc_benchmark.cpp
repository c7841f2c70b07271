// Compares the engine's CRC-32 preset (sliced tables) with zlib's crc32 over 64 MiB and
// prints how many times longer the engine takes.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/common/recording_reporter.h"
#include "foundation/crc.h"

namespace {

// Checks that the engine and zlib give the same CRC-32 for one random buffer, then times both on
// it and prints the ratio. The comparison in main runs before the benchmarks; it also builds the
// shared buffer and the engine's context, both made on first use, so that their cost stays out of
// the timings.
constexpr std::size_t BUFFER_BYTES = 64u << 20;

const std::vector<std::uint8_t>& Buffer() {
    static const std::vector<std::uint8_t> buffer = [] {
        std::vector<std::uint8_t> data(BUFFER_BYTES);
        std::mt19937 random(1);
        for (auto& byte : data)
            byte = std::uint8_t(random());
        return data;
    }();
    return buffer;
}

const pelvor::CrcContext& Crc32Context() {
    static const pelvor::CrcContext context = [] {
        pelvor::CrcContext built;
        if (!pelvor::CrcInitPreset(built, pelvor::CRC_PRESET_CRC32, true)) std::abort();
        return built;
    }();
    return context;
}

std::uint32_t EngineCrc32(const std::vector<std::uint8_t>& data) {
    // zlib starts from 0 and does the inversion before and after inside crc32. The engine is given
    // the inverted start, 0xFFFFFFFF, and its result is inverted here, which makes the two values
    // comparable.
    return ~pelvor::CrcUpdate(Crc32Context(), data.data(), data.size(), 0xFFFFFFFF);
}

std::uint32_t ZlibCrc32(const std::vector<std::uint8_t>& data) {
    // uInt must hold the length: 64 MiB is 67108864, well within 32 bits.
    return std::uint32_t(crc32(0L, data.data(), uInt(data.size())));
}

void BM_EngineCrc32(benchmark::State& state) {
    const auto& data = Buffer();
    for (auto _ : state)
        benchmark::DoNotOptimize(EngineCrc32(data));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(data.size()));
}
// Without UseRealTime the reported name has no suffix, so main searches for the bare function
// name.
BENCHMARK(BM_EngineCrc32)->Unit(benchmark::kMillisecond);

void BM_ZlibCrc32(benchmark::State& state) {
    const auto& data = Buffer();
    for (auto _ : state)
        benchmark::DoNotOptimize(ZlibCrc32(data));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(data.size()));
}
BENCHMARK(BM_ZlibCrc32)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (EngineCrc32(Buffer()) != ZlibCrc32(Buffer())) {
        std::fprintf(stderr, "the engine's CRC-32 differs from zlib's\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    pelvor::bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto engine = reporter.times.find("BM_EngineCrc32");
    const auto zlib = reporter.times.find("BM_ZlibCrc32");
    if (engine != reporter.times.end() && zlib != reporter.times.end() && zlib->second > 0)
        std::printf("CRC-32 over 64 MiB: engine / zlib time ratio %.2f\n",
                    engine->second / zlib->second);
    return 0;
}
