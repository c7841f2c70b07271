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
#include <utility>
#include <vector>

#include "media/av_records.h"

namespace pelvor {

class TMpegPictureClock {
public:
    explicit TMpegPictureClock(::AVRational time_base) : FTimeBase(time_base) {}

    // Takes the stream's next picture (a parsed frame); appends to `ready`, in the order
    // taken, the pictures whose times are known now. Times the picture carries are kept; the
    // missing presentation time, decoding time and duration are filled in. Untimed pictures
    // before the stream's first time (a muxer that stamps only B pictures) wait for it and are
    // counted back from it, as after a loss.
    void Take(TPacket picture, std::deque<TPacket>& ready);
    // The stream's end, or a gap in it: the waiting reference picture shows after the
    // pictures that followed it, and every picture is handed on.
    void Finish(std::deque<TPacket>& ready);
    // Bytes of the stream were lost after what was taken: the pictures lost with them held
    // fields nobody knows, so the untimed pictures after the loss wait for the next picture
    // the stream times and are counted back from it by their own fields (at the stream's
    // end, on from the pictures before the loss). The sequence's rate is kept, and so is a
    // waiting reference picture, which shows as the next reference picture decodes.
    void ResumeAfterLoss(std::deque<TPacket>& ready);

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
    void TakeTimed(TPacket picture, const TPictureFacts& facts, std::deque<TPacket>& ready);
    // The pictures held since a loss, timed from `anchor` (the decoding time of the picture
    // after them) or, without one, from where the clock stood before the loss.
    void Resume(std::optional<std::int64_t> anchor, std::deque<TPacket>& ready);
    // Whether fields can be counted in ticks: a sequence header told the rate.
    bool Counts() const { return FRate.num > 0 && FTimeBase.num > 0; }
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
    // The fields of the reference picture shown as the next reference picture decodes: the
    // waiting one's, or before any, a frame's.
    int FWaitingFields = 2;
    // Whether a picture told a time yet.
    bool FTimeSeen = false;
    // Since a loss: the untimed pictures after it (or before the first time), and when the
    // next picture would have decoded had nothing been lost.
    bool FResuming = false;
    std::vector<std::pair<TPacket, TPictureFacts>> FHeld;
    std::optional<TClockTime> FBeforeLoss;
};

} // namespace pelvor
