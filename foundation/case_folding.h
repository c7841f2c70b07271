// Case-insensitive handling of UTF-8 texts: the simple lower-case mapping of the Latin,
// Greek and Cyrillic letters, enough for file names and extensions.
#pragma once

#include <string>
#include <string_view>

namespace pelvor {

// The code points of a UTF-8 text; a byte that starts no valid sequence stands for itself
// as U+DC80..U+DCFF, so every text has one decoding and compares consistently.
std::u32string DecodeUtf8(std::string_view text);

// The lower-case letter of `c`, or `c` itself.
char32_t FoldCase(char32_t c);

// Negative, 0 or positive as `a` sorts before, with or after `b` when case is ignored.
int CompareIgnoringCase(std::string_view a, std::string_view b);

} // namespace pelvor
