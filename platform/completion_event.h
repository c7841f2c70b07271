// An auto-reset event: Set wakes one wait (or the next one), and a wait that sees it
// clears it again. It stands in for the event objects the ASPI layer and the drive driver
// signal when a command completes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace pelvor::platform {

class CompletionEvent {
public:
    // Notifies under the mutex: the waiter may destroy the event once its wait returns.
    void Set() {
        const std::lock_guard lock(mutex_);
        signalled_ = true;
        signal_.notify_one();
    }
    void Reset() {
        const std::lock_guard lock(mutex_);
        signalled_ = false;
    }
    // True when the event was set within `timeoutMs`; clears it.
    bool WaitFor(std::uint32_t timeoutMs) {
        std::unique_lock lock(mutex_);
        if (!signal_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [this] { return signalled_; }))
            return false;
        signalled_ = false;
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable signal_;
    bool signalled_ = false;
};

} // namespace pelvor::platform
