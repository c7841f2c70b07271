/*
 * Checks conversion between UTF-8 and UTF-16, the validity test, upper-casing and caseless search.
 * Conversion replaces broken input instead of refusing it, so a text is valid exactly when the
 * round trip returns the same bytes. Positions and lengths in the search are counted in bytes.
 */
#include "foundation/unicode_text.h"

#include <gtest/gtest.h>

namespace pelvor {
namespace unicode_text_test {

TEST(UnicodeTextTest, ConvertsBetweenUtf8AndUtf16) {
    const std::string texts[] = {"", "plain", "Été", "日本語", "😀 emoji", std::string("a\0b", 3)};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
    }
    EXPECT_EQ(Utf8ToUtf16("😀"), u"\xD83D\xDE00");
}

TEST(UnicodeTextTest, ReplacesWhatIsNotValid) {
    // The literal is split so that b is not read as one more hex digit of \xFF.
    EXPECT_EQ(Utf8ToUtf16("a\xFF"
                          "b"),
              u"a\xFFFD"
              "b");
    EXPECT_EQ(Utf8ToUtf16("\xC3"), u"\xFFFD");                     // cut short
    // Each rejected byte gets its own U+FFFD: two here, three for the encoded surrogate below.
    EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\xFFFD\xFFFD");           // overlong
    EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), u"\xFFFD\xFFFD\xFFFD"); // encoded surrogate
    EXPECT_EQ(Utf16ToUtf8(u"x\xD800y"), "x\xEF\xBF\xBDy");
    EXPECT_EQ(Utf16ToUtf8(u"\xDC00"), "\xEF\xBF\xBD");
}

// Valid exactly when the text comes back unchanged from UTF-16, whatever breaks it and where.
TEST(UnicodeTextTest, TellsValidTextAsTheRoundTripDoes) {
    // A genuine U+FFFD is among the texts, since finding one in the converted text must not by
    // itself count as broken input.
    const std::string texts[] = {
        "",
        "plain",
        "Été",
        "日本語",
        "😀 emoji",
        std::string("a\0b", 3),
        "\xEF\xBF\xBD",
        // the last code point
        "\xF4\x8F\xBF\xBF",
        // a lone or stray continuation, a sequence cut short
        "a\xFF",
        "\xC3",
        "\xC3x",
        "\x80",
        "é\xA9",
        "\xF0\x9F\x98",
        // overlong, a surrogate, past the last code point
        "\xC0\xAF",
        "\xE0\x80\xAF",
        "\xED\xA0\x80",
        "\xF4\x90\x80\x80",
    };

    for (const std::string& text : texts) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_EQ(IsValidUtf8(text), Utf16ToUtf8(Utf8ToUtf16(text)) == text);
    }
    EXPECT_TRUE(IsValidUtf8("Été"));
    EXPECT_FALSE(IsValidUtf8("\xC3"));
}

TEST(UnicodeTextTest, UpperCasesWholeCharacters) {
    EXPECT_EQ(Utf8UpperCase("anydvdtray.exe"), "ANYDVDTRAY.EXE");
    EXPECT_EQ(Utf8UpperCase("été σ ß"), "ÉTÉ Σ ß");
    // Unlike conversion, upper-casing passes an invalid byte through unchanged.
    EXPECT_EQ(Utf8UpperCase("a\xFFz"), "A\xFFZ");
}

TEST(UnicodeTextTest, FindsIgnoringCaseWithTheMatchedByteLength) {
    const TextMatch match = Utf8FindIgnoringCase("xx été", "ÉTÉ");
    EXPECT_EQ(match.position, 3u);
    // Five bytes for three letters: 2 + 1 + 2.
    EXPECT_EQ(match.length, 5u);
    // The search starts at byte 2 and so passes the match at 1, but the position still counts from
    // the start of the text.
    EXPECT_EQ(Utf8FindIgnoringCase("abcabc", "BC", 2).position, 4u);
    EXPECT_EQ(Utf8FindIgnoringCase("abc", "x").position, std::string_view::npos);
    EXPECT_EQ(Utf8FindIgnoringCase("abc", "").position, std::string_view::npos);
    EXPECT_EQ(Utf8FindIgnoringCase("a\xFF", "\xFF").position, 1u);
}

} // namespace unicode_text_test
} // namespace pelvor
