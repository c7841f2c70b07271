// What an entry takes in an image's file-system tables, beyond its data's whole sectors. The
// image layout sizes its records by these functions, and the shell browser's fit states judge
// a tree without laying it out by the same ones.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pelvor {

// The longest identifiers a directory record is given: Joliet names in UTF-16 code units,
// ISO 9660 names in bytes.
inline constexpr std::size_t kJolietNameLimit = 110;
inline constexpr std::size_t kIsoNameLimit = 220;

// An ISO 9660 or Joliet directory record of an identifier of this many bytes: padded to an
// even length, with six bytes of copy management when the image carries it.
constexpr std::uint32_t IsoRecordLength(std::size_t identifierBytes, bool copyManagement) {
    const auto n = static_cast<std::uint32_t>(identifierBytes);
    return 33 + n + (n % 2 == 0 ? 1 : 0) + (copyManagement ? 6 : 0);
}

// A row of a path table for a folder identifier of this many bytes.
constexpr std::uint32_t IsoPathTableRowLength(std::size_t identifierBytes) {
    const auto n = static_cast<std::uint32_t>(identifierBytes);
    return 8 + n + n % 2;
}

} // namespace pelvor
