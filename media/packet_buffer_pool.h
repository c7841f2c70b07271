// Packet memory for the encoders that let the caller give it (AV_CODEC_CAP_DR1: PCM, AC-3):
// buffers come back to a pool when the muxer lets the packet go, so an encode of an hour of
// sound does not take fresh memory, page by page, for each of its packets.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstddef>

#include "picture/core/av_owners.h"

namespace pelvor {

class TPacketBufferPool {
public:
    // Sets `context` (not yet opened) to take its packets from this pool, which must outlive
    // it; an encoder without AV_CODEC_CAP_DR1 keeps FFmpeg's own buffers.
    void Serve(AVCodecContext& context);

private:
    static int GetBuffer(AVCodecContext* context, AVPacket* packet, int flags);
    bool Fill(AVPacket& packet);

    TAvBufferPoolPtr FPool;
    std::size_t FBufferSize = 0;
};

} // namespace pelvor
