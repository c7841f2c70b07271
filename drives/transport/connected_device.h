// What the three transport devices share: the connector that found them (for the drive
// map and the letters) and their position in the transport's own numbering.
//
// A device may outlive its connector (an interface wrapper shares it): the connector
// detaches its devices when it goes, and a detached device keeps sending commands but
// no longer looks up letters.
#pragma once

#include <cstdint>
#include <memory>

#include "drives/device/abstract_device.h"

namespace pelvor {

class TAspi;

class TConnectedDevice : public TAbstractDevice {
public:
    TConnectedDevice(TAspi& aParent, std::shared_ptr<platform::IScsiTransport> transport);

    // The connector, or null once it has gone.
    TAspi* GetParent() const { return FAspi; }
    void DetachFromConnector() { FAspi = nullptr; }
    std::int32_t Index() const { return FIndex; }
    void SetIndex(std::int32_t index) { FIndex = index; }

    // With a letter: online while the letter is among the connector's drive letters.
    virtual bool RefreshOnlineStatus();

protected:
    TAspi* FAspi;
    std::int32_t FIndex = -1;
};

} // namespace pelvor
