// The send/receive contract for our own decoders that turn each packet into at most one
// frame and hold nothing back: a packet's frame waits until it is received, and a packet
// sent while one waits is refused (DATA) so the caller receives first.
#pragma once

#include "media/codec_seam.h"
#include "picture/core/av_owners.h"

namespace pelvor {

class TPacketFrameDecoder : public IDecoder {
public:
    TPacketFrameDecoder();
    EDecoderStatus SendPacket(const AVPacket* packet) final;
    EDecoderStatus ReceiveFrame(AVFrame* frame) final;
    void Flush() override;

protected:
    // Decodes a packet that holds data into `frame` (empty on entry). 0 with a frame (its
    // buf[0] set), 0 without one when the packet gives nothing, or FFmpeg's error code. The
    // packet's times are stamped on the frame afterwards.
    virtual int DecodePacket(const AVPacket& packet, AVFrame& frame) = 0;

private:
    TAvFramePtr FPending;
    bool FHasPending = false;
    bool FEnded = false;
};

} // namespace pelvor
