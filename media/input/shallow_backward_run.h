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
// A cluster set on by whole pictures shows that only at its end, which may lie further than the
// pictures read ahead: its first picture steps on from the pictures placed by more than a
// picture (which a pause does too), and the picture after its last lands on a time of the run,
// where the run would end had it followed the pictures before. That is one damaged time: the
// run is placed back right after the pictures before (as its sound is,
// `displaced_sound_run.h`), and the pictures after it keep their times as read. A step on that
// no later picture undoes (a pause, pictures lost) stands.
// The pictures are taken in decoding order as they are handed on, each with the times of the
// stream's pictures read after it.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <vector>

extern "C" {
#include <libavcodec/packet.h>
}

namespace pelvor {

class TShallowBackwardRunPlacer {
public:
    // `picture_ticks`: a picture's length where the packet tells none; `rounding`: how far,
    // in ticks, a container's rounding moves a time.
    TShallowBackwardRunPlacer(std::int64_t picture_ticks, std::int64_t rounding);

    // A run set on, followed picture by picture as read from its first, in decoding order: a
    // reader holding pictures ahead looks at each once, however often it reads on.
    class TSetOnWalk {
    public:
        // Takes the next picture's time as read.
        void Take(std::int64_t shown);
        bool Ended() const;
        // The run's timed pictures, where it is one set on that the pictures after it undo
        // (as far as they were read); none otherwise.
        std::optional<std::size_t> RunPictures() const;
        std::int64_t shift() const { return FShift; }
        std::size_t walked() const { return FTimes.size(); }

    private:
        friend class TShallowBackwardRunPlacer;
        TSetOnWalk(std::int64_t first, std::int64_t shift, std::int64_t length,
                   std::int64_t rounding);
        // Whether the run ending before the `end`-th picture, placed back, is followed by
        // those read after it.
        bool EndsBefore(std::size_t end) const;
        // The first time after the run's first that the run ending before the `end`-th
        // picture leaves free, as read.
        std::int64_t FirstFree(std::size_t end) const;
        // Whether `shown` lands on the time of one of the run's first `end` pictures moved
        // back by `shift`.
        bool LandsOnRun(std::int64_t shown, std::size_t end, std::int64_t shift) const;

        std::int64_t FShift;
        std::int64_t FLength;
        std::int64_t FRounding;
        std::vector<std::int64_t> FTimes;         // every picture walked, as read
        std::map<std::int64_t, std::size_t> FRun; // the times before the first shared one
        std::optional<std::size_t> FSharedAt;     // the first picture landing on a run time
        bool FFailed = false;
    };
    // The walk of the run the packet starts, where it steps on from the pictures placed by more
    // than a picture and by fewer than a decoder holds back (`ahead`: the times of the stream's
    // pictures read after it): the reader then reads on until the walk ends, or its bounds do.
    std::optional<TSetOnWalk> SetOnWalk(const AVPacket& packet,
                                        const std::vector<std::int64_t>& ahead) const;
    // The pictures a walk looked at, or the run it found, are not searched from again: each
    // picture is walked about once.
    void Walked(const TSetOnWalk& walk);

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
    std::int64_t FRounding;
    std::int64_t FShift = 0;          // added to the times of the run being read
    std::size_t FSearchPaused = 0;    // pictures to place before a move is searched for again
    std::size_t FSetOnPaused = 0;     // pictures to place before a run set on is searched for
    std::deque<std::int64_t> FPlaced; // the latest times placed
};

} // namespace pelvor
