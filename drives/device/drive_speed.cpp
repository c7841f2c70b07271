/*
 * Converts by dividing by or multiplying with a 1x rate, FFFFh marking a rate that has no factor.
 */
#include "drives/device/drive_speed.h"

#include <cmath>

namespace pelvor {

std::int32_t KBpsToSpeedFactor(std::uint16_t rate, float oneX) {
    if (rate == 0xFFFF) return -1;
    return static_cast<std::int32_t>(std::nearbyint(static_cast<float>(rate) / oneX));
}

std::uint16_t SpeedFactorToKBps(std::int32_t factor, float oneX) {
    if (factor < 0 || factor > 254) return 0xFFFF;
    return static_cast<std::uint16_t>(std::nearbyint(static_cast<float>(factor) * oneX));
}

std::int32_t KBpsToCdSpeed(std::uint16_t rate) {
    if (rate == 0xFFFF) return 0;
    for (const float oneX : CdSpeedFactors) {
        const float quotient = static_cast<float>(rate) / oneX;
        const float whole = std::nearbyint(quotient);
        // Comparing the quotient to one decimal gives the tolerance: 1385 / 176.4 rounds to 7.9
        // and fails, then 1385 / 173.125 is 8.
        if (std::nearbyint(quotient * 10.0f) / 10.0f == whole)
            return static_cast<std::int32_t>(whole);
    }
    return 0;
}

} // namespace pelvor
