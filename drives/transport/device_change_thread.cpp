/*
 * Compares a text describing the drive set with the previous one on a background thread and calls
 * back when they differ.
 */
#include "drives/transport/device_change_thread.h"

#include <pthread.h>

namespace pelvor {

// The first state is read here, before the thread starts, so drives already present are not
// reported as a change.
TDeviceChangeThread::TDeviceChangeThread(std::function<std::string()> state,
                                         std::function<void()> changed,
                                         std::shared_ptr<platform::CompletionEvent> wake,
                                         std::uint32_t pollIntervalMs)
    : state_(std::move(state)), changed_(std::move(changed)), wake_(std::move(wake)),
      pollIntervalMs_(pollIntervalMs), last_(state_()), thread_([this] { Run(); }) {}

TDeviceChangeThread::~TDeviceChangeThread() {
    // The flag is set before the wake-up; the other way round, the thread could look too early and
    // sleep on.
    stopping_ = true;
    wake_->Set();
    thread_.join();
}

void TDeviceChangeThread::Run() {
    pthread_setname_np(pthread_self(), "Device Change");
    for (;;) {
        wake_->WaitFor(pollIntervalMs_);
        if (stopping_) return;
        std::string now = state_();
        if (now == last_) continue;
        last_ = std::move(now);
        changed_();
    }
}

} // namespace pelvor
