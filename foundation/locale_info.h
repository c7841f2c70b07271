// Locale information by Windows locale identifier (LCID), which translation files and stream
// languages carry: language and country names, the ANSI code page, the user's and the
// system's default locale, and case folding that follows a language's rules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pelvor {

// The pieces of information GetLocaleInfoText answers.
enum class TLocaleInfo {
    EnglishLanguageName, // "French"
    EnglishCountryName,  // "France"
    NativeLanguageName,  // "français"
    NativeCountryName,   // "France"
    LocalisedLanguage,   // "French (France)"
    DefaultAnsiCodePage, // "1252"; "0" for languages written in Unicode only
};

// Empty for an LCID the system does not know.
std::string GetLocaleInfoText(std::uint32_t lcid, TLocaleInfo info);

// The locale's ANSI code page, or the system's when the locale has none known.
std::int32_t LCIDToAnsiCodePage(std::uint32_t lcid);

// The code page the system uses for texts without one of their own: UTF-8.
constexpr std::int32_t kSystemAnsiCodePage = 65001;

// The user's language from the environment (LC_ALL, LC_MESSAGES, LANG), English (United
// States) when it names none that is known.
std::uint32_t UserDefaultLCID();
// The system's language: the same environment on this platform.
std::uint32_t SystemDefaultLCID();
// The LCID of a locale name such as "fr_FR.UTF-8" or "fr-FR"; a name with an unknown country
// takes the first locale of its language; 0 when the language is unknown.
std::uint32_t LCIDFromLocaleName(std::string_view name);

// Lower case of a UTF-8 text by the rules of the language: Turkish and Azerbaijani fold
// "I" to dotless "ı" and "İ" to "i".
std::string LowerCaseForLCID(std::string_view text, std::uint32_t lcid);
// Whether two texts are equal once folded by the language's rules.
bool SameTextForLCID(std::string_view a, std::string_view b, std::uint32_t lcid);

} // namespace pelvor
