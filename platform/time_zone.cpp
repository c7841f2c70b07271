/*
 * Negates the C library's offset east of UTC, in seconds, and divides it into minutes: 19800 gives
 * -330.
 */
#include "platform/time_zone.h"

#include <ctime>

namespace pelvor::platform {

std::int32_t LocalTimeZoneBiasMinutes() {
    tzset();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local)) return 0;
    return static_cast<std::int32_t>(-local.tm_gmtoff / 60);
}

} // namespace pelvor::platform
