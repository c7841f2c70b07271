/*
 * Builds the list of optical drives from the sr* entries in sysfs and the configured virtual
 * drives, and tells listeners about changes. List reads sysfs anew on each call: RealDrives
 * resolves an entry to its device folder, takes the SCSI address from the folder's name and the
 * bus and identity from its path, and sorts by identity. AppendVirtualDrives has to run after it,
 * because the virtual drives' host number depends on the real ones. Change news goes another way,
 * from the hot-plug monitor through NotifyChange to the listeners, and carries no drive data.
 */
#include "platform/optical_drive_inventory.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>

#include "platform/sg_io_transport.h"
#include "platform/uevent_monitor.h"
#include "platform/virtual_drive/virtual_drive_config.h"

namespace pelvor::platform {
namespace {

// "6:0:0:0" -> the address; nothing for any other text.
std::optional<ScsiAddress> ParseAddress(std::string_view text) {
    std::array<unsigned, 4> parts{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parts[i]);
        // The parts end up in single bytes, so a larger number is refused instead of being cut
        // down to another drive's address.
        if (error != std::errc() || parts[i] > 255) return std::nullopt;
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
        if (i + 1 < parts.size()) {
            if (text.empty() || text.front() != ':') return std::nullopt;
            text.remove_prefix(1);
        }
    }
    if (!text.empty()) return std::nullopt;
    return ScsiAddress{static_cast<std::uint8_t>(parts[0]), static_cast<std::uint8_t>(parts[1]),
                       static_cast<std::uint8_t>(parts[2]), static_cast<std::uint8_t>(parts[3])};
}

std::int32_t BusTypeOfPath(std::string_view devicePath) {
    // The first match wins, so a path with "/usb" in it counts as USB whatever else it contains. A
    // path that names none of these buses falls through to SCSI.
    if (devicePath.find("/usb") != std::string_view::npos) return kBusUsb;
    if (devicePath.find("/fw") != std::string_view::npos ||
        devicePath.find("/ieee1394") != std::string_view::npos)
        return kBus1394;
    if (devicePath.find("/ata") != std::string_view::npos) return kBusAtapi;
    return kBusScsi;
}

// The sysfs place of the device without the "hostN/targetN:C:T" part the kernel numbers
// in plug order, followed by the channel, target and LUN, which belong to the place.
std::string StableIdentity(const std::string& devicePath, const ScsiAddress& address) {
    // For example ".../ata2/host1/target1:0:0/1:0:0:0" becomes ".../ata2#0:0:0". Without a "/host"
    // part, find gives npos and substr keeps the whole path.
    const auto host = devicePath.find("/host");
    const std::string place = devicePath.substr(0, host);
    return place + "#" + std::to_string(address.channel) + ":" + std::to_string(address.target) +
           ":" + std::to_string(address.lun);
}

} // namespace

OpticalDriveInventory::ListenerId
OpticalDriveInventory::AddChangeListener(std::function<void()> listener) {
    const std::lock_guard lock(listenersMutex_);
    // Ids count up and are not handed out again, so removing an id twice cannot hit a later
    // listener.
    const ListenerId id = nextListener_++;
    listeners_.emplace(id, std::move(listener));
    return id;
}

void OpticalDriveInventory::RemoveChangeListener(ListenerId id) {
    const std::lock_guard lock(listenersMutex_);
    listeners_.erase(id);
}

void OpticalDriveInventory::NotifyChange() {
    // The lock is held while the listeners run, so once RemoveChangeListener returns, its listener
    // is not running and will not be called again. For the same reason a listener must not add or
    // remove listeners itself: the mutex is not recursive, and it would block on it.
    const std::lock_guard lock(listenersMutex_);
    for (const auto& [id, listener] : listeners_)
        listener();
}

std::shared_ptr<IScsiTransport> OpenDriveTransport(const OpticalDriveNode& node) {
    // Callers share the one virtual drive object, while a real drive is opened anew on each call.
    if (node.virtualDrive) return node.virtualDrive;
    return SgIoTransport::Open(node.devicePath);
}

std::vector<NamedVirtualDrive> ConfiguredNamedVirtualDrives() {
    // The configured drives were built from the same entries in the same order, leaving
    // out the same faulty ones.
    const char* text = std::getenv(kVirtualDrivesVariable);
    const VirtualDriveList specs = ParseVirtualDriveList(text ? text : "");
    const auto& drives = ConfiguredVirtualDrives().drives;
    std::vector<NamedVirtualDrive> named;
    // Entry i describes drive i, so the two lists are walked by the same index; the shorter one
    // sets the end.
    for (std::size_t i = 0; i < drives.size() && i < specs.drives.size(); ++i) {
        const VirtualDriveSpec& spec = specs.drives[i];
        // This text becomes part of the drive's identity, under which its letter is stored.
        // Changing the format would make configured drives look new and take other letters.
        std::string name(ProfileName(spec.profile));
        name += spec.empty ? std::string("/empty") : "/" + std::string(StateName(spec.state));
        if (!spec.image.empty()) name += "=" + spec.image.string();
        named.push_back({std::move(name), drives[i]});
    }
    return named;
}

SystemDriveInventory::SystemDriveInventory()
    : SystemDriveInventory("/sys", "/dev", ConfiguredNamedVirtualDrives()) {
    // The delegated constructor has finished by now, so the callback finds a complete inventory
    // even if news arrives at once.
    hotPlug_ = std::make_unique<UeventMonitor>([this] { NotifyChange(); });
}

// Defined here because the header only forward-declares UeventMonitor, and destroying the
// unique_ptr needs the complete type.
SystemDriveInventory::~SystemDriveInventory() = default;

SystemDriveInventory::SystemDriveInventory(std::filesystem::path sysRoot,
                                           std::filesystem::path devRoot,
                                           std::vector<NamedVirtualDrive> virtualDrives)
    : sysRoot_(std::move(sysRoot)), devRoot_(std::move(devRoot)),
      virtualDrives_(std::move(virtualDrives)) {}

std::vector<OpticalDriveNode> SystemDriveInventory::List() {
    std::vector<OpticalDriveNode> nodes = RealDrives();
    AppendVirtualDrives(nodes, virtualDrives_);
    return nodes;
}

std::vector<OpticalDriveNode> SystemDriveInventory::RealDrives() const {
    std::vector<OpticalDriveNode> nodes;
    std::error_code error;
    const std::filesystem::path blockClass = sysRoot_ / "class" / "block";
    for (const auto& entry : std::filesystem::directory_iterator(blockClass, error)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("sr")) continue;
        std::error_code resolveError;
        const std::filesystem::path device =
            std::filesystem::canonical(entry.path() / "device", resolveError);
        // A drive unplugged between the listing and this step no longer resolves; it is left out
        // and the others are still listed.
        if (resolveError) continue;
        const auto address = ParseAddress(device.filename().string());
        if (!address) continue;
        const std::string relative = device.lexically_relative(sysRoot_).generic_string();
        OpticalDriveNode node;
        // The leading slash is put back, so the identity starts at the sysfs root and does not
        // contain sysRoot_.
        node.identity = StableIdentity("/" + relative, *address);
        node.devicePath = devRoot_ / name;
        node.address = *address;
        node.busType = BusTypeOfPath(relative);
        nodes.push_back(std::move(node));
    }
    // Directory order is unspecified and sr numbers follow plug order; sorting by identity keeps
    // the list in the same order across runs.
    std::sort(nodes.begin(), nodes.end(), [](const OpticalDriveNode& a, const OpticalDriveNode& b) {
        return a.identity < b.identity;
    });
    return nodes;
}

void AppendVirtualDrives(std::vector<OpticalDriveNode>& nodes,
                         const std::vector<NamedVirtualDrive>& drives) {
    std::uint8_t host = 0;
    // With real hosts 1 and 6 the virtual drives get host 7; with no real drive they get host 0.
    for (const OpticalDriveNode& node : nodes)
        host = std::max<std::uint8_t>(host, static_cast<std::uint8_t>(node.address.host + 1));
    std::map<std::string, int> occurrences;
    // The index becomes the one-byte target number, so at most 256 virtual drives are listed.
    for (std::size_t index = 0; index < drives.size() && index < 256; ++index) {
        const int occurrence = ++occurrences[drives[index].name];
        OpticalDriveNode node;
        node.identity = "virtual:" + drives[index].name;
        // The first of several equal names stays bare, so adding a duplicate after it leaves its
        // identity, and thus its letter, as it was.
        if (occurrence > 1) node.identity += "#" + std::to_string(occurrence);
        node.address = {host, 0, static_cast<std::uint8_t>(index), 0};
        node.virtualDrive = drives[index].drive;
        nodes.push_back(std::move(node));
    }
}

} // namespace pelvor::platform
