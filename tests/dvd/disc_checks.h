// End-to-end checks of an authored DVD-Video disc: each compares what an independent reader
// makes of the disc with what our IFO model of its VIDEO_TS folder holds. `disc` is the
// folder holding VIDEO_TS.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pelvor::testing {

// libdvdnav, playing from first play without user input, starts every title in the order
// of the title table (title 1 again after the last when `loop`), each cell of its chain in
// order with the chapter and program our model gives it, reading every sector the cell spans
// in VOBUs that last as long as its playback time; then the disc stops (a looping disc is
// cut off once title 1 has started again).
void ExpectPlaysEveryTitleInTurn(const std::filesystem::path& disc, bool loop);

// dvdunauthor reads back every chain our model holds, in the same order: its pre and post
// commands, its cells with their chapter and program marks and start times, and for a menu
// chain the commands of the buttons the NAV pack starting its first cell carries.
void ExpectDvdunauthorReadsOurChains(const std::filesystem::path& disc);

// The image `imagetool` (pelvor-imagetool) writes of the disc lists in `lsdvd -x` as the
// folder does, and each title's start sector in the title table is where the image holds
// the title set's IFO, counted from the one of VIDEO_TS.IFO (read by our own image reader).
void ExpectImageListsAsFolder(const std::filesystem::path& disc, const std::string& imagetool);

// mpv plays each disc in turn in one run (`mpv dvd://`: its longest title from the start,
// then on where the disc's commands lead, menus included) with its first subtitle stream
// shown, to the disc's end or for `max_pictures` pictures (a disc ending in a menu plays on
// for ever), and logs no error; an error is reported with the disc that logged it.
void ExpectMpvPlaysWithoutError(const std::vector<std::filesystem::path>& discs, int max_pictures);

} // namespace pelvor::testing
