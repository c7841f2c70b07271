// Drive speeds between kB/s, as MMC reports them (FFFFh = the drive's maximum), and
// speed factors (1x, 2x, ...).
#pragma once

#include <array>
#include <cstdint>

namespace pelvor {

// The CD 1x rates drives use, tried in this order by KBpsToCdSpeed.
inline constexpr std::array<float, 4> CdSpeedFactors{176.4f, 173.125f, 168.75f, 166.2f};
inline constexpr float kCdSpeed1x = 176.4f;

// -1 for FFFFh, else the rate in whole factors of `oneX` (halves to even).
std::int32_t KBpsToSpeedFactor(std::uint16_t rate, float oneX);
// FFFFh for a factor below 0 or above 254, else factor x oneX (halves to even).
std::uint16_t SpeedFactorToKBps(std::int32_t factor, float oneX);
// The whole CD speed factor of a rate under the first 1x rate it is a whole multiple of
// (within 0.05); 0 for FFFFh or when it fits none.
std::int32_t KBpsToCdSpeed(std::uint16_t rate);

} // namespace pelvor
