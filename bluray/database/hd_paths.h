// The paths of a disc's database files derived from one another. A path is a host path
// ("/" separates) or an image path ("\" separates, storage/path_text.h); each helper splits
// and joins at its argument's own delimiter. Folder names are replaced without regard to
// case, the first occurrence only; extensions are compared in upper case.
#pragma once

#include <string>
#include <string_view>

#include "storage/stream.h"

namespace pelvor {

// The index file of the BDMV folder that `path` lies in: the path up to its first "BDMV",
// then "INDEX.BDM" when `extension` (with its dot) is an 8.3 one, else "index.bdmv". Empty
// when the path holds no "BDMV".
std::string IndexFilePathForExt(std::string_view path, std::string_view extension);
std::string IndexFilePathOf(std::string_view path);

// One member file to another: folder and extension change, the name stays.
std::string ClipInfPathToStreamPath(std::string_view clipInfPath);
std::string StreamPathToClipInfPath(std::string_view streamPath);
std::string StreamPathToSsifPath(std::string_view streamPath);
std::string SsifPathToClipInfPath(std::string_view ssifPath);
// The clip information file of the clip `clipName` named by a playlist.
std::string PlaylistPathToClipInfPath(std::string_view playlistPath, std::string_view clipName);

// Member files beside an index file, in the 8.3 naming when the index is "INDEX.BDM".
std::string PlaylistPathFromIndex(std::string_view indexPath, std::string_view name);
std::string ClipInfPathFromIndex(std::string_view indexPath, std::string_view name);
std::string StreamPathFromIndex(std::string_view indexPath, std::string_view name);
std::string SsifPathFromIndex(std::string_view indexPath, std::string_view name);

// Member files of a source: inside the image ("\BDMV\PLAYLIST\name.ext") when the source is
// an ".ISO" file, else beside the source taken as the index file.
std::string PlaylistPathInSource(std::string_view sourcePath, std::string_view name,
                                 std::string_view extension);
std::string ClipInfPathInSource(std::string_view sourcePath, std::string_view name,
                                std::string_view extension);
std::string StreamPathInSource(std::string_view sourcePath, std::string_view name,
                               std::string_view extension);
std::string SsifPathInSource(std::string_view sourcePath, std::string_view name,
                             std::string_view extension);

// True when the host file exists (in any letter case), opens and begins with "HDMV" and four
// decimal digits.
bool IsClipInfFile(std::string_view path);
// The same test on the next 8 bytes of the stream; the position is not restored.
bool IsClipInfStream(TStream& stream);

} // namespace pelvor
