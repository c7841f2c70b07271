/*
 * Builds a small DVD folder whose IFO tables are laid out here, around the VOB of a disc authored
 * elsewhere. The authored title set is loaded for its streams, colours, times and ids, while the
 * caller's chains decide which cells are played and the VOB set says where they lie. BuildTitleSet
 * must run before BuildManager, which takes the title set's attributes, and the reallocator runs
 * last, over the files written. Failed checks throw, so a half-built folder can remain.
 */
#include "own_ifo_discs.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "dvd/ifo/ifo.h"
#include "dvd/ifo/title_set_reallocator.h"

namespace pelvor::testing {
namespace {

namespace fs = std::filesystem;

// Turns a failed precondition into an exception, so callers need no return codes.
void RequireOwnIfo(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error("own IFO disc: " + what);
}

// Cell type bits: the block mode (first, middle, last cell), the angle block type, and for
// interleaved units the interleaved allocation and the seamless angle change the DSI links.
constexpr std::uint8_t kOwnAngleBlockType = 0x10;
constexpr std::uint8_t kOwnInterleaved = 0x04;
constexpr std::uint8_t kOwnSeamlessAngle = 0x01;

// The position goes into the top two bits: 1 for the first angle, 2 for a middle one, 3 for the
// last. Position 2 in interleaved units gives 0x80 + 0x10 + 0x05 = 0x95, and position 3 without
// them 0xD0. Position 0 means no angle block. Positions above 3 do not fit the byte.
std::uint8_t CellTypeOf(const OwnCell& cell) {
    if (cell.anglePosition == 0) return 0;
    const std::uint8_t interleaved = cell.interleaved ? kOwnInterleaved | kOwnSeamlessAngle : 0;
    return static_cast<std::uint8_t>(cell.anglePosition << 6 | kOwnAngleBlockType | interleaved);
}

std::uint16_t EntryTitles(std::span<const OwnChain> chains) {
    std::uint16_t titles = 0;
    for (const OwnChain& chain : chains) {
        // The part table makes title t play chain t + 1: entry chains lead.
        RequireOwnIfo(!chain.entry || titles == &chain - chains.data(), "entry chains first");
        // The count equals the chain's index only while all chains before it are entries. With
        // entry, entry, plain, entry, the last has index 3 but a count of 2, and the check throws.
        titles += chain.entry ? 1 : 0;
    }
    return titles;
}

// Chain `to` plays the authored chain's cells it names, with its streams and colours. A block
// plays one angle: the declared time counts its first cell only.
void FillChain(TPGC_Table& from, const OwnChain& chain, const OwnVobSet& vobs, TPGC_Table& to) {
    for (int i = 0; i < 8; ++i)
        to.SetAudioStreamControl(i, from.GetAudioStreamControl(i));
    for (int i = 0; i < 32; ++i)
        to.SetSubStreamControl(i, from.GetSubStreamControl(i));
    for (int i = 0; i < 16; ++i)
        to.SetColorLookupTable(i, from.GetColorLookupTable(i));
    // The chain has a single program, which begins at its first cell; cell numbers count from 1.
    to.SetPmEntryCellNumber(0, 1);
    std::uint32_t frames = 0;
    for (std::size_t c = 0; c < chain.cells.size(); ++c) {
        const OwnCell& cell = chain.cells[c];
        const int s = cell.source;
        const int d = static_cast<int>(c);
        // The source index counts from 0 and is used in both the authored chain and the VOB set's
        // sectors, so it must exist in both.
        RequireOwnIfo(s >= 0 && s < from.NumberOfCells() && std::size_t(s) < vobs.cells.size(),
                      "no authored cell " + std::to_string(s));
        // The authored flags (seamless play, time base discontinuity) stay.
        to.SetCpiCellType(d, (from.GetCpiCellType(s) & 0x0F) | CellTypeOf(cell));
        to.SetCpiCellPlaybackTime(d, from.GetCpiCellPlaybackTime(s));
        const OwnCellSectors& sectors = vobs.cells[std::size_t(s)];
        // Sectors come from the VOB set, which may place the cells elsewhere, but the VOB and cell
        // ids and the time stay those of the authored cell.
        to.SetCpiFirstVOBUStartSector(d, sectors.first);
        to.SetCpiFirstILVUEndSector(d, sectors.firstUnitEnd);
        to.SetCpiLastVOBUStartSector(d, sectors.lastVobu);
        to.SetCpiLastVOBUEndSector(d, sectors.last);
        to.SetCpoVobID(d, from.GetCpoVobID(s));
        to.SetCpoCellID(d, from.GetCpoCellID(s));
        // Positions 0 and 1 count, later angles do not: four cells of 100 frames at positions 0,
        // 1, 2 and 3 last 200 frames.
        if (cell.anglePosition <= 1) frames += from.GetCpiCellPlaybackTime(s);
    }
    to.SetPlaybackTime(frames);
}

// The chains' time maps: the first chain's when the VOB set maps it, none for the others.
void FillTimeMaps(const OwnVobSet& vobs, std::size_t chains, TTime_Map& maps) {
    // Leaving the table untouched makes BuildTitleSet pass no time map at all.
    if (vobs.timeMap.empty()) return;
    // There is one map per chain, and the others get zero entries: 120 entries and three chains
    // give 120, 0, 0. At least one chain is required.
    std::vector<std::uint32_t> entries(chains, 0);
    entries[0] = static_cast<std::uint32_t>(vobs.timeMap.size());
    maps.AllocFor(entries);
    for (int chain = 0; chain < int(chains); ++chain)
        maps.SetTimeUnit(chain, 1);
    for (std::size_t i = 0; i < vobs.timeMap.size(); ++i)
        maps.SetSectorOffsetOfNearestVOBU(0, int(i), vobs.timeMap[i]);
}

void BuildTitleSet(TIfo& from, std::span<const OwnChain> chains, std::uint16_t titles,
                   const OwnVobSet& vobs, TIfo& vts) {
    // The authored set's first chain is the only source of cells, streams and colours.
    TPGC_Table* played = from.VTS_PGCI_Table().GetVTS_PGC(0);
    RequireOwnIfo(played != nullptr, "the authored title set plays no chain");
    // Each title has one part, and below each chain has one program and no commands.
    const std::vector<std::uint16_t> parts(titles, 1);
    TVTS_PTT_SRPT_Table ptt;
    ptt.AllocFor(parts);
    const std::vector<std::uint8_t> programs(chains.size(), 1), commands(chains.size(), 0);
    std::vector<std::uint8_t> cells;
    for (const OwnChain& chain : chains)
        cells.push_back(static_cast<std::uint8_t>(chain.cells.size()));
    TTitle_Program_Chain_Table table;
    table.SetFps(from.Fps());
    table.AllocFor(programs, cells, commands);
    for (std::size_t i = 0; i < chains.size(); ++i) {
        const int index = static_cast<int>(i);
        // An entry chain carries the top bit and its title number in the byte below it: the second
        // chain gets 0x82000000. The other chains get 0 and can only be reached from within the
        // title set.
        table.SetPGCCategory(index, chains[i].entry ? 0x80000000u | (i + 1) << 24 : 0);
        FillChain(*played, chains[i], vobs, *table.GetVTS_PGC(index));
    }

    TCell_Address_Table addresses;
    addresses.AllocFor(static_cast<std::uint32_t>(vobs.addresses.size()));
    // The number of VOBs stays the authored one, even when the caller supplies its own cell
    // addresses.
    addresses.SetNumberOfVOBs(from.VTS_C_ADT_Table().NumberOfVOBs());
    for (std::size_t i = 0; i < vobs.addresses.size(); ++i) {
        const int entry = static_cast<int>(i);
        addresses.SetVOBIdn(entry, vobs.addresses[i].vob);
        addresses.SetCellIdn(entry, vobs.addresses[i].cell);
        addresses.SetStartingSectorWithinVOB(entry, vobs.addresses[i].first);
        addresses.SetEndingSectorWithinVOB(entry, vobs.addresses[i].last);
    }
    TVOBU_Address_Map vobus;
    vobus.AllocFor(static_cast<std::uint32_t>(vobs.vobus.size()));
    for (std::size_t i = 0; i < vobs.vobus.size(); ++i)
        vobus.SetVOBUStartingSectorWithinVob(static_cast<int>(i), vobs.vobus[i]);
    TTime_Map maps;
    FillTimeMaps(vobs, chains.size(), maps);

    vts.AllocVTSFromMultiTables(&ptt, &table, nullptr, maps.Empty() ? nullptr : &maps, nullptr,
                                nullptr, &addresses, &vobus);
    // The stream attributes of the authored set.
    std::memcpy(vts.BytesAt(0x100, 0x300), from.BytesAt(0x100, 0x300), 0x300);
    vts.SetVTSCategory(from.VTSCategory());
    // The title VOB follows the IFO directly. The last IFO sector depends on the tables, so this
    // must come after they are allocated: with last sector 9 the VOB starts at 10.
    vts.SetStartSectorOfTitleVob(vts.LastIfoSector() + 1);
}

void LoadAuthoredTitleSet(const fs::path& source, TIfo& from) {
    from.LoadFromFile(source / "VTS_01_0.IFO");
    RequireOwnIfo(from.GoodIFO(), "cannot read " + (source / "VTS_01_0.IFO").string());
}

void BuildManager(TIfo& vts, std::span<const OwnChain> chains, std::uint16_t titles,
                  const fs::path& videoTs) {
    TVMG_PTT_SRPT_Table search;
    search.Allocfor(titles);
    // Title t is chain t, which holds because EntryTitles insisted that entry chains come first.
    for (int t = 0; t < titles; ++t) {
        std::uint8_t angles = 1;
        // The first angle is the 1 counted at the start, so a block at positions 1, 2 and 3 adds
        // two and gives 3 angles.
        for (const OwnCell& cell : chains[t].cells)
            angles += cell.anglePosition > 1 ? 1 : 0;
        search.SetNumberOfAngles(t, angles);
        search.SetVideoTitleSetNumber(t, 1);
        search.SetTitleNumberWithinVTS(t, static_cast<std::uint8_t>(t + 1));
    }
    TVMG_VTS_ATRT_Table attributes;
    const TIfoPart* titleSets[] = {&vts};
    attributes.AllocFor(titleSets);
    TIfo vmg;
    vmg.SetFps(vts.Fps());
    vmg.AllocVMGFromMultiTables(1, &search, &attributes, nullptr, nullptr, nullptr);
    vmg.SaveToFile(videoTs / "VIDEO_TS.IFO");
    vmg.SaveToFile(videoTs / "VIDEO_TS.BUP");
}

} // namespace

// Reads the layout from the authored IFO alone; the VOB is only named. The first unit's end is
// left at 0. Without a played chain the cell list stays empty.
OwnVobSet AuthoredVobSet(const fs::path& source) {
    TIfo from;
    LoadAuthoredTitleSet(source, from);
    OwnVobSet vobs;
    vobs.vob = source / "VTS_01_1.VOB";
    if (TPGC_Table* played = from.VTS_PGCI_Table().GetVTS_PGC(0))
        for (int c = 0; c < played->NumberOfCells(); ++c)
            vobs.cells.push_back({played->GetCpiFirstVOBUStartSector(c), 0,
                                  played->GetCpiLastVOBUStartSector(c),
                                  played->GetCpiLastVOBUEndSector(c)});
    const TCell_Address_Table& cells = from.VTS_C_ADT_Table();
    for (int i = 0; i < int(cells.NumberOfCells()); ++i)
        vobs.addresses.push_back({cells.GetVOBIdn(i), cells.GetCellIdn(i),
                                  cells.GetStartingSectorWithinVOB(i),
                                  cells.GetEndingSectorWithinVOB(i)});
    const TVOBU_Address_Map& map = from.VTS_VOBU_ADMAP_Table();
    for (int i = 0; i < int(map.Count()); ++i)
        vobs.vobus.push_back(map.GetVOBUStartingSectorWithinVob(i));
    return vobs;
}

void BuildOwnIfoDisc(const fs::path& source, const fs::path& disc, std::span<const OwnChain> chains,
                     const OwnVobSet* vobs) {
    // The authored layout is read only when the caller gives none. The reference binds to
    // whichever set applies, and both outlive its use.
    const OwnVobSet authored = vobs ? OwnVobSet{} : AuthoredVobSet(source);
    const OwnVobSet& laid = vobs ? *vobs : authored;
    const std::uint16_t titles = EntryTitles(chains);
    const fs::path videoTs = disc / "VIDEO_TS";
    fs::create_directories(videoTs);
    // A hard link avoids copying the VOB but needs both folders on one file system. It throws if
    // the name already exists, so a disc folder cannot be built twice.
    fs::create_hard_link(laid.vob, videoTs / "VTS_01_1.VOB");
    TIfo from;
    LoadAuthoredTitleSet(source, from);
    TIfo vts;
    BuildTitleSet(from, chains, titles, laid, vts);
    vts.SaveToFile(videoTs / "VTS_01_0.IFO");
    vts.SaveToFile(videoTs / "VTS_01_0.BUP");
    BuildManager(vts, chains, titles, videoTs);
    // The layout pass works on the folder, so the IFO, BUP and VOB files must be in place first.
    // An answer below 1 counts as failure.
    TTitleSetReAllocator layout(videoTs);
    RequireOwnIfo(layout.CheckAndReallocate() >= 1, "cannot lay out " + videoTs.string());
}

} // namespace pelvor::testing
