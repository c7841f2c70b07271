/*
 * Checks the conversion between local time and UTC, which depends on two globals holding the same
 * zone bias in minutes and in days. The fixture lets a test replace both and restores them
 * afterwards, so the tests can run in any order.
 */
#include "foundation/date_time_utc.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

#include "platform/time_zone.h"

namespace pelvor {
namespace date_time_utc_test {

// Sets the start-up bias for one test and puts the real one back.
class DateTimeUtcTest : public ::testing::Test {
protected:
    // Both globals must change together, or the minutes and the days would describe different
    // zones; a day has 1440 minutes.
    void SetBias(std::int32_t minutes) {
        TimeZoneBiasMinutes = minutes;
        TimeZoneBiasDays = minutes / 1440.0;
    }
    void TearDown() override {
        TimeZoneBiasMinutes = saved_minutes_;
        TimeZoneBiasDays = saved_days_;
    }

    // Read when the fixture is constructed, before a test body can call SetBias.
    const std::int32_t saved_minutes_ = TimeZoneBiasMinutes;
    const double saved_days_ = TimeZoneBiasDays;
};

TEST_F(DateTimeUtcTest, StartUpBiasIsTheLocalZone) {
    EXPECT_EQ(TimeZoneBiasMinutes, platform::LocalTimeZoneBiasMinutes());
    EXPECT_DOUBLE_EQ(TimeZoneBiasDays, TimeZoneBiasMinutes / 1440.0);
}

TEST_F(DateTimeUtcTest, ConvertsWithTheBias) {
    const double noon = 45000.5; // 2023-03-15 12:00
    // The bias is what must be added to local time to get UTC: 300 minutes moves noon five hours
    // later, and -330 moves it five and a half hours earlier.
    const struct {
        std::int32_t bias;
        double utc; // of local noon
    } cases[] = {
        {0, noon}, {-60, noon - 1.0 / 24}, {300, noon + 5.0 / 24}, {-330, noon - 5.5 / 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bias);
        SetBias(c.bias);
        EXPECT_NEAR(LocalToUtc(noon), c.utc, 1e-9);
        EXPECT_NEAR(UtcToLocal(LocalToUtc(noon)), noon, 1e-9);
        // Zero stays exactly zero under each bias instead of being shifted.
        EXPECT_EQ(LocalToUtc(0), 0);
        EXPECT_EQ(UtcToLocal(0), 0);
    }
}

TEST_F(DateTimeUtcTest, NowUtcFollowsTheSystemClock) {
    SetBias(-120); // the bias must not change the answer
    // Day 25569 is 1 January 1970, where the system clock's seconds start. The ten-second
    // tolerance covers the whole-second clock and the gap between the two readings, yet a two-hour
    // bias error would still show.
    const double unix_now = 25569.0 + static_cast<double>(std::time(nullptr)) / 86400.0;
    EXPECT_NEAR(NowUtc(), unix_now, 10.0 / 86400);
}

} // namespace date_time_utc_test
} // namespace pelvor
