// Commands to one device of the drive-access driver. The system runs the direct command
// (TZEL_DIRECT_CMD, request 222038h, overlapped); the synchronous command record
// (TDIOC_CMD_WITH_BUFFER, request 222008h) is the driver's other mode.
//
// A direct command is waited for no longer than its own time-out and a short grace: a
// drive that hangs ends in the time-out sense 04/3E/02 instead of hanging the caller.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/completion_event.h"
#include "platform/drive_driver/drive_driver.h"
#include "platform/scsi_transport.h"

namespace pelvor {

class TDriverTransport : public platform::IScsiTransport {
public:
    static constexpr std::uint32_t kWaitGraceMs = 1000;

    TDriverTransport(std::shared_ptr<platform::drive_driver::DriveDriver> driver,
                     std::uint8_t index);

    bool SendCommand(const platform::ScsiCommand& command) override;

    // The synchronous mode (off unless switched on); the bus type decides the CDB length
    // sent to ATAPI devices.
    void SetSyncMode(bool sync, std::int32_t busType) {
        sync_ = sync;
        busType_ = busType;
    }
    // The tag of this process's claim, sent with every direct command.
    void SetLockTag(std::uint32_t tag) { lockTag_ = tag; }
    // Microsecond ticks the driver took at submission and completion (profiled only).
    std::uint64_t InTick() const { return inTick_; }
    std::uint64_t OutTick() const { return outTick_; }

    // Sends a direct command record and waits for it; fills in the time-out sense when
    // it did not complete. Answers whether it completed (bTimedOut 0).
    bool SendDirectCommand(std::span<std::uint8_t> record);
    // A plain buffered request to the driver.
    bool Request(std::uint32_t code, std::span<std::uint8_t> buffer, std::uint32_t& returned);

    std::uint8_t Index() const { return index_; }

private:
    bool SendDirect(const platform::ScsiCommand& command);
    bool SendSync(const platform::ScsiCommand& command);

    std::shared_ptr<platform::drive_driver::DriveDriver> driver_;
    std::uint8_t index_;
    bool sync_ = false;
    std::int32_t busType_ = 0;
    std::uint32_t lockTag_ = 0;
    std::uint64_t inTick_ = 0, outTick_ = 0;
    std::shared_ptr<platform::CompletionEvent> event_ =
        std::make_shared<platform::CompletionEvent>();
};

} // namespace pelvor
