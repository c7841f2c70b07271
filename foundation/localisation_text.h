// Small text routines of the localisation: the protection-key hash of a translation, the
// literal encoding of texts in translation files, and the comparison of the format letters
// of an English text and its translation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pelvor {

// A 32-bit hash of the UTF-16LE form of `text`. Keys already stored in translation files
// depend on its exact value, so it keeps its own start value and tail rule.
std::uint32_t hash_little(std::string_view text, std::uint32_t initial_value);

// Encodes a text as quoted pieces with doubled quotes and control characters as "#" codes,
// so that line breaks and quotes survive a one-line INI value.
std::string quote_literal(std::string_view text);

// Reads a quoted literal back; a text that is no literal is returned unchanged.
std::string unquote_literal(std::string_view text);

// The upper-cased conversion letters of the format placeholders of `text`, in order (at most
// 255 of them).
std::string format_signature(std::string_view text);

// True when both texts have the same placeholder letters; an empty text matches only another
// empty text.
bool same_format_signature(std::string_view a, std::string_view b);

} // namespace pelvor
