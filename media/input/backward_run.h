// A run of pictures whose presentation times go back behind more of the pictures before
// them than any decoder holds back (a Matroska cluster whose own time was damaged into an
// earlier one, while its blocks' times still follow the stream's order) is one damaged
// field: the run is placed after the pictures before it, its pictures as far apart as they
// were. Its first picture read need not be its first shown: B pictures read after it that
// show before it (a time below the run's first, or none where the damaged cluster time put
// theirs before the file's start) widen the run, the run's pictures read before them moving
// later to make room, so that every picture keeps a time of its own. Pictures that come back
// behind pictures that jumped ahead are no such run: they go on from the pictures before the
// jump, whose run is the damage (the clock's to place).
// The pictures are taken as read, in decoding order, before anything orders them.
#pragma once

#include <cstdint>
#include <optional>
#include <queue>
#include <vector>

extern "C" {
#include <libavcodec/packet.h>
}

namespace pelvor {

class TBackwardRunPlacer {
public:
    // `picture_ticks`: a picture's length where the packet tells none.
    explicit TBackwardRunPlacer(std::int64_t picture_ticks);

    // The run moved by a picture that started one: its time as read and how far it moved.
    struct TMoved {
        std::int64_t claimed;
        std::int64_t moved;
    };
    // Ticks to add to the presentation times of the stream's pictures read before this one
    // that show at `from` or later: those of the run that lie after the picture just placed.
    // The pictures before the run all show before `from`.
    struct TWidened {
        std::int64_t from;
        std::int64_t ticks;
    };
    struct TPlacement {
        std::optional<TMoved> started;
        std::optional<TWidened> widened;
    };
    // Moves the picture's presentation time when it starts or continues such a run, and gives
    // an untimed picture of the run a time. `held`: how many of the stream's pictures read
    // before this one may still be moved (the run widens only while all of its are).
    TPlacement Place(AVPacket& packet, std::size_t held);
    void Restart();

private:
    // Whether more pictures taken show at or after `shown` than a decoder can hold back.
    bool BehindReorder(std::int64_t shown) const;
    void Remember(std::int64_t shown);
    // Moves the run's timed pictures later so that one at `shown` lands on the run's next
    // free time, where it lies below it.
    std::optional<TWidened> WidenBelow(std::int64_t shown, std::size_t held);
    std::optional<TWidened> PlaceUntimed(AVPacket& packet, std::int64_t length, std::size_t held);

    std::int64_t FPictureTicks;
    std::int64_t FShift = 0; // added to the times of the run being read
    std::optional<std::int64_t> FLatest;
    // The last jump ahead by more than a decoder reorders: the latest time before it and its
    // first. A picture nearer the one before than the jump is a return, however late it
    // comes (moving it would move all the rest).
    struct TJump {
        std::int64_t before;
        std::int64_t start;
    };
    std::optional<TJump> FJump;
    // The run being read: the next time free for a picture that shows before all of its
    // timed pictures, the earliest of those (moved) and how many pictures it holds.
    struct TRun {
        std::int64_t next_free;
        std::int64_t earliest_timed;
        std::size_t pictures;
    };
    std::optional<TRun> FRun;
    // The latest presentation times taken, as many as a decoder holds back and one, earliest
    // on top.
    std::priority_queue<std::int64_t, std::vector<std::int64_t>, std::greater<>> FLatestTimes;
};

} // namespace pelvor
