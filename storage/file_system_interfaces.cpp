/*
 * Converts between file times and date-times by splitting each into whole days and milliseconds of
 * the day, with the calendar date as the common ground. When a date can't be converted, one
 * direction falls back on the local clock and the other on 0. Anything finer than a millisecond is
 * lost.
 */
#include "storage/file_system_interfaces.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace pelvor {

namespace {

namespace chrono = std::chrono;

constexpr chrono::sys_days kFileTimeEpoch =
    chrono::sys_days{chrono::year{1601} / chrono::January / 1};
constexpr chrono::sys_days kDateTimeEpoch =
    chrono::sys_days{chrono::year{1899} / chrono::December / 30};
constexpr std::uint64_t kFileTicksPerMs = 10'000;
constexpr int kLastFileTimeYear = 30827;

// A date-time counts whole days from kDateTimeEpoch; before it the fraction still runs
// forward in the day, so noon of the day before is -1.5, not -0.5.
TDateTime EncodeDateTime(chrono::sys_days date, std::int64_t msOfDay) {
    const double wholeDays = static_cast<double>((date - kDateTimeEpoch).count());
    const double fraction = static_cast<double>(msOfDay) / kMsPerDay;
    return wholeDays < 0 ? wholeDays - fraction : wholeDays + fraction;
}

TDateTime NowLocal() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const chrono::sys_days date =
        chrono::sys_days{chrono::year{local.tm_year + 1900} / (local.tm_mon + 1) / local.tm_mday};
    return EncodeDateTime(date, (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 1000);
}

chrono::year CurrentLocalYear() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return chrono::year{local.tm_year + 1900};
}

} // namespace

TDateTime FileTimeToDateTime(TFileTime FileTime) {
    if (FileTime == 0) return 0;
    const std::uint64_t ms = FileTime / kFileTicksPerMs;
    const auto dayCount = static_cast<std::int64_t>(ms / kMsPerDay);
    chrono::year_month_day date{kFileTimeEpoch + chrono::days{dayCount}};
    if (int(date.year()) > kLastFileTimeYear) return NowLocal();
    if (int(date.year()) > 2100) {
        // Only the year is replaced, so 29 February may not exist in the new one; the ok() test
        // catches that.
        date = chrono::year_month_day{CurrentLocalYear(), date.month(), date.day()};
        if (!date.ok()) return NowLocal();
    }
    return EncodeDateTime(chrono::sys_days{date}, static_cast<std::int64_t>(ms % kMsPerDay));
}

TFileTime DateTimeToFileTime(TDateTime DateTime) {
    if (DateTime == 0 || !std::isfinite(DateTime)) return 0;
    // Truncation goes toward zero and the fraction loses its sign, which undoes EncodeDateTime:
    // -1.5 gives day -1 and noon.
    const double wholeDays = std::trunc(DateTime);
    // Keeps the day count within what the calendar's narrow year type can hold.
    if (std::abs(wholeDays) > 1e7) return 0;
    // Rounding can yield a full day of milliseconds; the sum below then carries into the next day
    // by itself.
    const auto msOfDay =
        static_cast<std::int64_t>(std::llround(std::abs(DateTime - wholeDays) * kMsPerDay));
    const chrono::sys_days date =
        kDateTimeEpoch + chrono::days{static_cast<std::int64_t>(wholeDays)};
    const chrono::year y = chrono::year_month_day{date}.year();
    if (y < chrono::year{1601} || y > chrono::year{kLastFileTimeYear}) return 0;
    const std::int64_t ms = (date - kFileTimeEpoch).count() * kMsPerDay + msOfDay;
    return static_cast<TFileTime>(ms) * kFileTicksPerMs;
}

} // namespace pelvor
