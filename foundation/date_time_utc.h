// Conversion of date-time values between local time and UTC with the start-up bias.
#pragma once

#include "foundation/date_time.h"
#include "foundation/startup_values.h"

namespace pelvor {

// value + TimeZoneBiasDays; 0 (an unset date) stays 0.
TDateTime LocalToUtc(TDateTime local);
// value - TimeZoneBiasDays; 0 stays 0.
TDateTime UtcToLocal(TDateTime utc);
// The current time in UTC.
TDateTime NowUtc();

} // namespace pelvor
