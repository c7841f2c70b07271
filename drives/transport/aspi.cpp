/*
 * Connects to one of three transports, builds the device list through it and keeps that list
 * current as drives come and go. The inventory supplies the drives and their letters; a connection
 * opens what the transport needs, scans, then starts change watching. Each change is posted to the
 * dispatcher as a rescan that keeps known devices and appends new ones, so pointers and the
 * selected index stay valid until a clearing scan. The letter tables, the device list and the
 * selection are shared by nearly all methods and have no lock of their own, so they belong on the
 * dispatcher's thread.
 */
#include "drives/transport/aspi.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <utility>

#include "drives/device/device_support_identifier.h"
#include "drives/transport/transport_devices.h"
#include "foundation/byte_order.h"
#include "foundation/format.h"
#include "platform/address_tokens.h"
#include "platform/drive_driver/driver_records.h"
#include "platform/drive_letters.h"
#include "platform/registry.h"

namespace pelvor {
namespace {

namespace driver = platform::drive_driver;

// The SCSI peripheral device type of CD and DVD units; ScanAspi keeps no unit of another type.
constexpr std::uint8_t kCdDvdDevice = 5;

// The cast to unsigned char matters because toupper is undefined for negative values, which a
// plain char can hold.
char UpperLetter(char letter) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
}

// The transports the machine hive can force, in the order they are tested.
struct TForcingValue {
    const char* name;
    SCSI_INTERFACE_TYPE transport;
};
constexpr std::array<TForcingValue, 3> kForcingValues{{
    {"ASPIMode", SIT_AspiDll},
    {"SPTIMode", SIT_Spti},
    {"BrevanneMode", SIT_Brevanne},
}};

} // namespace

// Fills in the inventory and wait services before anything uses them, since RefreshDosDevices
// dereferences the inventory. Letters are therefore known before any connection is made.
TAspi::TAspi(TAspiEnvironment environment) : FEnvironment(std::move(environment)) {
    if (!FEnvironment.inventory)
        FEnvironment.inventory = std::make_shared<platform::SystemDriveInventory>();
    if (!FEnvironment.wait) FEnvironment.wait = &SystemWaitServices();
    RefreshDosDevices();
}

TAspi::~TAspi() {
    {
        // Taking the mutex waits for a posted rescan that is already running; rescans still queued
        // afterwards see alive as false and never touch this object.
        const std::lock_guard lock(FLiveness->mutex);
        FLiveness->alive = false;
    }
    // Stops and joins the change thread while the members it reads still exist.
    Disconnect();
    FHosts.clear();
    // Callers may hold shared pointers to devices, from GetDevices or the enumeration wrappers,
    // and outlive the connector. Detaching tells those devices that it is gone.
    for (const auto& device : FDevices)
        if (auto* connected = dynamic_cast<TConnectedDevice*>(device.get()))
            connected->DetachFromConnector();
    FDevices.clear();
}

// --- transport --------------------------------------------------------------------

void TAspi::Setcnx_interface(SCSI_INTERFACE_TYPE value) {
    // The transport cannot change under a live connection, because the scans and GetLogReport pick
    // their branch from this field. Disconnect first, or the call is ignored.
    if (!FConnected) Fcnx_interface = value;
}

// Returns true only when this very call made the connection; if one already exists it returns
// false and leaves it alone. SIT_None hands the choice to BestConnect, which calls back here with
// a concrete transport, so the recursion is one level deep.
bool TAspi::Connect() {
    if (FConnected) return false;
    switch (Fcnx_interface) {
    case SIT_None:
        return BestConnect();
    case SIT_AspiDll:
        FConnected = ConnectAspi();
        break;
    case SIT_Brevanne:
        FConnected = ConnectDriver();
        break;
    case SIT_Spti:
        FConnected = ConnectTransport();
        break;
    default:
        FConnected = false;
    }
    return FConnected;
}

bool TAspi::ConnectAspi() {
    // The layer must be held before ConnectTransport runs, because ScanAspi returns at once
    // without it.
    FAspiLayer =
        platform::aspi::LoadAspiLayer(FEnvironment.aspiLibraryName, FEnvironment.inventory);
    return FAspiLayer && ConnectTransport();
}

bool TAspi::ConnectDriver() {
    FDrvH = platform::drive_driver::DriveDriver::Open(FEnvironment.driverDeviceName,
                                                      FEnvironment.inventory);
    if (!FDrvH) return false;
    const std::int32_t revision = Drv_InternalRevision();
    // The limits agree with Drv_Obsolete (below 29) and Drv_NeedUpdate (below 37). Revision 30,
    // for example, is accepted by default but rejected when old drivers are refused. A driver that
    // does not answer counts as 1 and fails both.
    if (revision <= (Fdont_connect_if_old_driver ? 36 : 28)) {
        FDrvH.reset();
        return false;
    }
    return ConnectTransport();
}

bool TAspi::ConnectTransport() {
    FConnected = true; // the scan and its devices reach the transport from here on
    // The first scan fills the list before the change thread starts, so the rescans it posts
    // always find a list to compare with.
    Scan_Devices(true);
    if (Fnotify_device_arrival_removal) InstallDeviceChangeHandler();
    return true;
}

bool TAspi::BestConnect() {
    // Writes the field directly, so a choice stays recorded in Fcnx_interface once BestConnect
    // returns, and a later Connect after Disconnect reuses it instead of choosing again.
    auto tryTransport = [this](SCSI_INTERFACE_TYPE transport) {
        Fcnx_interface = transport;
        return Connect();
    };
    bool connected = false;
    // With exclusive locking available, pass-through is preferred over the driver. Otherwise the
    // driver goes first, provided it opens and its revision is at least 29.
    if (FSupport_Spti_Locking)
        connected = tryTransport(SIT_Spti);
    else if (Drv_IsPresent() && !Drv_Obsolete())
        connected = tryTransport(SIT_Brevanne);
    if (!connected) connected = tryTransport(SIT_Spti);
    if (!connected) connected = tryTransport(SIT_AspiDll);
    return connected;
}

bool TAspi::ConnectAsConfigured(std::string_view productKey) {
    platform::TRegistry registry(platform::RegistryHive::LocalMachine);
    if (registry.OpenKeyReadOnly(productKey)) {
        for (const TForcingValue& value : kForcingValues) {
            // A missing value counts as 0, meaning not forced. Only the first non-zero value is
            // tried: with both SPTIMode and BrevanneMode set to 1, SPTIMode wins and BrevanneMode
            // is not read.
            if (registry.ReadInteger(value.name).value_or(0) == 0) continue;
            Setcnx_interface(value.transport);
            Connect();
            break;
        }
    }
    // Reached without a connection when nothing was forced or the forced transport failed;
    // BestConnect then overwrites the forced choice.
    return FConnected || BestConnect();
}

bool TAspi::Disconnect() {
    if (!FConnected) return false;
    // Must come before FDrvH is released, since withdrawing the event from the driver needs that
    // handle. The device list and the chosen transport are left as they are.
    RemoveDeviceChangeHandler();
    FAspiLayer.reset();
    FDrvH.reset();
    FConnected = false;
    return true;
}

bool TAspi::Drv_IsPresent() const {
    return platform::drive_driver::DriveDriver::Open(FEnvironment.driverDeviceName,
                                                     FEnvironment.inventory) != nullptr;
}

std::int32_t TAspi::Drv_InternalRevision() {
    // Uses the connection's handle when there is one, else opens the driver just for this
    // question, so the revision can be checked before connecting. The answer is -1 when the driver
    // cannot be opened, which also makes Drv_Obsolete and Drv_NeedUpdate true.
    std::shared_ptr<driver::DriveDriver> handle = FDrvH;
    if (!handle)
        handle = driver::DriveDriver::Open(FEnvironment.driverDeviceName, FEnvironment.inventory);
    if (!handle) return -1;
    std::array<std::uint8_t, 4> answer{};
    StoreLE32(answer.data(), 1); // a driver that refuses the request is revision 1
    std::uint32_t returned = 0;
    handle->DeviceIoControl(driver::IOCTL_REVISION, answer, 0, returned);
    return static_cast<std::int32_t>(LoadLE32(answer.data()));
}

std::string TAspi::GetLogReport() {
    switch (Fcnx_interface) {
    case SIT_None:
        return {};
    case SIT_AspiDll: {
        const std::uint32_t version = FAspiLayer ? FAspiLayer->GetASPI32DLLVersion() : 0;
        // The major number sits in the lowest byte and the minor in the next one: 0x0104 prints as
        // "4.1". The shift binds tighter than the mask.
        return SafeFormat("%d.%d", version & 0xFF, version >> 8 & 0xFF);
    }
    case SIT_Brevanne: {
        const std::string fileVersion; // the in-process driver has no driver file
        return "Using Brevanne driver Version " + fileVersion + ", Internal revision " +
               std::to_string(Drv_InternalRevision()) + " " + (FSyncCmd ? "Sync." : "Async.") +
               " Access mode";
    }
    case SIT_Spti:
        return FSupport_Spti_Locking ? "Using Advanced SPTI interface" : "Using SPTI interface";
    default:
        return "Not access interface specified";
    }
}

namespace {
constexpr const char* kDriverKey = "\\Software\\VEVA\\Brevanne";
constexpr const char* kLoadStep = "LoadStep";
} // namespace

bool TAspi::DriverLocked() const {
    platform::TRegistry registry(platform::RegistryHive::LocalMachine);
    if (!registry.OpenKeyReadOnly(kDriverKey)) return false;
    const auto value = registry.ReadBinary(kLoadStep);
    // A value of any size other than 4 bytes reads as unlocked, so LoadLE32 never reads past the
    // data.
    return value && value->size() == 4 && LoadLE32(value->data()) == 1;
}

void TAspi::SetDriverLocked(bool locked) {
    platform::TRegistry registry(platform::RegistryHive::LocalMachine);
    // If the key cannot be opened the request is dropped without a report; read DriverLocked back
    // to learn whether it took effect.
    if (!registry.OpenKey(kDriverKey, true)) return;
    std::vector<std::uint8_t> value(4);
    StoreLE32(value.data(), locked ? 1 : 0);
    registry.WriteBinary(kLoadStep, std::move(value));
    registry.CloseKey();
}

// --- drive map ----------------------------------------------------------------------

std::int32_t TAspi::LetterIndex(char letter) {
    // Either case works: 'd' and 'D' both give 3. Anything outside A to Z gives -1, which callers
    // must test before indexing the 26-entry tables.
    letter = UpperLetter(letter);
    return letter >= 'A' && letter <= 'Z' ? letter - 'A' : -1;
}

void TAspi::RefreshDosDevices() {
    // Both tables start empty, so a departed drive leaves no trace and an entry consumed by
    // NTFindMountPoint becomes available again.
    FDriveMap = {};
    FDriveNodes = {};
    const std::vector<platform::OpticalDriveNode> nodes = FEnvironment.inventory->List();
    const std::vector<char> letters = platform::AssignDriveLetters(nodes);
    FDriveList.clear();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        // letters runs parallel to nodes; a drive whose letter is outside A to Z is left out of
        // both tables and so out of FDriveList.
        const std::int32_t index = LetterIndex(letters[i]);
        if (index < 0) continue;
        TINTERNAL_DRIVE_DESC& entry = FDriveMap[static_cast<std::size_t>(index)];
        // A non-zero Length is what marks the entry as occupied for NTFindMountPoint.
        entry.Scsi.Length = 8;
        entry.Scsi.PortNumber = nodes[i].address.host;
        entry.Scsi.PathId = nodes[i].address.channel;
        entry.Scsi.TargetId = nodes[i].address.target;
        entry.Scsi.Lun = nodes[i].address.lun;
        entry.ScsiAddressValid = true;
        entry.BusType = nodes[i].busType;
        entry.BusTypeValid = nodes[i].busType != 0;
        entry.DosDevice = nodes[i].identity;
        FDriveNodes[static_cast<std::size_t>(index)] = nodes[i];
    }
    // Walking the alphabet rather than the nodes puts FDriveList in letter order, whatever order
    // the inventory used.
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        if (FDriveNodes[static_cast<std::size_t>(letter - 'A')]) FDriveList += letter;
}

const TINTERNAL_DRIVE_DESC& TAspi::DriveMapEntry(char letter) const {
    // Stands in for characters that are not letters, so the caller always gets a valid reference.
    // A reference to a real entry changes content at the next RefreshDosDevices.
    static const TINTERNAL_DRIVE_DESC none;
    const std::int32_t index = LetterIndex(letter);
    return index < 0 ? none : FDriveMap[static_cast<std::size_t>(index)];
}

std::shared_ptr<platform::IScsiTransport> TAspi::OpenLetterTransport(char letter) {
    const std::int32_t index = LetterIndex(letter);
    if (index < 0 || !FDriveNodes[static_cast<std::size_t>(index)]) return nullptr;
    return platform::OpenDriveTransport(*FDriveNodes[static_cast<std::size_t>(index)]);
}

std::string TAspi::ListCdDrives() {
    return FDriveList;
}

// The drives present and their letters: what the change thread compares.
std::string TAspi::DriveLetterState() {
    // Asks the inventory afresh instead of reading FDriveMap, because the change thread calls this
    // while the map may be being rebuilt on another thread. Including the identity makes a swap of
    // two drives under the same letter visible.
    const std::vector<platform::OpticalDriveNode> nodes = FEnvironment.inventory->List();
    const std::vector<char> letters = platform::AssignDriveLetters(nodes);
    std::string state;
    for (std::size_t i = 0; i < nodes.size(); ++i)
        state += std::string(1, letters[i]) + "=" + nodes[i].identity + "\n";
    return state;
}

char TAspi::NTFindMountPoint(std::uint8_t aHa, std::uint8_t aId, std::uint8_t aLun,
                             std::int32_t& BusType) {
    BusType = 0;
    // The exact match starts at D and compares port, target and unit number; PathId takes no part.
    for (char letter = 'D'; letter <= 'Z'; ++letter) {
        const TINTERNAL_DRIVE_DESC& entry = FDriveMap[static_cast<std::size_t>(letter - 'A')];
        if (entry.Scsi.Length != 0 && entry.Scsi.PortNumber == aHa && entry.Scsi.TargetId == aId &&
            entry.Scsi.Lun == aLun) {
            BusType = entry.BusType;
            return letter;
        }
    }
    // No address matched: hand out the last USB or FireWire drive, once.
    for (char letter = 'Z'; letter >= 'D'; --letter) {
        TINTERNAL_DRIVE_DESC& entry = FDriveMap[static_cast<std::size_t>(letter - 'A')];
        if (entry.Scsi.Length != 0 && (entry.BusType == 4 || entry.BusType == 7)) {
            BusType = entry.BusType;
            // Marks the entry as used so that the next unmatched call gets another drive. With
            // such drives at E and G, successive calls return G, then E, then 0, until
            // RefreshDosDevices refills the map. Until then the entry cannot be matched by address
            // either.
            entry.Scsi.Length = 0;
            return letter;
        }
    }
    return 0;
}

// --- scan ---------------------------------------------------------------------------

void TAspi::Scan_Devices(bool ClearFirst) {
    if (ClearFirst) {
        FDevices.clear();
        FHosts.clear();
        FDeviceIndex = FHostIndex = -1;
    } else {
        // A rescan assumes every drive is gone and lets the transport's scan mark the ones it
        // finds. Devices are not removed, so FDeviceIndex still names the same one.
        for (const auto& device : FDevices)
            device->SetOnline(false);
    }
    // Has to precede the transport scans: ScanSpti walks the FDriveList built here. Letters are
    // refreshed even without a connection.
    RefreshDosDevices();
    if (!FConnected) return;
    switch (Fcnx_interface) {
    case SIT_AspiDll:
        ScanAspi(ClearFirst);
        break;
    case SIT_Brevanne:
        ScanDriver(ClearFirst);
        break;
    case SIT_Spti:
        ScanSpti(ClearFirst);
        break;
    default:
        break;
    }
}

void TAspi::ScanAspi(bool ClearFirst) {
    if (!FAspiLayer) return;
    if (!ClearFirst) FAspiLayer->Reload();
    // The low byte of the ASPI support answer holds the adapter count. The mask caps it at 127,
    // which also keeps the 8-bit loop counter from wrapping.
    const std::uint8_t count = FAspiLayer->GetASPI32SupportInfo() & 0x7F;
    // Hosts are rebuilt on every scan, unlike devices, so a pointer from GetHosts does not survive
    // a rescan.
    FHosts.clear();
    for (std::uint8_t ha = 0; ha < count; ++ha) {
        auto host = std::make_unique<THost>(*FAspiLayer, ha);
        if (!host->HostPresent()) continue;
        for (std::uint8_t target = 0; target < host->MaxTargets(); ++target) {
            const auto existing =
                std::find_if(FDevices.begin(), FDevices.end(), [&](const auto& device) {
                    // For ASPI devices the port is the target number, and only logical unit 0 is
                    // looked for.
                    return device->Port() == target && device->UnitMatches(ha, target, 0);
                });
            if (existing != FDevices.end()) {
                (*existing)->SetOnline(true);
                continue;
            }
            // The device object is built first because its type is known only through it; a unit
            // that is not an optical drive is discarded when the pointer goes out of scope.
            auto device = std::make_shared<TAspiDevice>(
                *this, target, ha, target, 0, host->AlignMask(), host->ResidualByteCount());
            if (device->DevType() == kCdDvdDevice) FDevices.push_back(std::move(device));
        }
        FHosts.push_back(std::move(host));
    }
}

void TAspi::ScanDriver(bool ClearFirst) {
    if (!FDrvH) return;
    std::array<std::uint8_t, 4> answer{};
    std::uint32_t returned = 0;
    // A refused request counts as no devices. The loop below also stops at 256, however large the
    // reported count.
    const std::uint32_t count =
        FDrvH->DeviceIoControl(driver::IOCTL_DEVICE_COUNT, answer, 0, returned)
            ? LoadLE32(answer.data())
            : 0;
    for (std::uint32_t index = 0; index < count && index < 256; ++index) {
        // The driver numbers its devices, so an address is known only once the object exists. On a
        // rescan the new object serves for comparison and is dropped if the drive is already
        // listed; after a clearing scan the list was empty and no comparison is needed.
        auto device = std::make_shared<TDrvDevice>(*this, static_cast<std::int32_t>(index));
        if (!ClearFirst) {
            const auto existing =
                std::find_if(FDevices.begin(), FDevices.end(), [&](const auto& known) {
                    return known->Port() == device->Port() &&
                           known->UnitMatches(device->Ha(), device->Id(), device->Lun());
                });
            if (existing != FDevices.end()) {
                (*existing)->SetOnline(true);
                continue;
            }
        }
        FDevices.push_back(std::move(device));
    }
}

void TAspi::ScanSpti(bool) {
    std::int32_t position = 0;
    for (const char letter : FDriveList) {
        if (auto* existing = GetDeviceByDosDevice(letter))
            existing->SetOnline(true);
        else
            FDevices.push_back(std::make_shared<TSptiDevice>(*this, letter, position));
        // Counts known drives too, so the position is the drive's place in FDriveList. With "DEF"
        // and D already listed, E is created with position 1.
        ++position;
    }
}

// --- device list --------------------------------------------------------------------

std::shared_ptr<TAbstractDevice> TAspi::GetDevices(std::int32_t index) const {
    // The shared pointer returned keeps the device alive even if a later clearing scan drops it
    // from the list.
    if (index < 0 || index >= GetDeviceCount()) return nullptr;
    return FDevices[static_cast<std::size_t>(index)];
}

const THost* TAspi::GetHosts(std::int32_t index) const {
    if (index < 0 || index >= HostCount()) return nullptr;
    return FHosts[static_cast<std::size_t>(index)].get();
}

void TAspi::SetDeviceIndex(std::int32_t index) {
    // -1 is accepted and means that nothing is selected; the index of a missing device throws and
    // leaves the old selection.
    if (index < -1 || index >= GetDeviceCount())
        throw std::out_of_range("Device index out of bound");
    FDeviceIndex = index;
}

void TAspi::SetHostIndex(std::int32_t index) {
    if (index < -1 || index >= HostCount()) throw std::out_of_range("Host index out of bound");
    FHostIndex = index;
}

TAbstractDevice* TAspi::GetSelectedDevice() const {
    return HasSelectedDevice() ? FDevices[static_cast<std::size_t>(FDeviceIndex)].get() : nullptr;
}

void TAspi::SetSelectedDevice(const TAbstractDevice* device) {
    // Compares addresses without dereferencing the argument, so null or a device no longer in the
    // list simply clears the selection.
    const auto it = std::find_if(FDevices.begin(), FDevices.end(),
                                 [&](const auto& known) { return known.get() == device; });
    FDeviceIndex = it == FDevices.end() ? -1 : static_cast<std::int32_t>(it - FDevices.begin());
}

bool TAspi::HasSelectedDevice() const {
    return FDeviceIndex >= 0 && FDeviceIndex < GetDeviceCount();
}

std::int32_t TAspi::DeviceUnitCode() const {
    const TAbstractDevice* device = GetSelectedDevice();
    return device ? device->GetUnitCode() : 0;
}

std::int32_t TAspi::GetDeviceIndex(const std::string& dS) const {
    // Looks for each device's unit string inside dS, which may therefore carry extra text such as
    // the " [Exclusive use]" that BuildDeviceList appends. Searching from the end makes the later
    // device win when several match.
    for (std::int32_t index = GetDeviceCount() - 1; index >= 0; --index)
        if (dS.find(FDevices[static_cast<std::size_t>(index)]->UnitString(true)) !=
            std::string::npos)
            return index;
    return -1;
}

bool TAspi::SelectDeviceById(std::int32_t UnitId) {
    // A failed search leaves nothing selected rather than the previous device.
    FDeviceIndex = -1;
    SetSelectedDevice(GetDeviceByUnitCode(UnitId));
    return FDeviceIndex >= 0;
}

bool TAspi::SelectDeviceByDosDevice(char DrvLetter) {
    FDeviceIndex = -1;
    SetSelectedDevice(GetDeviceByDosDevice(DrvLetter));
    return FDeviceIndex >= 0;
}

TAbstractDevice* TAspi::GetDeviceByDosDevice(char DrvLetter) const {
    const char wanted = UpperLetter(DrvLetter);
    // Devices without a letter hold 0 and are skipped, so asking for letter 0 finds nothing.
    for (const auto& device : FDevices)
        if (device->DosDevice() && UpperLetter(device->DosDevice()) == wanted) return device.get();
    return nullptr;
}

TAbstractDevice* TAspi::GetDeviceByUnitCode(std::int32_t UnitCode) const {
    for (const auto& device : FDevices)
        if (device->GetUnitCode() == UnitCode) return device.get();
    return nullptr;
}

void TAspi::RefreshDevicesOnlineStatus() {
    // The count is recomputed only here, so GetOnlineDeviceCount reports the state as of the last
    // call, not of the last scan.
    FOnlineDeviceCount = 0;
    for (const auto& device : FDevices) {
        if (auto* connected = dynamic_cast<TConnectedDevice*>(device.get()))
            connected->RefreshOnlineStatus();
        if (device->Online()) ++FOnlineDeviceCount;
    }
}

void TAspi::DeviceArrivalOrRemoval() {
    // Scans without clearing so that device pointers and the selection survive; the base method
    // then refreshes the states the scan has set.
    Scan_Devices(false);
    TAbstractAspi::DeviceArrivalOrRemoval();
}

void TAspi::BuildDeviceList(TDeviceList& L, bool OnlyWriters, bool HideBusyStatus,
                            const TDeviceTextProc& StringProc) {
    L.clear();
    for (const auto& device : FDevices) {
        if (!device->Online()) continue;
        const TDeviceExclusiveUseState state = device->GetExclusiveUseState();
        std::string text = device->UnitString(true);
        // The writer test is bypassed for a drive held by another program, so it stays in a
        // writers-only list and can show its owner.
        if (OnlyWriters && state != DEU_EXTERNALLY_OWNED &&
            !TDeviceSupportIdentifier(device.get()).IsWriter())
            continue;
        // The owner is shown in both kinds of list, but our own exclusive use only in the full
        // one. HideBusyStatus suppresses both notes.
        if (!HideBusyStatus && state == DEU_EXTERNALLY_OWNED)
            text += " [Used by " + device->GetExclusiveUseOwner() + "]";
        else if (!HideBusyStatus && !OnlyWriters && state == DEU_INTERNALLY_OWNED)
            text += " [Exclusive use]";
        // Runs after filtering and after the notes are added, so it sees the final text and only
        // the devices that will be listed.
        if (StringProc) StringProc(*device, text);
        L.push_back({std::move(text), device->GetUnitCode()});
    }
}

void TAspi::Enum_Devices(TDeviceEnumeration& Enumerator) {
    bool stop = false;
    for (const auto& device : FDevices) {
        const TDeviceSupportIdentifier abilities(device.get());
        // Offline devices are enumerated too. The wrapper shares ownership, so the receiver may
        // keep it after the list changes; stop is read only after each call.
        Enumerator.EnumDevice(std::make_shared<TDeviceWrapper>(device), abilities.ReadCDROM(),
                              abilities.ReadDVDROM(), abilities.ReadBD(), abilities.WriteCDR(),
                              abilities.WriteDVDR(), abilities.WriteBDR(), stop);
        if (stop) break;
    }
}

// --- change notification --------------------------------------------------------------

bool TAspi::InstallDeviceChangeHandler() {
    // A running thread means the handler is installed, so a repeated call does nothing and
    // registers no second listener.
    if (FChangeThread) return true;
    FCn = std::make_shared<platform::CompletionEvent>();
    FEventInDriver = false;
    // The driver is asked to signal the event only from revision 16 on. Older drivers and the
    // other transports rely on the inventory listener and polling.
    if (Fcnx_interface == SIT_Brevanne && FDrvH && Drv_InternalRevision() > 15) {
        const platform::ScopedToken eventToken(FCn);
        std::array<std::uint8_t, driver::event_notif::kSize> notice{};
        StoreLE32(&notice[driver::event_notif::kEvent], eventToken.Value());
        notice[driver::event_notif::kInstall] = 0xFF;
        std::uint32_t returned = 0;
        // Leaves before the listener and the thread exist, so a refusal means no change watching
        // at all.
        if (!FDrvH->DeviceIoControl(driver::IOCTL_CHANGE_EVENT, notice, notice.size(), returned))
            return false;
        FEventInDriver = true;
    }
    // News from the inventory wakes the thread at once; otherwise it polls.
    FInventoryListener = FEnvironment.inventory->AddChangeListener([event = FCn] { event->Set(); });
    auto post = [this, liveness = FLiveness, dispatcher = FEnvironment.dispatcher] {
        IUiDispatcher& target = dispatcher ? *dispatcher : UiDispatcher();
        // The posted call may run after the connector is destroyed, so it carries its own
        // reference to the liveness record and uses this only after checking alive. Holding the
        // mutex during the rescan makes the destructor wait for it.
        target.Post([this, liveness] {
            const std::lock_guard lock(liveness->mutex);
            if (liveness->alive) DeviceArrivalOrRemoval();
        });
    };
    FChangeThread = std::make_unique<TDeviceChangeThread>([this] { return DriveLetterState(); },
                                                          post, FCn, FEnvironment.pollIntervalMs);
    return true;
}

bool TAspi::RemoveDeviceChangeHandler() {
    if (!FChangeThread) return true;
    // The id is reset to 0 in the same step, so it cannot be used to remove the listener twice.
    FEnvironment.inventory->RemoveChangeListener(std::exchange(FInventoryListener, 0));
    bool answer = false;
    if (FEventInDriver && FDrvH) {
        std::array<std::uint8_t, driver::event_notif::kSize> notice{};
        std::uint32_t returned = 0;
        // The notice is all zeros, so its install byte is 0 instead of the 0xFF that registered
        // the event. The result reports just this withdrawal: it is false when the driver held no
        // event, even though the thread is stopped below.
        answer =
            FDrvH->DeviceIoControl(driver::IOCTL_CHANGE_EVENT, notice, notice.size(), returned);
    }
    FEventInDriver = false;
    FChangeThread.reset(); // wakes the thread and joins it
    FCn.reset();
    return answer;
}

} // namespace pelvor
