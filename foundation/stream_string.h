// Length-prefixed texts in binary streams: a 32-bit little-endian signed count of UTF-16
// code units, then the code units little-endian, no terminator. Files written by earlier
// versions hold texts in this form.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <string_view>

namespace pelvor {

// True when the count and every code unit were written.
bool WriteStreamString(std::ostream& stream, std::string_view text);

// Reads one text into `text`. False, with `text` unchanged, when the count is negative or
// the stream ends before the count or the code units it announces; the stream stays where
// the failing read left it. The text grows only as data arrives, so a forged count costs no
// memory beyond the stream's own length.
bool ReadStreamString(std::istream& stream, std::string& text);

} // namespace pelvor
