/*
 * Jobs pass from Post to the worker thread through jobs_, which mutex_ guards together with
 * stopping_. The thread starts in the constructor, so thread_ must stay the last member, after
 * everything Run uses.
 */
#include "platform/serial_worker.h"

namespace pelvor::platform {

SerialWorker::SerialWorker() : thread_([this] { Run(); }) {}

SerialWorker::~SerialWorker() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void SerialWorker::Post(std::function<void()> job) {
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void SerialWorker::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Setting stopping_ does not cut the queue short: the loop returns only once jobs_ is
        // empty.
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        // Jobs run unlocked, so a job may itself call Post.
        lock.unlock();
        job();
        lock.lock();
    }
}

} // namespace pelvor::platform
