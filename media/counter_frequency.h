// The rate of the monotonic clock the performance counter reads (TZelQueryPerformanceCounter),
// read once per process.
#pragma once

#include <cstdint>

namespace pelvor {

// Counts per second; 0 when the system has no monotonic clock.
std::int64_t PerformanceCounterFrequency();

} // namespace pelvor
