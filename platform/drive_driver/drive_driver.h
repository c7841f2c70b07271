// An in-process stand-in for the drive-access kernel driver: it takes the driver's
// request codes and records, as the drive layer builds them, and carries the commands to
// the drives of an inventory (SG_IO for real drives, or the virtual drives). Device
// indexes are positions in the inventory as of the last device-count request.
//
// Records are untrusted input: every length and token is checked against the record and
// the registered buffer. Commands run on one worker per drive, on the driver's own copy
// of the data, so a sender that stops waiting (its time-out passed) is never written to
// afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/completion_event.h"
#include "platform/optical_drive_inventory.h"
#include "platform/serial_worker.h"

namespace pelvor::platform::drive_driver {

// One overlapped request.
class DriverRequest {
public:
    // Copies the output record to `out` once the request has finished; false while it
    // runs, or after the sender cancelled it.
    bool GetOverlappedResult(std::span<std::uint8_t> out, std::uint32_t& returned);
    // The sender gives up waiting: the output goes nowhere.
    void Cancel();

private:
    friend class DriveDriver;
    std::mutex mutex_;
    std::vector<std::uint8_t> record_;
    bool done_ = false;
    bool cancelled_ = false;
    std::shared_ptr<CompletionEvent> event_;
};

class DriveDriver {
public:
    static constexpr std::uint32_t kRevision = 40;

    // The driver's device ("\\.\brevanne0", any case); null for any other name.
    static std::unique_ptr<DriveDriver> Open(std::string_view name,
                                             std::shared_ptr<OpticalDriveInventory> inventory);
    explicit DriveDriver(std::shared_ptr<OpticalDriveInventory> inventory);
    ~DriveDriver();
    DriveDriver(const DriveDriver&) = delete;
    DriveDriver& operator=(const DriveDriver&) = delete;

    // A buffered request: `buffer` holds `inLength` bytes of input and receives the output,
    // whose length goes to `returned`. False when the request is refused.
    bool DeviceIoControl(std::uint32_t code, std::span<std::uint8_t> buffer, std::uint32_t inLength,
                         std::uint32_t& returned);
    // An overlapped direct command: answers at once (null when refused); the request
    // signals `event` when it has finished.
    std::shared_ptr<DriverRequest> SubmitDirectCommand(std::span<const std::uint8_t> record,
                                                       std::shared_ptr<CompletionEvent> event);

private:
    struct Device {
        OpticalDriveNode node;
        std::shared_ptr<IScsiTransport> transport;
        std::unique_ptr<SerialWorker> worker;
        std::uint32_t claimTag = 0;
        bool claimed = false;
    };

    std::shared_ptr<Device> DeviceAt(std::uint32_t index);
    void ReloadDevices();
    bool SyncCommand(std::span<std::uint8_t> buffer, std::uint32_t inLength,
                     std::uint32_t& returned);
    bool DeviceInfo(std::span<std::uint8_t> buffer, std::uint32_t& returned);
    bool OnlineState(std::span<std::uint8_t> buffer, std::uint32_t& returned);
    bool ChangeEvent(std::span<const std::uint8_t> buffer);
    bool ExclusiveUse(std::span<std::uint8_t> buffer, std::uint32_t& returned);

    std::shared_ptr<OpticalDriveInventory> inventory_;
    std::mutex mutex_;
    std::vector<std::shared_ptr<Device>> devices_;
    OpticalDriveInventory::ListenerId changeListener_ = 0;
};

} // namespace pelvor::platform::drive_driver
