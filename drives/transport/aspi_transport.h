// Commands to one target of the ASPI layer: each command becomes an execute block
// (TSRB_ExecSCSICmd) with the target's address, sent with SendASPI32Command and waited
// for on the device's event.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "drives/device/device_wait_services.h"
#include "platform/aspi_layer/aspi_layer.h"
#include "platform/aspi_layer/aspi_records.h"
#include "platform/completion_event.h"
#include "platform/scsi_transport.h"

namespace pelvor {

struct TAspiTarget {
    std::uint8_t ha = 0, id = 0, lun = 0;
    std::uint32_t alignMask = 0;
    bool residualCount = false; // the host reports how much each command moved
};

class TAspiTransport : public platform::IScsiTransport {
public:
    // `wait` is borrowed (null: the system's).
    TAspiTransport(std::shared_ptr<platform::aspi::AspiLayer> layer, TAspiTarget target,
                   IDeviceWaitServices* wait = nullptr);

    bool SendCommand(const platform::ScsiCommand& command) override;

    // Sends a block the caller built (execute, reset) and waits for it; answers whether
    // the block finished at all (the caller reads its status).
    bool SendBlock(std::span<std::uint8_t> srb, std::uint32_t timeoutMs);

    const TAspiTarget& Target() const { return target_; }
    platform::aspi::AspiLayer& Layer() { return *layer_; }

private:
    bool WaitSrb(std::span<std::uint8_t> srb, std::uint32_t timeoutMs);

    std::shared_ptr<platform::aspi::AspiLayer> layer_;
    TAspiTarget target_;
    IDeviceWaitServices* wait_;
    std::shared_ptr<platform::CompletionEvent> event_ =
        std::make_shared<platform::CompletionEvent>();
};

// Builds the execute block for a command; `bufferToken` and `eventToken` fill the
// address fields.
std::array<std::uint8_t, platform::aspi::exec::kSize>
BuildExecSrb(const TAspiTarget& target, std::span<const std::uint8_t> cdb,
             platform::ScsiDataDirection direction, std::uint32_t length, std::uint32_t bufferToken,
             std::uint32_t eventToken);

} // namespace pelvor
