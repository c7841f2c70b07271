// What an output stream asks of the encoder that owns it: the output being written, the
// packet path through the interleaver, and the few encode-wide values its set-up reads.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "media/encoding/option_lines.h"
#include "media/encoding/packet_interleaver.h"

namespace pelvor {

class TMMStream_base;
class TMultimediaStream;

class IEncoderStreamOwner {
public:
    virtual ~IEncoderStreamOwner() = default;

    // The output format context while an encode prepares or runs; null otherwise.
    virtual AVFormatContext* output_context() const = 0;
    // Queues a packet of `stream` (times in its FFmpeg stream's time base) and writes what
    // the interleaver releases. False when the packet or a released one was lost: the encode
    // then ends as a failure.
    virtual bool write_packet(TMMStream_base& stream, const AVPacket& pkt,
                              const TCodedFrameInfo* coded_frame) = 0;
    // Pins the interleaver for an FFmpeg stream at `ts` seconds; answers the previous pin.
    virtual double lock_stream(int stream_index, double ts) = 0;
    // Where the output ends on the source's timeline, in seconds: the requested duration; 0
    // runs to the end of the source's packets (a source's own duration may be an estimate).
    virtual double end_time() const = 0;
    // The output timeline's zero on the source's timeline: where the output's content starts.
    // A stream offers the time of the first unit it receives; the first offer fixes the
    // zero and every call answers it. An output without video or audio keeps the source's
    // times (zero).
    virtual double timeline_origin(double offered) = 0;
    // Where the source ends on its timeline when it declares its own start and length: the
    // origin is then at its start at the latest, and what it lacks at either end is filled
    // and said. Empty otherwise.
    virtual std::optional<double> declared_end() const { return std::nullopt; }
    // Where the container states that the source's pictures end on its timeline, when every
    // video and audio stream comes from that one file: the last picture shows no further.
    virtual std::optional<double> stated_picture_end() const { return std::nullopt; }
    // How long the holds the source declares (stills) that the stretch from `from` to `to` on
    // its timeline covers the most of last, each whole: the source lacks nothing there. A
    // stream's gap over a hold may lie a muxing distance off it (a cell's last sound muxed
    // after its pictures comes after the still).
    virtual double declared_held(double /*from*/, double /*to*/) const { return 0; }
    // Where the source declares that one part ends and the next follows, on its timeline.
    virtual std::vector<double> declared_seams() const { return {}; }
    // The first source of the first video output stream, or null.
    virtual std::shared_ptr<TMultimediaStream> MainInputVideoStream() = 0;
    // Whether the encode is cancelled: a set-up that reads the source stops there.
    virtual bool cancelled() const { return false; }
    // How far a set-up has read its source: `read` bytes of `size` (0: unknown).
    virtual void source_read(std::int64_t /*read*/, std::int64_t /*size*/) {}
};

} // namespace pelvor
