// Test doubles shared by the drive tests: a clock that only moves when slept on, and a
// transport that answers every command with canned bytes.
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "drives/device/device_wait_services.h"
#include "platform/scsi_transport.h"

namespace pelvor::testing {

class FakeWait final : public IDeviceWaitServices {
public:
    std::uint64_t NowMs() override { return now; }
    std::uint64_t NowUs() override { return now * 1000; }
    void SleepMs(std::uint32_t ms) override {
        now += ms;
        slept += ms;
    }
    bool ProcessMessage() override { return true; }
    void Beep(std::uint32_t, std::uint32_t) override { ++beeps; }

    std::uint64_t now = 0;
    std::uint64_t slept = 0;
    int beeps = 0;
};

// Answers data-in commands with `answer` (as much as the caller's buffer takes), or
// fails them with `sense` when it is set.
class CannedTransport : public platform::IScsiTransport {
public:
    bool SendCommand(const platform::ScsiCommand& command) override {
        cdbs.emplace_back(command.cdb.begin(), command.cdb.end());
        if (onCommand) onCommand();
        if (!sense.empty()) {
            std::copy_n(sense.begin(), std::min(sense.size(), command.sense.size()),
                        command.sense.begin());
            return false;
        }
        if (command.direction == platform::ScsiDataDirection::FromDevice && !answer.empty())
            std::memcpy(command.data, answer.data(),
                        std::min<std::size_t>(answer.size(), command.dataLength));
        return true;
    }

    std::vector<std::uint8_t> answer;
    std::vector<std::uint8_t> sense;
    std::vector<std::vector<std::uint8_t>> cdbs;
    std::function<void()> onCommand;
};

} // namespace pelvor::testing
