// Values computed once when the program starts and read-only afterwards: the description of
// the operating system, the platform flags and the local time-zone bias.
#pragma once

#include <cstdint>
#include <string>

namespace pelvor {

// Flags of the old platforms the drive code once had to tell apart. Linux is none of them,
// so they stay false; they are kept so the callers' choices read as designed.
struct TOsFlags {
    bool IsWin9x = false;
    bool IsWin2000 = false;
    bool IsWinXP = false;
};

// One line naming the distribution and the kernel, for the log's header.
extern std::string OsDescription;
extern TOsFlags OsFlags;
// Minutes with UTC = local time + bias (-60 in Central European winter time), and the same
// as a fraction of a day. Daylight saving in force at start-up is included; the values are
// not refreshed when it changes while the program runs.
extern std::int32_t TimeZoneBiasMinutes;
extern double TimeZoneBiasDays;

// Fills OsDescription and OsFlags.
void BuildOsDescription();

// Fills every start-up value; runs once, before main (later calls do nothing).
void InitWindowsHelpers();

} // namespace pelvor
