// A drive that does not answer until the test lets it: for time-outs.
#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/scsi_transport.h"

namespace pelvor::test {

class HangingTransport : public platform::IScsiTransport {
public:
    // Answers every command held so far with GOOD status and 0xAB in all data-in bytes.
    void Release() {
        {
            const std::lock_guard lock(mutex_);
            released_ = true;
        }
        wake_.notify_all();
    }
    bool SendCommand(const platform::ScsiCommand& command) override {
        std::unique_lock lock(mutex_);
        ++received_;
        arrived_.notify_all();
        wake_.wait(lock, [this] { return released_; });
        if (command.direction == platform::ScsiDataDirection::FromDevice)
            for (std::uint32_t i = 0; i < command.dataLength; ++i)
                command.data[i] = 0xAB;
        return true;
    }
    // Waits until `count` commands have arrived.
    void WaitForCommands(int count) {
        std::unique_lock lock(mutex_);
        arrived_.wait(lock, [&] { return received_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_, arrived_;
    bool released_ = false;
    int received_ = 0;
};

} // namespace pelvor::test
