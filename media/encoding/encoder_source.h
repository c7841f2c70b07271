// The decodable source an encode pulls from: normally an input file cluster. Each call
// decodes one packet into the preview record of the stream it belongs to.
#pragma once

#include <memory>

#include "media/codec_seam.h"
#include "media/streams/multimedia_stream.h"

namespace pelvor {

class IEncoderSource {
public:
    virtual ~IEncoderSource() = default;
    virtual bool open() = 0;
    virtual void close() = 0;
    // Seconds; 0 when unknown.
    virtual double duration() const = 0;
    // Whether the source ends at duration by its making (a generated page), so the output may
    // end there too; a file's length never is such an end.
    virtual bool duration_exact() const = 0;
    // On DATA `stream` is the stream whose preview record holds the decoded unit; READY and
    // ERROR ask for another call; END, CLOSED and CRASH end the source.
    virtual EDecoderStatus decode_packet(std::shared_ptr<TMultimediaStream>& stream) = 0;
};

} // namespace pelvor
