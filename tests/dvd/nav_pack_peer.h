// NAV packs of the authored VOBs and libdvdread's reading of them.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "dvd/mux/nav_pack.h"

namespace pelvor::testing {

using VobSector = std::array<std::uint8_t, 2048>;

// The title VOB files of title set 1 of an authored VIDEO_TS folder, in order.
std::vector<std::filesystem::path> TitleVobFiles(const std::filesystem::path& videoTs);
std::vector<std::uint8_t> ReadVobFile(const std::filesystem::path& path);
// Sector numbers (within the file) of the NAV packs of a VOB file's bytes.
std::vector<std::uint32_t> NavPackSectors(const std::vector<std::uint8_t>& vob);
// A VOBU as libdvdread reads its NAV pack: its sectors within the file and the 90 kHz
// presentation times it spans.
struct PeerVobu {
    std::uint32_t first_sector;
    std::uint32_t last_sector;
    std::uint8_t cell_id;
    std::uint32_t start_ptm;
    std::uint32_t end_ptm;
};
std::vector<PeerVobu> PeerVobus(const std::vector<std::uint8_t>& vob);
// Expects every field of our pack to equal libdvdread's reading of the sector.
void ExpectNavPackAsLibdvdread(TMPEG2_Nav_Pack& ours, const std::uint8_t* sector);
// The pelvor-dvdtool nav line of a sector, from libdvdread's reading.
std::string NavLineFromLibdvdread(std::uint32_t sectorNumber, const std::uint8_t* sector);

} // namespace pelvor::testing
