// One optical drive as the rest of the system sees it: its address, its identity from
// INQUIRY, the sense of the last command and the MMC operations every caller needs.
//
// Every command goes through FastSendCommand, which hands it to the drive's transport
// (platform::IScsiTransport: SG_IO, a driver stand-in or a virtual drive). A failed
// command never raises: operations answer a Boolean and leave the sense in the device.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "drives/device/device_wait_services.h"
#include "drives/device/dma_modes.h"
#include "drives/device/scsi_device_interface.h"
#include "drives/device/scsi_types.h"
#include "platform/scsi_transport.h"
#include "platform/unit_lock_file.h"

namespace pelvor {

class TAbstractDevice : public IScsiDevice {
public:
    // `wait` and `dma` are borrowed and must outlive the device; null picks the system's.
    explicit TAbstractDevice(std::shared_ptr<platform::IScsiTransport> transport,
                             IDeviceWaitServices* wait = nullptr, IDmaTimingRecords* dma = nullptr);
    ~TAbstractDevice() override;
    TAbstractDevice(const TAbstractDevice&) = delete;
    TAbstractDevice& operator=(const TAbstractDevice&) = delete;

    // --- commands -------------------------------------------------------------------
    // Sends one command block; the sense of the command is captured in the device and,
    // when SenseBuf is not empty, copied there.
    virtual bool FastSendCommand(std::span<const std::uint8_t> Cdb, std::uint32_t TimeOutMs,
                                 bool Dir_Out, std::uint8_t* Data, std::uint32_t DataLen,
                                 std::span<std::uint8_t> SenseBuf = {});
    std::int32_t SendScsiCommand(std::span<const std::uint8_t> Cdb, bool DataOut,
                                 std::uint8_t* Data, std::uint32_t DataLen,
                                 std::span<std::uint8_t> Sense) override;
    // Takes the sense of a finished command: used when status >= 2 (except 12h) or the
    // buffer holds fixed-format sense; cleared otherwise. Answers whether status was good.
    bool SetSensefromSenseBuffer(std::span<const std::uint8_t> Sense, std::uint8_t Status);

    // INQUIRY: identity texts, device type, then ProbeModeSense10.
    virtual void Refresh();
    void ProbeModeSense10();

    bool Ready(std::int32_t TimeOutSec, std::span<std::uint8_t> Sb = {});
    TReadyStatus ReadyStatus(TDevBusyStatus& DevStatus);
    std::string DetailedReadyStatusAsString();
    bool WaitForNewlyInsertedMediaReadiness(std::int32_t TimeOutSec);
    bool Wait_Until_Long_Op_Finishes(std::uint32_t TimeOutMs);
    bool Request_Sense(std::uint8_t& aKey, std::uint8_t& aAsc, std::uint8_t& aAscQ,
                       std::span<std::uint8_t> SenseBuffer = {});
    bool GetMediaStatus(bool& MediaPresent, bool& DoorOrTrayOpen);
    bool IsTrayOpen();
    bool IsTrayClosedAndNoMediaInserted();
    bool IsTrayClosedAndInvalidMedia();

    bool OpenTray(bool WaitUntilOpened, std::int32_t TimeOutSec);
    bool CloseTray(bool WaitUntilClosed, std::int32_t TimeOutSec);
    bool Spinup();
    bool SpinDown();
    bool LockTray();
    bool UnlockTray();
    bool SynchronizeCache();
    bool GetRPCState(std::uint8_t& TypeCode, std::uint8_t& NumberOfResetAvailable,
                     std::uint8_t& NumberOfUserChangesAvailable, std::uint8_t& DriveRegionMask,
                     std::uint8_t& RpcScheme);
    // The profile of the inserted medium from GET CONFIGURATION; 0 when it cannot be read.
    std::uint16_t CurrentProfile();
    // The copy protection of a DVD (its protection-system type and region) or a BD (10h);
    // false when the drive is not ready or the structure cannot be read.
    bool MediaProtectionStatus(std::uint8_t& protection, std::uint8_t& regionInfo);
    // The time a READ(10) / READ(12) of BlkSize sectors at AtSector takes, in
    // microseconds; -1 when the read fails. Leaves MesureCmdTime switched on.
    std::int64_t GetReadTime(std::uint32_t AtSector, std::uint16_t BlkSize);
    std::int64_t GetRead12Time(std::uint32_t AtSector, std::uint16_t BlkSize);
    virtual bool Rezero() { return false; }
    virtual bool Reset_device() { return false; }
    virtual void Nop() {}

    // --- mode pages -----------------------------------------------------------------
    // Reads mode page `Page` into pData (the page itself, from its code byte, at most
    // pData.size() bytes). pData empty reads only the header and block descriptor.
    bool Mode_Sense(std::uint8_t Page, std::int32_t& sSize, std::uint8_t& SDens,
                    std::span<std::uint8_t> pData, std::uint8_t PageControlBit = 0,
                    std::uint8_t* PMediumType = nullptr);
    // Writes the page in pData (empty: none) with a block descriptor when sSize != 0.
    bool Mode_Select(std::int32_t sSize, std::uint8_t SDens, std::span<const std::uint8_t> pData);
    bool Select_sSize(std::int32_t sSize, std::uint8_t SDens);
    bool Sense_sSize(std::int32_t& sSize, std::uint8_t& SDens);

    // --- exclusive use --------------------------------------------------------------
    // The address also names the lock shared with the other programs ("BRAL_" + unit code).
    void SetAddress(std::uint8_t Port, std::uint8_t Ha, std::uint8_t Id, std::uint8_t Lun);
    bool TryToReserve();
    bool ReleaseDevice();
    virtual bool Claim_exclusive_use(bool Silent_Mode);
    virtual bool Unclaim_exclusive_use();
    bool Used_exclusively() const { return FFsCtlLock; }
    virtual TDeviceExclusiveUseState GetExclusiveUseState();
    virtual std::string GetExclusiveUseOwner();
    std::string LockName() const { return FMtx ? FMtx->Name() : std::string(); }

    // No outside read hook exists on Linux.
    THookType TestAnyDvdHook() const { return HOOK_ABSENT; }
    DMA_entry GetDma();
    bool ResetDma(std::uint32_t NewVal);

    // --- texts ----------------------------------------------------------------------
    std::string GetSenseDetails() const;
    std::string UnitString(bool aWithDevicePath) const;
    std::string UnitStringWithStatus();
    std::string EndUserFriendlyUnitString() const;
    std::string EndUserFriendlyUnitStringWithStatus();
    std::string UnitStringForDB() const;
    std::string GetUnitStringForNewDb() const;
    std::string GetBusTypeName() const;

    // --- properties -----------------------------------------------------------------
    virtual std::int32_t GetUnitCode() const;
    bool UnitMatches(std::int32_t UnitCode) const { return UnitCode == GetUnitCode(); }
    bool UnitMatches(std::uint8_t Ha, std::uint8_t Id, std::uint8_t Lun) const;
    bool UnitMatches(char Letter) const { return Letter != 0 && Letter == FDosDevice; }

    SCSI_INTERFACE_TYPE Interface_Type() const { return FInterface_Type; }
    void SetInterface_Type(SCSI_INTERFACE_TYPE type) { FInterface_Type = type; }
    bool Online() const { return FOnline; }
    void SetOnline(bool online) { FOnline = online; }
    bool AcceptModeSense10() const { return FAcceptModeSense10; }
    std::uint8_t Port() const { return FPort; }
    std::uint8_t Ha() const { return FHa; }
    std::uint8_t Id() const { return FId; }
    std::uint8_t Lun() const { return FLun; }
    char DosDevice() const { return FDosDevice; }
    void SetDosDevice(char letter) { FDosDevice = letter; }
    std::int32_t GetBusType() const { return FBusType; }
    void SetBusType(std::int32_t busType) { FBusType = busType; }
    std::uint8_t DevType() const { return FDevType; }
    std::uint8_t Standard_version() const { return FInqData.size() > 2 ? FInqData[2] : 0; }
    const std::vector<std::uint8_t>& GetInqData() const { return FInqData; }
    const std::string& VendorID() const { return FVendorID; }
    const std::string& ProductID() const { return FProductId; }
    const std::string& ProductRev() const { return FProductRev; }
    const std::string& FwDate() const { return FFwDate; }

    std::uint8_t SenseKey() const { return FSensekey; }
    std::uint8_t Asc() const { return FAsc; }
    std::uint8_t AscQ() const { return FAscQ; }
    std::uint8_t SenseAdditionnalLength() const { return FSenseAdditionnalLength; }
    std::uint8_t SenseCommandSpecificInfo() const { return FSenseCommandSpecificInfo; }
    std::uint8_t FieldReplaceableUnitCode() const { return FFieldReplaceableUnitCode; }
    std::int32_t SenseInfo() const { return FSenseInfo; }
    std::uint32_t SenseKeySpecific() const { return FSenseKeySpecific; }
    std::uint32_t GetDwSense() const;
    void SetDwSense(std::uint32_t value);

    bool MesureCmdTime() const { return FMesureCmdTime; }
    void SetMesureCmdTime(bool value);
    // Microseconds on the device's clock around the last command.
    std::int64_t CmdSubmitTime() const { return FCmdSubmitTime; }
    std::int64_t CmdCompleteTime() const { return FCmdCompleteTime; }
    std::int64_t CmdExecutionTime() const { return FCmdCompleteTime - FCmdSubmitTime; }
    bool LastCmdTimedOut() const { return FLastCmdTimedOut; }

    std::uint32_t CurrentDMA() const { return FCurrentDMA; }
    std::uint32_t BestDMA() const { return FBestDma; }

    // The raw sense bytes of the last command (zero after a good one).
    std::span<const std::uint8_t> LastSense() const { return FLastSense; }
    // Copies LastSense to a caller's buffer (zero-filled first; nothing when empty).
    void CopyLastSense(std::span<std::uint8_t> target) const;

    IDeviceWaitServices& Wait() { return *FWait; }

private:
    bool SendFixed(std::span<const std::uint8_t> Cdb, std::uint32_t TimeOutMs,
                   std::int32_t RetryByte1 = -1);
    std::int64_t TimedRead(std::span<const std::uint8_t> Cdb, std::uint16_t BlkSize);
    bool ModeSenseOnce(std::uint8_t Page, std::int32_t& sSize, std::uint8_t& SDens,
                       std::span<std::uint8_t> pData, std::uint8_t PageControlBit,
                       std::uint8_t* PMediumType);
    void ClearSense() { FSensekey = FAsc = FAscQ = 0; }
    std::string DmaPositionName() const;

    std::shared_ptr<platform::IScsiTransport> FTransport;
    IDeviceWaitServices* FWait;
    IDmaTimingRecords* FDma;

    std::uint8_t FDevType = 0;
    char FDosDevice = 0;
    std::uint8_t FPort = 0, FHa = 0, FId = 0, FLun = 0;
    std::string FVendorID, FProductId, FProductRev, FFwDate;
    std::array<std::uint8_t, 32> FLastSense{};
    std::uint8_t FSensekey = 0, FAsc = 0, FAscQ = 0;
    std::uint8_t FSenseCommandSpecificInfo = 0;
    std::uint8_t FFieldReplaceableUnitCode = 0;
    std::uint8_t FSenseAdditionnalLength = 0;
    std::int32_t FSenseInfo = 0;
    std::uint32_t FSenseKeySpecific = 0;
    std::uint32_t FBestDma = 0, FCurrentDMA = 0;
    bool FMesureCmdTime = false;
    std::int64_t FCmdSubmitTime = 0, FCmdCompleteTime = 0;
    bool FLastCmdTimedOut = false; // no transport reports a time-out apart from failing
    std::unique_ptr<platform::TUnitLockFile> FMtx;
    SCSI_INTERFACE_TYPE FInterface_Type = SIT_None;
    std::int32_t FBusType = 0;
    bool FOnline = true;
    std::vector<std::uint8_t> FInqData;
    bool FAcceptModeSense10 = true;
    int FFsHandle = -1;           // the device node held open with O_EXCL while claimed
    bool FFsCtlLock = false;      // exclusive use claimed by this object
    bool FClaimHoldsLock = false; // the claim holds one acquisition of FMtx
};

} // namespace pelvor
