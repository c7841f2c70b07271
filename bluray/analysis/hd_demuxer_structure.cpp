/*
 * Turns a title wrapper into the structure of its playlist by handing that playlist to the
 * overload that does the work; a dummy or a wrapper without a playlist yields null before anything
 * is dereferenced.
 */
#include "bluray/analysis/hd_demuxer_structure.h"

namespace pelvor {

std::unique_ptr<THdStructure> CreateHdStructForDemuxer(const TDscrHdPlaylistWrapper& hdWrapper,
                                                       std::string& vOriStrPath,
                                                       bool isFreeStructureOnDMuxerClose,
                                                       EHDCheckState iOutputCheckState) {
    if (hdWrapper.isDummy() || hdWrapper.Playlist() == nullptr) return nullptr;
    return CreateHdStructForDemuxer(*hdWrapper.Playlist(), vOriStrPath,
                                    isFreeStructureOnDMuxerClose, iOutputCheckState);
}

} // namespace pelvor
