// The connector's abstract side: what the rest of the system asks of the object through
// which it reaches optical drives, whatever transport carries their commands.
//
// Arrival and removal of drives is reported through OnDeviceArrivalOrRemoval, always on
// the user-interface thread: the change thread posts the rescan through the dispatcher,
// so it runs there one at a time with the other users of the device list.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "drives/device/abstract_device.h"
#include "drives/device/scsi_types.h"

namespace pelvor {

class TAbstractAspi {
public:
    using TArrivalNotification = std::function<void(TAbstractAspi& sender)>;

    TAbstractAspi();
    virtual ~TAbstractAspi() = default;
    TAbstractAspi(const TAbstractAspi&) = delete;
    TAbstractAspi& operator=(const TAbstractAspi&) = delete;

    virtual SCSI_INTERFACE_TYPE Getcnx_interface() const = 0;
    virtual std::int32_t GetDeviceCount() const = 0;
    virtual std::int32_t GetOnlineDeviceCount() const = 0;
    virtual void Setcnx_interface(SCSI_INTERFACE_TYPE value) = 0;
    virtual TAbstractDevice* GetSelectedDevice() const = 0;
    virtual void SetSelectedDevice(const TAbstractDevice* device) = 0;
    virtual void SetLockName(std::string name) { FLockName = std::move(name); }
    // Rescan, refresh the online states, then tell the listener.
    virtual void DeviceArrivalOrRemoval();
    virtual void RefreshDevicesOnlineStatus() = 0;
    virtual bool HasSelectedDevice() const = 0;
    virtual char NTFindMountPoint(std::uint8_t aHa, std::uint8_t aId, std::uint8_t aLun,
                                  std::int32_t& BusType) = 0;
    virtual bool SelectDeviceById(std::int32_t UnitId) = 0;
    virtual bool SelectDeviceByDosDevice(char DrvLetter) = 0;
    virtual TAbstractDevice* GetDeviceByDosDevice(char DrvLetter) const = 0;
    virtual TAbstractDevice* GetDeviceByUnitCode(std::int32_t UnitCode) const = 0;

    bool dont_connect_if_old_driver() const { return Fdont_connect_if_old_driver; }
    void Setdont_connect_if_old_driver(bool value) { Fdont_connect_if_old_driver = value; }
    bool notify_device_arrival_removal() const { return Fnotify_device_arrival_removal; }
    void Setnotify_device_arrival_removal(bool value) { Fnotify_device_arrival_removal = value; }
    const TArrivalNotification& OnDeviceArrivalOrRemoval() const {
        return FOnDeviceArrivalOrRemoval;
    }
    void SetOnDeviceArrivalOrRemoval(TArrivalNotification handler) {
        FOnDeviceArrivalOrRemoval = std::move(handler);
    }
    const std::string& LockName() const { return FLockName; }
    bool Support_Spti_Locking() const { return FSupport_Spti_Locking; }
    std::thread::id ThreadId() const { return FThreadId; }

    // Exclusive access to a drive through its node (O_EXCL) works unless the user's key
    // "Software\Zel\Doziroz_IDI\CheckSptiLocking" says "NoSptiLocking".
    bool Check_Spti_Lock_Support();

protected:
    std::thread::id FThreadId;
    TArrivalNotification FOnDeviceArrivalOrRemoval;
    bool Fnotify_device_arrival_removal = true;
    bool Fdont_connect_if_old_driver = false;
    std::string FLockName;
    bool FSupport_Spti_Locking = false;
};

// "<program file>_<process id, 6 digits>" kept to the characters a lock name may hold,
// at most 63 of them.
std::string MakeLockName(const std::string& programFile, std::int64_t processId);

} // namespace pelvor
