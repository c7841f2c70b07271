#include "foundation/ui_dispatcher.h"

#include <atomic>

namespace pelvor {

namespace {

TInlineUiDispatcher inlineDispatcher;
std::atomic<IUiDispatcher*> installed{nullptr};

} // namespace

void IUiDispatcher::RunPendingUntil(const std::function<bool()>& finished) {
    IUiDispatcher& installed = UiDispatcher();
    if (&installed != this) installed.RunPendingUntil(finished);
}

void TPostSignal::Notify() {
    // Held so that a waiter between asking `finished` and sleeping cannot miss the post, and
    // until the notify has returned, as a waiter may destroy the signal once it is finished.
    std::lock_guard lock(lock_);
    posted_.notify_all();
}

void TPostSignal::WaitUntil(const std::function<bool()>& finished) {
    std::unique_lock lock(lock_);
    posted_.wait(lock, finished);
}

void TInlineUiDispatcher::Post(std::function<void()> work) {
    work();
    signal_.Notify();
}

void TInlineUiDispatcher::RunPendingUntil(const std::function<bool()>& finished) {
    signal_.WaitUntil(finished);
}

void TQueuedUiDispatcher::Post(std::function<void()> work) {
    // Notified under the lock: the thread running the work may destroy the dispatcher then.
    std::lock_guard lock(lock_);
    pending_.push_back(std::move(work));
    posted_.notify_all();
}

std::size_t TQueuedUiDispatcher::RunPending() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(lock_);
        batch.swap(pending_);
    }
    for (auto& work : batch)
        work();
    return batch.size();
}

void TQueuedUiDispatcher::RunPendingUntil(const std::function<bool()>& finished) {
    while (true) {
        if (RunPending() > 0) continue;
        // Asked under the lock, so that the post that follows making it true wakes the wait.
        std::unique_lock lock(lock_);
        if (pending_.empty() && finished()) return;
        posted_.wait(lock, [this] { return !pending_.empty(); });
    }
}

IUiDispatcher& UiDispatcher() {
    IUiDispatcher* dispatcher = installed.load();
    return dispatcher ? *dispatcher : inlineDispatcher;
}

void SetUiDispatcher(IUiDispatcher* dispatcher) {
    installed.store(dispatcher);
}

} // namespace pelvor
