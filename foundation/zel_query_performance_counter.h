// A stopwatch on the monotonic high-resolution clock.
#pragma once

#include <cstdint>
#include <functional>

namespace pelvor {

class TZelQueryPerformanceCounter {
public:
    using Counter = std::function<std::int64_t()>;

    // The monotonic clock in nanoseconds. Raises std::runtime_error when the system has none.
    TZelQueryPerformanceCounter();
    // Any counter with its counts per second.
    TZelQueryPerformanceCounter(Counter counter, std::int64_t frequency);

    void Start() { FStart = counter_(); }
    void Stop() { FStop = counter_(); }
    // Seconds from Start to Stop rounded to `round` decimals (halves away from zero); 0 when
    // Stop is not after Start.
    long double GetChronoResult(int round);

private:
    Counter counter_;
    std::int64_t FFrequency = 0;
    std::int64_t FStart = 0;
    std::int64_t FStop = 0;
    long double FElapsed = 0;
};

// `value` rounded to `digits` decimals, halves away from zero.
long double RoundHalfAwayFromZero(long double value, int digits);

} // namespace pelvor
