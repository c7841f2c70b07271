/*
 * Lays a title's cells end to end on one frame timeline and answers which cell, and which VOBU
 * sector in it, a frame time falls on. Both builders append through Add, which starts each cell at
 * the running total and copies its VOBU starts from the address map, so Find needs no map. They do
 * not clear the list: a second build continues the first one's timeline. CutAt and SetCellTime
 * change lengths afterwards and must shift the later starts and the total by the same amount.
 */
#include "dvd/demux/playback_list.h"

#include <algorithm>
#include <cmath>

#include "dvd/ifo/pgc_table.h"
#include "dvd/ifo/source_dvd_title.h"
#include "dvd/ifo/vobu_address_map.h"

namespace pelvor {

namespace {

constexpr std::uint8_t kAngleBlockBit = 0x10;
constexpr std::uint8_t kBlockModeMask = 0xC0;
constexpr std::uint8_t kBlockModeMiddle = 0x80;
constexpr std::uint8_t kBlockModeLast = 0xC0;
constexpr std::uint8_t kLinkCommand = 0x20;

// The 0-based cell a cell's link command jumps to; -1 when it has none.
int LinkedCell(const TPGC_Table& chain, int cell) {
    const unsigned command = chain.GetCpiCellCommandNumber(cell);
    if (command == 0 || command > chain.CtNumberOfCellCommands()) return -1;
    const std::uint8_t* bytes = chain.GetCtCellCommandsbytes(int(command) - 1);
    if (!bytes || bytes[0] != kLinkCommand) return -1;
    const int target = bytes[7];
    // Both the command number and this target count from 1, so a byte of 5 gives index 4. A target
    // outside the cells with room counts as no link, which keeps the caller's indexing of `jumped`
    // in range.
    return target >= 1 && target <= chain.CellsWithRoom() ? target - 1 : -1;
}

} // namespace

std::size_t TPlaybackEntry::AddVobus(const TVOBU_Address_Map& map) {
    const std::size_t before = vobu_sectors.size();
    const std::uint32_t count = map.Count();
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t sector = map.GetVOBUStartingSectorWithinVob(int(i));
        // Stopping here relies on the map listing sectors in ascending order; otherwise later
        // VOBUs of the cell would be missed.
        if (sector > last_sector) break;
        if (sector >= first_sector) vobu_sectors.push_back(sector);
    }
    vobu_sectors.shrink_to_fit();
    return vobu_sectors.size() - before;
}

std::uint32_t TPlaybackEntry::StartSectorOfVobuAt(std::int64_t time) const {
    if (playback_time == 0 || vobu_sectors.empty()) return first_sector;
    const std::int64_t count = std::int64_t(vobu_sectors.size());
    // With 100 frames and 8 VOBUs, time 50 gives index 4. Time 100, which Find passes for the end
    // of the last cell, would give 8 and is clamped to 7.
    const std::int64_t index = std::clamp<std::int64_t>(time * count / playback_time, 0, count - 1);
    return vobu_sectors[std::size_t(index)];
}

TPlaybackEntry& TPlaybackList::Add(std::uint32_t playback_time, std::uint32_t first_sector,
                                   std::uint32_t last_sector, std::uint16_t vob_id,
                                   std::uint8_t cell_id, const TVOBU_Address_Map& map) {
    TPlaybackEntry& entry = FCells.emplace_back();
    entry.start_time = FTotalTime;
    entry.playback_time = playback_time;
    entry.first_sector = first_sector;
    entry.last_sector = last_sector;
    entry.vob_id = vob_id;
    entry.cell_id = cell_id;
    // Needs the sector range set above, since it filters the map by it.
    entry.AddVobus(map);
    FTotalTime += playback_time;
    return entry;
}

void TPlaybackList::BuildFromChain(TPGC_Table& chain, const TVOBU_Address_Map& map,
                                   std::uint8_t angle) {
    // A count past the cells the tables hold would read the bytes after them as cells,
    // playing the title's data again.
    const int count = chain.CellsWithRoom();
    std::vector<bool> jumped(std::size_t(count), false);
    int block_position = 0;
    // The size test keeps a chain that jumps back from growing an initially empty list past
    // `count` + 1 entries.
    for (int cell = 0; cell < count && int(FCells.size()) <= count;) {
        const std::uint8_t type = chain.GetCpiCellType(cell);
        bool keep = true;
        if (type & kAngleBlockBit) {
            const std::uint8_t mode = type & kBlockModeMask;
            // A mode other than middle or last restarts the count. For angle 2, a block's opening
            // cell gets position 1 and is dropped, the middle cell gets 2 and is kept, and the
            // last gets 3 and is dropped.
            block_position =
                mode == kBlockModeMiddle || mode == kBlockModeLast ? block_position + 1 : 1;
            keep = block_position == angle;
        }
        if (keep)
            Add(chain.GetCpiCellPlaybackTime(cell), chain.GetCpiFirstVOBUStartSector(cell),
                chain.GetCpiLastVOBUEndSector(cell), chain.GetCpoVobID(cell),
                chain.GetCpoCellID(cell), map);
        const int target = LinkedCell(chain, cell);
        if (target < 0) {
            ++cell;
            continue;
        }
        // A jump taken before would only play the same cells again, endlessly.
        if (jumped[std::size_t(cell)]) break;
        jumped[std::size_t(cell)] = true;
        cell = target;
    }
}

void TPlaybackList::BuildFromTitle(const TVscDvdVtst& title, const TVOBU_Address_Map& map,
                                   double frame_rate) {
    for (std::size_t i = 0; i < title.Cells.Count(); ++i) {
        const TVscDvdCell& cell = title.Cells.Items(i);
        Add(cell.PlayBackTime, cell.EntryVobuSector, cell.LastVobuEnd, cell.VobId, cell.CellId,
            map);
        // The still is added to the total and not to the cell's playback_time, so 2 seconds at 25
        // frames start the next cell 50 frames later without stretching this cell's VOBU spread.
        FTotalTime += std::llround(cell.HeldSeconds() * frame_rate);
    }
}

std::size_t TPlaybackList::CutAt(std::uint32_t sector_count) {
    std::size_t changed = 0;
    std::int64_t removed = 0; // frames of the timeline taken out so far
    std::vector<TPlaybackEntry> kept;
    for (std::size_t i = 0; i < FCells.size(); ++i) {
        // Measuring to the next start, which this loop has not shifted yet, makes a dropped cell
        // take the still after it off the timeline too.
        const std::int64_t next_start =
            i + 1 < FCells.size() ? FCells[i + 1].start_time : FTotalTime;
        TPlaybackEntry cell = std::move(FCells[i]);
        const std::int64_t span = next_start - cell.start_time;
        cell.start_time -= removed;
        if (cell.first_sector >= sector_count) {
            removed += span;
            ++changed;
            continue;
        }
        if (cell.last_sector >= sector_count && cell.first_sector <= cell.last_sector) {
            const std::uint64_t left = sector_count - cell.first_sector;
            const std::uint64_t all = std::uint64_t{cell.last_sector} - cell.first_sector + 1;
            // A cell of 80 frames over sectors 100 to 199, cut at 150, keeps 50 of 100 sectors and
            // so 40 frames. The 64-bit operands keep the product from overflowing, and the result
            // may round down to 0.
            const auto playback_time = std::uint32_t(cell.playback_time * left / all);
            removed += cell.playback_time - playback_time;
            cell.playback_time = playback_time;
            cell.last_sector = sector_count - 1;
            std::erase_if(cell.vobu_sectors, [&](std::uint32_t s) { return s >= sector_count; });
            ++changed;
        }
        kept.push_back(std::move(cell));
    }
    FCells = std::move(kept);
    FTotalTime -= removed;
    return changed;
}

void TPlaybackList::SetCellTime(std::size_t cell, std::uint32_t playback_time) {
    if (cell >= FCells.size()) return;
    // Signed, so that shortening a cell from 40 to 30 frames moves the later ones by -10.
    const std::int64_t moved = std::int64_t{playback_time} - FCells[cell].playback_time;
    FCells[cell].playback_time = playback_time;
    for (std::size_t later = cell + 1; later < FCells.size(); ++later)
        FCells[later].start_time += moved;
    FTotalTime += moved;
}

// Scans from the front. A cell of no length is passed over unless it is the last, and a time that
// no cell covers gives nothing.
std::optional<TPlaybackPosition> TPlaybackList::Find(std::int64_t time) const {
    for (std::size_t i = 0; i < FCells.size(); ++i) {
        const TPlaybackEntry& cell = FCells[i];
        // A cell's end is the next cell's start, which belongs to that cell.
        const bool last = i + 1 == FCells.size();
        if (cell.start_time <= time &&
            (time < cell.end_time() || (last && time == cell.end_time())))
            return TPlaybackPosition{i, cell.StartSectorOfVobuAt(time - cell.start_time)};
    }
    return std::nullopt;
}

} // namespace pelvor
