/*
 * Checks how durations and byte counts become display text. Each table row feeds one input to the
 * formatter and compares the whole string, using the expected text as the trace label. The last
 * test publishes translations that SizeToText then picks up without being passed them; the other
 * tests expect English units, so no translator may stay registered after it.
 */
#include "foundation/size_texts.h"

#include <gtest/gtest.h>

#include <memory>

#include "foundation/translation_snapshot.h"

namespace pelvor {
namespace size_texts_test {

// Durations are fractions of a day: Hms(25, 0, 0) is 90000 / 86400, about 1.04.
TDateTime Hms(double h, double m, double s) {
    return (h * 3600 + m * 60 + s) / 86400.0;
}

TEST(SizeTextsTest, DurationTexts) {
    const struct {
        bool compact;
        TDateTime value;
        const char* text;
    } cases[] = {
        {true, Hms(1, 2, 3), "1H2m3s"},
        {true, Hms(1, 0, 5), "1H5s"},
        {true, Hms(25, 0, 0), "25H"}, // whole days are not lost
        {true, Hms(49, 30, 0), "49H30m"},
        {true, 0, ""},
        {true, -Hms(0, 1, 30), "-1m30s"},
        {false, Hms(2, 1, 0), "2 hours 1 minute"},
        {false, Hms(1, 2, 1), "1 hour 2 minutes 1 second"},
        {false, Hms(0, 0, 59), " 59 seconds"},
        {false, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DurationToText(c.compact, c.value), c.text);
    }
}

TEST(SizeTextsTest, SizeTexts) {
    const struct {
        std::int64_t bytes;
        // Units step by 1024 and TB is the last one, so 2000LL << 40 stays 2000 TB. 1040000 / 1024
        // is about 1015.6 and prints as 1015, cut rather than rounded.
        const char* text;
    } cases[] = {
        {512, "512 B"},
        {0, "0 B"},
        {-5, "-5 B"}, // not shown as a huge unsigned count
        {1536, "1.50 KB"},
        {1040000, "1015 KB"},
        {5LL << 30, "5.00 GB"},
        {3LL << 40, "3.00 TB"},
        {2000LL << 40, "2000 TB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SizeToText(c.bytes), c.text);
    }
}

TEST(SizeTextsTest, MegabyteTexts) {
    EXPECT_EQ(SizeToMbText(524288), "0.5 MB");
    EXPECT_EQ(SizeToMbText(3500000), "3 MB");
    EXPECT_EQ(SizeToMbText(0), "0 MB");
}

// The translation files key on the old unit words: a translated unit is shown as translated,
// an untranslated one in the desktop's spelling.
TEST(SizeTextsTest, UnitWordsStayCatalogueKeys) {
    // The address of this variable is the token that ties registering, publishing and
    // unregistering together.
    const int owner = 0;
    ASSERT_TRUE(RegisterTranslator(&owner));
    auto snapshot = std::make_shared<TranslationSnapshot>();
    // There is no entry for kilobytes, so 2048 bytes must fall back to KB.
    snapshot->texts = {{"Mb.", "Mo"}, {"b.", "o"}};
    PublishTranslations(&owner, snapshot);
    const std::string megabytes = SizeToText(3LL << 20);
    const std::string bytes = SizeToText(12);
    const std::string kilobytes = SizeToText(2048);
    UnregisterTranslator(&owner);
    EXPECT_EQ(megabytes, "3.00 Mo");
    EXPECT_EQ(bytes, "12 o");
    EXPECT_EQ(kilobytes, "2.00 KB");
}

} // namespace size_texts_test
} // namespace pelvor
