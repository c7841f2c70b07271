// 8-bit texts inside disc formats (ISO 9660 names, volume identifiers) are Latin-1; the rest
// of the system speaks UTF-8. These two functions are the crossing.
#pragma once

#include <string>
#include <string_view>

namespace pelvor {

std::string Latin1ToUtf8(std::string_view latin1);
// Characters beyond U+00FF, and malformed UTF-8 sequences, become `replacement`.
std::string Utf8ToLatin1(std::string_view utf8, char replacement = '_');

} // namespace pelvor
