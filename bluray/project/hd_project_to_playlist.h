// The playlist files a generated disc structure gets from the HD project: each playlist that
// is not switched off becomes a playlist file with its playback settings, metadata
// extension, play items (stream tables of the enabled streams of the clip itself), sub paths
// and the chapter marks of its items. Only objects are filled here; the files write them.
#pragma once

#include "bluray/database/playlist_file.h"
#include "bluray/project/hd_project_playlists.h"

namespace pelvor {

// Empties `destination` and appends one playlist per project playlist that is not hdcsNo,
// named by the project playlist's position.
void AssignPlaylistsToStructure(const TVscHdPlaylistsCollection& source,
                                THDPlayListCollection& destination);
// The playlist file of one project playlist. Play items in hdcsNo are left out with their
// chapters; a mark names its item's position in the written playlist.
void AssignPlaylistToStructure(const TVscHdPlaylist& source, THdPlayList& destination);
void AssignMetaToStructure(const TVscPlaylistMeta& source, TPlayListExtensionData& destination);
void AssignPlayItemToStructure(const TVscHdPlayItem& source, TPlayItem& destination);
void AssignSubPathsToStructure(const TVscSubPathCollection& source,
                               std::vector<TSubPath>& destination);
// A playlist mark from a chapter, naming the play item at `playItemId`.
TPlayListMark MarkFromChapter(const TVscChapter& chapter, std::uint16_t playItemId);

} // namespace pelvor
