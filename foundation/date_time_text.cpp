/*
 * Turns date-times into text by a letter pattern or in the fixed US form, and reads the US form
 * back. FormatDateTime decodes the value once and then walks the pattern, where a run of one
 * letter is a field and its length selects the style. Month and day names are built-in English, so
 * the output does not depend on the locale.
 */
#include "foundation/date_time_text.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace pelvor {
namespace {

constexpr const char* kMonthNames[] = {"January",   "February", "March",    "April",
                                       "May",       "June",     "July",     "August",
                                       "September", "October",  "November", "December"};
// Indexed by DayOfWeek, so Sunday must come first.
constexpr const char* kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};
// Pads with zeros up to the given digits but never cuts: 7 with two digits gives 07, while 2024
// stays 2024.
std::string Number(int value, int digits) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*d", digits, value);
    return buffer;
}

// 0 and 12 both give 12, and 13 gives 1.
int Hour12(int hour) {
    return hour % 12 == 0 ? 12 : hour % 12;
}

// Setting bit 0x20 folds ASCII capitals to lower case, so the letter passed in must be lower case.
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

std::string FormatDateTime(std::string_view pattern, TDateTime value) {
    const TDateParts p = DecodeDateTime(value);
    std::string out;
    // Lets m mean minutes directly after an hour field. Separators and quoted text leave it set,
    // so in "m/d h:mm" the first m is the month and the last two are minutes.
    bool after_hour = false;
    for (std::size_t pos = 0; pos < pattern.size();) {
        const char c = pattern[pos];
        const char lower = static_cast<char>(c | 0x20);
        if (c == '"' || c == '\'') {
            const std::size_t end = pattern.find(c, pos + 1);
            // Quoted text is copied without its quotes; if the closing quote is absent, the rest
            // of the pattern is taken as text.
            out += pattern.substr(pos + 1, end == std::string_view::npos ? end : end - pos - 1);
            pos = end == std::string_view::npos ? pattern.size() : end + 1;
            continue;
        }
        // Must come before the field letters, or the m's in it would be read as months.
        if (StartsWithNoCase(pattern.substr(pos), "am/pm")) {
            out += p.Hour < 12 ? "am" : "pm";
            pos += 5;
            continue;
        }
        // Each field letter below is in a to z, so n is at least 1 there and the loop moves on.
        std::size_t n = (lower >= 'a' && lower <= 'z') ? Run(pattern, pos, lower) : 0;
        switch (lower) {
        case 'y':
            // Up to two letters give the last two digits, more give four: 2024 becomes 24 or 2024.
            out += n <= 2 ? Number(p.Year % 100, 2) : Number(p.Year, 4);
            break;
        case 'm':
            if (after_hour && n <= 2)
                out += Number(p.Minute, n == 2 ? 2 : 1);
            else if (n >= 4)
                out += kMonthNames[p.Month - 1];
            else if (n == 3)
                out += std::string(kMonthNames[p.Month - 1]).substr(0, 3);
            else
                out += Number(p.Month, n == 2 ? 2 : 1);
            break;
        case 'd':
            // Six or more letters write the long date through a nested call, whose own pattern has
            // runs of at most four, so it goes no deeper.
            if (n >= 6)
                out += FormatDateTime("dddd, mmmm d, yyyy", value);
            else if (n >= 4)
                out += kDayNames[DayOfWeek(value)];
            else if (n == 3)
                out += std::string(kDayNames[DayOfWeek(value)]).substr(0, 3);
            else
                out += Number(p.Day, n == 2 ? 2 : 1);
            break;
        case 'h':
            out += Number(p.Hour, n >= 2 ? 2 : 1);
            break;
        case 'n':
            out += Number(p.Minute, n >= 2 ? 2 : 1);
            break;
        case 's':
            out += Number(p.Second, n >= 2 ? 2 : 1);
            break;
        case 'z':
            // Fewer than three letters write the milliseconds unpadded: 7 comes out as 7 rather
            // than 007.
            out += n >= 3 ? Number(p.Millisecond, 3) : Number(p.Millisecond, 1);
            break;
        case 't':
            if (n >= 2)
                out += Number(Hour12(p.Hour), 1) + ":" + Number(p.Minute, 2) + ":" +
                       Number(p.Second, 2) + (p.Hour < 12 ? " AM" : " PM");
            else
                out += Number(Hour12(p.Hour), 1) + ":" + Number(p.Minute, 2) +
                       (p.Hour < 12 ? " AM" : " PM");
            break;
        default:
            // Other characters are copied singly and skip the update of after_hour below.
            out += c;
            pos += 1;
            continue;
        }
        after_hour = lower == 'h';
        pos += n;
    }
    return out;
}

// Writes the form EnUsTextToDateTime reads, such as 1/5/2024 3:07:09 PM; milliseconds are dropped.
std::string DateTimeToEnUsText(TDateTime value) {
    const TDateParts p = DecodeDateTime(value);
    return std::to_string(p.Month) + "/" + std::to_string(p.Day) + "/" + Number(p.Year, 4) + " " +
           std::to_string(Hour12(p.Hour)) + ":" + Number(p.Minute, 2) + ":" + Number(p.Second, 2) +
           (p.Hour < 12 ? " AM" : " PM");
}

std::optional<TDateTime> EnUsTextToDateTime(std::string_view text) {
    TDateParts p;
    char meridiem[3] = {};
    // sscanf needs a terminated string, which a string_view does not promise.
    const std::string copy(text);
    int consumed = 0;
    const int fields = std::sscanf(copy.c_str(), "%d/%d/%d %d:%d:%d %2s%n", &p.Month, &p.Day,
                                   &p.Year, &p.Hour, &p.Minute, &p.Second, meridiem, &consumed);
    // Three fields are a date alone and seven a date with full time; a time that breaks off, as in
    // "1/5/2024 3:07", gives five and is refused.
    if (fields != 3 && fields != 7) return std::nullopt;
    if (fields == 7) {
        const std::string m = meridiem;
        if (p.Hour < 1 || p.Hour > 12 || (m != "AM" && m != "PM")) return std::nullopt;
        // The remainder turns 12 into 0 before the afternoon is added: 12 AM is 0, 12 PM is 12 and
        // 3 PM is 15.
        p.Hour = p.Hour % 12 + (m == "PM" ? 12 : 0);
    } else {
        p.Hour = p.Minute = p.Second = 0;
    }
    // The hour is not tested here because both branches above leave it within 0 to 23.
    if (p.Month < 1 || p.Month > 12 || p.Day < 1 || p.Day > 31 || p.Year < 1 || p.Year > 9999 ||
        p.Minute < 0 || p.Minute > 59 || p.Second < 0 || p.Second > 59)
        return std::nullopt;
    return EncodeDateTime(p);
}

// Gives, for example, Friday, January 5, 2024 3:07:09 PM; the blank between date and time is the
// last character of the first pattern.
std::string LongDateTimeText(TDateTime value) {
    return FormatDateTime("dddd, mmmm d, yyyy ", value) + FormatDateTime("tt", value);
}

} // namespace pelvor
