#include "media/input/shallow_backward_run.h"

#include <algorithm>
#include <limits>
#include <tuple>

extern "C" {
#include <libavutil/common.h>
}

#include "media/input/decoder_picture_order.h"

namespace pelvor {
namespace {

// A run set back further than a decoder holds starts behind all it holds (`backward_run.h`).
constexpr std::int64_t kShallowRunPictures = kDecoderReorderDepth;
// The pictures read ahead that a move is tried on: enough for the pictures a decoder holds
// and the one after, so that a run's pictures that share a time show within it.
constexpr std::size_t kShallowRunWindow = kShallowRunPictures + 1;
// The latest times placed that a picture may share one with: those a run set back by as
// many pictures as a decoder holds lands on, whose own reordering reaches as far again.
constexpr std::size_t kShallowRunPlaced = 2 * kShallowRunPictures + 2;
// A Matroska cluster's blocks lie within a signed 16-bit count of ticks of its time: a run set
// on by one damaged cluster time spans no more.
constexpr std::int64_t kClusterSpanTicks = std::int64_t(1) << 16;

std::int64_t SetOnDistance(std::int64_t a, std::int64_t b) {
    return a > b ? av_sat_sub64(a, b) : av_sat_sub64(b, a);
}

} // namespace

TShallowBackwardRunPlacer::TShallowBackwardRunPlacer(std::int64_t picture_ticks,
                                                     std::int64_t rounding)
    : FPictureTicks(std::max<std::int64_t>(picture_ticks, 1)),
      FRounding(std::max<std::int64_t>(rounding, 0)) {}

void TShallowBackwardRunPlacer::Restart() {
    FShift = 0;
    FSearchPaused = 0;
    FSetOnPaused = 0;
    FPlaced.clear();
}

TShallowBackwardRunPlacer::TSetOnWalk::TSetOnWalk(std::int64_t first, std::int64_t shift,
                                                  std::int64_t length, std::int64_t rounding)
    : FShift(shift), FLength(length), FRounding(rounding), FTimes{first}, FRun{{first, 0}} {}

bool TShallowBackwardRunPlacer::TSetOnWalk::LandsOnRun(std::int64_t shown, std::size_t end,
                                                       std::int64_t shift) const {
    const std::int64_t as_read = av_sat_add64(shown, shift);
    for (auto near = FRun.lower_bound(av_sat_sub64(as_read, FRounding));
         near != FRun.end() && near->first <= av_sat_add64(as_read, FRounding); ++near)
        if (near->second < end) return true;
    return false;
}

void TShallowBackwardRunPlacer::TSetOnWalk::Take(std::int64_t shown) {
    if (Ended()) return;
    if (!FSharedAt) {
        if (LandsOnRun(shown, FTimes.size(), 0))
            FSharedAt = FTimes.size();
        else if (SetOnDistance(shown, FTimes.front()) > kClusterSpanTicks)
            FFailed = true; // no cluster's blocks lie so far apart
        else
            FRun.emplace(shown, FTimes.size());
    }
    FTimes.push_back(shown);
}

bool TShallowBackwardRunPlacer::TSetOnWalk::Ended() const {
    return FFailed || (FSharedAt && FTimes.size() >= *FSharedAt + kShallowRunWindow);
}

std::int64_t TShallowBackwardRunPlacer::TSetOnWalk::FirstFree(std::size_t end) const {
    // Where its pictures step by more than a picture and a half (B pictures of its last
    // reference picture lie in the cluster after it), else after its latest.
    std::optional<std::int64_t> before;
    for (const auto& [shown, index] : FRun) {
        if (index >= end) continue;
        if (before && av_sat_sub64(shown, *before) > av_sat_add64(FLength, FLength / 2)) break;
        before = shown;
    }
    return av_sat_add64(*before, FLength);
}

bool TShallowBackwardRunPlacer::TSetOnWalk::EndsBefore(std::size_t end) const {
    // The pictures after it go on from the first time it leaves free placed back (within a
    // quarter picture: rounded lengths), and none lands on a time of it placed back.
    const auto after = FTimes.begin() + std::ptrdiff_t(end);
    if (SetOnDistance(*std::min_element(after, FTimes.end()),
                      av_sat_sub64(FirstFree(end), FShift)) > std::max(FRounding, FLength / 4))
        return false;
    return std::none_of(after, FTimes.end(),
                        [&](std::int64_t shown) { return LandsOnRun(shown, end, FShift); });
}

std::optional<std::size_t> TShallowBackwardRunPlacer::TSetOnWalk::RunPictures() const {
    if (FFailed || !FSharedAt) return std::nullopt;
    // The run ends before the first picture landing on one of its times, or a few pictures
    // earlier: the cluster after it may start on a picture shown after B pictures it holds.
    const std::size_t earliest_end =
        *FSharedAt > kShallowRunPictures ? *FSharedAt - kShallowRunPictures : 1;
    for (std::size_t end = *FSharedAt; end >= earliest_end; --end)
        if (EndsBefore(end)) return end;
    return std::nullopt;
}

std::optional<TShallowBackwardRunPlacer::TSetOnWalk>
TShallowBackwardRunPlacer::SetOnWalk(const AVPacket& packet,
                                     const std::vector<std::int64_t>& ahead) const {
    if (packet.pts == AV_NOPTS_VALUE || FShift != 0 || FSetOnPaused > 0 || FPlaced.empty())
        return std::nullopt;
    // The run's first picture shown is among as many as a decoder holds back.
    std::int64_t earliest = packet.pts;
    for (std::size_t i = 0; i < ahead.size() && i + 1 < kShallowRunWindow; ++i)
        earliest = std::min(earliest, ahead[i]);
    const std::int64_t length = packet.duration > 0 ? packet.duration : FPictureTicks;
    const std::int64_t latest = *std::max_element(FPlaced.begin(), FPlaced.end());
    const std::int64_t shift = av_sat_sub64(earliest, av_sat_add64(latest, length));
    // Half a picture or more past where the next picture shows, fewer than a decoder holds.
    if (shift < (length + 1) / 2 || shift / kShallowRunPictures > length) return std::nullopt;
    return TSetOnWalk(packet.pts, shift, length, FRounding);
}

void TShallowBackwardRunPlacer::Walked(const TSetOnWalk& walk) {
    FSetOnPaused = walk.RunPictures().value_or(walk.walked());
}

std::vector<std::int64_t> TShallowBackwardRunPlacer::Moved(const std::vector<std::int64_t>& window,
                                                           const TMove& move) const {
    std::vector<std::int64_t> moved = window;
    for (std::size_t i = 0; i < moved.size(); ++i)
        if (i < move.end) moved[i] = av_sat_add64(moved[i], i < move.start ? FShift : move.shift);
    return moved;
}

std::size_t TShallowBackwardRunPlacer::FirstShared(const std::vector<std::int64_t>& shown) const {
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (std::find(FPlaced.begin(), FPlaced.end(), shown[i]) != FPlaced.end() ||
            std::find(shown.begin(), shown.begin() + std::ptrdiff_t(i), shown[i]) !=
                shown.begin() + std::ptrdiff_t(i))
            return i;
    return shown.size();
}

bool TShallowBackwardRunPlacer::Free(const std::vector<std::int64_t>& window,
                                     const TMove& move) const {
    const std::vector<std::int64_t> moved = Moved(window, move);
    return FirstShared(moved) == moved.size();
}

std::optional<std::size_t>
TShallowBackwardRunPlacer::FreeEnd(const std::vector<std::int64_t>& window, std::size_t start,
                                   std::int64_t shift) const {
    // The run's end lies beyond the window, or within it where the times after it as read
    // share none.
    for (std::size_t end = window.size(); end > start; --end)
        if (Free(window, {start, end, shift})) return end;
    return std::nullopt;
}

std::optional<TShallowBackwardRunPlacer::TMove>
TShallowBackwardRunPlacer::BestMove(const std::vector<std::int64_t>& window,
                                    std::int64_t length) const {
    // The run starts at or before the first picture that shares a time. Of the moves by
    // whole pictures that free every time (later, or earlier: a cluster set on into the
    // pictures after it), one whose pictures a decoder reorders no more deeply than those
    // placed is taken (a picture set back shows behind others), then the least, then one that
    // ends within the window (it moves the fewest pictures), then the one that starts latest
    // (a start earlier than the run's would move pictures whose times share none).
    const std::size_t shared = FirstShared(Moved(window, {0, window.size(), FShift}));
    const std::int64_t step =
        std::min(length, std::numeric_limits<std::int64_t>::max() / kShallowRunPictures);
    // Whether the move reorders more deeply than the pictures placed, by how many pictures
    // it moves them and whether it runs past the window.
    const std::size_t placed_depth =
        HeldBackDepth(std::vector<std::int64_t>(FPlaced.begin(), FPlaced.end()));
    std::optional<std::tuple<bool, std::int64_t, bool>> least;
    std::optional<TMove> best;
    for (std::int64_t pictures = 1; pictures <= kShallowRunPictures; ++pictures)
        for (const std::int64_t shift :
             {av_sat_add64(FShift, step * pictures), av_sat_sub64(FShift, step * pictures)})
            for (std::size_t start = shared + 1; start-- > 0;) {
                const std::optional<std::size_t> end = FreeEnd(window, start, shift);
                if (!end) continue;
                const std::tuple<bool, std::int64_t, bool> rank{
                    HeldBackDepth(Moved(window, {start, *end, shift})) > placed_depth, pictures,
                    *end == window.size()};
                if (least && rank >= *least) continue;
                least = rank;
                best = TMove{start, *end, shift};
            }
    return best;
}

void TShallowBackwardRunPlacer::Take(std::int64_t shown) {
    FPlaced.push_back(shown);
    if (FPlaced.size() > kShallowRunPlaced) FPlaced.pop_front();
}

std::optional<TShallowBackwardRunPlacer::TMoved>
TShallowBackwardRunPlacer::Place(AVPacket& packet, const std::vector<std::int64_t>& ahead) {
    if (packet.pts == AV_NOPTS_VALUE) return std::nullopt;
    if (FSetOnPaused > 0) --FSetOnPaused;
    std::vector<std::int64_t> window{packet.pts};
    window.insert(window.end(), ahead.begin(),
                  ahead.begin() + std::ptrdiff_t(std::min(ahead.size(), kShallowRunWindow - 1)));
    std::optional<TMoved> started;
    if (FShift != 0 && Free(window, {0, window.size(), 0})) {
        FShift = 0; // the times as read share none: the run is over
    } else if (FSearchPaused > 0) {
        --FSearchPaused;
    } else if (!FreeEnd(window, 0, FShift)) {
        const std::int64_t length = packet.duration > 0 ? packet.duration : FPictureTicks;
        const std::optional<TMove> move = BestMove(window, length);
        if (!move) {
            // Times shared that no move frees (a stream whose times repeat all along) are
            // searched again only once the window has moved past them: the search costs
            // as much as a few hundred pictures' placing.
            FSearchPaused = kShallowRunWindow;
        } else if (move->start == 0) {
            if (FShift == 0) started = TMoved{packet.pts, move->shift};
            FShift = move->shift;
        }
    }
    packet.pts = av_sat_add64(packet.pts, FShift);
    Take(packet.pts);
    return started;
}

} // namespace pelvor
