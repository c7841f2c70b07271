// The parser stage of our own demuxers, in FFmpeg's modes: Full cuts the packets of a
// stream into whole frames (Timestamps: and times each frame by its bytes); Headers passes
// them whole and only reads the first frame's header. Either way that header fills the
// stream's codec parameters (rate, channels, layout, frame size, bit rate). The parser is
// our own for the codec when one is registered, else FFmpeg's (av_parser_parse2). Streams
// of FFmpeg's demuxers never pass here: FFmpeg parses them itself.
#pragma once

#include <deque>
#include <memory>
#include <optional>

#include "media/av_records.h"
#include "media/mpeg_picture_clock.h"
#include "media/own_items.h"

namespace pelvor {

// The parser for a codec in look-up order (codec_registry.h); null when none exists.
std::unique_ptr<IParser> OpenParser(AVCodecID id);

class TParserStage {
public:
    // `parameters` (the stream's, whose packets count `time_base`) outlive the stage.
    TParserStage(std::unique_ptr<IParser> parser, AVCodecParameters& parameters,
                 ::AVRational time_base, EStreamParsing mode = EStreamParsing::Full);

    // Feeds the bytes of `packet` and appends the frames they complete (Headers: the packet
    // itself), as packets of the packet's stream; a null packet flushes what the parser
    // still holds. MPEG-1/2 pictures the packets leave untimed are timed as they show.
    void Feed(const AVPacket* packet, int stream_index, std::deque<TPacket>& frames);
    // Bytes of the stream were lost after what was fed: hands out the frame the parser holds
    // (the one the loss cut short); MPEG pictures stay on the picture clock, which goes on
    // after the loss (TMpegPictureClock::ResumeAfterLoss) in the stage that follows.
    void FlushAtLoss(int stream_index, std::deque<TPacket>& frames);
    // Whether a loss of the stream's bytes waits for its next packet to tell how the stage
    // goes on (LossSettledBy): MPEG video, whose frames and slices open with start codes.
    bool WaitsAfterLoss() const { return FPictureClock.has_value(); }
    // Bytes of the stream were lost after what was fed, and `next` is its next packet. Where
    // its first start code is a slice of a row after the last one fed, the loss took slices
    // of a picture, not its end: the picture goes on. Without a start code, `next` holds the
    // rest of a slice the loss cut, and the packet after it tells. Anything else restarts the
    // stage.
    enum class EAfterLoss { Undecided, Joins, Restarts };
    EAfterLoss LossSettledBy(const AVPacket& next) const;
    // The stage starts where bytes of its stream were lost, after `before` (FlushAtLoss): a
    // first frame that should open with a start code and does not is the rest of a frame the
    // loss cut, which holds no picture of its own and no time, and is left out (the reader
    // said the loss). MPEG pictures go on on the picture clock of `before`.
    void StartAfterLoss(TParserStage& before);

private:
    // Where a packet of a byte-timed stream lay, for the frames that start in it.
    struct TTimedSpan {
        std::int64_t pos, size, dts, pts, duration;
    };
    void FeedHeaders(const AVPacket* packet, std::deque<TPacket>& frames);
    void CutFrames(const AVPacket* packet, int stream_index, std::deque<TPacket>& frames);
    void TakeHeader();
    void NoteSpan(const AVPacket& packet);
    // Timestamps mode: the frame's own time from the span its first byte lies in.
    void TimeByBytes(AVPacket& frame, std::int64_t first_byte);
    void HandOut(TPacket frame, std::deque<TPacket>& frames);

    std::unique_ptr<IParser> FParser;
    AVCodecParameters& FParameters;
    EStreamParsing FMode;
    bool FIntraOnly;
    bool FHeaderTaken = false;
    bool FAfterLoss = false;
    // The last start code's value in the MPEG video bytes fed (a slice's is its row), -1 none.
    int FLastStartCode = -1;
    std::deque<TTimedSpan> FSpans;
    std::optional<TMpegPictureClock> FPictureClock;
};

} // namespace pelvor
