// Date-times as disc structures and image trees hold them.
//
// The image tree stores every time as a TDateTime in UTC, with the local offset (minus
// TimeZoneBiasMinutes) kept beside it. The disc formats store broken-down fields, so composing
// and decomposing is exact to the millisecond here, and an impossible combination of fields is
// reported instead of wrapped.
#pragma once

#include <cstdint>

#include "foundation/date_time_utc.h"

namespace pelvor {

struct TDateParts {
    int Year = 0;
    int Month = 0;
    int Day = 0;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Millisecond = 0;
};

// False (and Result untouched) when the parts do not name a real instant (31 April, hour 24).
bool TryEncodeDateTime(const TDateParts& Parts, TDateTime& Result);
// The parts of a date-time, rounded to the millisecond.
TDateParts DecodeDateTime(TDateTime Value);

TDateTime UnixTimeToDateTime(std::int64_t Seconds, std::int64_t Nanoseconds = 0);

constexpr double kMinutesPerDay = 1440.0;

} // namespace pelvor
