// A counting semaphore built on a condition variable, so that thread checkers see every
// hand-over it makes.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace pelvor {

class TCountingSemaphore {
public:
    explicit TCountingSemaphore(std::int64_t initial) : count_(initial) {}
    TCountingSemaphore(const TCountingSemaphore&) = delete;
    TCountingSemaphore& operator=(const TCountingSemaphore&) = delete;

    void Acquire() {
        std::unique_lock lock(mutex_);
        available_.wait(lock, [this] { return count_ > 0; });
        --count_;
    }

    // Notifies under the mutex: the acquirer may destroy the semaphore once it has it.
    void Release() {
        std::lock_guard lock(mutex_);
        ++count_;
        available_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable available_;
    std::int64_t count_;
};

} // namespace pelvor
