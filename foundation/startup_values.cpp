#include "foundation/startup_values.h"

#include <mutex>

#include "platform/os_description.h"
#include "platform/time_zone.h"

namespace pelvor {

std::string OsDescription;
TOsFlags OsFlags;
std::int32_t TimeZoneBiasMinutes = 0;
double TimeZoneBiasDays = 0;

void BuildOsDescription() {
    OsDescription = platform::DescribeOperatingSystem();
    OsFlags = TOsFlags{};
}

void InitWindowsHelpers() {
    static std::once_flag once;
    std::call_once(once, [] {
        BuildOsDescription();
        TimeZoneBiasMinutes = platform::LocalTimeZoneBiasMinutes();
        TimeZoneBiasDays = TimeZoneBiasMinutes / 1440.0;
    });
}

namespace {
// Runs with the other static initialisers of the program, before any thread of the system.
const bool initialised = (InitWindowsHelpers(), true);
} // namespace

} // namespace pelvor
