// The texts of SCSI sense codes (key, additional sense code, qualifier).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace pelvor {

struct TSenseCodeRow {
    std::uint8_t Key;
    std::uint8_t Asc;
    std::uint8_t AscQ;
    std::string_view Text;
};

// Ordered by key, ASC and ASCQ; every key 0h-Fh has a (key, 0, 0) row.
std::span<const TSenseCodeRow> SenseCodeTable();

// The text of the triple; an unknown ASC/ASCQ falls back to the key's general text, so
// a key 0h-Fh always has one. Empty only for a key outside 0h-Fh.
std::string_view SenseCodeText(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq);

} // namespace pelvor
