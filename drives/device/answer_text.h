// Texts inside drive answers: single-byte fields taken as Latin-1 (the code page drives
// write in) and returned as UTF-8. Trimming removes control bytes and blanks at both ends,
// as fields are padded with either.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace pelvor {

enum class AnswerBytes : std::uint8_t {
    All,       // every byte, printable or not
    Printable, // only the bytes of 20h and above
    NonZero,   // every byte but 00h
    UpToZero,  // the bytes before the first 00h
};

std::string AnswerText(std::span<const std::uint8_t> field, AnswerBytes which, bool trim = true);

// A byte as two upper-case hexadecimal digits ("0A").
std::string HexByte(std::uint8_t value);

} // namespace pelvor
