// The parser stage of our own demuxers, in FFmpeg's two modes: Full cuts the packets of a
// stream into whole frames; Headers passes them whole and only reads the first frame's
// header. Either way that header fills the stream's codec parameters (rate, channels,
// layout, frame size, bit rate). The parser is our own for the codec when one is
// registered, else FFmpeg's (av_parser_parse2). Streams of FFmpeg's demuxers never pass
// here: FFmpeg parses them itself.
#pragma once

#include <deque>
#include <memory>

#include "media/av_records.h"
#include "media/own_items.h"

namespace pelvor {

// The parser for a codec in look-up order (codec_registry.h); null when none exists.
std::unique_ptr<IParser> OpenParser(AVCodecID id);

class TParserStage {
public:
    // `parameters` (the stream's) outlive the stage.
    TParserStage(std::unique_ptr<IParser> parser, AVCodecParameters& parameters,
                 EStreamParsing mode = EStreamParsing::Full);

    // Feeds the bytes of `packet` and appends the frames they complete (Headers: the packet
    // itself), as packets of the packet's stream; a null packet flushes what the parser
    // still holds.
    void Feed(const AVPacket* packet, int stream_index, std::deque<TPacket>& frames);

private:
    void FeedHeaders(const AVPacket* packet, std::deque<TPacket>& frames);
    void TakeHeader();

    std::unique_ptr<IParser> FParser;
    AVCodecParameters& FParameters;
    EStreamParsing FMode;
    bool FIntraOnly;
    bool FHeaderTaken = false;
};

} // namespace pelvor
