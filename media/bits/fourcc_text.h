// Readable texts of four-character codes, for log lines of the demuxers and decoders.
#pragma once

#include <cstdint>
#include <string>

namespace pelvor {

// A byte below 32 gives "#$" and two hex digits; any other byte the character in double
// quotes.
std::string FourCCCharText(std::uint8_t byte);
// The texts of the code's four bytes in memory order (little-endian), then " (0x" and the
// code in 8 hex digits and ")"; adjacent quotes are joined, so printable runs read as one
// quoted word: "WMV3" (0x33564D57), #$01#$02"AB" (0x42410201).
std::string FourCCText(std::uint32_t code);

} // namespace pelvor
