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

// A packet whose time stands only for its place among pictures whose times were lost (the B
// pictures of a displaced Matroska cluster whose times fell before the file's start): their
// order among themselves is the decoder's to tell, so a decoder shows such a picture after
// the one before it, and a stream copy keeps the time.
void MarkTimeByPlace(AVPacket& packet);
bool TimeByPlace(const AVPacket& packet);

} // namespace pelvor
