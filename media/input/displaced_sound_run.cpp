/*
 * Follows one stream's sound block by block, remembering where the placed sound ends and, during a
 * moved run, where that run ends as read. Place first asks whether a block continues the moved
 * run; if not, PlaceRun tests for a new one by walking the blocks ahead. The times ahead must be
 * as read, since the walk compares them with unmoved ones.
 */
#include "media/input/displaced_sound_run.h"

#include <algorithm>

extern "C" {
#include <libavutil/common.h>
}

namespace pelvor {

// A negative rounding would make Near fail even for equal times.
TDisplacedSoundRun::TDisplacedSoundRun(std::int64_t rounding)
    : FRounding(std::max<std::int64_t>(rounding, 0)) {}

// The decoding time stands in for a missing presentation time.
std::optional<TDisplacedSoundRun::TBlock> TDisplacedSoundRun::BlockOf(const AVPacket& packet) {
    const std::int64_t start = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
    if (start == AV_NOPTS_VALUE || packet.duration <= 0) return std::nullopt;
    return TBlock{start, packet.duration};
}

bool TDisplacedSoundRun::Near(std::int64_t a, std::int64_t b) const {
    return (a > b ? av_sat_sub64(a, b) : av_sat_sub64(b, a)) <= FRounding;
}

// Compared with the end as read, because the incoming block has not been moved yet.
bool TDisplacedSoundRun::Continues(const TBlock& block) const {
    return FShift != 0 && Near(block.start, FClaimedEnd);
}

bool TDisplacedSoundRun::StepsOff(const AVPacket& packet) const {
    const std::optional<TBlock> block = BlockOf(packet);
    if (!block || !FEnd || Continues(*block)) return false;
    const std::int64_t step = av_sat_sub64(block->start, *FEnd);
    // Less than half a block is a seam's rounding, which the sound's own rules take. Blocks
    // of changing lengths (Vorbis's long and short ones) lap, and step where they change.
    return !Near(block->start, *FEnd) && (step > 0 ? step : -step) >= block->length / 2 &&
           Near(block->length, FLength);
}

// Holds a reference to the placer, which must outlive the walk.
TDisplacedSoundRun::TRunWalk::TRunWalk(const TDisplacedSoundRun& placer, const TBlock& first)
    : FPlacer(placer), FLength(first.length), FEnd(av_sat_add64(first.start, first.length)) {}

// A block of another length ends the run too, even if it starts right at the end.
void TDisplacedSoundRun::TRunWalk::Take(const TBlock& next) {
    if (Ended()) return;
    if (!FPlacer.Near(next.start, FEnd) || !FPlacer.Near(next.length, FLength))
        FAfter = next;
    else
        FEnd = av_sat_add64(next.start, next.length);
}

TDisplacedSoundRun::TRunEnd TDisplacedSoundRun::RunEnd(const TBlock& first,
                                                       std::span<const TBlock> ahead) const {
    TRunWalk walk(*this, first);
    for (auto block = ahead.begin(); block != ahead.end() && !walk.Ended(); ++block)
        walk.Take(*block);
    return {walk.FEnd, walk.FAfter};
}

// A block without time or length answers true: reading further ahead would not help it.
bool TDisplacedSoundRun::RunEnds(const AVPacket& packet, std::span<const TBlock> ahead) const {
    const std::optional<TBlock> block = BlockOf(packet);
    return !block || RunEnd(*block, ahead).after.has_value();
}

// Both stamps move by the same ticks, keeping their distance unless the addition saturates; a
// missing one stays missing.
void TDisplacedSoundRun::Move(AVPacket& packet, std::int64_t ticks) {
    if (packet.pts != AV_NOPTS_VALUE) packet.pts = av_sat_add64(packet.pts, ticks);
    if (packet.dts != AV_NOPTS_VALUE) packet.dts = av_sat_add64(packet.dts, ticks);
}

std::optional<TDisplacedSoundRun::TMoved> TDisplacedSoundRun::Place(AVPacket& packet,
                                                                    std::span<const TBlock> ahead) {
    const std::optional<TBlock> block = BlockOf(packet);
    if (!block) {
        // A block of no time or length tells nowhere the sound stands.
        Restart();
        return std::nullopt;
    }
    std::optional<TMoved> moved;
    if (Continues(*block)) {
        FClaimedEnd = av_sat_add64(block->start, block->length);
        Move(packet, FShift);
    } else {
        FShift = 0;
        moved = PlaceRun(packet, *block, ahead);
    }
    // `block` still holds the start as read, so the shift is added here to get the end as placed.
    FEnd = av_sat_add64(av_sat_add64(block->start, FShift), block->length);
    FLength = block->length;
    return moved;
}

// The run is the damage only where the block after it goes on from the run's end as the run
// would lie placed after the sound before.
std::optional<TDisplacedSoundRun::TMoved>
TDisplacedSoundRun::PlaceRun(AVPacket& packet, const TBlock& block, std::span<const TBlock> ahead) {
    // With sound ending at 100 and blocks of 20 read at 40, 60, 80 and then 160, the shift is 60
    // and the run ends at 100 as read. 100 + 60 meets the block at 160, so the run moves to 100,
    // 120 and 140.
    if (!StepsOff(packet)) return std::nullopt;
    const std::int64_t shift = av_sat_sub64(*FEnd, block.start);
    const TRunEnd run = RunEnd(block, ahead);
    if (!run.after || !Near(run.after->start, av_sat_add64(run.end, shift))) return std::nullopt;
    FShift = shift;
    FClaimedEnd = av_sat_add64(block.start, block.length);
    Move(packet, FShift);
    return TMoved{block.start, shift};
}

// FLength may stay, as StepsOff reads it only once FEnd is set again.
void TDisplacedSoundRun::Restart() {
    FEnd.reset();
    FShift = 0;
    FClaimedEnd = 0;
}

} // namespace pelvor
