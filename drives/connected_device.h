// What the three transport devices share: the connector that found them (for the drive
// map and the letters) and their position in the transport's own numbering.
#pragma once

#include <cstdint>
#include <memory>

#include "drives/abstract_device.h"

namespace pelvor {

class TAspi;

class TConnectedDevice : public TAbstractDevice {
public:
    TConnectedDevice(TAspi& aParent, std::shared_ptr<platform::IScsiTransport> transport);

    TAspi& GetParent() const { return FAspi; }
    std::int32_t Index() const { return FIndex; }
    void SetIndex(std::int32_t index) { FIndex = index; }

    // With a letter: online while the letter is among the connector's drive letters.
    virtual bool RefreshOnlineStatus();

protected:
    TAspi& FAspi;
    std::int32_t FIndex = -1;
};

} // namespace pelvor
