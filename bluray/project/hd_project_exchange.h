// Exchange between disc structures and the HD project: a loaded structure fills a project,
// and one title of a project (a playlist or a single play item) is cut out into a one-title
// structure held in memory, for the HD demuxer to play.
#pragma once

#include <memory>
#include <string>

#include "bluray/project/hd_project_controller.h"
#include "bluray/structure/hd_structure.h"

namespace pelvor {

// Adds the structure's playlists to the project (with their clips, chapters and sub paths),
// takes its disc-library metadata and the AVCHD settings of its index ("VAZ_" and the date
// for a project without a name when the index has none), and makes the playlist menu play
// every playlist. An abort through the structure's sink keeps the playlists filled so far
// and sets the project's FErrorStatus to 1.
void AssignStructureToProject(THdStructure& source, THdVsController& destination);

// A TAVCHD generated in memory from a copy of the project holding only the title of
// `hdItem` (a project playlist, or one play item of it); `iOutputCheckState` hdcsYes or
// hdcsNo is set on that playlist first. `vOriStrPath` receives the source structure of the
// title's first play item. None for another kind of item, when nothing is left to play or
// when the generation fails. The project itself is not changed.
std::unique_ptr<THdStructure> CreateHdStructForDemuxer(const THDProjectCollectionItem& hdItem,
                                                       std::string& vOriStrPath,
                                                       bool isFreeStructureOnDMuxerClose,
                                                       EHDCheckState iOutputCheckState);

} // namespace pelvor
