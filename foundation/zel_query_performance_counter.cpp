/*
 * Measures elapsed time as the difference of two counter readings divided by the counter's
 * frequency, then rounds it.
 */
#include "foundation/zel_query_performance_counter.h"

#include <cmath>
#include <ctime>
#include <stdexcept>

namespace pelvor {
namespace {

std::int64_t MonotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Widening the seconds first keeps the product in 64 bits: 2 s and 5 ns give 2,000,000,005.
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace

TZelQueryPerformanceCounter::TZelQueryPerformanceCounter() {
    timespec resolution{};
    if (clock_getres(CLOCK_MONOTONIC, &resolution) != 0)
        throw std::runtime_error("Pas de compteur hautes performances.");
    counter_ = MonotonicNanoseconds;
    FFrequency = 1'000'000'000;
}

TZelQueryPerformanceCounter::TZelQueryPerformanceCounter(Counter counter, std::int64_t frequency)
    : counter_(std::move(counter)), FFrequency(frequency) {}

long double TZelQueryPerformanceCounter::GetChronoResult(int round) {
    // The frequency test also keeps a caller's zero from reaching the division.
    FElapsed = (FStop > FStart && FFrequency > 0)
                   ? static_cast<long double>(FStop - FStart) / FFrequency
                   : 0;
    return RoundHalfAwayFromZero(FElapsed, round);
}

long double RoundHalfAwayFromZero(long double value, int digits) {
    const long double scale = std::pow(10.0L, digits);
    // The half takes the value's sign because trunc cuts towards zero: 0.125 to 2 digits becomes
    // 12.5 + 0.5 = 13, so 0.13, and -0.125 gives -0.13.
    const long double half = value < 0 ? -0.5L : 0.5L;
    return std::trunc(value * scale + half) / scale;
}

} // namespace pelvor
