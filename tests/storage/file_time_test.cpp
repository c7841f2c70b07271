/*
 * Converts between file times, counted in 100 ns ticks, and date-times, counted in days with a
 * fraction, and checks the edges of both ranges.
 */
#include <ctime>

#include <gtest/gtest.h>

#include "storage/file_system_interfaces.h"

namespace pelvor {
namespace file_time_test {

// 100 ns units from 1601-01-01 to 1970-01-01.
constexpr TFileTime kUnixEpoch = 116'444'736'000'000'000ULL;
// 86,400 seconds times 10,000,000 ticks.
constexpr TFileTime kTicksPerDay = 864'000'000'000ULL;
// 1970-01-01 as a date-time (days from 1899-12-30).
constexpr double kUnixEpochDays = 25569.0;

TEST(FileTimeTest, ConvertsBothWays) {
    // Zero stands for itself in both directions and is not taken as the first day of 1601.
    EXPECT_EQ(FileTimeToDateTime(0), 0.0);
    EXPECT_EQ(DateTimeToFileTime(0), 0u);
    EXPECT_DOUBLE_EQ(FileTimeToDateTime(kUnixEpoch), kUnixEpochDays);
    EXPECT_DOUBLE_EQ(FileTimeToDateTime(kUnixEpoch + kTicksPerDay / 2), kUnixEpochDays + 0.5);
    EXPECT_EQ(DateTimeToFileTime(kUnixEpochDays + 0.25), kUnixEpoch + kTicksPerDay / 4);
    // Before 1899-12-30 the fraction still counts forward in the day.
    EXPECT_DOUBLE_EQ(FileTimeToDateTime(kUnixEpoch - 25570 * kTicksPerDay + kTicksPerDay / 2),
                     -1.5);
    // -1.5 means day -1 plus half a day forward, that is noon on 1899-12-29. A plain product of
    // days and ticks would land a day earlier.
    EXPECT_EQ(DateTimeToFileTime(-1.5), kUnixEpoch - 25570 * kTicksPerDay + kTicksPerDay / 2);
    EXPECT_EQ(DateTimeToFileTime(-200000.0), 0u); // before 1601
}

TEST(FileTimeTest, YearBeyond2100TakesTheCurrentYear) {
    // 2200-03-01 00:00: days from 1970-01-01.
    const TFileTime march2200 = kUnixEpoch + 84'065ULL * kTicksPerDay;
    const TDateTime converted = FileTimeToDateTime(march2200);
    const auto seconds = static_cast<std::time_t>((converted - kUnixEpochDays) * 86400.0);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Month and day survive while the year is replaced. The first of March exists in every year,
    // so the result does not depend on leap years.
    EXPECT_EQ(utc.tm_year, local.tm_year);
    EXPECT_EQ(utc.tm_mon, 2);
    EXPECT_EQ(utc.tm_mday, 1);
}

} // namespace file_time_test
} // namespace pelvor
