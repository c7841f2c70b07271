#include "media/counter_frequency.h"

#include <ctime>

namespace pelvor {
namespace {

// The clock is read in nanoseconds whatever its resolution, so it counts 10^9 per second
// wherever it exists.
std::int64_t QueryCounterFrequency() {
    timespec resolution{};
    return clock_getres(CLOCK_MONOTONIC, &resolution) == 0 ? 1'000'000'000 : 0;
}

} // namespace

std::int64_t PerformanceCounterFrequency() {
    static const std::int64_t frequency = QueryCounterFrequency();
    return frequency;
}

} // namespace pelvor
