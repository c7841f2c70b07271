// What the picture benchmarks share: registering a run timed in real milliseconds, and
// running everything registered with each run's time kept for the ratio tables.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>

#include "bench/common/recording_reporter.h"

namespace pelvor::bench {

template <typename... Args> void RegisterTimed(const std::string& name, Args&&... args) {
    benchmark::RegisterBenchmark(name.c_str(), std::forward<Args>(args)...)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

// Runs the benchmarks `registerAll` registers; each one's real time per iteration by name,
// and its CPU time into `cpu_times` when given.
inline std::map<std::string, double> RunTimed(int& argc, char** argv, void (*registerAll)(),
                                              std::map<std::string, double>* cpu_times = nullptr) {
    benchmark::Initialize(&argc, argv);
    registerAll();
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::map<std::string, double> times;
    for (const auto& [name, time] : reporter.times)
        times[name.substr(0, name.rfind("/real_time"))] = time;
    if (cpu_times)
        for (const auto& [name, time] : reporter.cpu_times)
            (*cpu_times)[name.substr(0, name.rfind("/real_time"))] = time;
    return times;
}

} // namespace pelvor::bench
