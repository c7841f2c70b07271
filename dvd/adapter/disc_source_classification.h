// Deciding what a picked path or list of paths is: plain media files, a Blu-ray or AVCHD
// structure, or a DVD-Video structure, and which file names the disc source. Paths keep
// their case (names on a case-sensitive file system are only found as written); file names
// inside disc structures are matched without regard to case, as discs carry either.
#pragma once

#include <string>
#include <vector>

#include "media/streams/multimedia_interfaces.h"

namespace pelvor {

// An existing file or folder; `path` may become the disc source found in it (the
// VIDEO_TS.IFO, else its backup VIDEO_TS.BUP, or the index file). lfkNothing for anything
// else, the path kept.
ELoadedFilesKind ClassifyPath(std::string& path);
// The existing entries of a pick, files before folders: `sources` receives the disc's
// files (a Blu-ray index, the title sets' IFOs, an image) or the plain files.
ELoadedFilesKind ClassifyPaths(const std::vector<std::string>& paths,
                               std::vector<std::string>& sources);
// The analysis source of a list's DVD sources: an image itself, else the VIDEO_TS.IFO of
// the first source's folder (as found there, else as named).
std::string DvdSourceOfList(const std::vector<std::string>& sources);

} // namespace pelvor
