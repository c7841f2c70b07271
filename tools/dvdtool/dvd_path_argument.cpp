/*
 * Turns a command's path argument into the one path to open, touching the disk only to look for
 * folders.
 */
#include "dvd_path_argument.h"

#include <filesystem>

#include "foundation/host_file_lookup.h"
#include "foundation/long_path_files.h"

namespace pelvor {

std::string DvdSourceOfArgument(const std::string& path) {
    if (!DirectoryExistsLong(path)) return path;
    const std::filesystem::path folder(path);
    const std::string video_ts = FindHostPathIgnoringCase((folder / "VIDEO_TS").string());
    const bool inside = !video_ts.empty() && DirectoryExistsLong(video_ts);
    // Composed without checking that the IFO exists.
    return ((inside ? std::filesystem::path(video_ts) : folder) / "VIDEO_TS.IFO").string();
}

} // namespace pelvor
