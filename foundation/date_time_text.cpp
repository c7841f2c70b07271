#include "foundation/date_time_text.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace pelvor {
namespace {

constexpr const char* kMonthNames[] = {"January",   "February", "March",    "April",
                                       "May",       "June",     "July",     "August",
                                       "September", "October",  "November", "December"};
constexpr const char* kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};
// Days from 1970-01-01 to 1899-12-30.
constexpr long kEpochOffset = -25569;

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long DaysFromCivil(long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468;
}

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

std::string Number(int value, int digits) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*d", digits, value);
    return buffer;
}

int Hour12(int hour) {
    return hour % 12 == 0 ? 12 : hour % 12;
}

std::size_t Run(std::string_view pattern, std::size_t pos, char letter) {
    std::size_t n = 0;
    while (pos + n < pattern.size() && (pattern[pos + n] | 0x20) == letter)
        ++n;
    return n;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if ((text[i] | 0x20) != (prefix[i] | 0x20)) return false;
    return true;
}

} // namespace

TDateTime EncodeDateTime(const DateTimeParts& p) {
    const long days =
        DaysFromCivil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day)) -
        kEpochOffset;
    const double time =
        ((p.hour * 60.0 + p.minute) * 60.0 + p.second + p.millisecond / 1000.0) / 86400.0;
    return days >= 0 ? days + time : days - time;
}

DateTimeParts DecodeDateTime(TDateTime value) {
    DateTimeParts p;
    const double whole = std::trunc(value);
    // Milliseconds of the day, rounded so that 0.1 s steps do not print as .099.
    long long ms = std::llround(std::fabs(value - whole) * 86400000.0);
    long days = static_cast<long>(whole);
    if (ms >= 86400000) {
        ms -= 86400000;
        days += value >= 0 ? 1 : -1;
    }
    CivilFromDays(days + kEpochOffset, p.year, p.month, p.day);
    p.day_of_week = static_cast<int>(((days + kEpochOffset) % 7 + 7 + 4) % 7);
    p.hour = static_cast<int>(ms / 3600000);
    p.minute = static_cast<int>(ms / 60000 % 60);
    p.second = static_cast<int>(ms / 1000 % 60);
    p.millisecond = static_cast<int>(ms % 1000);
    return p;
}

TDateTime Now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    return EncodeDateTime({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                           local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 1000000)});
}

std::string FormatDateTime(std::string_view pattern, TDateTime value) {
    const DateTimeParts p = DecodeDateTime(value);
    std::string out;
    bool after_hour = false;
    for (std::size_t pos = 0; pos < pattern.size();) {
        const char c = pattern[pos];
        const char lower = static_cast<char>(c | 0x20);
        if (c == '"' || c == '\'') {
            const std::size_t end = pattern.find(c, pos + 1);
            out += pattern.substr(pos + 1, end == std::string_view::npos ? end : end - pos - 1);
            pos = end == std::string_view::npos ? pattern.size() : end + 1;
            continue;
        }
        if (StartsWithNoCase(pattern.substr(pos), "am/pm")) {
            out += p.hour < 12 ? "am" : "pm";
            pos += 5;
            continue;
        }
        std::size_t n = (lower >= 'a' && lower <= 'z') ? Run(pattern, pos, lower) : 0;
        switch (lower) {
        case 'y':
            out += n <= 2 ? Number(p.year % 100, 2) : Number(p.year, 4);
            break;
        case 'm':
            if (after_hour && n <= 2)
                out += Number(p.minute, n == 2 ? 2 : 1);
            else if (n >= 4)
                out += kMonthNames[p.month - 1];
            else if (n == 3)
                out += std::string(kMonthNames[p.month - 1]).substr(0, 3);
            else
                out += Number(p.month, n == 2 ? 2 : 1);
            break;
        case 'd':
            if (n >= 6)
                out += FormatDateTime("dddd, mmmm d, yyyy", value);
            else if (n >= 4)
                out += kDayNames[p.day_of_week];
            else if (n == 3)
                out += std::string(kDayNames[p.day_of_week]).substr(0, 3);
            else
                out += Number(p.day, n == 2 ? 2 : 1);
            break;
        case 'h':
            out += Number(p.hour, n >= 2 ? 2 : 1);
            break;
        case 'n':
            out += Number(p.minute, n >= 2 ? 2 : 1);
            break;
        case 's':
            out += Number(p.second, n >= 2 ? 2 : 1);
            break;
        case 'z':
            out += n >= 3 ? Number(p.millisecond, 3) : Number(p.millisecond, 1);
            break;
        case 't':
            if (n >= 2)
                out += Number(Hour12(p.hour), 1) + ":" + Number(p.minute, 2) + ":" +
                       Number(p.second, 2) + (p.hour < 12 ? " AM" : " PM");
            else
                out += Number(Hour12(p.hour), 1) + ":" + Number(p.minute, 2) +
                       (p.hour < 12 ? " AM" : " PM");
            break;
        default:
            out += c;
            pos += 1;
            continue;
        }
        after_hour = lower == 'h';
        pos += n;
    }
    return out;
}

std::string DateTimeToEnUsText(TDateTime value) {
    const DateTimeParts p = DecodeDateTime(value);
    return std::to_string(p.month) + "/" + std::to_string(p.day) + "/" + Number(p.year, 4) + " " +
           std::to_string(Hour12(p.hour)) + ":" + Number(p.minute, 2) + ":" + Number(p.second, 2) +
           (p.hour < 12 ? " AM" : " PM");
}

std::optional<TDateTime> EnUsTextToDateTime(std::string_view text) {
    DateTimeParts p;
    char meridiem[3] = {};
    const std::string copy(text);
    int consumed = 0;
    const int fields = std::sscanf(copy.c_str(), "%d/%d/%d %d:%d:%d %2s%n", &p.month, &p.day,
                                   &p.year, &p.hour, &p.minute, &p.second, meridiem, &consumed);
    if (fields != 3 && fields != 7) return std::nullopt;
    if (fields == 7) {
        const std::string m = meridiem;
        if (p.hour < 1 || p.hour > 12 || (m != "AM" && m != "PM")) return std::nullopt;
        p.hour = p.hour % 12 + (m == "PM" ? 12 : 0);
    } else {
        p.hour = p.minute = p.second = 0;
    }
    if (p.month < 1 || p.month > 12 || p.day < 1 || p.day > 31 || p.year < 1 || p.year > 9999 ||
        p.minute < 0 || p.minute > 59 || p.second < 0 || p.second > 59)
        return std::nullopt;
    return EncodeDateTime(p);
}

std::string LongDateTimeText(TDateTime value) {
    return FormatDateTime("dddd, mmmm d, yyyy ", value) + FormatDateTime("tt", value);
}

} // namespace pelvor
