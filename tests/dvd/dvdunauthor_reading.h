// A disc's program chains as dvdunauthor reads them back: its XML listing of every chain's
// commands and cells.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pelvor::testing {

struct ChainCell {
    double start = 0; // seconds from the chain's start
    char mark = '-';  // 'C' starts a chapter, 'P' a program only, '-' neither
};

struct ReadChain {
    std::string where;     // "first play", "vmgm menu 2", "titleset 1 title 1" ...
    std::string pre, post; // in dvdunauthor's language without blanks (CompactCommandText)
    std::vector<ChainCell> cells;
    // The command of each button its first VOB's first highlight lists, in button order.
    std::vector<std::string> buttons;
};

// dvdunauthor's reading of `disc` (the folder holding VIDEO_TS, or an image): the first-play
// chain, the VMG's menus, then each title set's menus and titles, in the disc's order. It
// runs in `work`, where it also leaves the VOBs it copies out. Empty after a failed test
// expectation when it fails.
std::vector<ReadChain> ReadWithDvdunauthor(const std::filesystem::path& disc,
                                           const std::filesystem::path& work);

} // namespace pelvor::testing
