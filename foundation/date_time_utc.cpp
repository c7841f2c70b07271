/*
 * Shifts date-times by the start-up bias and turns the system clock's millisecond count into a day
 * number.
 */
#include "foundation/date_time_utc.h"

#include <chrono>

namespace pelvor {
namespace {
constexpr double kUnixEpochDays = 25569.0; // 1970-01-01 as a TDateTime
} // namespace

TDateTime LocalToUtc(TDateTime local) {
    return local == 0 ? 0 : local + TimeZoneBiasDays;
}

TDateTime UtcToLocal(TDateTime utc) {
    return utc == 0 ? 0 : utc - TimeZoneBiasDays;
}

TDateTime NowUtc() {
    using namespace std::chrono;
    // The clock counts from 1970, so that day's number is added to the quotient.
    const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    return kUnixEpochDays + static_cast<double>(ms) / kMsPerDay;
}

} // namespace pelvor
