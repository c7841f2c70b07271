// The table of languages by ISO 639 code, with the look-ups that turn a stream's language
// code or name into a row. Unknown codes map to the undetermined row 0.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelvor {

struct TISO639_Table {
    std::int32_t lcid;       // 1 for languages without a locale of their own, 0 only in row 0
    std::int32_t sort_order; // weight in the display list, higher first; -1 = none
    const char* Iso639_1;    // two lower-case letters
    const char* Iso639_2;    // three lower-case letters
    const char* latin_name;  // English name, compared by the look-ups
    const char* Name;        // name in the language's own script (UTF-8)
};

// All 165 rows in table order.
std::span<const TISO639_Table> Iso639Rows();

// By two-letter code, three-letter code (both case-sensitive) or name; false and no row when
// nothing matches.
bool FindIso639(std::string_view text, const TISO639_Table*& row);
// The first row whose English name occurs in the text (both lower-cased), or none.
const TISO639_Table* FindIso639ByName(std::string_view text);
// By a two- or three-letter code in any case; row 0 when none matches.
const TISO639_Table& Iso639ByCode(std::string_view code);
// The three-letter code; empty for an unknown code.
std::string Iso639ToAlpha3(std::string_view code);
// The two-letter code ("un" for an unknown one); true when the code is known.
bool Iso639ToAlpha2Bytes(std::string_view code, std::array<char, 2>& bytes);

// The languages by display order: one entry per distinct native name, rows with a sort
// order first (highest first), then the others in table order.
std::vector<std::pair<std::string, const TISO639_Table*>> Iso639DisplayList();

} // namespace pelvor
