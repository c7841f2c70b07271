// Silence for a sound that is copied as it is: one frame of the copied stream's own kind
// (codec, rate, layout and bit rate), encoded once and written again wherever the copy has
// no sound of its own, so that the stream stays one format from start to end.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>

#include "media/av_records.h"

namespace pelvor {

class TCopiedSilence {
public:
    // Encodes the silent frame for `format`, timed in `time_base`; false when no encoder
    // takes that format (nothing can be filled then). Only the first call does anything.
    bool prepare(const AVCodecParameters& format, ::AVRational time_base);
    bool prepared() const { return Fprepared; }
    // The frame's length in the time base (0 when there is no frame).
    std::int64_t frame_ticks() const { return Fticks; }
    // A copy of the silent frame starting at `pts`; false without a frame or memory.
    bool make(std::int64_t pts, TPacket& out) const;

private:
    TPacket Fframe;
    std::int64_t Fticks = 0;
    bool Fprepared = false;
};

} // namespace pelvor
