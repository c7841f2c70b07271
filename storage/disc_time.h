// Date-times as disc structures and image trees hold them.
//
// A TDateTime is a day count since 1899-12-30 with the time of day as fraction, the form in
// which the image tree stores every time (always UTC, with the local offset kept beside it).
// The disc formats store broken-down fields, so composing and decomposing is exact to the
// millisecond here, and an impossible combination of fields is reported instead of wrapped.
#pragma once

#include <cstdint>
#include <ctime>

namespace pelvor {

using TDateTime = double;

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
std::int64_t DateTimeToUnixTime(TDateTime Value);
TDateTime UtcNow();

// Minutes to add to UTC to get the machine's local time, taken once per process so that every
// entry of a run carries the same offset.
std::int32_t LocalUtcOffsetMinutes();

constexpr double kMinutesPerDay = 1440.0;

} // namespace pelvor
