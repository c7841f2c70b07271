// A run of pictures whose presentation times went back by fewer pictures than a decoder holds
// back (a Matroska cluster whose own time was damaged into a slightly earlier one) reads like
// deeper reordering (a clip without B pictures joined to one with them), but for one thing:
// its pictures land on times that pictures before them already show at, and no two pictures
// show at once. Such a run is moved by whole pictures so that no time is shared among the
// pictures placed and those read ahead: of such moves, one that a decoder reorders no more
// deeply than the pictures placed, then the least, then one that ends among the pictures read
// ahead (a cluster set on into the pictures after it goes back, rather than all the pictures
// after it on), then the one that starts latest. The run ends where the times as read share
// none. A stream whose times never repeat moves nothing, and where no move frees every time the
// pictures keep theirs. (Runs set back further are `backward_run.h`'s.)
// The pictures are taken in decoding order as they are handed on, each with the times of the
// stream's pictures read after it.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

extern "C" {
#include <libavcodec/packet.h>
}

namespace pelvor {

class TShallowBackwardRunPlacer {
public:
    // `picture_ticks`: a picture's length where the packet tells none.
    explicit TShallowBackwardRunPlacer(std::int64_t picture_ticks);

    // The run a picture started: its time as read and how far it moved.
    struct TMoved {
        std::int64_t claimed;
        std::int64_t moved;
    };
    // Moves the packet's presentation time when it belongs to such a run. `ahead`: the times
    // of the stream's pictures read after it, in decoding order, as read.
    std::optional<TMoved> Place(AVPacket& packet, const std::vector<std::int64_t>& ahead);
    void Restart();

private:
    // The run in force goes on to `start` in the window (this picture, then those read
    // ahead), `shift` moves its pictures from there to `end`, and those after keep their
    // times as read.
    struct TMove {
        std::size_t start;
        std::size_t end;
        std::int64_t shift;
    };
    std::vector<std::int64_t> Moved(const std::vector<std::int64_t>& window,
                                    const TMove& move) const;
    // The first of the times that one placed or one before it shows at; their count when none.
    std::size_t FirstShared(const std::vector<std::int64_t>& shown) const;
    bool Free(const std::vector<std::int64_t>& window, const TMove& move) const;
    // Where a run moved by `shift` from `start` may end so that no two times are shared.
    std::optional<std::size_t> FreeEnd(const std::vector<std::int64_t>& window, std::size_t start,
                                       std::int64_t shift) const;
    // The move by whole pictures from a picture of the window up to the first that shares a
    // time that frees every time best; none where nothing does.
    std::optional<TMove> BestMove(const std::vector<std::int64_t>& window,
                                  std::int64_t length) const;
    void Take(std::int64_t shown);

    std::int64_t FPictureTicks;
    std::int64_t FShift = 0;          // added to the times of the run being read
    std::size_t FSearchPaused = 0;    // pictures to place before a move is searched for again
    std::deque<std::int64_t> FPlaced; // the latest times placed
};

} // namespace pelvor
