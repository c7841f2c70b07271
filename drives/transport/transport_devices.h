// The devices of the three transports. Each builds its transport's records for every
// command (the transport objects do) and adds what only its transport can do: the ASPI
// bus-device reset, the driver's online state, standby and claim, the pass-through
// device's letter as its unit code.
#pragma once

#include <cstdint>
#include <memory>

#include "drives/transport/aspi_transport.h"
#include "drives/transport/connected_device.h"
#include "drives/transport/driver_transport.h"
#include "drives/transport/pass_through_transport.h"

namespace pelvor {

class TAspiDevice : public TConnectedDevice {
public:
    TAspiDevice(TAspi& aParent, std::uint8_t aPort, std::uint8_t aHA, std::uint8_t aId,
                std::uint8_t aLun, std::uint32_t aAlignMask, bool aResidualCount);

    void Refresh() override;
    bool Rezero() override;
    bool Reset_device() override;
    std::uint32_t GetAlignmentMask() const { return FAlignMask; }

private:
    TAspiDevice(TAspi& aParent, std::shared_ptr<TAspiTransport> transport);
    std::shared_ptr<TAspiTransport> FTransport;
    std::uint32_t FAlignMask;
};

class TDrvDevice : public TConnectedDevice {
public:
    TDrvDevice(TAspi& aParent, std::int32_t aIndex);
    ~TDrvDevice() override;

    void Refresh() override;
    bool RefreshOnlineStatus() override;
    bool Rezero() override;
    bool Reset_device() override;
    void Nop() override;
    bool DisableStandby();
    bool EnableStandby();
    // The driver's claim on top of the lock shared with other programs.
    bool Claim_exclusive_use(bool Silent_Mode) override;
    bool Unclaim_exclusive_use() override;

private:
    TDrvDevice(TAspi& aParent, std::int32_t aIndex, std::shared_ptr<TDriverTransport> transport);
    bool Standby(std::uint32_t value, std::uint32_t& answer);
    bool ClaimRequest(bool claim, std::uint32_t tag);

    std::shared_ptr<TDriverTransport> FTransport;
    std::uint32_t FCommandTag = 0;
    bool FPcExclusiveUseClaimed = false;
};

class TSptiDevice : public TConnectedDevice {
public:
    TSptiDevice(TAspi& aParent, char DosLetter, std::int32_t aIndex);

    std::int32_t GetUnitCode() const override;
};

} // namespace pelvor
