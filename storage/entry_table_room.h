// What an entry takes in an image's file-system tables, beyond its data's whole sectors. The
// image layout sizes its records by the same functions; the upper bounds serve those who judge
// a tree without laying it out (the shell browser's fit states), from a name's length alone.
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

// At most what a file of a name of `nameUnits` UTF-16 units takes in the tables, whichever
// file systems are written: its ISO 9660 and Joliet records (a version and a number making
// the name distinct included, sector ends wasting room), its UDF identifier and file entry
// (both twice where UDF 2.50 mirrors its metadata).
std::int64_t FileTableBytesAtMost(std::size_t nameUnits);
// At most what a folder takes: its records and rows in its parent's tables (four path
// tables), its UDF file entry, and its own ISO 9660 and Joliet tables and UDF directory of a
// sector each (or the UDF ones mirrored); what its entries add to them is theirs.
std::int64_t FolderTableBytesAtMost(std::size_t nameUnits);

} // namespace pelvor
