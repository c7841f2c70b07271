// The pure rules of the update check: reading and comparing version texts, the version line
// of the update-information file, the poll period, and the facts of the usage request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/date_time.h"

namespace pelvor {

enum E_LastUpdateState {
    LUS_NeverDone = 0,
    LUS_Started = 1,
    LUS_NotYetDone = 2,
    LUS_UpToDate = 3,
    LUS_UpdateAvailable = 4,
    LUS_ServerNotReachable = 5,
};

// Below 0 when `a` is the older version, 0 when both are the same, above 0 when `a` is newer.
// The numbers are the runs of digits (blanks and tabs inside a run are dropped); any other
// character separates them, so "5, 0, 1, 2" equals "5.0.1.2", and a missing number counts 0.
int CompareVersions(std::string_view a, std::string_view b);

// The version on the first non-empty line of an update-information file: a hexadecimal
// packed version before "=" ("5000000=..." is 5.0.0.0), or a version text before a tab or
// alone. Nothing when that line holds no version (an error page, a blank file).
std::optional<std::string> PageVersion(const std::vector<std::string>& lines);

// The days between automatic checks a stored period stands for: 0 (every use), 7 or 30.
int PollPeriodOfStoredDays(std::int64_t stored);
// True when the whole days between the last check and now reach the period.
bool PollPeriodElapsed(TDateTime last_check, TDateTime now, int period_days);

// The update-information file with the running version on top ("version TAB
// YYYY/MM/DD HH:NN:SS") unless the file already names that version or a newer one.
// Nothing when the file stays as it is.
std::optional<std::vector<std::string>> LinesWithRunningVersion(std::vector<std::string> lines,
                                                                std::string_view running_version,
                                                                TDateTime now);

// What the usage request tells the maker's site.
struct TUsageFacts {
    std::string ProductName;
    std::string ComputerId; // "{...}", empty while the computer has no stored id
    std::int32_t ProductId = 0;
    std::string OsLanguage;
    std::string AppLanguage;
    std::string Version;
};
// The site's path the usage request goes to.
inline constexpr std::string_view kUsageRequestPath = "/zel_updater/";
// The query items in the order they are sent; none when a fact is missing.
std::vector<std::pair<std::string, std::string>> UsageQueryItems(const TUsageFacts& facts);

} // namespace pelvor
