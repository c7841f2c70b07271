/*
 * Checks the language, code page and locale lookups against known answers, including what each
 * gives for input it does not know. Language rows are compared by position, because one language
 * can fill several rows whose names alone would not tell them apart.
 */
#include <gtest/gtest.h>

#include "foundation/code_pages.h"
#include "foundation/iso639_table.h"
#include "foundation/locale_info.h"

namespace pelvor {
namespace language_tables_test {

// The subtraction is valid only for a pointer into the table itself, so lookups must return table
// rows and not copies. Null becomes -1, which the cases below use for "not found".
std::ptrdiff_t RowNumber(const TISO639_Table* row) {
    return row ? row - Iso639Rows().data() : -1;
}

TEST(Iso639Test, TableHoldsAllRows) {
    ASSERT_EQ(Iso639Rows().size(), 165u);
    EXPECT_STREQ(Iso639Rows()[0].latin_name, "Unspecified");
    EXPECT_EQ(Iso639Rows()[0].lcid, 0);
    EXPECT_STREQ(Iso639Rows()[164].Iso639_2, "zho");
}

TEST(Iso639Test, LooksUpCodes) {
    // Unknown, empty and overlong codes fall back to row 0 with an empty alpha-3 code. French has
    // two rows: "FR" stops at 41 (fre), while "fra" selects 42.
    const struct {
        const char* code;
        std::ptrdiff_t row;
        const char* alpha3;
    } cases[] = {
        {"FR", 41, "fre"}, {"fra", 42, "fra"}, {"xx", 0, ""},   {"", 0, ""},
        {"en", 30, "eng"}, {"DEU", 25, "deu"}, {"engl", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(RowNumber(&Iso639ByCode(c.code)), c.row);
        EXPECT_EQ(Iso639ToAlpha3(c.code), c.alpha3);
    }
    std::array<char, 2> bytes{};
    // A miss returns false yet still fills the buffer with "un", so callers must test the result
    // and not the bytes.
    EXPECT_FALSE(Iso639ToAlpha2Bytes("xx", bytes));
    EXPECT_EQ(std::string(bytes.data(), 2), "un");
    EXPECT_TRUE(Iso639ToAlpha2Bytes("ger", bytes));
    EXPECT_EQ(std::string(bytes.data(), 2), "de");
}

TEST(Iso639Test, FindsByCodeOrName) {
    const struct {
        const char* text;
        std::ptrdiff_t row; // -1: not found
    } cases[] = {
        {"fr", 41},      {"FR", -1}, // codes are compared exactly
        {"e", -1},       {"ger", 26},      {"english", 30},  {"ENGLISH", 30}, {"chinese_hanyu", -1},
        {"Deutsch", 25}, {"FRANÇAIS", 41}, {"РУССКИЙ", 117}, {"Klingon", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts as null, so a failed search has to leave it null to give -1. Names ignore case
        // even outside ASCII, unlike the codes.
        const TISO639_Table* row = nullptr;
        EXPECT_EQ(FindIso639(c.text, row), c.row >= 0);
        EXPECT_EQ(RowNumber(row), c.row);
    }
    EXPECT_EQ(RowNumber(FindIso639ByName("English (United States)")), 30);
    // Only a region in parentheses may be dropped to find a name; a bare "Chinese" matches no row.
    EXPECT_EQ(FindIso639ByName("Chinese"), nullptr);
}

TEST(Iso639Test, DisplayListPutsWeightedLanguagesFirst) {
    const auto list = Iso639DisplayList();
    const char* first[] = {"Unspecified", "English",   "Deutsch", "Français",  "Español",
                           "日本語",      "汉语/漢語", "中文",    "Português", "Italiano"};
    // Stops the test before the loop could index past a list that is too short.
    ASSERT_GT(list.size(), std::size(first));
    for (std::size_t i = 0; i < std::size(first); ++i)
        EXPECT_EQ(list[i].first, first[i]);
    // Each native name once.
    EXPECT_EQ(std::count_if(list.begin(), list.end(), [](auto& e) { return e.first == "Deutsch"; }),
              1);
}

TEST(CodePageTest, RightToLeftAndInstalledList) {
    EXPECT_TRUE(IsRightToLeftCodePage(1255));
    EXPECT_TRUE(IsRightToLeftCodePage(1256));
    EXPECT_FALSE(IsRightToLeftCodePage(1252));
    EXPECT_FALSE(IsRightToLeftCodePage(65001));
    const auto list = InstalledCodePages();
    ASSERT_FALSE(list.empty());
    // The entry for no code page comes first, and numbers are padded to five digits.
    EXPECT_EQ(list.front(), (std::pair<std::string, std::int32_t>{"00000 (No code page)", 0}));
    EXPECT_NE(std::find(list.begin(), list.end(),
                        std::pair<std::string, std::int32_t>{"01252 (ANSI - Latin I)", 1252}),
              list.end());
}

TEST(CodePageTest, ConvertsThroughIconv) {
    EXPECT_EQ(Utf8ToCodePage("caf\xC3\xA9", 1252), "caf\xE9");
    EXPECT_EQ(CodePageToUtf8("\xE0", 1255), "\xD7\x90");            // alef
    // A character the target cannot hold fails the whole conversion, with no substitute character;
    // an unknown code page gives the same empty result.
    EXPECT_EQ(Utf8ToCodePage("\xE2\x82\xAC", 28591), std::nullopt); // no euro in Latin-1
    EXPECT_EQ(Utf8ToCodePage("x", 12345), std::nullopt);
}

TEST(LocaleInfoTest, AnswersByLcid) {
    EXPECT_EQ(GetLocaleInfoText(0x040C, TLocaleInfo::EnglishCountryName), "France");
    EXPECT_EQ(GetLocaleInfoText(0x040C, TLocaleInfo::LocalisedLanguage), "French (France)");
    EXPECT_EQ(GetLocaleInfoText(0x12345, TLocaleInfo::EnglishLanguageName), "");
    EXPECT_EQ(LCIDToAnsiCodePage(0x0419), 1251);
    EXPECT_EQ(LCIDToAnsiCodePage(0x0439), 0); // Unicode only
    EXPECT_EQ(LCIDToAnsiCodePage(0x12345), kSystemAnsiCodePage);
    EXPECT_EQ(LCIDFromLocaleName("fr_FR.UTF-8"), 0x040Cu);
    // Encoding and modifier are ignored, and the unmatched country falls back to the language:
    // de_LU gives 0x0407, German (Germany).
    EXPECT_EQ(LCIDFromLocaleName("de_LU.UTF-8@euro"), 0x0407u);
    EXPECT_EQ(LCIDFromLocaleName("xx_YY"), 0u);
}

TEST(LocaleInfoTest, CaseFoldingFollowsTheLanguage) {
    EXPECT_EQ(LowerCaseForLCID("ÇA İSTANBUL I", 0x040C), "ça istanbul i");
    EXPECT_EQ(LowerCaseForLCID("İSTANBUL I", 0x041F), "istanbul ı");
    EXPECT_TRUE(SameTextForLCID("DİL", "dil", 0x041F));
    EXPECT_FALSE(SameTextForLCID("DIL", "dil", 0x041F));
    EXPECT_TRUE(SameTextForLCID("DIL", "dil", 0x0409));
}

} // namespace language_tables_test
} // namespace pelvor
