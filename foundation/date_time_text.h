// Date-times as stored values and settings keep them (days since 1899-12-30, local time, the
// fraction of a day holding the time) and their texts: pattern formatting ("yyyy-mm-dd
// hh:nn:ss.zzz", "dddddd tt"...) and the en-US form stored in translation and master files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "foundation/date_time.h"

namespace pelvor {

// Tokens: yyyy yy mmmm mmm mm m dddddd dddd ddd dd d hh h nn n ss s zzz tt am/pm, text in
// double or single quotes kept as it is; "mm" after an hour token means minutes. Names are
// English.
std::string FormatDateTime(std::string_view pattern, TDateTime value);

// "12/10/2026 2:34:21 PM": the en-US short date and long time.
std::string DateTimeToEnUsText(TDateTime value);
// Reads that form back (the time is optional); nothing when the text does not parse.
std::optional<TDateTime> EnUsTextToDateTime(std::string_view text);
// The long date and long time: "Thursday, December 10, 2026 2:34:21 PM".
std::string LongDateTimeText(TDateTime value);

} // namespace pelvor
