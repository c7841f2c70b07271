// What a device's waiting loops need from the outside world: a clock, a sleep, the
// message pump of the calling thread and a beep. Tests pass a fake whose sleep only
// advances its clock, so waits of many seconds run at once.
#pragma once

#include <cstdint>

namespace pelvor {

class IDeviceWaitServices {
public:
    virtual ~IDeviceWaitServices() = default;
    virtual std::uint64_t NowMs() = 0;
    // A finer reading of the same clock, for command execution times.
    virtual std::uint64_t NowUs() = 0;
    virtual void SleepMs(std::uint32_t ms) = 0;
    // Lets the calling thread's queued events run; false once the program is quitting.
    virtual bool ProcessMessage() = 0;
    virtual void Beep(std::uint32_t frequencyHz, std::uint32_t durationMs) = 0;
};

// The real clock and sleep; no message pump (the loops run on worker threads or block).
IDeviceWaitServices& SystemWaitServices();

} // namespace pelvor
