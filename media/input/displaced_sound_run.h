// The sound of a Matroska cluster whose own time was damaged. Every block of a cluster is timed
// from the cluster's time, so its sound steps back over the sound before it (or leaps past its
// end) while its blocks still follow one another, and the sound after the cluster goes on from
// where the cluster's sound would end had it followed the sound before. That is one damaged
// time: the run is placed right after the sound before, as the cluster's pictures are
// (`shallow_backward_run.h`, `backward_run.h`), and nothing else moves. A step the sound after
// it does not undo (a pause, a join's overlap, sound a recording repeats) stands as read, and
// so does one of less than half a block (a join's seam). Only blocks of one length follow one
// another by their lengths: where lengths change (Vorbis's long and short blocks lap), a step
// tells nothing.
// The blocks are taken in the order read, each with the blocks of its stream read after it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

extern "C" {
#include <libavcodec/packet.h>
}

namespace pelvor {

class TDisplacedSoundRun {
public:
    // `rounding`: how far, in ticks, a container's rounding moves a block's start or length.
    explicit TDisplacedSoundRun(std::int64_t rounding);

    // A block as read: where it starts and how long it lasts, in ticks.
    struct TBlock {
        std::int64_t start;
        std::int64_t length;
    };
    static std::optional<TBlock> BlockOf(const AVPacket& packet);

    // Whether the block steps off the end of the sound before it: the blocks read after it
    // must then be read ahead up to the run's end (RunEnds) before it is placed, and only
    // then does Place look at them.
    bool StepsOff(const AVPacket& packet) const;
    // Whether `ahead` holds the end of the run the block would start: a block that does not
    // follow the one before it.
    bool RunEnds(const AVPacket& packet, std::span<const TBlock> ahead) const;

    // A run followed block by block as they are read, from its first block: a reader holding
    // blocks ahead looks at each once, however often it reads on.
    class TRunWalk {
    public:
        TRunWalk(const TDisplacedSoundRun& placer, const TBlock& first);
        // Takes the next block read; once one does not follow, the run has ended before it.
        void Take(const TBlock& next);
        bool Ended() const { return FAfter.has_value(); }

    private:
        friend class TDisplacedSoundRun;
        const TDisplacedSoundRun& FPlacer;
        std::int64_t FLength;
        std::int64_t FEnd;
        std::optional<TBlock> FAfter;
    };

    // The run a block started: its start as read and the ticks it moved.
    struct TMoved {
        std::int64_t claimed;
        std::int64_t moved;
    };
    // Moves the block when it starts or continues such a run.
    std::optional<TMoved> Place(AVPacket& packet, std::span<const TBlock> ahead);
    void Restart();

private:
    bool Near(std::int64_t a, std::int64_t b) const;
    // Whether the block goes on from the run being moved, as read.
    bool Continues(const TBlock& block) const;
    // Where the run that `first` starts ends as read, and the block after it, which the run's
    // end is judged by; no block after it when `ahead` ends first.
    struct TRunEnd {
        std::int64_t end;
        std::optional<TBlock> after;
    };
    TRunEnd RunEnd(const TBlock& first, std::span<const TBlock> ahead) const;
    std::optional<TMoved> PlaceRun(AVPacket& packet, const TBlock& block,
                                   std::span<const TBlock> ahead);
    static void Move(AVPacket& packet, std::int64_t ticks);

    std::int64_t FRounding;
    std::optional<std::int64_t> FEnd; // where the sound handed on ends
    std::int64_t FLength = 0;         // the length of its last block
    std::int64_t FShift = 0;          // added to the blocks of the run being read
    std::int64_t FClaimedEnd = 0;     // where the run being read ends as read
};

} // namespace pelvor
