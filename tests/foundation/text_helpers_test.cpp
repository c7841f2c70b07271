/*
 * Checks small text functions: named placeholders, extraction between delimiters, clock texts,
 * name lists, packed version numbers and search and replace. They are independent of each other
 * and share no state, so each test stands alone. Most are tables of an input and its exact result,
 * where the odd rows fix the behaviour on empty, unclosed or unknown input.
 */
#include "foundation/text_helpers.h"

#include <gtest/gtest.h>
#include <limits>

#include "foundation/format.h"

namespace pelvor {
namespace text_helpers_test {

// The first brace group names the values in order and is removed; the names are then replaced in
// the text after it. With {h,m,s} and 1, 02, 03, the rest {h}:{m}:{s} becomes 1:02:03.
TEST(FormatNamedTest, ReplacesNamesOfTheFirstGroup) {
    const struct {
        const char* pattern;
        // A name without a value becomes empty, so {b}-{a} with only a = 1 gives -1. A name not in
        // the group stays as written. Names are replaced one after the other, which is why {a}
        // turning into {b} ends as B.
        std::vector<std::string> values;
        const char* expected;
    } cases[] = {
        {"{h,m,s}{h}:{m}:{s}", {"1", "02", "03"}, "1:02:03"},
        {"no braces", {"x"}, "no braces"},
        {"{}x", {"1"}, "{}x"},
        {"{a,b}{b}-{a}", {"1"}, "-1"},
        {"{a}x{a}{b}", {"7"}, "x7{b}"},
        {"lead {a}[{a}]", {"v"}, "[v]"},                   // text before the group is dropped
        {"{a b , c}{a}{b}{c}", {"1", "2", "3"}, "123"},    // blanks separate names too
        {"{\"x y\",z}<{x y}><{z}>", {"1", "2"}, "<1><2>"}, // quotes group one name
        {"{a,b}{a}", {"{b}", "B"}, "B"},                   // a value holding a later name
        {"{a}{A}{a}", {"v"}, "{A}v"},                      // names are case-sensitive
        {"{a", {"v"}, ""},                                 // an unclosed group takes the rest
        {"{message, time}{message} {time} seconds.", {"Closing", "5"}, "Closing 5 seconds."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(FormatNamed(c.pattern, c.values), c.expected);
    }
}

TEST(FormatNamedTest, SafeWideFormatFallsBackLikeSafeFormat) {
    // Arguments that do not fit give back the pattern unchanged instead of throwing.
    EXPECT_EQ(SafeWideFormat("%d items", "text"), "%d items");
    EXPECT_EQ(SafeWideFormat("%s: %d", "n", 2), "n: 2");
}

TEST(ExtractBetweenTest, MovesTheCursorPastWhatItTook) {
    std::string_view cursor = "ab{cd}ef{g}";
    // Text before the opening mark is skipped and lost: "ab" is in neither the result nor the
    // cursor.
    EXPECT_EQ(ExtractBetween(cursor, '{', '}'), "cd");
    EXPECT_EQ(cursor, "ef{g}");
    EXPECT_EQ(ExtractBetween(cursor, '{', '}'), "g");
    EXPECT_EQ(cursor, "");

    // A missing closing mark takes the rest, and a missing opening mark gives nothing. Both use up
    // the cursor, so a loop that runs until it is empty comes to an end.
    cursor = "x{open";
    EXPECT_EQ(ExtractBetween(cursor, '{', '}'), "open");
    EXPECT_EQ(cursor, "");
    cursor = "none";
    EXPECT_EQ(ExtractBetween(cursor, '{', '}'), "");
    EXPECT_EQ(cursor, "");
}

TEST(DurationTextTest, RoundsLikeTheClockShowsIt) {
    const struct {
        // Rounded to whole seconds before being split, so 59.6 becomes 60 and shows as 0:01:00,
        // not 0:00:60. A half goes to the even number: 2.5 gives 2.
        double seconds;
        const char* hms;
        // Has no hours field, so the minutes run on: 7500 seconds are 125:00.
        const char* ms;
    } cases[] = {
        {0, "0:00:00", "0:00"},       {59.4, "0:00:59", "0:59"},     {59.6, "0:01:00", "1:00"},
        {3599.7, "1:00:00", "60:00"}, {3723, "1:02:03", "62:03"},    {7500, "2:05:00", "125:00"},
        {2.5, "0:00:02", "0:02"},     {36000, "10:00:00", "600:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(SecondsToHmsText(c.seconds), c.hms);
        EXPECT_EQ(SecondsToMsText(c.seconds), c.ms);
    }
    // Neither value can be converted to whole seconds, so both show as zero.
    EXPECT_EQ(SecondsToHmsText(std::numeric_limits<double>::quiet_NaN()), "0:00:00");
    EXPECT_EQ(SecondsToMsText(std::numeric_limits<double>::infinity()), "0:00");
}

TEST(SplitNameListTest, SplitsAndLowerCasesAscii) {
    std::vector<std::string> list = {"stale"};
    // Comma and bar both separate, and empty pieces are dropped, unlike in split_text. The old
    // list is replaced and the result is its new size.
    EXPECT_EQ(SplitNameList(list, "MP3,Wav||ogg,"), 3);
    EXPECT_EQ(list, (std::vector<std::string>{"mp3", "wav", "ogg"}));
    EXPECT_EQ(SplitNameList(list, "ÉTÉ|A"), 2);
    EXPECT_EQ(list, (std::vector<std::string>{"ÉtÉ", "a"})); // only ASCII letters change
    EXPECT_EQ(SplitNameList(list, ""), 0);
    EXPECT_TRUE(list.empty());
}

TEST(PackedVersionTest, SplitsTheFourFields) {
    // The fields are 8, 8, 6 and 10 bits wide. The low half 0x0C05 splits into 3 (0x0C05 >> 10)
    // and 5 (the low ten bits).
    EXPECT_EQ(PackedVersionToStr(0x05020C05), "5.2.3.5");
    EXPECT_EQ(PackedVersionToStr(0xFFFFFFFF), "255.255.63.1023");
    EXPECT_EQ(PackedVersionToStr(0), "0.0.0.0");
}

TEST(ReplaceAllTest, ReplacesFirstOrEveryWithOrWithoutCase) {
    const struct {
        const char* text;
        const char* pattern;
        const char* replacement;
        // Without kReplaceEvery only the first match is replaced.
        unsigned flags;
        const char* expected;
    } cases[] = {
        {"a-b-c", "-", "+", 0, "a+b-c"},
        {"a-b-c", "-", "+", kReplaceEvery, "a+b+c"},
        {"aaa", "aa", "b", kReplaceEvery, "ba"}, // the input is scanned once
        {"ab", "b", "bb", kReplaceEvery, "abb"}, // replacements are not searched again
        {"Hello hello", "HELLO", "x", kReplaceEvery, "Hello hello"},
        {"Hello hello", "HELLO", "x", kReplaceEvery | kReplaceIgnoreCase, "x x"},
        {"Été été", "ÉTÉ", "x", kReplaceEvery | kReplaceIgnoreCase, "x x"},
        {"straße STRASSE", "SS", "-", kReplaceIgnoreCase, "straße STRA-E"},
        {"ıi", "I", "-", kReplaceEvery | kReplaceIgnoreCase, "--"}, // 2-byte ı matches 1-byte I
        {"", "a", "b", kReplaceEvery, ""},
        {"abc", "", "x", kReplaceEvery, "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ReplaceAll(c.text, c.pattern, c.replacement, c.flags), c.expected);
    }
}

} // namespace text_helpers_test
} // namespace pelvor
