// The optical drives the machine has now, as the system would list them: real drives
// found in sysfs, then the virtual drives. Every transport (pass-through, the ASPI layer,
// the drive driver) reaches the same drives through this list, so they agree on the
// drives, their addresses and their order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/scsi_transport.h"

namespace pelvor::platform {

class UeventMonitor;

// Storage bus numbers as the drive layer shows them.
inline constexpr std::int32_t kBusUnknown = 0;
inline constexpr std::int32_t kBusScsi = 1;
inline constexpr std::int32_t kBusAtapi = 2;
inline constexpr std::int32_t kBus1394 = 4;
inline constexpr std::int32_t kBusUsb = 7;

struct ScsiAddress {
    std::uint8_t host = 0, channel = 0, target = 0, lun = 0;
    friend bool operator==(const ScsiAddress&, const ScsiAddress&) = default;
};

struct OpticalDriveNode {
    // Stable across boots and hot-plugs: where the drive sits on the machine (its sysfs
    // place without the host numbers the kernel hands out in plug order), or "virtual:"
    // and the virtual drive's name (its configured description), so that adding or
    // removing another drive changes nothing for it.
    std::string identity{};
    std::filesystem::path devicePath{}; // "/dev/sr0"; empty for a virtual drive
    ScsiAddress address{};
    std::int32_t busType = kBusUnknown;
    std::shared_ptr<IScsiTransport> virtualDrive{}; // set for a virtual drive only

    bool IsVirtual() const { return virtualDrive != nullptr; }
};

// The transport that reaches the drive: the virtual drive itself, or SG_IO on the node
// (null when the node cannot be opened).
std::shared_ptr<IScsiTransport> OpenDriveTransport(const OpticalDriveNode& node);

class OpticalDriveInventory {
public:
    virtual ~OpticalDriveInventory() = default;
    // The drives present now: real ones by identity, then virtual ones in their order.
    virtual std::vector<OpticalDriveNode> List() = 0;

    // Listeners (called on any thread) hear of the arrivals and removals the inventory
    // learns of by itself; without such news the callers poll List().
    using ListenerId = std::uint64_t;
    ListenerId AddChangeListener(std::function<void()> listener);
    void RemoveChangeListener(ListenerId id);

protected:
    void NotifyChange();

private:
    std::mutex listenersMutex_;
    std::map<ListenerId, std::function<void()>> listeners_;
    ListenerId nextListener_ = 1;
};

struct NamedVirtualDrive {
    std::string name;
    std::shared_ptr<IScsiTransport> drive;
};

// The drives of PELVOR_VIRTUAL_DRIVES, named by their entries.
std::vector<NamedVirtualDrive> ConfiguredNamedVirtualDrives();

// The machine's drives: block devices "sr*" under <sysRoot>/class/block with their nodes
// under devRoot, then the given virtual drives (by default those of PELVOR_VIRTUAL_DRIVES).
// The machine's own inventory also passes on the kernel's hot-plug news.
class SystemDriveInventory : public OpticalDriveInventory {
public:
    SystemDriveInventory();
    ~SystemDriveInventory() override;
    SystemDriveInventory(std::filesystem::path sysRoot, std::filesystem::path devRoot,
                         std::vector<NamedVirtualDrive> virtualDrives);
    std::vector<OpticalDriveNode> List() override;

private:
    std::vector<OpticalDriveNode> RealDrives() const;

    std::filesystem::path sysRoot_, devRoot_;
    std::vector<NamedVirtualDrive> virtualDrives_;
    std::unique_ptr<UeventMonitor> hotPlug_;
};

// The virtual drives get addresses on a host of their own, one past the real hosts; a
// name given twice is told apart by its occurrence ("#2").
void AppendVirtualDrives(std::vector<OpticalDriveNode>& nodes,
                         const std::vector<NamedVirtualDrive>& drives);

} // namespace pelvor::platform
