// Times for the pictures of an MPEG-1/2 video stream that its container leaves untimed: a
// program stream or a DVD title stamps only the pictures whose packets start with a time (a
// film DVD only the first picture of each group). The others show where a player shows them,
// each picture lasting its own fields: two, three when it repeats its first field (film
// telecined on the disc by flags), up to six in a progressive sequence. Pictures come in
// decoding order; a B picture shows as it decodes, a reference picture when the next one
// decodes, so a reference picture and the pictures after it wait until then.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "media/av_records.h"

namespace pelvor {

class TMpegPictureClock {
public:
    explicit TMpegPictureClock(::AVRational time_base) : FTimeBase(time_base) {}

    // Takes the stream's next picture (a parsed frame); appends to `ready`, in the order
    // taken, the pictures whose times are known now. Times the picture carries are kept; the
    // missing presentation time, decoding time and duration are filled in.
    void Take(TPacket picture, std::deque<TPacket>& ready);
    // The stream's end, or a gap in it: the waiting reference picture shows after the
    // pictures that followed it, and every picture is handed on.
    void Finish(std::deque<TPacket>& ready);

private:
    // A time on the stream's clock: a stamped time and the fields shown since, so that a
    // field's fraction of a tick (1501.5 at 90 kHz in NTSC) never adds up.
    struct TClockTime {
        std::int64_t stamp = 0;
        std::int64_t fields = 0;
    };
    struct TPictureFacts {
        bool reference = false;
        int fields = 2;
    };

    TPictureFacts ReadHeaders(const AVPacket& picture);
    std::int64_t Ticks(const TClockTime& time) const;
    std::int64_t FieldTicks(int fields) const;
    // The waiting reference picture shows at `shown` (its own time when it has one).
    void ReleaseReference(std::optional<TClockTime> shown, std::deque<TPacket>& ready);
    void Queue(TPacket picture, std::deque<TPacket>& ready);

    ::AVRational FTimeBase;
    // From the sequence headers: the picture rate (0/0 until one was read), whether the
    // sequence is progressive and whether its decoder holds no picture back.
    ::AVRational FRate{0, 0};
    bool FProgressiveSequence = false;
    bool FLowDelay = false;
    // When the next picture decodes, once the stream told a time.
    std::optional<TClockTime> FNextDecode;
    // A reference picture whose showing time is not known yet, then the pictures after it.
    std::deque<TPacket> FWaiting;
    int FWaitingFields = 2;
};

} // namespace pelvor
