// The short texts of byte counts and durations shown to the user (capacity bar, write
// messages, log memory figures). Unit words are translated, except in SizeToMbText.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/date_time_text.h"

namespace pelvor {

// A duration given as a fraction of a day: "1H2m3s" (compact) or "2 hours 1 minute 3 seconds";
// zero parts are left out, a zero duration gives the empty text, whole days count as hours.
std::string DurationToText(bool compact, TDateTime duration);
// "512 B", "1.50 KB", "1015 KB", "5.00 GB" (unit words translated where a translation exists).
std::string SizeToText(std::int64_t bytes);
// "0.5 MB", "3 MB".
std::string SizeToMbText(std::int64_t bytes);

} // namespace pelvor
