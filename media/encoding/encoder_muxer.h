// An output written by a muxer of our own instead of an FFmpeg format: the encoder still
// allocates its output context (format, streams, chapters) but opens no file and writes no
// header; the muxer receives the released packets in time order and writes what it likes.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <span>

#include "media/encoding/packet_interleaver.h"

namespace pelvor {

class IEncoderMuxer {
public:
    virtual ~IEncoderMuxer() = default;
    // Before the first packet, with each stream's encoder context (null for a raw copy). The
    // muxer fixes the streams' time bases here, before packets are timed against them.
    virtual bool open(AVFormatContext& context,
                      std::span<const AVCodecContext* const> encoders) = 0;
    // One packet in the stream's time base; `frame` describes a video packet's coded picture
    // when its encoder told (null otherwise). The packet stays the caller's.
    virtual bool write_packet(const AVPacket& packet, const TCodedFrameInfo* frame) = 0;
    // After the last packet.
    virtual bool finish() = 0;
};

} // namespace pelvor
