// A database file is read whole before it is parsed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "storage/stream.h"

namespace pelvor {

// Reads the stream from its position to its end into `bytes`; false on a read error.
bool ReadWholeStream(TStream& stream, std::vector<std::uint8_t>& bytes);

enum class THostFileRead { Read, Missing, Failed };
// Reads the host file named `fileName`, found in any letter case.
THostFileRead ReadHostFile(const std::string& fileName, std::vector<std::uint8_t>& bytes);

} // namespace pelvor
