// Blank AVPackets kept for reuse within a thread. The copy road makes and drops several
// TPackets for every packet it passes on, and each av_packet_alloc is an aligned allocation
// that costs more than the rest of the packet's way; a dropped packet's record serves the
// next one instead.
#pragma once

extern "C" {
#include <libavcodec/packet.h>
}

namespace pelvor {

// A blank packet, as av_packet_alloc gives one (null when memory ran out).
AVPacket* TakeBlankPacket();
// Unreferences `packet` and keeps it for the thread's next TakeBlankPacket, or frees it
// when enough are kept. Null does nothing.
void GiveBackPacket(AVPacket* packet);

} // namespace pelvor
