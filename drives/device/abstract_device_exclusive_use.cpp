// Exclusive use of a drive: the lock file shared with the other programs of the family,
// and the device node held open with O_EXCL, which fails while the disc is mounted.
#include <fcntl.h>
#include <unistd.h>

#include "drives/device/abstract_device.h"
#include "foundation/format.h"

namespace pelvor {

void TAbstractDevice::SetAddress(std::uint8_t Port, std::uint8_t Ha, std::uint8_t Id,
                                 std::uint8_t Lun) {
    Unclaim_exclusive_use();
    FPort = Port;
    FHa = Ha;
    FId = Id;
    FLun = Lun;
    FMtx = std::make_unique<platform::TUnitLockFile>(
        SafeFormat("BRAL_%.8x", static_cast<std::uint32_t>(GetUnitCode())));
}

bool TAbstractDevice::TryToReserve() {
    return FMtx && FMtx->TryAcquire();
}

bool TAbstractDevice::ReleaseDevice() {
    return FMtx && FMtx->Release();
}

// A claim holds exactly one acquisition of the shared lock however often it is repeated,
// and gives it back on every path that does not end in a claim, so one Unclaim always
// frees the drive for the other programs again.
bool TAbstractDevice::Claim_exclusive_use(bool Silent_Mode) {
    if (FFsCtlLock) return true;
    if (!FClaimHoldsLock) {
        if (!TryToReserve()) return false;
        FClaimHoldsLock = true;
    }
    if (Silent_Mode) return true;

    const char* path = FTransport ? FTransport->DevicePath() : "";
    if (path && *path) {
        FFsHandle = open(path, O_RDONLY | O_NONBLOCK | O_EXCL | O_CLOEXEC);
        if (FFsHandle < 0) {
            FClaimHoldsLock = false;
            ReleaseDevice();
            return false;
        }
    }
    FFsCtlLock = true;
    return true;
}

bool TAbstractDevice::Unclaim_exclusive_use() {
    if (FClaimHoldsLock) {
        FClaimHoldsLock = false;
        ReleaseDevice();
    }
    if (!FFsCtlLock) return FMtx != nullptr;
    if (FFsHandle >= 0) close(FFsHandle);
    FFsHandle = -1;
    FFsCtlLock = false;
    return true;
}

TDeviceExclusiveUseState TAbstractDevice::GetExclusiveUseState() {
    if (FFsCtlLock) return DEU_INTERNALLY_OWNED;
    if (!TryToReserve()) return DEU_EXTERNALLY_OWNED;
    ReleaseDevice();
    return DEU_INACTIVE;
}

std::string TAbstractDevice::GetExclusiveUseOwner() {
    switch (GetExclusiveUseState()) {
    case DEU_EXTERNALLY_OWNED:
        return "Another software";
    case DEU_INTERNALLY_OWNED:
        return "Pelvor";
    default:
        return "Nobody";
    }
}

} // namespace pelvor
