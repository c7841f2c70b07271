// The one-title structure the HD demuxer plays, cut out of the project for a title of the
// playlist analysis.
#pragma once

#include <memory>
#include <string>

#include "bluray/analysis/hd_playlist_wrapper.h"
#include "bluray/project/hd_project_exchange.h"

namespace pelvor {

// None for a dummy (it stands for its children, not a title of its own) or a wrapper without
// a playlist; otherwise the structure of the wrapper's playlist.
std::unique_ptr<THdStructure> CreateHdStructForDemuxer(const TDscrHdPlaylistWrapper& hdWrapper,
                                                       std::string& vOriStrPath,
                                                       bool isFreeStructureOnDMuxerClose,
                                                       EHDCheckState iOutputCheckState);

} // namespace pelvor
