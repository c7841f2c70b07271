#include "dvd/demux/sub_picture_unit_ledger.h"

extern "C" {
#include <libavutil/avutil.h>
}

#include <algorithm>

#include "foundation/byte_order.h"

namespace pelvor {

namespace {

// The most unit bytes one pack holds (its pack header, the shortest PES header and the
// substream id take the rest): a lost sector took at most this many.
constexpr std::size_t kUnitBytesPerPackMost = kVobSectorSize - 14 - 9 - 1;
// A sync address with this bit set counts back from the NAV pack that gives it.
constexpr std::uint32_t kSyncBackward = 0x80000000u;
// How long after its time a muxer that runs late may still deliver a unit's last pack (90 kHz).
constexpr std::int64_t kUnitLateMost = 45000;

std::uint32_t SectorsHolding(std::size_t bytes) {
    return std::uint32_t((bytes + kUnitBytesPerPackMost - 1) / kUnitBytesPerPackMost);
}

} // namespace

bool TSubPictureUnitLedger::Keeps(bool timed) {
    FBroken = FBroken && !timed;
    return !FBroken;
}

void TSubPictureUnitLedger::Note(std::span<const std::uint8_t> bytes,
                                 std::optional<std::int64_t> pts) {
    if (FLeft && !pts) {
        *FLeft -= std::min(*FLeft, bytes.size());
        if (*FLeft == 0) FLeft.reset();
        return;
    }
    // A unit begins: its first pack carries its time and its size.
    FLeft.reset();
    FUnitPts = pts;
    FBeganInVobu = true;
    if (bytes.size() < 2) return;
    const std::size_t size = LoadBE16(bytes.data());
    if (size > bytes.size()) FLeft = size - bytes.size();
}

void TSubPictureUnitLedger::EnterVobu(std::optional<std::uint32_t> start) {
    FVobuStart = start;
    FBeganInVobu = false;
}

void TSubPictureUnitLedger::Forget() {
    FLeft.reset();
    FUnitPts.reset();
    FVobuStart.reset();
    FBeganInVobu = false;
}

void TSubPictureUnitLedger::TakeRun() {
    FLeft.reset();
    FUnitPts.reset();
    FBeganInVobu = true;
    FBroken = true;
}

std::optional<std::uint32_t> TSubPictureUnitLedger::SectorsInRun(const TSectorAheadWalk& walk_after,
                                                                 bool damaged_before) const {
    if (FLeft) return AfterUnitBegun(walk_after);
    return AfterNoUnit(walk_after, FVobuStart && !FBeganInVobu && !damaged_before);
}

// The unit's packs after the run bring what it still lacks, or the next unit begins first, or
// the packs come too late to hold any of it: what they do not bring was in the run. Another
// damaged sector before they tell shares the loss, and bytes past the unit's size make its
// size no witness.
std::optional<std::uint32_t>
TSubPictureUnitLedger::AfterUnitBegun(const TSectorAheadWalk& walk_after) const {
    std::optional<std::uint32_t> held;
    std::size_t left = *FLeft;
    walk_after([&](const TSectorAhead& sector) {
        if (sector.damaged) return false;
        const bool past_unit = FUnitPts && sector.scr && *sector.scr > *FUnitPts + kUnitLateMost;
        if (past_unit || (sector.stream == FStream && sector.pts != AV_NOPTS_VALUE)) {
            held = SectorsHolding(left);
            return false;
        }
        if (sector.stream != FStream) return true;
        if (sector.payload.size() > left) return false;
        left -= sector.payload.size();
        if (left == 0) held = 0;
        return left > 0;
    });
    return held;
}

// No unit in progress: the stream's next pack continuing a unit says its head was in the run;
// the next NAV pack naming the run's VOBU as where the shown unit began, while none of the
// VOBU's readable packs began one (`vobu_tells`), says the unit was.
std::optional<std::uint32_t> TSubPictureUnitLedger::AfterNoUnit(const TSectorAheadWalk& walk_after,
                                                                bool vobu_tells) const {
    std::optional<std::uint32_t> held;
    bool next_nav = true;
    walk_after([&](const TSectorAhead& sector) {
        if (sector.damaged) return false;
        if (sector.nav) {
            const bool names_vobu =
                vobu_tells && next_nav &&
                sector.nav->sub_picture_sync[FNumber] ==
                    (kSyncBackward | ((sector.sector - *FVobuStart) & ~kSyncBackward));
            next_nav = false;
            if (names_vobu) held = 1;
            return !names_vobu;
        }
        if (sector.stream != FStream) return true;
        if (sector.pts == AV_NOPTS_VALUE) held = 1;
        return false;
    });
    return held;
}

} // namespace pelvor
