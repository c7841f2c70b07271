// The parser stage of our own demuxers: cuts the packets of a stream into whole frames, with
// our own parser for the codec when one is registered, else FFmpeg's (av_parser_parse2).
// Streams of FFmpeg's demuxers never pass here: FFmpeg parses them itself.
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
    TParserStage(std::unique_ptr<IParser> parser, AVCodecID id);

    // Feeds the bytes of `packet` and appends the frames they complete, as packets of the
    // packet's stream; a null packet flushes what the parser still holds.
    void Feed(const AVPacket* packet, int stream_index, std::deque<TPacket>& frames);

private:
    std::unique_ptr<IParser> FParser;
    bool FIntraOnly;
};

} // namespace pelvor
