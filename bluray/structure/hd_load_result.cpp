/*
 * Turns a load result code into text for the user. A general sentence with the number is the
 * starting point, a matching table entry replaces it, and the missing files noted by the structure
 * follow, one per line.
 */
#include "bluray/structure/hd_load_result.h"

#include <utility>

#include "bluray/structure/hd_structure.h"
#include "foundation/format.h"

namespace pelvor {
namespace {

// A code without an entry here still gets the general sentence with its number.
const std::pair<std::uint16_t, const char*> kHdLoadFailures[] = {
    {kHdLoadAborted, "the load was cancelled"},
    {kHdNoStructure, "no Blu-ray or AVCHD structure was found"},
    {kHdIndexUnusable, "the index file is missing or cannot be read"},
    {kHdMovieObjectUnusable, "the movie object file is missing or cannot be read"},
    {kHdPlaylistMissing, "a playlist file is missing"},
    {kHdClipFilesMissing, "files of a clip are missing or cannot be read"},
    {kHdProtected, "the disc is protected"},
    {kHdNoPlaylist, "no playlist was found"},
};

} // namespace

std::string HdLoadFailureText(std::uint16_t code, const THdStructure& structure) {
    if (code == 0) return {};
    std::string text = SafeFormat("a database file cannot be read (result %u)", unsigned{code});
    for (const auto& [known, meaning] : kHdLoadFailures)
        if (known == code) text = meaning;
    // The paths are added whatever the code is, so a missing file shows up even under the general
    // sentence.
    for (const std::string& path : structure.MissingFilesList)
        text += "\nmissing: " + path;
    return text;
}

} // namespace pelvor
