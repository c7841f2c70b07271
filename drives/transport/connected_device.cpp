/*
 * Ties a device's online state to the connector's current list of drive letters.
 */
#include "drives/transport/connected_device.h"

#include "drives/transport/aspi.h"

namespace pelvor {

TConnectedDevice::TConnectedDevice(TAspi& aParent,
                                   std::shared_ptr<platform::IScsiTransport> transport)
    : TAbstractDevice(std::move(transport), aParent.Wait()), FAspi(&aParent) {}

bool TConnectedDevice::RefreshOnlineStatus() {
    const char letter = DosDevice();
    // Without a connector or a real letter ('-' stands for none) the last known state is kept.
    if (FAspi && letter && letter != '-')
        SetOnline(FAspi->ListCdDrives().find(letter) != std::string::npos);
    return Online();
}

} // namespace pelvor
