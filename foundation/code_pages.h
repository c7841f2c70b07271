// Windows code pages: which are written right to left, which this system can convert (through
// iconv), and conversion of texts to and from them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelvor {

bool IsRightToLeftCodePage(std::int32_t code_page);

// The installed code pages for a choice list, sorted by text: "01252 (ANSI - Latin I)" and
// the like, each with its number, and "00000 (No code page)" with 0.
std::vector<std::pair<std::string, std::int32_t>> InstalledCodePages();

// Text in a code page to UTF-8 and back; nothing when the code page is not installed or the
// text cannot be converted.
std::optional<std::string> CodePageToUtf8(std::string_view bytes, std::int32_t code_page);
std::optional<std::string> Utf8ToCodePage(std::string_view text, std::int32_t code_page);

} // namespace pelvor
