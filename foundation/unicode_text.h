// Conversions between the UTF-8 texts of the system and the UTF-16 code units that stored
// formats hold, and case mapping and comparison that keep multi-byte characters whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pelvor {

// Invalid UTF-8 sequences become U+FFFD, so every input yields a valid text.
std::u16string Utf8ToUtf16(std::string_view text);

// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// Whether every sequence of the text is valid UTF-8, so that it comes back unchanged from
// UTF-16; told without converting, as list files ask it of every line.
bool IsValidUtf8(std::string_view text);

// The code points of a UTF-8 text; a byte that starts no valid sequence stands for itself
// as U+DC80..U+DCFF, so every text has one decoding and compares consistently.
std::u32string Utf8ToCodePoints(std::string_view text);

// The lower-case character of `c` by the Unicode simple case mapping, or `c` itself.
char32_t FoldCase(char32_t c);

// Negative, 0 or positive as `a` sorts before, with or after `b` when case is ignored.
int CompareIgnoringCase(std::string_view a, std::string_view b);

// Upper case by the Unicode simple case mapping (one character for one character); bytes that
// are not valid UTF-8 are kept as they are.
std::string Utf8UpperCase(std::string_view text);

// Where `pattern` first occurs in `text` at or after byte `from`, compared character by
// character in upper case. The match may span a different number of bytes than the pattern,
// so its byte length is answered too; position npos when there is none.
struct TextMatch {
    std::size_t position = std::string_view::npos;
    std::size_t length = 0;
};
TextMatch Utf8FindIgnoringCase(std::string_view text, std::string_view pattern,
                               std::size_t from = 0);

} // namespace pelvor
