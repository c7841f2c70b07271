#include "foundation/ui_dispatcher.h"

#include <atomic>

namespace pelvor {

namespace {

TInlineUiDispatcher inlineDispatcher;
std::atomic<IUiDispatcher*> installed{nullptr};

} // namespace

void TQueuedUiDispatcher::Post(std::function<void()> work) {
    std::lock_guard lock(lock_);
    pending_.push_back(std::move(work));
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

IUiDispatcher& UiDispatcher() {
    IUiDispatcher* dispatcher = installed.load();
    return dispatcher ? *dispatcher : inlineDispatcher;
}

void SetUiDispatcher(IUiDispatcher* dispatcher) {
    installed.store(dispatcher);
}

} // namespace pelvor
