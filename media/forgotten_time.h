// A packet whose time its reader forgot as damage (a picture claiming to show far from where
// it decodes, a time far off its stream's line). A decoder shows such a picture by its
// decoding time; a stream copy places it there too, rather than taking the stream for one
// that tells no times. The mark rides in the packet's field for its user's own data, which
// FFmpeg copies with the packet's properties and never reads.
#pragma once

extern "C" {
#include <libavcodec/packet.h>
}

namespace pelvor {

void MarkTimeForgotten(AVPacket& packet);
bool TimeForgotten(const AVPacket& packet);

} // namespace pelvor
