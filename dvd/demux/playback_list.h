// The cells a program chain plays, in playing order, each with its place on the chain's own
// timeline (frames at the nominal rate: 25 or 30) and the VOBU start sectors it holds, so
// that seeking needs no search of the address map.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace pelvor {

class TPGC_Table;
class TVOBU_Address_Map;
class TVscDvdVtst;

struct TPlaybackEntry {
    std::int64_t start_time = 0; // frames from the chain's start
    std::uint32_t playback_time = 0;
    std::uint16_t vob_id = 0;
    std::uint8_t cell_id = 0;
    std::uint32_t first_sector = 0; // relative to the VOB set
    std::uint32_t last_sector = 0;
    std::vector<std::uint32_t> vobu_sectors;

    std::int64_t end_time() const { return start_time + playback_time; }
    // Appends the map's VOBU starts within [first_sector, last_sector]; their count.
    std::size_t AddVobus(const TVOBU_Address_Map& map);
    // The VOBU at a time from the cell's start, spread linearly over the cell's playback
    // time; the first sector for a cell without time or VOBUs.
    std::uint32_t StartSectorOfVobuAt(std::int64_t time) const;
};

struct TPlaybackPosition {
    std::size_t cell = 0;
    std::uint32_t sector = 0;
};

class TPlaybackList {
public:
    // The chain's cells: angle blocks keep the cell at `angle` (1-based), a cell's link
    // command to another cell of the chain is followed once.
    void BuildFromChain(TPGC_Table& chain, const TVOBU_Address_Map& map, std::uint8_t angle);
    // The title's cells; a cell's still time (seconds at `frame_rate`) adds to the timeline.
    void BuildFromTitle(const TVscDvdVtst& title, const TVOBU_Address_Map& map, double frame_rate);

    // Fits the list to a VOB set of `sector_count` sectors: cells starting past its end are
    // dropped, a cell reaching past it ends with it (its time in proportion to the sectors
    // left), and the later cells move up on the timeline. The number of cells changed.
    std::size_t CutAt(std::uint32_t sector_count);

    // Gives a cell another length (frames); the later cells move on the timeline with it.
    void SetCellTime(std::size_t cell, std::uint32_t playback_time);

    const std::vector<TPlaybackEntry>& cells() const { return FCells; }
    std::int64_t total_time() const { return FTotalTime; }
    // The cell playing at a frame time (the last cell also at its end), and the VOBU for it.
    std::optional<TPlaybackPosition> Find(std::int64_t time) const;

private:
    TPlaybackEntry& Add(std::uint32_t playback_time, std::uint32_t first_sector,
                        std::uint32_t last_sector, std::uint16_t vob_id, std::uint8_t cell_id,
                        const TVOBU_Address_Map& map);

    std::vector<TPlaybackEntry> FCells;
    std::int64_t FTotalTime = 0;
};

} // namespace pelvor
