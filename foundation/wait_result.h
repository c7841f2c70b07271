// The outcome of a wait with a time-out, shared by the blocking queue and the task pool.
#pragma once

#include <chrono>
#include <cstdint>
#include <limits>

namespace pelvor {

enum class TWaitResult : std::uint8_t {
    wrSignaled,
    wrTimeout,
    wrAbandoned,
    wrError,
    wrIOCompletion,
};

// A time-out of this many milliseconds waits without limit.
inline constexpr std::uint32_t INFINITE_WAIT = std::numeric_limits<std::uint32_t>::max();

// Waits on `cv` until `ready()` holds or `timeoutMs` passes (INFINITE_WAIT: no limit).
// Answers whether `ready()` holds on return.
template <typename Lock, typename Condition, typename Predicate>
bool WaitWithTimeout(Condition& cv, Lock& lock, std::uint32_t timeoutMs, Predicate ready) {
    if (timeoutMs == INFINITE_WAIT) {
        cv.wait(lock, ready);
        return true;
    }
    return cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
}

} // namespace pelvor
