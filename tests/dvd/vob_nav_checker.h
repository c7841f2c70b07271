// Checks every VOBU of a muxed VOB as libdvdread reads its NAV pack: addresses, times,
// search entries, audio sync offsets, the sequence end time and the clock references of the
// packs.
#pragma once

#include <cstdint>
#include <vector>

namespace pelvor::testing {

struct CheckedVobu {
    std::uint32_t sector;
    std::uint16_t vob_id;
    std::uint8_t cell_id;
    std::uint32_t start_ptm;
    std::uint32_t end_ptm;
    bool video;
};

// Expects the VOB (whole sectors, from its first NAV pack, which lies at `first_sector` of
// its file set) to be sound; answers its VOBUs.
std::vector<CheckedVobu> CheckVobNavPacks(const std::vector<std::uint8_t>& vob, bool pal,
                                          std::uint32_t first_sector = 0);

} // namespace pelvor::testing
