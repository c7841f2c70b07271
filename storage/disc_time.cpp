/*
 * Converts between broken-down date fields, Unix times and TDateTime, a count of days with the
 * time of day as its fraction. Both directions meet at whole days since 1970-01-01: encoding
 * checks the fields, then counts days and milliseconds, and decoding splits a rounded millisecond
 * total back into them. Nothing here keeps state.
 */
#include "storage/disc_time.h"

#include <cmath>

namespace pelvor {
namespace {

constexpr double kUnixEpochDays = 25569.0; // 1970-01-01 in TDateTime days
constexpr std::int64_t kMsPerDay = 86'400'000;

// Days since 1970-01-01 of a proleptic Gregorian date (civil calendar arithmetic).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Counting years from March puts the leap day last, so month lengths follow one formula. For
    // 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080, and 4 * 146097 + 135080
    // - 719468 is 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

} // namespace

bool TryEncodeDateTime(const TDateParts& p, TDateTime& result) {
    // The month is checked before DaysInMonth runs, which would index outside its table for month
    // 0 or 13.
    if (p.Year < 1 || p.Year > 9999 || p.Month < 1 || p.Month > 12 || p.Day < 1 ||
        p.Day > DaysInMonth(p.Year, p.Month) || p.Hour < 0 || p.Hour > 23 || p.Minute < 0 ||
        p.Minute > 59 || p.Second < 0 || p.Second > 59 || p.Millisecond < 0 || p.Millisecond > 999)
        return false;
    const std::int64_t days =
        DaysFromCivil(p.Year, static_cast<unsigned>(p.Month), static_cast<unsigned>(p.Day));
    const std::int64_t ms = ((p.Hour * 60 + p.Minute) * 60 + p.Second) * 1000 + p.Millisecond;
    result = static_cast<double>(days) + kUnixEpochDays + static_cast<double>(ms) / kMsPerDay;
    return true;
}

TDateParts DecodeDateTime(TDateTime value) {
    // Rounding the whole value once lets 23:59:59.9996 carry into the next day instead of giving a
    // second of 60.
    const auto total =
        static_cast<std::int64_t>(std::llround((value - kUnixEpochDays) * kMsPerDay));
    std::int64_t days = total / kMsPerDay;
    std::int64_t ms = total % kMsPerDay;
    // Before 1970 the remainder is negative: a total of -1 becomes day -1 with 86,399,999 ms,
    // which is 1969-12-31 23:59:59.999.
    if (ms < 0) {
        ms += kMsPerDay;
        --days;
    }
    TDateParts p;
    CivilFromDays(days, p.Year, p.Month, p.Day);
    p.Hour = static_cast<int>(ms / 3'600'000);
    p.Minute = static_cast<int>(ms / 60'000 % 60);
    p.Second = static_cast<int>(ms / 1000 % 60);
    p.Millisecond = static_cast<int>(ms % 1000);
    return p;
}

TDateTime UnixTimeToDateTime(std::int64_t seconds, std::int64_t nanoseconds) {
    return kUnixEpochDays + (static_cast<double>(seconds) + nanoseconds / 1e9) / 86400.0;
}

} // namespace pelvor
