// A run of pictures whose presentation times go back behind more of the pictures before
// them than any decoder holds back (a Matroska cluster whose own time was damaged into an
// earlier one, while its blocks' times still follow the stream's order) is one damaged
// field: the run is placed after the pictures before it, its pictures as far apart as they
// were. Pictures that come back behind pictures that jumped ahead are no such run: they go
// on from the pictures before the jump, whose run is the damage (the clock's to place).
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

    // Moves the picture's presentation time when it starts or continues such a run. The run
    // moved by this picture when it started one: its time as read and how far it moved.
    struct TMoved {
        std::int64_t claimed;
        std::int64_t moved;
    };
    std::optional<TMoved> Place(AVPacket& packet);
    void Restart();

private:
    // Whether more pictures taken show after `shown` than a decoder can hold back.
    bool BehindReorder(std::int64_t shown) const;
    void Remember(std::int64_t shown);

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
    // The latest presentation times taken, as many as a decoder holds back and one, earliest
    // on top.
    std::priority_queue<std::int64_t, std::vector<std::int64_t>, std::greater<>> FLatestTimes;
};

} // namespace pelvor
