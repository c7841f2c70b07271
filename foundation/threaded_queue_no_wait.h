// A first-in first-out queue for several threads whose reads never wait: an empty queue
// simply answers false. Elements are plain records, copied by value.
#pragma once

#include <cstddef>
#include <list>
#include <mutex>

namespace pelvor {

template <typename T> class TThreadedQueueNoWait {
public:
    TThreadedQueueNoWait() = default;
    TThreadedQueueNoWait(const TThreadedQueueNoWait&) = delete;
    TThreadedQueueNoWait& operator=(const TThreadedQueueNoWait&) = delete;

    void Enqueue(const T& item) {
        // The node is built outside the lock; only the link is made under it.
        std::list<T> node{item};
        std::lock_guard lock(mutex_);
        items_.splice(items_.end(), node);
    }

    bool Dequeue(T& item) {
        std::list<T> node; // freed after the lock is left
        {
            std::lock_guard lock(mutex_);
            if (items_.empty()) return false;
            node.splice(node.end(), items_, items_.begin());
        }
        item = node.front();
        return true;
    }

    bool Dequeue() {
        T discarded;
        return Dequeue(discarded);
    }

    bool Peek(T& item) const {
        std::lock_guard lock(mutex_);
        if (items_.empty()) return false;
        item = items_.front();
        return true;
    }

    void Clear() {
        std::list<T> old;
        {
            std::lock_guard lock(mutex_);
            old.swap(items_);
        }
    }

    std::size_t Getcount() const {
        std::lock_guard lock(mutex_);
        return items_.size();
    }

private:
    mutable std::mutex mutex_;
    std::list<T> items_;
};

} // namespace pelvor
