// The "DVD" demuxer row. The DVD-Video title demuxer reads the dvd layer's IFO model, which
// media must not include, so its probe and factory are handed to this row at start-up
// (RegisterDvdDemuxer in dvd/demux/dvd_demuxer.h); until then the row recognises nothing.
#pragma once

#include "media/own_items.h"

namespace pelvor {

extern const TOwnInputFormat kDvdInputFormat;

using TOwnProbe = int (*)(const AVProbeData*);
using TOwnDemuxerFactory = std::unique_ptr<IOwnDemuxer> (*)();

// Null for either clears it.
void SetDvdDemuxerImplementation(TOwnProbe probe, TOwnDemuxerFactory create);

struct TDvdDemuxerImplementation {
    TOwnProbe probe = nullptr;
    TOwnDemuxerFactory create = nullptr;
};
// The one set, nulls while none is.
TDvdDemuxerImplementation DvdDemuxerImplementation();

} // namespace pelvor
