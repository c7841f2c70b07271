// The names of the peripheral device types of INQUIRY byte 0.
#pragma once

#include <cstdint>
#include <string>

namespace pelvor {

// Entry n (0-31) names device type n ("05 - CD-ROM drive"); entry 32 is "No device".
const std::string& PeripheralTypeText(std::size_t index);
inline constexpr std::size_t kPeripheralTypeTextCount = 33;

} // namespace pelvor
