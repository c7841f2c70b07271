// The clock the paced sink plays by. Tests give it a clock whose waits return at once with
// the time moved on, so real-time pacing costs them no time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace pelvor::platform {

class IAudioClock {
public:
    virtual ~IAudioClock() = default;
    virtual std::chrono::nanoseconds Now() = 0;
    // Waits on `wake` (with `lock` held) until the clock reaches `deadline`, or until
    // `interrupted` answers true when woken; true when the deadline came.
    virtual bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                           std::chrono::nanoseconds deadline,
                           const std::function<bool()>& interrupted) = 0;
};

// The monotonic clock of the system.
class TSteadyAudioClock : public IAudioClock {
public:
    std::chrono::nanoseconds Now() override {
        return std::chrono::steady_clock::now().time_since_epoch();
    }
    bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                   std::chrono::nanoseconds deadline,
                   const std::function<bool()>& interrupted) override {
        const std::chrono::steady_clock::time_point until(deadline);
        return !wake.wait_until(lock, until, interrupted);
    }
};

} // namespace pelvor::platform
