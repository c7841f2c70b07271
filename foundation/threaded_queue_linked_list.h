// A first-in first-out queue for several threads whose reads wait for an element, with a
// time-out. Each queued element wakes exactly one waiting reader.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>

#include "foundation/wait_result.h"

namespace pelvor {

template <typename T> class TThreadedQueueLinkedList {
public:
    TThreadedQueueLinkedList() = default;
    TThreadedQueueLinkedList(const TThreadedQueueLinkedList&) = delete;
    TThreadedQueueLinkedList& operator=(const TThreadedQueueLinkedList&) = delete;

    void Enqueue(T item) {
        std::list<T> node;
        node.push_back(std::move(item));
        // Notified under the lock: a reader that owns the queue may destroy it once it has
        // taken the last element.
        std::lock_guard lock(mutex_);
        items_.splice(items_.end(), node);
        available_.notify_one();
    }

    // Waits at most `timeoutMs` (INFINITE_WAIT: no limit) for an element and moves it into
    // `item`; on a time-out `item` is left untouched.
    TWaitResult Dequeue(T& item, std::uint32_t timeoutMs) {
        std::list<T> node; // freed after the lock is left
        {
            std::unique_lock lock(mutex_);
            if (!WaitWithTimeout(available_, lock, timeoutMs, [this] { return !items_.empty(); }))
                return TWaitResult::wrTimeout;
            node.splice(node.end(), items_, items_.begin());
        }
        item = std::move(node.front());
        return TWaitResult::wrSignaled;
    }

private:
    std::mutex mutex_;
    std::condition_variable available_;
    std::list<T> items_;
};

} // namespace pelvor
