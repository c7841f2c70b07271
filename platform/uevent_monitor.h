// Hot-plug news from the kernel: the uevents of block devices, read from a netlink
// socket, as udev reads them. Only optical drives ("sr*") arriving or leaving are passed
// on. Where the socket cannot be had (a container, a sandbox) the monitor stays silent
// and the callers' polling finds the changes instead.
#pragma once

#include <functional>
#include <span>
#include <thread>

namespace pelvor::platform {

// Whether a uevent message ("action@devpath\0KEY=value\0...") tells of an optical drive
// added or removed.
bool IsOpticalDriveEvent(std::span<const char> message);

class UeventMonitor {
public:
    explicit UeventMonitor(std::function<void()> changed);
    ~UeventMonitor();
    UeventMonitor(const UeventMonitor&) = delete;
    UeventMonitor& operator=(const UeventMonitor&) = delete;

    bool Listening() const { return socket_ >= 0; }

private:
    void Run();

    std::function<void()> changed_;
    int socket_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::thread thread_;
};

} // namespace pelvor::platform
