// Events in the manner of the threads they replace: a manual-reset event stays signalled
// until reset, an auto-reset event releases one waiter and clears itself.
// Set notifies while it holds the mutex: a waiter that owns the event may destroy it as soon as
// its wait returns, which it cannot do before Set has released the mutex.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "foundation/wait_result.h"

namespace pelvor {

enum class TEventReset : std::uint8_t { Manual, Automatic };

class TSyncEvent {
public:
    explicit TSyncEvent(TEventReset reset) : reset_(reset) {}
    TSyncEvent(const TSyncEvent&) = delete;
    TSyncEvent& operator=(const TSyncEvent&) = delete;

    void Set() {
        std::lock_guard lock(mutex_);
        signaled_ = true;
        if (reset_ == TEventReset::Manual)
            cv_.notify_all();
        else
            cv_.notify_one();
    }

    // True when the event was signalled within `timeoutMs` (INFINITE_WAIT: no limit).
    bool Wait(std::uint32_t timeoutMs = INFINITE_WAIT) {
        std::unique_lock lock(mutex_);
        if (!WaitWithTimeout(cv_, lock, timeoutMs, [this] { return signaled_; })) return false;
        if (reset_ == TEventReset::Automatic) signaled_ = false;
        return true;
    }

private:
    const TEventReset reset_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool signaled_ = false;
};

} // namespace pelvor
