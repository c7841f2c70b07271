// A sector read again after a run of damaged sectors, as the run's attribution weighs it: a
// damaged one (no pack), a NAV pack, or a packet of one of the title's streams.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "dvd/demux/vob_sectors.h"

namespace pelvor {

struct TSectorAhead {
    std::uint32_t sector = 0;
    bool damaged = false;
    // Its pack's SCR, 90 kHz.
    std::optional<std::int64_t> scr;
    const TNavPackInfo* nav = nullptr;
    // A packet: its stream, the bytes its stream's ledger counts (sound from the private
    // stream's substream id on, a sub-picture's unit bytes) and its PES time (AV_NOPTS_VALUE
    // when it has none).
    std::optional<std::size_t> stream;
    std::span<const std::uint8_t> payload;
    std::int64_t pts = 0;
};
// Hands the sectors after a run to `take`, in order, until `take` answers false or nothing
// more may be read.
using TSectorAheadWalk = std::function<void(const std::function<bool(const TSectorAhead&)>& take)>;

} // namespace pelvor
