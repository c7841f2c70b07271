// The connector: the one object through which the system reaches optical drives. It
// chooses a transport (the ASPI layer, the drive driver or pass-through), scans the
// drives into its device list, knows which letter each drive has, and watches drives
// arrive and leave on its change thread.
//
// Drives come from an inventory (the machine's drives and the configured virtual drives
// unless a test hands in its own); every transport reaches the same drives, and every
// drive keeps one letter whichever transport is in use.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drives/device/device_interface.h"
#include "drives/transport/abstract_aspi.h"
#include "drives/transport/aspi_host.h"
#include "drives/transport/device_change_thread.h"
#include "foundation/ui_dispatcher.h"
#include "platform/aspi_layer/aspi_layer.h"
#include "platform/drive_driver/drive_driver.h"
#include "platform/optical_drive_inventory.h"

namespace pelvor {

// What a connector is built over. Defaults are the machine's.
struct TAspiEnvironment {
    std::shared_ptr<platform::OpticalDriveInventory> inventory{}; // null: the machine's drives
    std::string aspiLibraryName = "NTAspi32.Dll";
    std::string driverDeviceName = "\\\\.\\brevanne0";
    IUiDispatcher* dispatcher = nullptr; // null: the installed one
    IDeviceWaitServices* wait = nullptr; // null: the system's
    std::uint32_t pollIntervalMs = 5000;
};

// One letter's entry of the drive map: the drive's address as the system sees it.
struct TINTERNAL_DRIVE_DESC {
    struct {
        std::uint8_t Length = 0;
        std::uint8_t PortNumber = 0, PathId = 0, TargetId = 0, Lun = 0;
    } Scsi;
    std::int32_t BusType = 0;
    bool ScsiAddressValid = false;
    bool BusTypeValid = false;
    std::string DosDevice; // the drive's identity
};

class TAspi : public TAbstractAspi {
public:
    explicit TAspi(TAspiEnvironment environment = {});
    ~TAspi() override;

    // --- transport ----------------------------------------------------------------
    bool Connect();
    bool Disconnect();
    bool BestConnect();
    // The transport the machine hive forces under the product's key ("ASPIMode",
    // "SPTIMode", "BrevanneMode", tested in that order), else the best one.
    bool ConnectAsConfigured(std::string_view productKey);
    bool Connected() const { return FConnected; }
    bool Drv_IsPresent() const;
    std::int32_t Drv_InternalRevision();
    bool Drv_NeedUpdate() { return Drv_InternalRevision() < 37; }
    bool Drv_Obsolete() { return Drv_InternalRevision() < 29; }
    std::string GetLogReport();
    // The machine hive's "Software\VEVA\Brevanne" value "LoadStep" (4 bytes) equal to 1.
    bool DriverLocked() const;
    void SetDriverLocked(bool locked);

    // --- devices ------------------------------------------------------------------
    void Scan_Devices(bool ClearFirst);
    void RefreshDosDevices();
    std::int32_t GetDeviceCount() const override {
        return static_cast<std::int32_t>(FDevices.size());
    }
    std::int32_t GetOnlineDeviceCount() const override { return FOnlineDeviceCount; }
    std::shared_ptr<TAbstractDevice> GetDevices(std::int32_t index) const;
    const std::vector<std::shared_ptr<TAbstractDevice>>& Devices() const { return FDevices; }
    std::int32_t HostCount() const { return static_cast<std::int32_t>(FHosts.size()); }
    const THost* GetHosts(std::int32_t index) const;
    std::int32_t DeviceIndex() const { return FDeviceIndex; }
    void SetDeviceIndex(std::int32_t index);
    std::int32_t HostIndex() const { return FHostIndex; }
    void SetHostIndex(std::int32_t index);
    std::int32_t DeviceUnitCode() const;
    void SetDeviceUnitCode(std::int32_t unitCode) { SelectDeviceById(unitCode); }
    std::int32_t GetDeviceIndex(const std::string& dS) const;

    SCSI_INTERFACE_TYPE Getcnx_interface() const override { return Fcnx_interface; }
    void Setcnx_interface(SCSI_INTERFACE_TYPE value) override;
    TAbstractDevice* GetSelectedDevice() const override;
    void SetSelectedDevice(const TAbstractDevice* device) override;
    bool HasSelectedDevice() const override;
    void RefreshDevicesOnlineStatus() override;
    void DeviceArrivalOrRemoval() override;
    char NTFindMountPoint(std::uint8_t aHa, std::uint8_t aId, std::uint8_t aLun,
                          std::int32_t& BusType) override;
    bool SelectDeviceById(std::int32_t UnitId) override;
    bool SelectDeviceByDosDevice(char DrvLetter) override;
    TAbstractDevice* GetDeviceByDosDevice(char DrvLetter) const override;
    TAbstractDevice* GetDeviceByUnitCode(std::int32_t UnitCode) const override;

    // One line per online device (only writers, and drives others hold, with
    // OnlyWriters), with the device's unit code; StringProc may change each text.
    using TDeviceList = std::vector<std::pair<std::string, std::int32_t>>;
    using TDeviceTextProc = std::function<void(TAbstractDevice& device, std::string& text)>;
    void BuildDeviceList(TDeviceList& L, bool OnlyWriters, bool HideBusyStatus,
                         const TDeviceTextProc& StringProc = {});

    // One wrapper per device, in list order, until the callback sets Stop.
    void Enum_Devices(TDeviceEnumeration& Enumerator);

    // --- drive letters ------------------------------------------------------------
    // The letters of the drives present now, in letter order ("DEF").
    std::string ListCdDrives();
    const TINTERNAL_DRIVE_DESC& DriveMapEntry(char letter) const;
    // The transport that reaches the drive with this letter (null when none).
    std::shared_ptr<platform::IScsiTransport> OpenLetterTransport(char letter);

    // --- change notification ------------------------------------------------------
    bool InstallDeviceChangeHandler();
    bool RemoveDeviceChangeHandler();

    // --- what the devices share -----------------------------------------------------
    const std::shared_ptr<platform::aspi::AspiLayer>& AspiLayerShared() const { return FAspiLayer; }
    const std::shared_ptr<platform::drive_driver::DriveDriver>& Driver() const { return FDrvH; }
    bool SyncCmd() const { return FSyncCmd; }
    IDeviceWaitServices* Wait() const { return FEnvironment.wait; }

private:
    bool ConnectAspi();
    bool ConnectDriver();
    bool ConnectTransport();
    void ScanAspi(bool ClearFirst);
    void ScanDriver(bool ClearFirst);
    void ScanSpti(bool ClearFirst);
    std::string DriveLetterState();
    static std::int32_t LetterIndex(char letter);

    TAspiEnvironment FEnvironment;
    std::array<TINTERNAL_DRIVE_DESC, 26> FDriveMap;
    std::array<std::optional<platform::OpticalDriveNode>, 26> FDriveNodes;
    SCSI_INTERFACE_TYPE Fcnx_interface = SIT_None;
    bool FConnected = false;
    std::vector<std::shared_ptr<TAbstractDevice>> FDevices;
    std::vector<std::unique_ptr<THost>> FHosts;
    std::int32_t FHostIndex = -1;
    std::int32_t FDeviceIndex = -1;
    std::shared_ptr<platform::aspi::AspiLayer> FAspiLayer;
    std::shared_ptr<platform::drive_driver::DriveDriver> FDrvH;
    bool FSyncCmd = false;
    std::string FDriveList;
    std::int32_t FOnlineDeviceCount = 0;

    // Change notification: the thread, the event the driver and the inventory signal,
    // and the flag the posted rescans check, so none runs after the connector is gone.
    struct TLiveness {
        std::mutex mutex;
        bool alive = true;
    };
    std::shared_ptr<TLiveness> FLiveness = std::make_shared<TLiveness>();
    std::shared_ptr<platform::CompletionEvent> FCn;
    std::unique_ptr<TDeviceChangeThread> FChangeThread;
    platform::OpticalDriveInventory::ListenerId FInventoryListener = 0;
    bool FEventInDriver = false;
};

} // namespace pelvor
