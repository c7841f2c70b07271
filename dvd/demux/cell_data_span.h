// The time a cell's data covers. An IFO states each cell's length, but one damaged byte, or
// a disc carrying decoy lengths, can state any: the data tells it, from the first VOBU's
// first presentation time to the last VOBU's end, each taken from its NAV pack where that
// agrees with the PES times of the video it holds, else from those PES times. VOBUs after the
// last one whose NAV pack is readable (or before the first) lack at most a VOBU's longest
// each. Where the times tell nothing (a title whose VOBU times are unset and whose video is
// untimed), its pictures tell it, each lasting one to three fields.
#pragma once

#include <cstdint>
#include <optional>

namespace pelvor {

class TVobSectorSource;
struct TPlaybackEntry;

// 90 kHz ticks: what the readable data covers, and the most the cell can last with what its
// damaged end lacks.
struct TCellDataSpan {
    std::int64_t covered = 0;
    std::int64_t most = 0;
};

// Where no NAV pack is readable the cell covers nothing and lacks at most a VOBU's longest.
TCellDataSpan MeasureCellData(TVobSectorSource& sectors, const TPlaybackEntry& cell,
                              std::int64_t frame);

// The cell's length in frames (of `frame` ticks) that the data bears out: the IFO's when it
// lies within what the data covers (a quarter of a second either way), else the nearest the
// data allows.
std::uint32_t BorneOutCellTime(std::uint32_t ifo_frames, const TCellDataSpan& span,
                               std::int64_t frame);

} // namespace pelvor
