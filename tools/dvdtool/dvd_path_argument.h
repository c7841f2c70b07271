// The PATH argument of the commands that read a DVD-Video (titles, classify, group): a
// VIDEO_TS.IFO (or any file of the folder), an .iso image, the VIDEO_TS folder or the disc
// folder holding it, as `list` and lsdvd take them.
#pragma once

#include <string>

namespace pelvor {

// What the source-DVD model opens for the argument: a folder stands for the VIDEO_TS.IFO of
// its VIDEO_TS folder (found in any letter case) or, without one, of itself; a file or
// image is taken as given.
std::string DvdSourceOfArgument(const std::string& path);

} // namespace pelvor
