// Date-times as stored values and settings keep them: days since 1899-12-30 00:00 as a double, the
// fraction holding the time of day (before that day the integer part counts back and the fraction
// still counts forward). Composing and decomposing is exact to the millisecond.
#pragma once

#include <cstdint>

namespace pelvor {

using TDateTime = double;

constexpr double kMinutesPerDay = 1440.0;
constexpr std::int64_t kMsPerDay = 86'400'000;

struct TDateParts {
    int Year = 1899;
    int Month = 12;
    int Day = 30;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Millisecond = 0;
};

// False (and Result untouched) when the parts do not name a real instant (31 April, hour 24).
bool TryEncodeDateTime(const TDateParts& Parts, TDateTime& Result);
// The date-time of parts known to be valid.
TDateTime EncodeDateTime(const TDateParts& Parts);
// The parts of a date-time, rounded to the millisecond.
TDateParts DecodeDateTime(TDateTime Value);
// 0 = Sunday.
int DayOfWeek(TDateTime Value);

TDateTime UnixTimeToDateTime(std::int64_t Seconds, std::int64_t Nanoseconds = 0);
// The current local time.
TDateTime Now();

} // namespace pelvor
