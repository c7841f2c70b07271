// The sector of every disc file system the storage layer writes and reads: ISO 9660, Joliet
// and UDF on optical media all use 2048-byte logical sectors, and every offset, extent and
// size in the image tree counts in them.
#pragma once

#include <cstdint>

namespace pelvor {

inline constexpr std::uint32_t kImageSectorSize = 2048;

} // namespace pelvor
