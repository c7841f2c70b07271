#include "media/input/backward_run.h"

#include <algorithm>
#include <limits>

extern "C" {
#include <libavutil/common.h>
}

#include "media/forgotten_time.h"
#include "media/input/decoder_picture_order.h"

namespace pelvor {
namespace {

constexpr auto kDecoderReorderLimit = std::size_t(kDecoderReorderDepth);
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
    FRun.reset();
    FLatestTimes = {};
}

bool TBackwardRunPlacer::BehindReorder(std::int64_t shown) const {
    // A time one of them shows at too counts: no two pictures show at once.
    return FLatestTimes.size() > kDecoderReorderLimit && shown <= FLatestTimes.top();
}

void TBackwardRunPlacer::Remember(std::int64_t shown) {
    FLatest = std::max(FLatest.value_or(shown), shown);
    FLatestTimes.push(shown);
    if (FLatestTimes.size() > kDecoderReorderLimit + 1) FLatestTimes.pop();
    if (FRun) ++FRun->pictures;
}

std::optional<TBackwardRunPlacer::TWidened> TBackwardRunPlacer::WidenBelow(std::int64_t shown,
                                                                           std::size_t held) {
    // Only pictures within a decoder's reorder depth of the run's first can show before it,
    // and only pictures still held can move.
    if (shown >= FRun->next_free || FRun->pictures > kDecoderReorderLimit || FRun->pictures > held)
        return std::nullopt;
    const std::int64_t ticks = av_sat_sub64(FRun->next_free, shown);
    const TWidened widened{FRun->earliest_timed, ticks};
    FShift = av_sat_add64(FShift, ticks);
    FRun->earliest_timed = av_sat_add64(FRun->earliest_timed, ticks);
    FLatest = av_sat_add64(*FLatest, ticks);
    std::vector<std::int64_t> latest;
    for (; !FLatestTimes.empty(); FLatestTimes.pop())
        latest.push_back(FLatestTimes.top());
    for (const std::int64_t time : latest)
        FLatestTimes.push(time >= widened.from ? av_sat_add64(time, ticks) : time);
    return widened;
}

std::optional<TBackwardRunPlacer::TWidened>
TBackwardRunPlacer::PlaceUntimed(AVPacket& packet, std::int64_t length, std::size_t held) {
    // The run's cluster time put this picture's before the file's start: it shows before
    // every timed picture of the run, after the run's untimed pictures read before it.
    const std::int64_t slot = FRun->next_free;
    const std::optional<TWidened> widened =
        WidenBelow(av_sat_sub64(FRun->earliest_timed, length), held);
    if (av_sat_add64(slot, length) > FRun->earliest_timed) return std::nullopt; // no room made
    packet.pts = slot;
    MarkTimeByPlace(packet);
    FRun->next_free = av_sat_add64(slot, length);
    Remember(slot);
    return widened;
}

TBackwardRunPlacer::TPlacement TBackwardRunPlacer::Place(AVPacket& packet, std::size_t held) {
    const std::int64_t length = packet.duration > 0 ? packet.duration : FPictureTicks;
    TPlacement placed;
    if (packet.pts == AV_NOPTS_VALUE) {
        if (FRun) placed.widened = PlaceUntimed(packet, length, held);
        return placed;
    }
    if (FRun) {
        // The run goes on while its moved times lie nearer the pictures before than its own.
        const std::int64_t moved = av_sat_add64(packet.pts, FShift);
        if (RunTimeDistance(moved, *FLatest) < RunTimeDistance(packet.pts, *FLatest)) {
            placed.widened = WidenBelow(moved, held);
            packet.pts = av_sat_add64(packet.pts, FShift);
            FRun->earliest_timed = std::min(FRun->earliest_timed, packet.pts);
        } else {
            FShift = 0;
            FRun.reset();
        }
    } else if (FJump && RunTimeDistance(packet.pts, FJump->before) <
                            RunTimeDistance(packet.pts, FJump->start)) {
        // Back near the pictures before a jump ahead: the pictures that jumped were the
        // damage, and this one goes on from the ones before them.
        Restart();
    } else if (BehindReorder(packet.pts)) {
        FShift = av_sat_sub64(av_sat_add64(*FLatest, length), packet.pts);
        placed.started = TMoved{packet.pts, FShift};
        packet.pts = av_sat_add64(packet.pts, FShift);
        FRun = TRun{packet.pts, packet.pts, 0};
    } else if (FLatest && packet.pts > av_sat_add64(*FLatest, RunJumpSpan(length))) {
        FJump = TJump{*FLatest, packet.pts};
    }
    Remember(packet.pts);
    return placed;
}

} // namespace pelvor
