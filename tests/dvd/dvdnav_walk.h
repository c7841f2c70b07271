// What a player does with a disc left to itself: libdvdnav plays it from first play with no
// user input, skipping still frames and waits, and the walk keeps every cell as it starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pelvor::testing {

struct PlayedCell {
    int title = 0; // the disc's title number; 0 in a menu
    int chapter = 0;
    int program = 0;
    int cell = 0;
    std::int64_t sectors = 0; // read while the cell played, its NAV packs' among them
    double seconds = 0;       // what the VOBUs read last, as their NAV packs say
};

struct DiscWalk {
    std::vector<PlayedCell> cells; // in the order they started
    std::vector<int> titles;       // each title as it starts, in turn
    bool stopped = false;          // the disc came to its end, not the walk to its bound
    std::string error;             // what went wrong, empty when nothing did
};

// Plays `disc` (the folder holding VIDEO_TS, or an image) until it stops, until `max_cells`
// cells have started, or, so that a disc playing nothing forever cannot hang a test, after a
// bounded number of events.
DiscWalk WalkFromFirstPlay(const std::filesystem::path& disc, std::size_t max_cells);

} // namespace pelvor::testing
