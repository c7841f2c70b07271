// What a DVD sub-picture stream's packs tell of a run of damaged sectors. A damaged sector has
// no header to say whose it was, so its owner is told by position: a unit states its size in
// its first two bytes and begins in a pack with a PES time, all of it is delivered before
// that time (packs whose SCR is later hold none of it), and each VOBU's NAV pack names, for
// every stream, the VOBU where the unit it shows began. A run held the stream's bytes when
// the unit begun before it ends short of its size, when the stream's next pack after it
// continues a unit none of the packs read began, or when the next NAV pack names the run's
// VOBU as where a unit began and none of that VOBU's readable packs began one. Whatever else
// the packs say leaves the run's owner unknown.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "dvd/demux/sector_ahead.h"

namespace pelvor {

class TSubPictureUnitLedger {
public:
    // `stream`: its index among the title's streams; `number`: its stream number (0-31),
    // which indexes the NAV packs' sync addresses.
    TSubPictureUnitLedger(std::size_t stream, unsigned number)
        : FStream(stream), FNumber(number & 31) {}
    unsigned number() const { return FNumber; }

    // Whether a packet is to be handed out: after bytes were lost, the packs up to the next
    // unit's first are the rest of a broken unit, which no decoder could show.
    bool Keeps(bool timed);
    // A packet read: its unit bytes and its PES time, if it has one.
    void Note(std::span<const std::uint8_t> bytes, std::optional<std::int64_t> pts);
    // A VOBU starting at a sector (its NAV pack's, read or lost); none: not known.
    void EnterVobu(std::optional<std::uint32_t> start);
    // Bytes no longer run on from what was noted (a gap, another VOB, a seek).
    void Forget();

    // How many sectors of a damaged run of the current VOBU held the stream's bytes, at least
    // (0: none), told by the sectors after it; nothing when they do not tell.
    // `damaged_before`: whether an earlier run of the VOBU was damaged too.
    std::optional<std::uint32_t> SectorsInRun(const TSectorAheadWalk& walk_after,
                                              bool damaged_before) const;
    // The stream lost bytes to a run: its unit in progress is broken, and the unit begun in
    // the VOBU is accounted for.
    void TakeRun();

private:
    std::optional<std::uint32_t> AfterUnitBegun(const TSectorAheadWalk& walk_after) const;
    std::optional<std::uint32_t> AfterNoUnit(const TSectorAheadWalk& walk_after,
                                             bool vobu_tells) const;

    std::size_t FStream;
    unsigned FNumber;
    // Bytes of the unit in progress still to come (none between units), and its time.
    std::optional<std::size_t> FLeft;
    std::optional<std::int64_t> FUnitPts;
    std::optional<std::uint32_t> FVobuStart;
    bool FBeganInVobu = false;
    bool FBroken = false;
};

} // namespace pelvor
