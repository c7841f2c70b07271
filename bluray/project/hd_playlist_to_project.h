// Copies of a loaded playlist file into the HD project: the playlist's playback settings,
// metadata and user-operation mask, its play items with their streams, angles and chapters,
// and its sub paths. A disc structure fills a project through these.
#pragma once

#include <string>
#include <vector>

#include "bluray/database/playlist_file.h"
#include "bluray/project/hd_project_playlists.h"

namespace pelvor {

// Fills `destination` from `source`. Each clip information path met is added once to
// `checkedClipInfs`. A missing or undecodable "PLEX" date falls back to the playlist file's
// time (the current time when the file is not on the host).
void AssignPlayListToProject(const THdPlayList& source, TVscHdPlaylist& destination,
                             std::vector<std::string>& checkedClipInfs);
// Times, still settings, angles, mask and streams of one play item; an out time before the
// in time gives duration 0.
void AssignPlayItemToProject(const TPlayItem& source, TVscHdPlayItem& destination);
// One project stream per row of the seven lists. External rows (of a sub path's clip) are
// marked so; the picture-in-picture and secondary lists give bonus streams.
void AssignStnTableToProject(const TblkSTNTable& source, TVscHdPlayItem& destination);
// Replaces the project's sub paths; their clips are registered with the project, found
// beside `playlistPath`.
void AssignSubPathsToProject(const std::vector<TSubPath>& source,
                             TVscSubPathCollection& destination, const std::string& playlistPath);

} // namespace pelvor
