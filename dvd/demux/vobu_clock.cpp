#include "dvd/demux/vobu_clock.h"

#include <cstdlib>

namespace pelvor {

bool NavTimesHold(std::uint32_t start_ptm, std::uint32_t end_ptm, std::optional<std::int64_t> pts,
                  std::int64_t reach) {
    const std::int64_t start = start_ptm, end = end_ptm;
    return end >= start && end - start <= kVobuLongest &&
           (!pts || (*pts >= start - reach && *pts <= end + reach));
}

std::optional<std::int64_t> BorneOutStartPtm(std::uint32_t start_ptm, std::uint32_t end_ptm,
                                             std::optional<std::int64_t> first_video) {
    if (!NavTimesHold(start_ptm, end_ptm)) return first_video;
    const bool later = first_video && *first_video > std::int64_t{start_ptm} + kVideoReach &&
                       *first_video <= std::int64_t{end_ptm};
    return later ? *first_video : std::int64_t{start_ptm};
}

void TVobuClock::Enter(const std::optional<TVobuNavTimes>& nav) {
    FPreviousEnd = NavHolds() ? std::optional<std::int64_t>(FNav->end_ptm) : std::nullopt;
    FNav = nav;
    FDecided = false;
}

void TVobuClock::Forget() {
    FNav.reset();
    FPreviousEnd.reset();
    FBase.reset();
    FLatest.reset();
    FDecided = false;
}

bool TVobuClock::NavHolds() const {
    return FNav && (FNav->lost ? FNav->end_ptm >= FNav->start_ptm
                               : NavTimesHold(FNav->start_ptm, FNav->end_ptm));
}

// Whether a PES time lies within `reach` of the VOBU's presentation times.
bool TVobuClock::WithinVobu(std::int64_t pts, std::int64_t reach) const {
    if (!FNav->lost) return NavTimesHold(FNav->start_ptm, FNav->end_ptm, pts, reach);
    return pts >= std::int64_t{FNav->start_ptm} - reach &&
           pts <= std::int64_t{FNav->end_ptm} + reach;
}

// The VOBU's first presentation time as its video bears it out (a lost one's window start).
std::optional<std::int64_t> TVobuClock::VobuStart() const {
    if (FNav->lost) return std::int64_t{FNav->start_ptm};
    return BorneOutStartPtm(FNav->start_ptm, FNav->end_ptm, FNav->first_video);
}

std::int64_t TVobuClock::Decide(std::int64_t pts) const {
    std::optional<std::int64_t> claim;
    if (FNav) {
        // Presentation times that tell nothing: the packet's own time stands for the VOBU's
        // start.
        const std::int64_t start = VobuStart().value_or(pts);
        claim = FNav->cell_start + FNav->elapsed + FFrame - start;
    }
    if (!FBase) return claim ? *claim : FLatest.value_or(FFrame) - pts;
    // The base running on, past the still a player holds before this VOBU.
    const std::int64_t base = *FBase + (FNav ? FNav->held_before : 0);
    // The elapsed time holds whole frames while film VOBUs start on any field: a claim within
    // a frame of the base is the same clock.
    if (!claim || std::abs(*claim - base) <= FFrame) return base;
    // The PES times run on when this VOBU starts where the one before ended.
    if (FPreviousEnd && NavHolds() && std::abs(FNav->start_ptm - *FPreviousEnd) <= FFrame)
        return base;
    // They jumped: the base that places them nearest to where the timeline had come.
    const std::int64_t expected = FPreviousEnd ? base + *FPreviousEnd : FLatest.value_or(0);
    return std::abs(base + pts - expected) <= std::abs(*claim + pts - expected) ? base : *claim;
}

std::optional<std::int64_t> TVobuClock::Place(std::int64_t pts, bool video) {
    if (NavHolds() && !WithinVobu(pts, video ? kVideoReach : kVobuReach)) return std::nullopt;
    if (!FDecided) {
        FBase = Decide(pts);
        FDecided = true;
    }
    const std::int64_t at = *FBase + pts;
    // Without a NAV pack to hold it against, a time far from where the timeline had come is
    // damaged.
    if (!NavHolds() && FLatest && std::abs(at - *FLatest) > kVobuReach) return std::nullopt;
    if (!FLatest || at > *FLatest) FLatest = at;
    return at;
}

std::optional<std::int64_t> TVobuClock::UntimedVideoDecode() {
    if (NavHolds()) {
        // The VOBU's first picture (a key picture) decodes a frame before the first one shown.
        const std::optional<std::int64_t> shown = Place(*VobuStart(), true);
        return shown ? std::optional<std::int64_t>(*shown - FFrame) : std::nullopt;
    }
    if (FNav) return FNav->cell_start + FNav->elapsed;
    return std::nullopt;
}

} // namespace pelvor
