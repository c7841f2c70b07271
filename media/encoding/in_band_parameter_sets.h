// A copied H.264 or HEVC stream whose source keeps its parameter sets only among the pictures
// (an AVI, an elementary stream) has none for a container that stores them apart (Matroska's
// codec private data, MP4's sample description), and such a muxer refuses its pictures. They
// are taken from the stream's first packets, as FFmpeg's own probing takes them.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include "media/streams/multimedia_interfaces.h"

namespace pelvor {

// Fills `par`'s extradata from the first packets of `source` when the output `format` keeps
// parameter sets apart and `par` has none; false when they were needed but not found (the
// stream is left as it was).
bool TakeInBandParameterSets(const TExtAvStream& source, const AVOutputFormat& format,
                             AVCodecParameters& par);

} // namespace pelvor
