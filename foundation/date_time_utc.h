// Conversion of date-time values between local time and UTC with the start-up bias.
#pragma once

#include "foundation/startup_values.h"

namespace pelvor {

// Days since 1899-12-30 00:00, the fraction being the time of day.
using TDateTime = double;

// value + TimeZoneBiasDays; 0 (an unset date) stays 0.
TDateTime LocalToUtc(TDateTime local);
// value - TimeZoneBiasDays; 0 stays 0.
TDateTime UtcToLocal(TDateTime utc);
// The current time in UTC.
TDateTime NowUtc();

} // namespace pelvor
