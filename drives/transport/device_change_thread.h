// The "Device Change Thread": it looks at the drives present every poll interval, or at
// once when its event is signalled (the driver or the inventory heard of a change), and
// reports each change of the drive set. Stopping it wakes it and joins it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/completion_event.h"

namespace pelvor {

class TDeviceChangeThread {
public:
    // `state` describes the drive set (it is compared between looks); `changed` runs on
    // this thread after each change.
    TDeviceChangeThread(std::function<std::string()> state, std::function<void()> changed,
                        std::shared_ptr<platform::CompletionEvent> wake,
                        std::uint32_t pollIntervalMs);
    ~TDeviceChangeThread();
    TDeviceChangeThread(const TDeviceChangeThread&) = delete;
    TDeviceChangeThread& operator=(const TDeviceChangeThread&) = delete;

private:
    void Run();

    std::function<std::string()> state_;
    std::function<void()> changed_;
    std::shared_ptr<platform::CompletionEvent> wake_;
    std::uint32_t pollIntervalMs_;
    std::string last_;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

} // namespace pelvor
