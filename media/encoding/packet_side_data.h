// Packet copies (TPacket::Assign) leave side data behind; on the way to a muxer some of it
// matters (a FLAC encoder's final stream header, the samples an MP3 decoder skips).
#pragma once

extern "C" {
#include <libavcodec/packet.h>
}

namespace pelvor {

// Adds a copy of every side data of `from` to `to`; false when memory ran out.
bool CopyPacketSideData(const AVPacket& from, AVPacket& to);

} // namespace pelvor
