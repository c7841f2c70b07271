/*
 * Answers questions about locales from a table built into the program instead of asking the
 * operating system. An environment variable such as LANG is turned into an LCID by a scan of the
 * table's tags, and that LCID is then the key for looking up names and code pages. Case folding
 * does not use the table: it needs only the language bits of the LCID and a C library locale
 * handle, which is created on first use and is the one piece of state kept between calls. The
 * order of the rows matters, because the first row of a language stands in for its unlisted
 * countries.
 */
#include "foundation/locale_info.h"

#include <clocale>
#include <cstdlib>
#include <cwctype>
#include <locale.h>

#include "foundation/unicode_text.h"

namespace pelvor {
namespace {

// One known locale. When adding a row, keep each LCID unique, since the lookup stops at the first
// match, and put a language's default country before its others.
struct LocaleRow {
    std::uint32_t lcid;
    // Language and country joined by a hyphen. LCIDFromLocaleName compares it exactly, including
    // letter case, after changing underscores to hyphens.
    const char* tag;
    const char* english_language;
    const char* english_country;
    const char* native_language;
    const char* native_country;
    // 0 marks a language that has no ANSI code page, such as Hindi.
    std::int32_t ansi_code_page;
};

// Main locales of the languages the program is translated into or meets in streams.
constexpr LocaleRow kLocales[] = {
    {0x0409, "en-US", "English", "United States", "English", "United States", 1252},
    {0x0809, "en-GB", "English", "United Kingdom", "English", "United Kingdom", 1252},
    {0x040C, "fr-FR", "French", "France", "français", "France", 1252},
    {0x080C, "fr-BE", "French", "Belgium", "français", "Belgique", 1252},
    {0x0C0C, "fr-CA", "French", "Canada", "français", "Canada", 1252},
    {0x100C, "fr-CH", "French", "Switzerland", "français", "Suisse", 1252},
    {0x0407, "de-DE", "German", "Germany", "Deutsch", "Deutschland", 1252},
    {0x0C07, "de-AT", "German", "Austria", "Deutsch", "Österreich", 1252},
    {0x0807, "de-CH", "German", "Switzerland", "Deutsch", "Schweiz", 1252},
    {0x0C0A, "es-ES", "Spanish", "Spain", "español", "España", 1252},
    {0x080A, "es-MX", "Spanish", "Mexico", "español", "México", 1252},
    {0x0410, "it-IT", "Italian", "Italy", "italiano", "Italia", 1252},
    {0x0416, "pt-BR", "Portuguese", "Brazil", "português", "Brasil", 1252},
    {0x0816, "pt-PT", "Portuguese", "Portugal", "português", "Portugal", 1252},
    {0x0413, "nl-NL", "Dutch", "Netherlands", "Nederlands", "Nederland", 1252},
    {0x0813, "nl-BE", "Dutch", "Belgium", "Nederlands", "België", 1252},
    {0x0406, "da-DK", "Danish", "Denmark", "dansk", "Danmark", 1252},
    {0x041D, "sv-SE", "Swedish", "Sweden", "svenska", "Sverige", 1252},
    {0x0414, "nb-NO", "Norwegian", "Norway", "norsk", "Norge", 1252},
    {0x040B, "fi-FI", "Finnish", "Finland", "suomi", "Suomi", 1252},
    {0x040F, "is-IS", "Icelandic", "Iceland", "íslenska", "Ísland", 1252},
    {0x0438, "fo-FO", "Faroese", "Faroe Islands", "føroyskt", "Føroyar", 1252},
    {0x0403, "ca-ES", "Catalan", "Spain", "català", "Espanya", 1252},
    {0x042D, "eu-ES", "Basque", "Spain", "euskara", "Espainia", 1252},
    {0x0456, "gl-ES", "Galician", "Spain", "galego", "España", 1252},
    {0x0436, "af-ZA", "Afrikaans", "South Africa", "Afrikaans", "Suid-Afrika", 1252},
    {0x0421, "id-ID", "Indonesian", "Indonesia", "Bahasa Indonesia", "Indonesia", 1252},
    {0x043E, "ms-MY", "Malay", "Malaysia", "Bahasa Melayu", "Malaysia", 1252},
    {0x0441, "sw-KE", "Swahili", "Kenya", "Kiswahili", "Kenya", 1252},
    {0x0417, "rm-CH", "Romansh", "Switzerland", "rumantsch", "Svizra", 1252},
    {0x043C, "gd-GB", "Gaelic", "United Kingdom", "Gàidhlig", "Rìoghachd Aonaichte", 1252},
    {0x0432, "tn-ZA", "Setswana", "South Africa", "Setswana", "Aforika Borwa", 1252},
    {0x0434, "xh-ZA", "Xhosa", "South Africa", "isiXhosa", "uMzantsi Afrika", 1252},
    {0x0431, "ts-ZA", "Tsonga", "South Africa", "Xitsonga", "Afrika Dzonga", 1252},
    {0x0405, "cs-CZ", "Czech", "Czech Republic", "čeština", "Česká republika", 1250},
    {0x040E, "hu-HU", "Hungarian", "Hungary", "magyar", "Magyarország", 1250},
    {0x0415, "pl-PL", "Polish", "Poland", "polski", "Polska", 1250},
    {0x0418, "ro-RO", "Romanian", "Romania", "română", "România", 1250},
    {0x041A, "hr-HR", "Croatian", "Croatia", "hrvatski", "Hrvatska", 1250},
    {0x041B, "sk-SK", "Slovak", "Slovakia", "slovenčina", "Slovensko", 1250},
    {0x0424, "sl-SI", "Slovenian", "Slovenia", "slovenščina", "Slovenija", 1250},
    {0x041C, "sq-AL", "Albanian", "Albania", "shqip", "Shqipëri", 1250},
    {0x0C1A, "sr-RS", "Serbian", "Serbia", "српски", "Србија", 1251},
    {0x0419, "ru-RU", "Russian", "Russia", "русский", "Россия", 1251},
    {0x0422, "uk-UA", "Ukrainian", "Ukraine", "українська", "Україна", 1251},
    {0x0423, "be-BY", "Belarusian", "Belarus", "беларуская", "Беларусь", 1251},
    {0x0402, "bg-BG", "Bulgarian", "Bulgaria", "български", "България", 1251},
    {0x042F, "mk-MK", "Macedonian", "Macedonia", "македонски", "Македонија", 1251},
    {0x043F, "kk-KZ", "Kazakh", "Kazakhstan", "қазақ", "Қазақстан", 1251},
    {0x0444, "tt-RU", "Tatar", "Russia", "татар", "Россия", 1251},
    {0x0450, "mn-MN", "Mongolian", "Mongolia", "монгол", "Монгол", 1251},
    {0x082C, "az-AZ", "Azerbaijani", "Azerbaijan", "azərbaycan", "Azərbaycan", 1251},
    {0x0443, "uz-UZ", "Uzbek", "Uzbekistan", "o'zbek", "O'zbekiston", 1254},
    {0x0408, "el-GR", "Greek", "Greece", "ελληνικά", "Ελλάδα", 1253},
    {0x041F, "tr-TR", "Turkish", "Turkey", "Türkçe", "Türkiye", 1254},
    {0x040D, "he-IL", "Hebrew", "Israel", "עברית", "ישראל", 1255},
    {0x0401, "ar-SA", "Arabic", "Saudi Arabia", "العربية", "المملكة العربية السعودية", 1256},
    {0x0429, "fa-IR", "Persian", "Iran", "فارسی", "ایران", 1256},
    {0x0420, "ur-PK", "Urdu", "Pakistan", "اردو", "پاکستان", 1256},
    {0x0425, "et-EE", "Estonian", "Estonia", "eesti", "Eesti", 1257},
    {0x0426, "lv-LV", "Latvian", "Latvia", "latviešu", "Latvija", 1257},
    {0x0427, "lt-LT", "Lithuanian", "Lithuania", "lietuvių", "Lietuva", 1257},
    {0x042A, "vi-VN", "Vietnamese", "Vietnam", "Tiếng Việt", "Việt Nam", 1258},
    {0x041E, "th-TH", "Thai", "Thailand", "ไทย", "ไทย", 874},
    {0x0411, "ja-JP", "Japanese", "Japan", "日本語", "日本", 932},
    {0x0804, "zh-CN", "Chinese", "China", "中文", "中国", 936},
    {0x0404, "zh-TW", "Chinese", "Taiwan", "中文", "台灣", 950},
    {0x0412, "ko-KR", "Korean", "Korea", "한국어", "대한민국", 949},
    {0x0439, "hi-IN", "Hindi", "India", "हिंदी", "भारत", 0},
    {0x0445, "bn-IN", "Bengali", "India", "বাংলা", "ভারত", 0},
    {0x0446, "pa-IN", "Punjabi", "India", "ਪੰਜਾਬੀ", "ਭਾਰਤ", 0},
    {0x0447, "gu-IN", "Gujarati", "India", "ગુજરાતી", "ભારત", 0},
    {0x0448, "or-IN", "Oriya", "India", "ଓଡ଼ିଆ", "ଭାରତ", 0},
    {0x0449, "ta-IN", "Tamil", "India", "தமிழ்", "இந்தியா", 0},
    {0x044A, "te-IN", "Telugu", "India", "తెలుగు", "భారత దేశం", 0},
    {0x044B, "kn-IN", "Kannada", "India", "ಕನ್ನಡ", "ಭಾರತ", 0},
    {0x044C, "ml-IN", "Malayalam", "India", "മലയാളം", "ഭാരതം", 0},
    {0x044D, "as-IN", "Assamese", "India", "অসমীয়া", "ভাৰত", 0},
    {0x044E, "mr-IN", "Marathi", "India", "मराठी", "भारत", 0},
    {0x044F, "sa-IN", "Sanskrit", "India", "संस्कृत", "भारतम्", 0},
    {0x0861, "ne-IN", "Nepali", "India", "नेपाली", "भारत", 0},
    {0x042B, "hy-AM", "Armenian", "Armenia", "հայերեն", "Հայաստան", 0},
    {0x0437, "ka-GE", "Georgian", "Georgia", "ქართული", "საქართველო", 0},
    {0x043A, "mt-MT", "Maltese", "Malta", "Malti", "Malta", 0},
    {0x043D, "yi-001", "Yiddish", "World", "ייִדיש", "וועלט", 0},
};

// A linear scan, which is enough for a table this small. The row belongs to the constant table, so
// the pointer stays valid and must not be freed; callers have to test for null.
const LocaleRow* FindRow(std::uint32_t lcid) {
    for (const LocaleRow& row : kLocales)
        if (row.lcid == lcid) return &row;
    return nullptr;
}

std::string_view LanguagePart(std::string_view tag) {
    // Without a hyphen, find gives npos and substr keeps the whole tag, so "fr" and "fr-FR" both
    // yield "fr". The result is a view into the caller's text.
    return tag.substr(0, tag.find('-'));
}

bool UsesDotlessI(std::uint32_t lcid) {
    // The low ten bits of an LCID are the primary language and the bits above them the country
    // variant. 0x041F gives 0x1F and 0x082C gives 0x2C, so every variant of the two languages
    // matches, even one that has no row in the table.
    const std::uint32_t primary = lcid & 0x3FF;
    return primary == 0x1F || primary == 0x2C; // Turkish, Azerbaijani
}

// Full Unicode lower-case mapping, independent of the process's own locale.
char32_t LowerCodePoint(char32_t c) {
    // Created once and kept for the life of the process. The handle is null when the system offers
    // no "C.UTF-8" locale; characters beyond ASCII are then returned unchanged.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    // ASCII is folded by arithmetic, so it works without the handle too: 'A' (65) becomes 'a'
    // (97).
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
    if (!utf8) return c;
    return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8));
}

} // namespace

// An unknown LCID gives an empty text. The code page is returned as decimal digits, so "0" means a
// known language without one, which differs from the empty answer.
std::string GetLocaleInfoText(std::uint32_t lcid, TLocaleInfo info) {
    const LocaleRow* row = FindRow(lcid);
    if (!row) return {};
    switch (info) {
    case TLocaleInfo::EnglishLanguageName:
        return row->english_language;
    case TLocaleInfo::EnglishCountryName:
        return row->english_country;
    case TLocaleInfo::NativeLanguageName:
        return row->native_language;
    case TLocaleInfo::NativeCountryName:
        return row->native_country;
    case TLocaleInfo::LocalisedLanguage:
        // The first operand must be a std::string, as two character pointers cannot be added.
        // 0x080C gives "French (Belgium)".
        return std::string(row->english_language) + " (" + row->english_country + ")";
    case TLocaleInfo::DefaultAnsiCodePage:
        return std::to_string(row->ansi_code_page);
    }
    // Reached only with a value that is none of the enumerators.
    return {};
}

// The fallback applies only to an LCID without a row. Hindi (0x0439) has a row and returns its 0,
// while an unlisted LCID returns 65001, so callers must expect both.
std::int32_t LCIDToAnsiCodePage(std::uint32_t lcid) {
    const LocaleRow* row = FindRow(lcid);
    return row ? row->ansi_code_page : kSystemAnsiCodePage;
}

std::uint32_t LCIDFromLocaleName(std::string_view name) {
    // Drops the encoding and the modifier: "fr_FR.UTF-8" becomes "fr_FR", then "fr-FR" below, and
    // matches 0x040C. A name without either is kept whole.
    name = name.substr(0, name.find_first_of(".@"));
    std::string tag(name);
    for (char& c : tag)
        if (c == '_') c = '-';
    // This is a view into tag, so tag must not change from here on.
    const std::string_view language = LanguagePart(tag);
    std::uint32_t first_of_language = 0;
    for (const LocaleRow& row : kLocales) {
        if (tag == row.tag) return row.lcid;
        // The first row of the language is only remembered, because an exact match may follow.
        // "en_GB" passes 0x0409 and returns 0x0809 from the next row; "en_AU" matches no tag and
        // ends with 0x0409. No row has LCID 0, so 0 can mean that nothing was found yet.
        if (!first_of_language && LanguagePart(row.tag) == language) first_of_language = row.lcid;
    }
    return first_of_language;
}

std::uint32_t UserDefaultLCID() {
    // Listed by precedence, as in POSIX: the first variable with a value decides alone.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // A variable set to an empty text counts as unset.
        if (!value || !*value) continue;
        const std::uint32_t lcid = LCIDFromLocaleName(value);
        // An unknown name ends the search too. With LC_ALL set to "C" the answer is 0x0409,
        // whatever LANG holds.
        return lcid ? lcid : 0x0409;
    }
    return 0x0409;
}

std::uint32_t SystemDefaultLCID() {
    return UserDefaultLCID();
}

// Folds one UTF-16 unit at a time, each giving exactly one unit, so the result has as many units
// as the input and the reserved size is sufficient.
std::string LowerCaseForLCID(std::string_view text, std::uint32_t lcid) {
    const bool dotless = UsesDotlessI(lcid);
    std::u16string units = Utf8ToUtf16(text);
    std::u16string out;
    out.reserve(units.size());
    // The halves of a surrogate pair are copied as they are, since neither is a character that
    // could be folded alone.
    for (char16_t u : units) {
        // The dotless rules must come before the general mapping, which would turn "I" into a
        // dotted "i" for Turkish as well.
        if (dotless && u == u'I')
            out += u'\u0131';
        else if (dotless && u == u'\u0130')
            out += u'i';
        else if (u >= 0xD800 && u <= 0xDFFF)
            out += u; // outside the cased scripts
        else
            out += static_cast<char16_t>(LowerCodePoint(u));
    }
    return Utf16ToUtf8(out);
}

// Both texts are folded by the same language before they are compared, so the answer depends on
// the LCID: "TITLE" equals "title" for 0x0409 but not for 0x041F, where it folds to "tıtle".
bool SameTextForLCID(std::string_view a, std::string_view b, std::uint32_t lcid) {
    return LowerCaseForLCID(a, lcid) == LowerCaseForLCID(b, lcid);
}

} // namespace pelvor
