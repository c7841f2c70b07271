// Where the packets of a DVD title lie on its program chain's timeline (90 kHz ticks). Two
// witnesses tell it: each VOBU's NAV pack (where its cell lies on the chain, how far into the
// cell the VOBU starts, the presentation times its pictures span) and the PES times of the
// packets, which run on one clock through a VOB. One flipped byte of either can say anything,
// so one rule holds: a NAV pack's word starts a new clock base only where the PES times jump
// with it. While they run on (a VOBU starts where the one before ended), the base stays and a
// NAV pack that disagrees is damaged; where they jump (another VOB's clock, a restart), the
// base that places them nearest to where the timeline had come is taken. A PES time outside the
// presentation times its VOBU's NAV pack spans is damaged and places nothing.
#pragma once

#include <cstdint>
#include <optional>

namespace pelvor {

// A VOBU's pictures span about a second, but muxers stretch a cell's last one to its end (a
// film title's last VOBU of 1.4 s is healthy): two seconds bound every healthy one. They
// decode at most a few frames before they show. Its sound and sub-pictures are muxed within
// about a second of them: two seconds either way holds every healthy packet of a VOBU.
inline constexpr std::int64_t kVobuLongest = 2 * 90000;
inline constexpr std::int64_t kVideoReach = 90000 / 4;
inline constexpr std::int64_t kVobuReach = 2 * 90000;

// Whether a NAV pack's presentation times hold together (they span no more than a VOBU can)
// and, when `pts` is a time, whether a PES time of its VOBU lies within `reach` of them.
bool NavTimesHold(std::uint32_t start_ptm, std::uint32_t end_ptm,
                  std::optional<std::int64_t> pts = std::nullopt, std::int64_t reach = kVobuReach);

// A VOBU's first presentation time as its video bears it out. Its NAV pack's, unless its first
// picture shows within the VOBU's span but later than a reordering of pictures explains (the
// start time damaged): then that picture's. A first picture outside the span is the damaged
// one. Without NAV times that hold together, the first picture's; none without either.
std::optional<std::int64_t> BorneOutStartPtm(std::uint32_t start_ptm, std::uint32_t end_ptm,
                                             std::optional<std::int64_t> first_video);

// What a VOBU's NAV pack says of its time (90 kHz ticks).
struct TVobuNavTimes {
    std::int64_t cell_start = 0; // the cell's start on the chain's timeline
    std::int64_t elapsed = 0;    // the VOBU's start from its cell's start
    std::uint32_t start_ptm = 0; // the presentation times its pictures span, on the PES clock
    std::uint32_t end_ptm = 0;
    // The PES time of the VOBU's first picture, when it has one.
    std::optional<std::int64_t> first_video;
    // How long a player holds the picture before this VOBU (a cell's first, after a still
    // cell): the PES times run on across it while the timeline moves on by it.
    std::int64_t held_before = 0;
    // The VOBU's own NAV pack is lost: these are the next one's times, its packs lie from
    // `start_ptm` to `end_ptm` however long that is (a muxer may make a cell's first VOBU far
    // longer than a VOBU's longest).
    bool lost = false;
};

class TVobuClock {
public:
    // `frame`: the ticks of one frame; the chain's first frame is frame 1 of the timeline.
    explicit TVobuClock(std::int64_t frame) : FFrame(frame) {}

    // A VOBU starts: its NAV pack's word, or none when the pack is lost (its packs then run
    // on the clock before it).
    void Enter(const std::optional<TVobuNavTimes>& nav);
    // The chain time of a PES time of the current VOBU; none for a time that cannot be one of
    // it (a picture's lies closer to the VOBU's times than sound's). The VOBU's first time
    // decides its base.
    std::optional<std::int64_t> Place(std::int64_t pts, bool video = false);
    // The chain time the VOBU's first picture decodes at when its video carries no time (its
    // pictures are then timed by counting their fields from there): a frame before the VOBU's
    // start; at the VOBU's place in its cell when its NAV pack's presentation times do not hold
    // together; none without a NAV pack.
    std::optional<std::int64_t> UntimedVideoDecode();
    // No base runs on any longer (a seek, a cell skipped).
    void Forget();

private:
    std::int64_t Decide(std::int64_t pts) const;
    bool NavHolds() const;
    bool WithinVobu(std::int64_t pts, std::int64_t reach) const;
    std::optional<std::int64_t> VobuStart() const;

    std::int64_t FFrame;
    std::optional<TVobuNavTimes> FNav;
    // Where the VOBU before ended on the PES clock, when its NAV pack's times held together.
    std::optional<std::int64_t> FPreviousEnd;
    std::optional<std::int64_t> FBase;
    bool FDecided = false;
    // The latest chain time placed: where the timeline had come.
    std::optional<std::int64_t> FLatest;
};

} // namespace pelvor
