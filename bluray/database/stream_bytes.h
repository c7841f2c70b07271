// A database file is read whole before it is parsed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bluray/database/record_cursor.h"
#include "storage/stream.h"

namespace pelvor {

// Reads the stream from its position to its end into `bytes`; false on a read error.
bool ReadWholeStream(TStream& stream, std::vector<std::uint8_t>& bytes);

enum class THostFileRead { Read, Missing, Failed };
// Reads the host file named `fileName`, found in any letter case.
THostFileRead ReadHostFile(const std::string& fileName, std::vector<std::uint8_t>& bytes);

// The result of `load` over the bytes of a database file named `fileName`: `missing` when
// there is no such file, the overrun result (21) when it cannot be read whole.
template <typename Load>
std::uint16_t LoadHostFile(const std::string& fileName, std::uint16_t missing, Load load) {
    std::vector<std::uint8_t> bytes;
    switch (ReadHostFile(fileName, bytes)) {
    case THostFileRead::Read:
        return load(bytes);
    case THostFileRead::Missing:
        return missing;
    case THostFileRead::Failed:
        break;
    }
    return kHdResultOverrun;
}

// The same over the rest of a stream.
template <typename Load> std::uint16_t LoadStream(TStream& stream, Load load) {
    std::vector<std::uint8_t> bytes;
    return ReadWholeStream(stream, bytes) ? load(bytes) : kHdResultOverrun;
}

} // namespace pelvor
