// DVD-Video folders whose IFOs our own writers build over the title VOB set of an authored
// folder, for the shapes pressed discs have and dvdauthor does not write: chains sharing
// cells, chains no title plays, angle blocks (their cells' VOBUs interleaved or not).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace pelvor::testing {

// A cell of a chain: the authored chain's cell it plays (from 0), its place in an angle
// block (0 none, 1 first, 2 middle, 3 last) and whether its VOBUs lie in units between
// another angle's (a seamless block).
struct OwnCell {
    int source;
    unsigned anglePosition = 0;
    bool interleaved = false;
};

// A chain of the title set. Entry chains come first, each a title of its own with one
// chapter; a chain with an angle block gives its title one angle a cell of the block.
struct OwnChain {
    std::vector<OwnCell> cells;
    bool entry = true;
};

// Where an authored cell's data lies in the title VOB set: its first sector, the end of its
// first interleaved unit (0 when not interleaved), its last VOBU's start and its last sector.
struct OwnCellSectors {
    std::uint32_t first = 0, firstUnitEnd = 0, lastVobu = 0, last = 0;
};
// An entry of the cell address table: one a cell, or one each interleaved unit of a cell.
struct OwnAddress {
    std::uint16_t vob = 0;
    std::uint8_t cell = 0;
    std::uint32_t first = 0, last = 0;
};
// The title VOB set a disc holds and where its data lies: the authored one as it stands, or
// one laid out anew (an interleaved block) from it.
struct OwnVobSet {
    std::filesystem::path vob;
    std::vector<OwnCellSectors> cells; // by authored cell
    std::vector<OwnAddress> addresses;
    std::vector<std::uint32_t> vobus;   // every VOBU's first sector
    std::vector<std::uint32_t> timeMap; // the first chain's VOBU at each second, when mapped
};

// The title VOB set of `source` (the VIDEO_TS folder of an authored disc of one title set
// playing one chain) as its IFO places it.
OwnVobSet AuthoredVobSet(const std::filesystem::path& source);

// Writes `disc`/VIDEO_TS: the title VOB of `vobs` (by default the authored one of `source`),
// linked rather than copied, and a manager and title set our writers build with `chains` over
// the streams of `source`, their sectors laid out by the title-set re-allocator. Throws
// std::runtime_error when a step fails.
void BuildOwnIfoDisc(const std::filesystem::path& source, const std::filesystem::path& disc,
                     std::span<const OwnChain> chains, const OwnVobSet* vobs = nullptr);

} // namespace pelvor::testing
