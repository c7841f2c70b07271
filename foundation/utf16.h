// Conversion between the UTF-8 texts of the code and the UTF-16 of the formats that demand
// it (translation files, text hashes keyed on UTF-16 code units).
#pragma once

#include <string>
#include <string_view>

namespace pelvor {

// Malformed UTF-8 sequences become U+FFFD, so untrusted input never stops a conversion.
std::u16string Utf8ToUtf16(std::string_view text);

// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// Appends the UTF-8 form of one code point (a surrogate or a value beyond U+10FFFF gives U+FFFD).
void AppendUtf8(std::string& out, char32_t code_point);

} // namespace pelvor
