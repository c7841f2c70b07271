/*
 * Checks text helpers used for localisation: a seeded hash, a Pascal-style quoting that turns
 * control characters into # codes, and a signature built from the placeholder letters of a format
 * text. Tables pair inputs with exact results. Quoting is tested in both directions, and the
 * signature also through the comparison of an English text with its translation.
 */
#include "foundation/localisation_text.h"

#include <gtest/gtest.h>

namespace pelvor {
namespace localisation_text_test {

TEST(HashLittleTest, MatchesStoredKeys) {
    EXPECT_EQ(hash_little("abc", 0), 0x1418AE1Au);
    EXPECT_EQ(hash_little("abcdefghijklm", 0), 0x11118C2Bu);
    // The seed has no effect on an empty text: its key stays 0.
    EXPECT_EQ(hash_little("", 0), 0u);
    EXPECT_EQ(hash_little("", 0x12345678), 0u);
    EXPECT_NE(hash_little("abc", 1), hash_little("abc", 0));
    // Hashing works on UTF-16 code units: a non-ASCII letter is one unit, not two bytes.
    EXPECT_NE(hash_little("\xC3\xA9", 0), hash_little("\xC3\x83\xC2\xA9", 0));
}

TEST(QuoteLiteralTest, EncodesQuotesAndControlCharacters) {
    const struct {
        const char* text;
        const char* quoted;
    } cases[] = {
        {"it's", "'it''s'"}, {"ab\r\ncd", "'ab'#13#10'cd'"}, {"", "''"},
        {"\t'", "''#9''''"}, {"end\n", "'end'#10'"},
    };
    // A control character closes the quote and a new one opens behind it, so a text ending in one
    // ends with a lone quote: "end\n" gives 'end'#10', which the reader must accept.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quoted);
        EXPECT_EQ(quote_literal(c.text), c.quoted);
        EXPECT_EQ(unquote_literal(c.quoted), c.text);
    }
}

TEST(QuoteLiteralTest, UnquotesLiteralsAndPassesPlainText) {
    const struct {
        const char* literal;
        std::string text;
    } cases[] = {
        {"Hello", "Hello"},      {"''", ""},       {"'a'#$41'b'", "aAb"}, {"'x'#13'''", "x\r'"},
        {"'ab' + 'cd'", "abcd"}, {"'a b'", "a b"}, {"#233", "\xC3\xA9"},  {"'ab'\r\nrest", "ab"},
        {"'open", "open"},
    };
    // Reading joins pieces across +, takes decimal and $ hex codes, and stops at a line break
    // behind the literal.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.literal);
        EXPECT_EQ(unquote_literal(c.literal), c.text);
    }
}

TEST(QuoteLiteralTest, RoundTripsAnyText) {
    const std::string texts[] = {"plain",        "''''", "\x01\x02'x'\x1F", "caf\xC3\xA9 #1 + 2",
                                 "trailing\r\n", "\n"};
    for (const std::string& text : texts)
        EXPECT_EQ(unquote_literal(quote_literal(text)), text);
}

TEST(FormatSignatureTest, CollectsPlaceholderLetters) {
    // Width and precision are accepted; a minus flag or an index such as 0: keeps the placeholder
    // out of the signature.
    const struct {
        const char* text;
        const char* signature;
    } cases[] = {
        {"%d files in %s", "DS"}, {"%.2f %s", "FS"},  {"%5.1f", "F"}, {"%-4u", ""}, {"%0:s", ""},
        {"100% done", ""},        {"100%% x%d", "D"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(format_signature(c.text), c.signature);
    }
    // 300 placeholders give 255 letters: the signature is capped.
    std::string many;
    for (int i = 0; i < 300; ++i)
        many += "%d ";
    EXPECT_EQ(format_signature(many), std::string(255, 'D'));
}

TEST(FormatSignatureTest, ComparesTranslations) {
    EXPECT_TRUE(same_format_signature("%d files", "%d fichiers"));
    EXPECT_FALSE(same_format_signature("%d files", "%s fichiers"));
    EXPECT_FALSE(same_format_signature("%d files", "%-4d fichiers"));
    // Neither text has a placeholder, yet the empty one does not match.
    EXPECT_FALSE(same_format_signature("", "no specifier"));
    EXPECT_TRUE(same_format_signature("", ""));
}

} // namespace localisation_text_test
} // namespace pelvor
