// The local time zone as the C library sees it (TZ, else /etc/localtime).
#pragma once

#include <cstdint>

namespace pelvor::platform {

// Minutes to add to a local time to get UTC at this moment, daylight saving included:
// -60 in Central European winter time, 300 in New York winter time.
std::int32_t LocalTimeZoneBiasMinutes();

} // namespace pelvor::platform
