// A drive handed to other modules as a reference-counted interface instead of a device
// object. IDevice forwards every call to the device; the wrapper shares ownership of the
// device, so the device stays alive as long as any wrapper of it does, even after the
// connector has dropped it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "drives/device/abstract_device.h"
#include "drives/device/dma_modes.h"
#include "drives/device/scsi_types.h"
#include "storage/stream_interfaces.h"

namespace pelvor {

// HRESULT values held as signed 32-bit numbers. The failure codes have the top bit set and so come
// out negative, which lets a caller test for failure with "< 0".
inline constexpr std::int32_t S_OK = 0;
inline constexpr std::int32_t E_NOTIMPL = static_cast<std::int32_t>(0x80004001);
inline constexpr std::int32_t E_INVALIDARG = static_cast<std::int32_t>(0x80070057);

// Strings come back by value, so a caller holds no reference into the device. A call added here
// must also be added to TDeviceWrapper, or that class turns abstract and can no longer be created.
class IDevice {
public:
    virtual ~IDevice() = default;
    virtual std::string UnitString() = 0;
    virtual std::string UnitStringWithStatus() = 0;
    virtual std::string EndUserFriendlyUnitString() = 0;
    virtual std::string EndUserFriendlyUnitStringWithStatus() = 0;
    virtual std::string DetailedReadyStatusAsString() = 0;
    // In SCSI a qualifier has a meaning only together with its additional sense code, and both
    // refine the sense key. The interface hands them over in three separate calls, not as one
    // snapshot.
    virtual std::uint8_t SenseKey() = 0;
    virtual std::uint8_t Asc() = 0;
    virtual std::uint8_t AscQ() = 0;
    virtual std::string GetSenseDetails() = 0;
    virtual SCSI_INTERFACE_TYPE Interface_Type() = 0;
    // TDeviceWrapper answers -1 for a device that is not a connected one, so check the sign before
    // using the value as a position.
    virtual std::int32_t Index() = 0;
    virtual char DosDevice() = 0;
    virtual bool Online() = 0;
    virtual std::int32_t UnitCode() = 0;
    virtual std::uint8_t Port() = 0;
    virtual std::uint8_t Ha() = 0;
    virtual std::uint8_t Id() = 0;
    virtual std::uint8_t Lun() = 0;
    virtual std::int32_t BusType() = 0;
    virtual std::string BusTypeName() = 0;
    virtual std::string VendorID() = 0;
    virtual std::string ProductID() = 0;
    virtual std::string ProductRev() = 0;
    virtual std::string FwDate() = 0;
    virtual TDeviceExclusiveUseState ExclusiveUseState() = 0;
    virtual std::string ExclusiveUseOwner() = 0;
    virtual DMA_entry Dma() = 0;
    virtual std::uint32_t CurrentDMA() = 0;
    virtual std::uint32_t BestDMA() = 0;
    virtual std::uint16_t CurrentProfile() = 0;
    virtual bool Ready(std::int32_t TimeOutSec) = 0;
    virtual TReadyStatus ReadyStatus(TDevBusyStatus& DevStatus) = 0;
    virtual bool OpenTray(bool WaitUntilOpened, std::int32_t TimeOutSec) = 0;
    virtual bool CloseTray(bool WaitUntilClosed, std::int32_t TimeOutSec) = 0;
    virtual bool Spinup() = 0;
    virtual bool SpinDown() = 0;
    virtual bool LockTray() = 0;
    virtual bool UnlockTray() = 0;
    virtual THookType TestAnyDvdHook() = 0;
    virtual bool Claim_exclusive_use(bool Silent_Mode) = 0;
    virtual bool Unclaim_exclusive_use() = 0;
    virtual bool ResetDma(std::uint32_t NewVal) = 0;
    virtual bool MediaProtectionStatus(std::uint8_t& protection, std::uint8_t& regionInfo) = 0;
    // Data is a bare pointer with its length beside it, unlike the two spans, so DataLen has to
    // match the buffer the caller really has. Dir_Out tells which way the data moves; one
    // non-const pointer serves both directions.
    virtual bool FastSendCommand(std::span<const std::uint8_t> Cdb, std::uint32_t TimeOutMs,
                                 bool Dir_Out, std::uint8_t* Data, std::uint32_t DataLen,
                                 std::span<std::uint8_t> SenseBuf) = 0;
    // A stream over the whole medium; E_INVALIDARG without an out reference.
    virtual std::int32_t GetStream(std::shared_ptr<IStream>* Stream) = 0;
};

// Holds nothing but its share of the device and adds neither a lock nor a null check to the
// forwarding calls. It must therefore be built with a non-null device, and the device's own
// threading rules apply unchanged. Two wrappers of one device act on the same state.
class TDeviceWrapper : public IDevice {
public:
    // Taking the pointer by value lets a caller move its own share in; the constructor moves it on
    // into FDevice.
    explicit TDeviceWrapper(std::shared_ptr<TAbstractDevice> ADevice);

    // The device's method takes an argument that the interface does not offer. It is fixed to true
    // here, so users of IDevice cannot ask for the other form.
    std::string UnitString() override { return FDevice->UnitString(true); }
    std::string UnitStringWithStatus() override { return FDevice->UnitStringWithStatus(); }
    std::string EndUserFriendlyUnitString() override {
        return FDevice->EndUserFriendlyUnitString();
    }
    std::string EndUserFriendlyUnitStringWithStatus() override {
        return FDevice->EndUserFriendlyUnitStringWithStatus();
    }
    std::string DetailedReadyStatusAsString() override {
        return FDevice->DetailedReadyStatusAsString();
    }
    std::uint8_t SenseKey() override { return FDevice->SenseKey(); }
    std::uint8_t Asc() override { return FDevice->Asc(); }
    std::uint8_t AscQ() override { return FDevice->AscQ(); }
    std::string GetSenseDetails() override { return FDevice->GetSenseDetails(); }
    SCSI_INTERFACE_TYPE Interface_Type() override { return FDevice->Interface_Type(); }
    // Defined in the source file because its cast needs the full TConnectedDevice type, which
    // keeps the transport header out of this one.
    std::int32_t Index() override;
    char DosDevice() override { return FDevice->DosDevice(); }
    bool Online() override { return FDevice->Online(); }
    // Some names differ between the two sides: UnitCode, BusType, BusTypeName, ExclusiveUseState,
    // ExclusiveUseOwner and Dma reach methods of the device that start with Get.
    std::int32_t UnitCode() override { return FDevice->GetUnitCode(); }
    std::uint8_t Port() override { return FDevice->Port(); }
    std::uint8_t Ha() override { return FDevice->Ha(); }
    std::uint8_t Id() override { return FDevice->Id(); }
    std::uint8_t Lun() override { return FDevice->Lun(); }
    std::int32_t BusType() override { return FDevice->GetBusType(); }
    std::string BusTypeName() override { return FDevice->GetBusTypeName(); }
    std::string VendorID() override { return FDevice->VendorID(); }
    std::string ProductID() override { return FDevice->ProductID(); }
    std::string ProductRev() override { return FDevice->ProductRev(); }
    std::string FwDate() override { return FDevice->FwDate(); }
    TDeviceExclusiveUseState ExclusiveUseState() override {
        return FDevice->GetExclusiveUseState();
    }
    std::string ExclusiveUseOwner() override { return FDevice->GetExclusiveUseOwner(); }
    DMA_entry Dma() override { return FDevice->GetDma(); }
    std::uint32_t CurrentDMA() override { return FDevice->CurrentDMA(); }
    std::uint32_t BestDMA() override { return FDevice->BestDMA(); }
    std::uint16_t CurrentProfile() override { return FDevice->CurrentProfile(); }
    bool Ready(std::int32_t TimeOutSec) override { return FDevice->Ready(TimeOutSec); }
    // The reference is passed on as it is, so whatever the device writes lands directly in the
    // caller's variable. MediaProtectionStatus treats its two results the same way.
    TReadyStatus ReadyStatus(TDevBusyStatus& DevStatus) override {
        return FDevice->ReadyStatus(DevStatus);
    }
    bool OpenTray(bool WaitUntilOpened, std::int32_t TimeOutSec) override {
        return FDevice->OpenTray(WaitUntilOpened, TimeOutSec);
    }
    bool CloseTray(bool WaitUntilClosed, std::int32_t TimeOutSec) override {
        return FDevice->CloseTray(WaitUntilClosed, TimeOutSec);
    }
    bool Spinup() override { return FDevice->Spinup(); }
    bool SpinDown() override { return FDevice->SpinDown(); }
    bool LockTray() override { return FDevice->LockTray(); }
    bool UnlockTray() override { return FDevice->UnlockTray(); }
    THookType TestAnyDvdHook() override { return FDevice->TestAnyDvdHook(); }
    // The wrapper keeps no note of a claim and does not give one back when it is destroyed, so the
    // caller has to pair this with Unclaim_exclusive_use.
    bool Claim_exclusive_use(bool Silent_Mode) override {
        return FDevice->Claim_exclusive_use(Silent_Mode);
    }
    bool Unclaim_exclusive_use() override { return FDevice->Unclaim_exclusive_use(); }
    bool ResetDma(std::uint32_t NewVal) override { return FDevice->ResetDma(NewVal); }
    bool MediaProtectionStatus(std::uint8_t& protection, std::uint8_t& regionInfo) override {
        return FDevice->MediaProtectionStatus(protection, regionInfo);
    }
    bool FastSendCommand(std::span<const std::uint8_t> Cdb, std::uint32_t TimeOutMs, bool Dir_Out,
                         std::uint8_t* Data, std::uint32_t DataLen,
                         std::span<std::uint8_t> SenseBuf) override {
        return FDevice->FastSendCommand(Cdb, TimeOutMs, Dir_Out, Data, DataLen, SenseBuf);
    }
    // Clears *Stream before anything else can fail, so a stream left there from an earlier call is
    // released even when the answer is an error. A maker that returns no stream gives E_NOTIMPL,
    // the same as having no maker.
    std::int32_t GetStream(std::shared_ptr<IStream>* Stream) override;

    // The reference is to the wrapper's own member and ends with the wrapper; copy the pointer to
    // keep the device longer.
    const std::shared_ptr<TAbstractDevice>& Device() const { return FDevice; }

private:
    std::shared_ptr<TAbstractDevice> FDevice;
};

// The stream over a whole medium comes from the disc-reading layer, which registers its
// maker here at start-up (an empty function unregisters it). Until one is registered,
// GetStream answers E_NOTIMPL with no stream.
using TDeviceStreamMaker =
    std::function<std::shared_ptr<IStream>(std::shared_ptr<TAbstractDevice>)>;
// Takes effect for existing wrappers too, because GetStream looks the maker up at each call. A
// GetStream that has already copied the old maker still calls it after the change, so whatever a
// maker captures must stay valid until such calls are over.
void SetDeviceStreamMaker(TDeviceStreamMaker maker);

// The receiving side of a walk over drives. Device arrives as a shared pointer, so an
// implementation may keep it after EnumDevice returns.
class TDeviceEnumeration {
public:
    virtual ~TDeviceEnumeration() = default;
    // The call returns nothing, so Stop, taken by reference, is the implementation's way to answer
    // the code that is walking the drives.
    virtual void EnumDevice(std::shared_ptr<IDevice> Device, bool ReadCDROM, bool ReadDVDROM,
                            bool ReadBD, bool WriteCDR, bool WriteDVDR, bool WriteBDR,
                            bool& Stop) = 0;
};

} // namespace pelvor
