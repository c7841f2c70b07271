#include "media/input/backward_run.h"

#include <algorithm>
#include <limits>

extern "C" {
#include <libavutil/common.h>
}

namespace pelvor {
namespace {

// Decoders hold at most 16 pictures back to reorder them.
constexpr std::size_t kDecoderReorderLimit = 16;
// A step ahead longer than this many pictures is a jump, not a picture's reordering.
constexpr std::int64_t kRunJumpPictures = kDecoderReorderLimit + 1;

std::int64_t RunJumpSpan(std::int64_t length) {
    return length > std::numeric_limits<std::int64_t>::max() / kRunJumpPictures
               ? std::numeric_limits<std::int64_t>::max()
               : length * kRunJumpPictures;
}

std::int64_t RunTimeDistance(std::int64_t a, std::int64_t b) {
    return a > b ? av_sat_sub64(a, b) : av_sat_sub64(b, a);
}

} // namespace

TBackwardRunPlacer::TBackwardRunPlacer(std::int64_t picture_ticks)
    : FPictureTicks(std::max<std::int64_t>(picture_ticks, 1)) {}

void TBackwardRunPlacer::Restart() {
    FShift = 0;
    FLatest.reset();
    FJump.reset();
    FLatestTimes = {};
}

bool TBackwardRunPlacer::BehindReorder(std::int64_t shown) const {
    return FLatestTimes.size() > kDecoderReorderLimit && shown < FLatestTimes.top();
}

void TBackwardRunPlacer::Remember(std::int64_t shown) {
    FLatest = std::max(FLatest.value_or(shown), shown);
    FLatestTimes.push(shown);
    if (FLatestTimes.size() > kDecoderReorderLimit + 1) FLatestTimes.pop();
}

std::optional<TBackwardRunPlacer::TMoved> TBackwardRunPlacer::Place(AVPacket& packet) {
    if (packet.pts == AV_NOPTS_VALUE) return std::nullopt;
    const std::int64_t length = packet.duration > 0 ? packet.duration : FPictureTicks;
    std::optional<TMoved> started;
    if (FShift != 0) {
        // The run goes on while its moved times lie nearer the pictures before than its own.
        const std::int64_t moved = av_sat_add64(packet.pts, FShift);
        if (RunTimeDistance(moved, *FLatest) < RunTimeDistance(packet.pts, *FLatest))
            packet.pts = moved;
        else
            FShift = 0;
    } else if (FJump && RunTimeDistance(packet.pts, FJump->before) <
                            RunTimeDistance(packet.pts, FJump->start)) {
        // Back near the pictures before a jump ahead: the pictures that jumped were the
        // damage, and this one goes on from the ones before them.
        Restart();
    } else if (BehindReorder(packet.pts)) {
        FShift = av_sat_sub64(av_sat_add64(*FLatest, length), packet.pts);
        started = TMoved{packet.pts, FShift};
        packet.pts = av_sat_add64(packet.pts, FShift);
    } else if (FLatest && packet.pts > av_sat_add64(*FLatest, RunJumpSpan(length))) {
        FJump = TJump{*FLatest, packet.pts};
    }
    Remember(packet.pts);
    return started;
}

} // namespace pelvor
