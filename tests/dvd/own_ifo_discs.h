// DVD-Video folders whose IFOs our own writers build over the title VOB set of an authored
// folder, for the shapes pressed discs have and dvdauthor does not write: chains sharing
// cells, chains no title plays, angle blocks.
#pragma once

#include <filesystem>
#include <span>
#include <vector>

namespace pelvor::testing {

// A cell of a chain: the authored chain's cell it plays (from 0) and its place in an angle
// block (0 none, 1 first, 2 middle, 3 last).
struct OwnCell {
    int source;
    unsigned anglePosition = 0;
};

// A chain of the title set. Entry chains come first, each a title of its own with one
// chapter; a chain with an angle block gives its title one angle a cell of the block.
struct OwnChain {
    std::vector<OwnCell> cells;
    bool entry = true;
};

// Writes `disc`/VIDEO_TS: the title VOB of `source` (the VIDEO_TS folder of an authored disc
// of one title set playing one chain), linked rather than copied, and a manager and title set
// our writers build with `chains`, their sectors laid out by the title-set re-allocator.
// Throws std::runtime_error when a step fails.
void BuildOwnIfoDisc(const std::filesystem::path& source, const std::filesystem::path& disc,
                     std::span<const OwnChain> chains);

} // namespace pelvor::testing
