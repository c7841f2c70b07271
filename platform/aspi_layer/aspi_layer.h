// An in-process stand-in for the ASPI library: it takes the request blocks the drive
// layer builds and carries their commands to the drives of an inventory (SG_IO for real
// drives, or the virtual drives). Every drive of the inventory is a target on the host
// adapter of its address; virtual drives sit on a host of their own.
//
// Blocks are untrusted input: lengths, the buffer token and the CDB length are checked
// against the block and the registered buffer before anything is sent.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/optical_drive_inventory.h"

namespace pelvor::platform::aspi {

class AspiLayer {
public:
    explicit AspiLayer(std::shared_ptr<OpticalDriveInventory> inventory);

    // Status SS_COMP in the high byte, the host adapter count in the low byte.
    std::uint32_t GetASPI32SupportInfo();
    // Runs one block and answers its status; a command block completes before the call
    // returns and then signals its event when it asked for one.
    std::uint32_t SendASPI32Command(std::span<std::uint8_t> srb);
    std::uint32_t GetASPI32DLLVersion() const { return 4 | 60 << 8; }
    // Reloads the drive list, as freeing and loading the library again would.
    void Reload();

    static constexpr std::uint16_t kAlignMask = 0x0003;
    static constexpr std::uint32_t kMaxTransfer = 0x10000;

private:
    struct Target {
        ScsiAddress address;
        std::shared_ptr<IScsiTransport> transport;
    };
    std::uint8_t ExecScsiCommand(std::span<std::uint8_t> srb);
    std::uint8_t HostInquiry(std::span<std::uint8_t> srb);
    std::uint8_t ResetDevice(std::span<std::uint8_t> srb);
    std::optional<Target> FindTarget(std::uint8_t ha, std::uint8_t id, std::uint8_t lun);
    std::uint8_t HostCount() const;

    std::shared_ptr<OpticalDriveInventory> inventory_;
    std::mutex mutex_;
    std::vector<Target> targets_;
};

// The stand-in for a library file name ("NTAspi32.Dll", "WnAspi32.Dll", any case); null
// for any other name, as loading an unknown library fails.
std::shared_ptr<AspiLayer> LoadAspiLayer(std::string_view libraryName,
                                         std::shared_ptr<OpticalDriveInventory> inventory);

} // namespace pelvor::platform::aspi
