// The narrow interface through which code outside the drive layer sends a raw command
// block to a device, without knowing the device classes.
#pragma once

#include <cstdint>
#include <span>

namespace pelvor {

class IScsiDevice {
public:
    virtual ~IScsiDevice() = default;
    // All bits set for success, 0 for failure; waits up to 360 s.
    virtual std::int32_t SendScsiCommand(std::span<const std::uint8_t> Cdb, bool DataOut,
                                         std::uint8_t* Data, std::uint32_t DataLen,
                                         std::span<std::uint8_t> Sense) = 0;
};

} // namespace pelvor
