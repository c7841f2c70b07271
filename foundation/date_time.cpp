/*
 * Converts between calendar parts and a day count stored as a double. Encoding and decoding pass
 * through whole days since 1970, shifted to the 1899 base by kEpochOffset. Decoding and the
 * weekday share Split, which separates the day from the time. Before the base day the time is
 * subtracted from the negative day number, and Split undoes this by using the size of the
 * fraction.
 */
#include "foundation/date_time.h"

#include <cmath>
#include <ctime>

namespace pelvor {
namespace {

// Days from 1970-01-01 to 1899-12-30.
constexpr long kEpochOffset = -25569;

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long DaysFromCivil(long y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day last and lets one formula give the day
    // of the year.
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01, so
    // 1970-01-01 yields 0.
    return era * 146097 + static_cast<long>(doe) - 719468;
}

// Inverse of DaysFromCivil. Day 0 gives year 369 of era 4 and day 306 of the March year, month
// index 10, which is January; January and February then add one to the year, giving 1970.
void CivilFromDays(long z, int& year, int& month, int& day) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// The month must be 1 to 12, as it indexes the array.
int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// The whole days and the milliseconds of the day of a date-time.
void Split(TDateTime value, long& days, long long& ms) {
    // Truncation goes towards zero, so -1.25 gives day -1 and 06:00.
    const double whole = std::trunc(value);
    // Rounded, so that 0.1 s steps do not come out as .099.
    ms = std::llround(std::fabs(value - whole) * static_cast<double>(kMsPerDay));
    days = static_cast<long>(whole);
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        days += value >= 0 ? 1 : -1;
    }
}

} // namespace

bool TryEncodeDateTime(const TDateParts& p, TDateTime& result) {
    // The month is checked before DaysInMonth uses it, so the order of these tests matters.
    if (p.Year < 1 || p.Year > 9999 || p.Month < 1 || p.Month > 12 || p.Day < 1 ||
        p.Day > DaysInMonth(p.Year, p.Month) || p.Hour < 0 || p.Hour > 23 || p.Minute < 0 ||
        p.Minute > 59 || p.Second < 0 || p.Second > 59 || p.Millisecond < 0 || p.Millisecond > 999)
        return false;
    result = EncodeDateTime(p);
    return true;
}

TDateTime EncodeDateTime(const TDateParts& p) {
    const long days =
        DaysFromCivil(p.Year, static_cast<unsigned>(p.Month), static_cast<unsigned>(p.Day)) -
        kEpochOffset;
    const double time =
        ((p.Hour * 60.0 + p.Minute) * 60.0 + p.Second + p.Millisecond / 1000.0) / 86400.0;
    // 1899-12-29 06:00 is day -1 and becomes -1.25, not -0.75.
    return days >= 0 ? days + time : days - time;
}

TDateParts DecodeDateTime(TDateTime value) {
    long days;
    long long ms;
    Split(value, days, ms);
    TDateParts p;
    CivilFromDays(days + kEpochOffset, p.Year, p.Month, p.Day);
    // 45,296,789 ms gives 12:34:56.789.
    p.Hour = static_cast<int>(ms / 3'600'000);
    p.Minute = static_cast<int>(ms / 60'000 % 60);
    p.Second = static_cast<int>(ms / 1000 % 60);
    p.Millisecond = static_cast<int>(ms % 1000);
    return p;
}

int DayOfWeek(TDateTime value) {
    long days;
    long long ms;
    Split(value, days, ms);
    // 1970-01-01 was a Thursday, hence the 4; adding 7 keeps the remainder from going negative.
    return static_cast<int>(((days + kEpochOffset) % 7 + 7 + 4) % 7);
}

TDateTime UnixTimeToDateTime(std::int64_t seconds, std::int64_t nanoseconds) {
    // No time zone is applied: 43200 seconds give 25569.5, noon UTC on 1970-01-01.
    return -kEpochOffset + (static_cast<double>(seconds) + nanoseconds / 1e9) / 86400.0;
}

TDateTime Now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // tm counts years from 1900 and months from 0; nanoseconds are cut, not rounded, to
    // milliseconds.
    return EncodeDateTime({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                           local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 1000000)});
}

} // namespace pelvor
