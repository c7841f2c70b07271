/*
 * Gives waiting loops a real clock, a real sleep and the terminal bell through one shared object
 * without state.
 */
#include "drives/device/device_wait_services.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace pelvor {
namespace {

class SystemWait final : public IDeviceWaitServices {
public:
    std::uint64_t NowMs() override {
        using namespace std::chrono;
        // The steady clock ignores changes of the system time, so the difference of two readings
        // is a true duration. A single reading is not a time of day.
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    std::uint64_t NowUs() override {
        using namespace std::chrono;
        return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
    }
    void SleepMs(std::uint32_t ms) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    bool ProcessMessage() override { return true; }
    // The terminal bell is the one sound every Linux session has.
    void Beep(std::uint32_t, std::uint32_t) override {
        std::fputc('\a', stderr);
        std::fflush(stderr);
    }
};

} // namespace

IDeviceWaitServices& SystemWaitServices() {
    // Built on the first call, even with several threads calling, and kept until the program
    // exits.
    static SystemWait services;
    return services;
}

} // namespace pelvor
