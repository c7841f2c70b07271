/*
 * Implements the devices for the three ways of reaching a drive: the ASPI layer, the drive-access
 * driver and pass-through on a drive letter. Each constructor builds its transport, sets what it
 * knows about interface and position, and then calls Refresh, which sends commands through that
 * transport. The ASPI and driver devices also look up their letter and bus type there, while the
 * pass-through device starts from its letter. The driver device adds an exclusive claim on top of
 * the shared lock of TAbstractDevice, and the two are taken and released in opposite order.
 */
#include "drives/transport/transport_devices.h"

#include <unistd.h>

#include <array>
#include <cctype>

#include "drives/transport/aspi.h"
#include "foundation/byte_order.h"
#include "platform/aspi_layer/aspi_records.h"
#include "platform/drive_driver/driver_records.h"
#include "platform/mmc_opcodes.h"

namespace pelvor {
namespace {

namespace aspi = platform::aspi;
namespace driver = platform::drive_driver;

constexpr std::uint8_t kCdDvdDeviceType = 5;
const std::array<std::uint8_t, 6> kRezeroUnit{mmc::kRezeroUnit, 0, 0, 0, 0, 0};

} // namespace

// --- ASPI ---------------------------------------------------------------------------

TAspiDevice::TAspiDevice(TAspi& aParent, std::uint8_t aPort, std::uint8_t aHA, std::uint8_t aId,
                         std::uint8_t aLun, std::uint32_t aAlignMask, bool aResidualCount)
    : TAspiDevice(aParent,
                  std::make_shared<TAspiTransport>(
                      aParent.AspiLayerShared(),
                      TAspiTarget{aHA, aId, aLun, aAlignMask, aResidualCount}, aParent.Wait())) {
    FAlignMask = aAlignMask;
    SetInterface_Type(SIT_AspiDll);
    SetAddress(aPort, aHA, aId, aLun);
    // Refresh comes last because it looks up the mount point by the address set just above.
    Refresh();
}

// The base gets a copy of the pointer and the member takes the original, so both share one
// transport. The base is initialised first, which is why the move belongs in the member.
TAspiDevice::TAspiDevice(TAspi& aParent, std::shared_ptr<TAspiTransport> transport)
    : TConnectedDevice(aParent, transport), FTransport(std::move(transport)), FAlignMask(0) {}

void TAspiDevice::Refresh() {
    TAbstractDevice::Refresh();
    // The base refresh runs first because the device type tested here belongs to it. Other device
    // types, and devices whose connector has gone, keep their letter and bus type.
    if (DevType() != kCdDvdDeviceType || !FAspi) return;
    std::int32_t busType = 0;
    SetDosDevice(FAspi->NTFindMountPoint(Ha(), Id(), Lun(), busType));
    SetBusType(busType);
}

bool TAspiDevice::Rezero() {
    return FastSendCommand(kRezeroUnit, 2000, false, nullptr, 0);
}

bool TAspiDevice::Reset_device() {
    if (FTransport->Layer().GetASPI32DLLVersion() < 2) return false;
    std::array<std::uint8_t, aspi::reset::kSize> srb{};
    srb[aspi::kCmd] = aspi::SC_RESET_DEV;
    srb[aspi::kHaId] = Ha();
    srb[aspi::reset::kTarget] = Id();
    srb[aspi::reset::kLun] = Lun();
    // This block goes straight to the layer with no event attached. After a fixed pause of 100 ms
    // the status is read once, so a reset still pending by then is answered as false.
    FTransport->Layer().SendASPI32Command(srb);
    Wait().SleepMs(100);
    return srb[aspi::kStatus] == aspi::SS_COMP;
}

// --- drive driver -------------------------------------------------------------------

TDrvDevice::TDrvDevice(TAspi& aParent, std::int32_t aIndex)
    : TDrvDevice(aParent, aIndex,
                 std::make_shared<TDriverTransport>(aParent.Driver(),
                                                    static_cast<std::uint8_t>(aIndex))) {}

TDrvDevice::TDrvDevice(TAspi& aParent, std::int32_t aIndex,
                       std::shared_ptr<TDriverTransport> transport)
    : TConnectedDevice(aParent, transport), FTransport(std::move(transport)) {
    FIndex = aIndex;
    // The bus type is not known yet, so 0 is passed and the opcode decides the command length
    // until Refresh learns the real type.
    FTransport->SetSyncMode(aParent.SyncCmd(), 0);
    SetInterface_Type(SIT_Brevanne);
    Refresh();
}

TDrvDevice::~TDrvDevice() {
    // Gives back the driver claim and the shared lock while the transport still exists. Inside a
    // destructor the call resolves to this class's own version.
    Unclaim_exclusive_use();
}

void TDrvDevice::Refresh() {
    TAbstractDevice::Refresh();
    RefreshOnlineStatus();
    if (DevType() != kCdDvdDeviceType || !FAspi) return;
    std::array<std::uint8_t, driver::device_info::kSize> info{};
    StoreLE32(&info[driver::device_info::kIndex], static_cast<std::uint32_t>(FIndex));
    std::uint32_t returned = 0;
    // If the request fails, the letter, address and bus type from before stay in place.
    if (!FTransport->Request(driver::IOCTL_DEVICE_INFO, info, returned)) return;
    const char letter = static_cast<char>(info[driver::device_info::kLetter]);
    SetDosDevice(letter ? letter : '-');
    // The address comes from the connector's drive map, which is looked up by letter, so a drive
    // without one keeps its earlier address.
    if (letter) {
        const auto& entry = FAspi->DriveMapEntry(letter);
        SetAddress(entry.Scsi.PathId, entry.Scsi.PortNumber, entry.Scsi.TargetId, entry.Scsi.Lun);
    }
    SetBusType(info[driver::device_info::kBusType]);
    // In synchronous mode the bus type decides the command length, so the transport must be told
    // once it is known.
    FTransport->SetSyncMode(FAspi->SyncCmd(), GetBusType());
}

bool TDrvDevice::RefreshOnlineStatus() {
    // The first byte carries the index in and the online state out. A failed request counts as
    // offline, and the drive letter plays no part here, unlike in the base class.
    std::array<std::uint8_t, 4> state{static_cast<std::uint8_t>(FIndex)};
    std::uint32_t returned = 0;
    SetOnline(FTransport->Request(driver::IOCTL_ONLINE_STATE, state, returned) && state[0] != 0);
    return Online();
}

bool TDrvDevice::Rezero() {
    return Online() && FastSendCommand(kRezeroUnit, 0, false, nullptr, 0);
}

bool TDrvDevice::Reset_device() {
    std::array<std::uint8_t, 4> index{};
    StoreLE32(index.data(), static_cast<std::uint32_t>(FIndex));
    std::uint32_t returned = 0;
    return FTransport->Request(driver::IOCTL_RESET_DEVICE, index, returned);
}

void TDrvDevice::Nop() {
    std::array<std::uint8_t, 4> index{};
    StoreLE32(index.data(), static_cast<std::uint32_t>(FIndex));
    std::uint32_t returned = 0;
    FTransport->Request(driver::IOCTL_NOP, index, returned);
}

// The value field works both ways: it holds the request going in and the driver's answer coming
// out. The answer is written only when the request succeeded.
bool TDrvDevice::Standby(std::uint32_t value, std::uint32_t& answer) {
    std::array<std::uint8_t, driver::standby::kSize> record{};
    StoreLE32(&record[driver::standby::kLength], driver::standby::kSize);
    StoreLE32(&record[driver::standby::kValue], value);
    std::uint32_t returned = 0;
    if (!FTransport->Request(driver::IOCTL_STANDBY, record, returned)) return false;
    answer = LoadLE32(&record[driver::standby::kValue]);
    return true;
}

bool TDrvDevice::DisableStandby() {
    std::uint32_t answer = 0;
    // The answer runs opposite to the value sent: 0 is confirmed by a non-zero answer here, and 1
    // by a zero answer in EnableStandby.
    return Standby(0, answer) && answer != 0;
}

bool TDrvDevice::EnableStandby() {
    std::uint32_t answer = 1;
    return Standby(1, answer) && answer == 0;
}

bool TDrvDevice::ClaimRequest(bool claim, std::uint32_t tag) {
    std::array<std::uint8_t, driver::exclusive_use::kSize> record{};
    record[driver::exclusive_use::kIndex] = static_cast<std::uint8_t>(FIndex);
    record[driver::exclusive_use::kClaim] = claim ? 0xFF : 0;
    StoreLE32(&record[driver::exclusive_use::kTag], tag);
    std::uint32_t returned = 0;
    // Three things must hold: the request went through, a full record came back, and its claim
    // byte is non-zero. That byte means consent on return, so a release, sent with 0, also needs a
    // non-zero answer.
    return FTransport->Request(driver::IOCTL_EXCLUSIVE_USE, record, returned) &&
           returned == driver::exclusive_use::kSize && record[driver::exclusive_use::kClaim];
}

bool TDrvDevice::Claim_exclusive_use(bool Silent_Mode) {
    // Claims are not counted: a second call changes nothing, and a single release ends the claim.
    if (FPcExclusiveUseClaimed) return true;
    // Other programs know only the shared lock: take it first.
    if (!TAbstractDevice::Claim_exclusive_use(Silent_Mode)) return false;
    // The process ID serves as the tag. The driver gets it with the claim, with each direct
    // command and again with the release, so it must stay the same while the claim lasts.
    FCommandTag = static_cast<std::uint32_t>(getpid());
    FPcExclusiveUseClaimed = ClaimRequest(true, FCommandTag);
    if (!FPcExclusiveUseClaimed) {
        FCommandTag = 0;
        // The shared lock is given back when the driver refuses, so a failed claim does not leave
        // half of it held.
        TAbstractDevice::Unclaim_exclusive_use();
        return false;
    }
    FTransport->SetLockTag(FCommandTag);
    // The result is ignored: the claim stands even if standby could not be switched off.
    DisableStandby();
    return true;
}

bool TDrvDevice::Unclaim_exclusive_use() {
    if (!FPcExclusiveUseClaimed) return TAbstractDevice::Unclaim_exclusive_use();
    EnableStandby();
    // If the driver does not release, the flag, the tag and the shared lock are all kept, so the
    // call can be repeated with the same tag.
    if (!ClaimRequest(false, FCommandTag)) return false;
    FPcExclusiveUseClaimed = false;
    FCommandTag = 0;
    // The tag is cleared in the transport too; otherwise later direct commands would still carry
    // the ended claim.
    FTransport->SetLockTag(0);
    return TAbstractDevice::Unclaim_exclusive_use();
}

// --- pass-through -------------------------------------------------------------------

TSptiDevice::TSptiDevice(TAspi& aParent, char DosLetter, std::int32_t aIndex)
    : TConnectedDevice(aParent, std::make_shared<TPassThroughTransport>(
                                    aParent.OpenLetterTransport(DosLetter))) {
    SetInterface_Type(SIT_Spti);
    SetDosDevice(DosLetter);
    FIndex = aIndex;
    const auto& entry = aParent.DriveMapEntry(DosLetter);
    // An entry with a zero length means the drive map has no address for this letter, and the
    // device starts as offline.
    SetOnline(entry.Scsi.Length != 0);
    SetAddress(entry.Scsi.PathId, entry.Scsi.PortNumber, entry.Scsi.TargetId, entry.Scsi.Lun);
    SetBusType(entry.BusType);
    Refresh();
}

std::int32_t TSptiDevice::GetUnitCode() const {
    // The unit code is the upper-case letter's character code, so 'd' and 'D' both give 68. The
    // cast is needed because toupper is undefined for negative values other than EOF.
    return std::toupper(static_cast<unsigned char>(DosDevice()));
}

} // namespace pelvor
