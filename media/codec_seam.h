// The decoder and encoder seams: what the media pipeline calls to turn packets into frames
// and frames into packets, whether FFmpeg's codec or one of our own does the work.
//
// Both follow FFmpeg's send/receive model: a null packet (or frame) says no more input
// follows, after which the receiving side hands out what is left and then answers END.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pelvor {

class TCodecRef;

// The answer of every decoding step. READY and ERROR tell the caller to call again.
enum EDecoderStatus {
    DECSTAT_CLOSED = 0,
    DECSTAT_CRASH = 1,
    DECSTAT_END = 2,   // everything was handed out after the end of input
    DECSTAT_ERROR = 3, // this step failed; the next may work
    DECSTAT_READY = 4, // nothing new yet
    DECSTAT_DATA = 5,  // new output
};

// FFmpeg's answer to avcodec_send_* (sending) or avcodec_receive_* as a status. Sending:
// taken is READY, refused because output waits (EAGAIN) is DATA. Receiving: output is DATA,
// EAGAIN (more input needed) READY. AVERROR_EOF is END, any other error ERROR.
EDecoderStatus DecoderStatusFromFFmpeg(int result, bool sending);

class IDecoder {
public:
    virtual ~IDecoder() = default;
    // Null: the end of input.
    virtual EDecoderStatus SendPacket(const AVPacket* packet) = 0;
    // On DATA `frame` holds the next frame (its old content unreferenced first).
    virtual EDecoderStatus ReceiveFrame(AVFrame* frame) = 0;
    // Drops buffered input and output, and leaves the end-of-input state.
    virtual void Flush() = 0;
    // FFmpeg's opened context when FFmpeg's decoder does the work; null for our own.
    virtual const AVCodecContext* Context() const { return nullptr; }
};

class IEncoder {
public:
    virtual ~IEncoder() = default;
    // Null: the end of input.
    virtual EDecoderStatus SendFrame(const AVFrame* frame) = 0;
    virtual EDecoderStatus ReceivePacket(AVPacket* packet) = 0;
    // Samples per audio frame the encoder takes (the last may be shorter); 0 when any count
    // will do.
    virtual int FrameSize() const = 0;
    // FFmpeg's opened context, which a muxer's stream copies its parameters from; null for
    // our own encoders.
    virtual const AVCodecContext* Context() const { return nullptr; }
};

// Opens `codec` as a decoder of a stream with these parameters and packet time base. The
// option lines become the codec's options (AVDictionaryFromStrings). Answers 0 or FFmpeg's
// error code; AVERROR(EINVAL) when the codec is no decoder.
int OpenDecoder(const TCodecRef& codec, const AVCodecParameters& parameters,
                ::AVRational packet_time_base, const std::vector<std::string>& options,
                std::unique_ptr<IDecoder>& decoder);

// Opens `codec` as an encoder set up by `configure` (size, formats, rates, time base). The
// option lines FFmpeg's codec did not take are written to `remaining_options` when given.
int OpenEncoder(const TCodecRef& codec, const std::function<void(AVCodecContext&)>& configure,
                const std::vector<std::string>& options, std::unique_ptr<IEncoder>& encoder,
                std::vector<std::string>* remaining_options = nullptr);

} // namespace pelvor
