// The MMC profile numbers (GET CONFIGURATION's current profile): which kind of medium a
// drive holds. The drive code and the virtual drive name a profile only through these.
#pragma once

#include <cstdint>

namespace pelvor::mmc {

// The user data of one sector of a data disc (CD mode 1, DVD, BD, HD DVD).
inline constexpr std::uint32_t kDataSectorSize = 2048;

enum Profile : std::uint16_t {
    kNoProfile = 0x0000,
    kCdRom = 0x0008,
    kCdR = 0x0009,
    kCdRw = 0x000A,
    kDvdRom = 0x0010,
    kDvdMinusR = 0x0011,
    kDvdRam = 0x0012,
    kDvdMinusRwRestricted = 0x0013,
    kDvdMinusRwSequential = 0x0014,
    kDvdMinusRDualLayer = 0x0015,
    kDvdMinusRDualLayerJump = 0x0016,
    kDvdPlusRw = 0x001A,
    kDvdPlusR = 0x001B,
    kDdcdRom = 0x0020,
    kDdcdR = 0x0021,
    kDdcdRw = 0x0022,
    kDvdPlusRwDualLayer = 0x002A,
    kDvdPlusRDualLayer = 0x002B,
    kBdRom = 0x0040,
    kBdRSequential = 0x0041,
    kBdRRandom = 0x0042,
    kBdRe = 0x0043,
    kHdDvdRom = 0x0050,
    kHdDvdR = 0x0051,
    kHdDvdRam = 0x0052,
    kHdDvdRw = 0x0053,
    kHdDvdRDualLayer = 0x0058,
    kHdDvdRwDualLayer = 0x005A,
    // Drives that report no profiles: CD kinds told apart by the ATIP.
    kCdAtipRom = 0x0080,
    kCdAtipR = 0x0081,
    kCdAtipRw = 0x0082,
};

} // namespace pelvor::mmc
