// What a player does with a disc: libdvdnav plays it from first play, skipping still frames
// (noting how long each would hold) and waits, with no user input or pressing given menu buttons,
// and the walk keeps every cell as it starts.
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
    int chain = 0;        // the program chain of its domain
    int audio_stream = 0; // the player's audio stream (from 0) and highlighted button then
    int button = 0;
    std::int64_t sectors = 0; // read while the cell played, its NAV packs' among them
    double seconds = 0;       // what the VOBUs read last, as their NAV packs say
    double held_seconds = 0;  // the still the player holds after it (an infinite one: 0)
    bool in_vmg_menu = false; // a menu of the disc as a whole (the title menu)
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

// The same walk, writing every sector the titles play to `played` in the order libdvdnav
// reads them: a program stream of what a player shows (one angle of a block).
DiscWalk WalkKeepingTitleSectors(const std::filesystem::path& disc, std::size_t max_cells,
                                 const std::filesystem::path& played);

// The same walk, activating the buttons `presses` (numbers from 1) in turn: each at the first
// menu NAV pack with buttons after a cell has started.
DiscWalk WalkPressingButtons(const std::filesystem::path& disc, const std::vector<int>& presses,
                             std::size_t max_cells);

} // namespace pelvor::testing
