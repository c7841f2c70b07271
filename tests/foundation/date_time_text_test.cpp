/*
 * Checks the conversion between day-count date values, their calendar parts and their text forms.
 * EncodeDateTime supplies the values that the formatting and parsing tests use, and the last test
 * pins the encoding itself to known day numbers.
 */
#include "foundation/date_time_text.h"

#include <gtest/gtest.h>

namespace pelvor {
namespace date_time_text_test {

TEST(DateTimeTextTest, FormatsPatterns) {
    const TDateTime t = EncodeDateTime({2026, 12, 10, 14, 34, 21, 7});
    // The letters mm mean the month after a year or day, but minutes after an hour. Hours run to
    // 24 unless the pattern asks for the 12-hour form, as tt does here, and quoted text is copied
    // literally.
    const struct {
        const char* pattern;
        const char* text;
    } cases[] = {
        {"yyyy-mm-dd hh:nn:ss", "2026-12-10 14:34:21"},
        {"yyyy-mm-dd hh:nn:ss.zzz", "2026-12-10 14:34:21.007"},
        {"dd-mmm hh:nn:ss.zzz", "10-Dec 14:34:21.007"},
        {"h:mm", "14:34"},
        {"dddddd tt", "Thursday, December 10, 2026 2:34:21 PM"},
        {"\"at\" hh", "at 14"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(FormatDateTime(c.pattern, t), c.text);
    }
}

TEST(DateTimeTextTest, EnUsFormRoundTrips) {
    const TDateTime t = EncodeDateTime({2026, 12, 10, 14, 34, 21, 0});
    EXPECT_EQ(DateTimeToEnUsText(t), "12/10/2026 2:34:21 PM");
    EXPECT_EQ(DateTimeToEnUsText(EncodeDateTime({2026, 1, 2, 0, 5, 0, 0})), "1/2/2026 12:05:00 AM");
    ASSERT_TRUE(EnUsTextToDateTime("12/10/2026 2:34:21 PM"));
    // The tolerance is in days: 1e-9 is about 0.09 milliseconds.
    EXPECT_NEAR(*EnUsTextToDateTime("12/10/2026 2:34:21 PM"), t, 1e-9);
    EXPECT_EQ(EnUsTextToDateTime("yesterday"), std::nullopt);
    EXPECT_EQ(EnUsTextToDateTime("13/40/2026 2:34:21 PM"), std::nullopt);
}

TEST(DateTimeTextTest, DecodesDaysAndTime) {
    EXPECT_EQ(EncodeDateTime({1899, 12, 30, 0, 0, 0, 0}), 0.0);
    // Day 0 is 30 December 1899, so 1 January 1900 is day 2 and noon adds half a day.
    EXPECT_EQ(EncodeDateTime({1900, 1, 1, 12, 0, 0, 0}), 2.5);
    const TDateParts p = DecodeDateTime(2.5);
    EXPECT_EQ(p.Year, 1900);
    EXPECT_EQ(p.Day, 1);
    EXPECT_EQ(p.Hour, 12);
    EXPECT_EQ(DayOfWeek(2.5), 1); // Monday
}

} // namespace date_time_text_test
} // namespace pelvor
