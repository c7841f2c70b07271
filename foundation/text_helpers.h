// Small text routines shared across the system: a named-placeholder formatter, brace
// extraction, name lists, version and duration texts, and replacement.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelvor {

// Moves `cursor` to the first `open` character, past it, and answers everything up to the
// next `close` character (or the end), stepping past `close` when found. Without any `open`
// character the cursor ends at the end and the answer is empty.
std::string ExtractBetween(std::string_view& cursor, char open, char close);

// Named placeholders: the first "{...}" group of the pattern lists the names (separated by
// commas or blanks, double quotes group one), the text after the group is the template, and
// every "{name}" in it is replaced by the value of the same position (empty when missing),
// name after name. "{h,m,s}{h}:{m}:{s}" with 1, 02, 03 gives "1:02:03". A pattern without a
// group, or with an empty one, is answered unchanged.
std::string FormatNamed(std::string_view pattern, std::span<const std::string> values);
std::string FormatNamed(std::string_view pattern, std::initializer_list<std::string> values);

// "A" to "Z" lower-cased; every other byte unchanged.
constexpr std::uint8_t AsciiLowerCase(std::uint8_t c) {
    return c >= 'A' && c <= 'Z' ? static_cast<std::uint8_t>(c + 32) : c;
}

// "a" to "z" upper-cased; every other byte unchanged.
std::string AsciiUpperCase(std::string_view text);

// "0" to "9" only.
constexpr bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// The value of a hexadecimal digit of either case, -1 for any other character.
constexpr int HexCharValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Replaces `list` with the items of `text` separated by "," or "|", ASCII letters lower-cased
// and empty items dropped; answers the item count.
int SplitNameList(std::vector<std::string>& list, std::string_view text);

// A packed version as "major.minor.release.build" (bits 31-24, 23-16, 15-10, 9-0).
std::string PackedVersionToStr(std::uint32_t version);

// Durations as "h:mm:ss" and "m:ss" (minutes are not split into hours: 7500 s is "125:00").
std::string SecondsToHmsText(double seconds);
std::string SecondsToMsText(double seconds);

// Flags of ReplaceAll.
inline constexpr unsigned kReplaceEvery = 1;      // every occurrence, not only the first
inline constexpr unsigned kReplaceIgnoreCase = 2; // compare characters in upper case

// Replaces `pattern` in `text`; an empty text or pattern changes nothing.
std::string ReplaceAll(std::string_view text, std::string_view pattern,
                       std::string_view replacement, unsigned flags);

} // namespace pelvor
