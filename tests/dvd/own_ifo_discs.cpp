#include "own_ifo_discs.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "dvd/ifo/ifo.h"
#include "dvd/ifo/title_set_reallocator.h"

namespace pelvor::testing {
namespace {

namespace fs = std::filesystem;

void RequireOwnIfo(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error("own IFO disc: " + what);
}

// Cell type bits: the block mode (first, middle, last cell) and the angle block type.
constexpr std::uint8_t kOwnAngleBlockType = 0x10;

std::uint8_t CellTypeOf(const OwnCell& cell) {
    if (cell.anglePosition == 0) return 0;
    return static_cast<std::uint8_t>(cell.anglePosition << 6 | kOwnAngleBlockType);
}

std::uint16_t EntryTitles(std::span<const OwnChain> chains) {
    std::uint16_t titles = 0;
    for (const OwnChain& chain : chains) {
        // The part table makes title t play chain t + 1: entry chains lead.
        RequireOwnIfo(!chain.entry || titles == &chain - chains.data(), "entry chains first");
        titles += chain.entry ? 1 : 0;
    }
    return titles;
}

// Chain `to` plays the authored chain's cells it names, with its streams and colours. A block
// plays one angle: the declared time counts its first cell only.
void FillChain(TPGC_Table& from, const OwnChain& chain, TPGC_Table& to) {
    for (int i = 0; i < 8; ++i)
        to.SetAudioStreamControl(i, from.GetAudioStreamControl(i));
    for (int i = 0; i < 32; ++i)
        to.SetSubStreamControl(i, from.GetSubStreamControl(i));
    for (int i = 0; i < 16; ++i)
        to.SetColorLookupTable(i, from.GetColorLookupTable(i));
    to.SetPmEntryCellNumber(0, 1);
    std::uint32_t frames = 0;
    for (std::size_t c = 0; c < chain.cells.size(); ++c) {
        const OwnCell& cell = chain.cells[c];
        const int s = cell.source;
        const int d = static_cast<int>(c);
        RequireOwnIfo(s >= 0 && s < from.NumberOfCells(), "no authored cell " + std::to_string(s));
        // The authored flags (seamless play, time base discontinuity) stay.
        to.SetCpiCellType(d, (from.GetCpiCellType(s) & 0x0F) | CellTypeOf(cell));
        to.SetCpiCellPlaybackTime(d, from.GetCpiCellPlaybackTime(s));
        to.SetCpiFirstVOBUStartSector(d, from.GetCpiFirstVOBUStartSector(s));
        to.SetCpiLastVOBUStartSector(d, from.GetCpiLastVOBUStartSector(s));
        to.SetCpiLastVOBUEndSector(d, from.GetCpiLastVOBUEndSector(s));
        to.SetCpoVobID(d, from.GetCpoVobID(s));
        to.SetCpoCellID(d, from.GetCpoCellID(s));
        if (cell.anglePosition <= 1) frames += from.GetCpiCellPlaybackTime(s);
    }
    to.SetPlaybackTime(frames);
}

void BuildTitleSet(TIfo& from, std::span<const OwnChain> chains, std::uint16_t titles, TIfo& vts) {
    TPGC_Table* played = from.VTS_PGCI_Table().GetVTS_PGC(0);
    RequireOwnIfo(played != nullptr, "the authored title set plays no chain");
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
        table.SetPGCCategory(index, chains[i].entry ? 0x80000000u | (i + 1) << 24 : 0);
        FillChain(*played, chains[i], *table.GetVTS_PGC(index));
    }

    const TCell_Address_Table& sourceCells = from.VTS_C_ADT_Table();
    TCell_Address_Table addresses;
    addresses.AllocFor(sourceCells.NumberOfCells());
    addresses.SetNumberOfVOBs(sourceCells.NumberOfVOBs());
    for (int i = 0; i < int(sourceCells.NumberOfCells()); ++i) {
        addresses.SetVOBIdn(i, sourceCells.GetVOBIdn(i));
        addresses.SetCellIdn(i, sourceCells.GetCellIdn(i));
        addresses.SetStartingSectorWithinVOB(i, sourceCells.GetStartingSectorWithinVOB(i));
        addresses.SetEndingSectorWithinVOB(i, sourceCells.GetEndingSectorWithinVOB(i));
    }
    const TVOBU_Address_Map& sourceVobus = from.VTS_VOBU_ADMAP_Table();
    TVOBU_Address_Map vobus;
    vobus.AllocFor(sourceVobus.Count());
    for (int i = 0; i < int(sourceVobus.Count()); ++i)
        vobus.SetVOBUStartingSectorWithinVob(i, sourceVobus.GetVOBUStartingSectorWithinVob(i));

    vts.AllocVTSFromMultiTables(&ptt, &table, nullptr, nullptr, nullptr, nullptr, &addresses,
                                &vobus);
    // The stream attributes of the authored set.
    std::memcpy(vts.BytesAt(0x100, 0x300), from.BytesAt(0x100, 0x300), 0x300);
    vts.SetVTSCategory(from.VTSCategory());
    vts.SetStartSectorOfTitleVob(vts.LastIfoSector() + 1);
}

void BuildManager(TIfo& vts, std::span<const OwnChain> chains, std::uint16_t titles,
                  const fs::path& videoTs) {
    TVMG_PTT_SRPT_Table search;
    search.Allocfor(titles);
    for (int t = 0; t < titles; ++t) {
        std::uint8_t angles = 1;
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

void BuildOwnIfoDisc(const fs::path& source, const fs::path& disc,
                     std::span<const OwnChain> chains) {
    const std::uint16_t titles = EntryTitles(chains);
    const fs::path videoTs = disc / "VIDEO_TS";
    fs::create_directories(videoTs);
    fs::create_hard_link(source / "VTS_01_1.VOB", videoTs / "VTS_01_1.VOB");
    TIfo from;
    from.LoadFromFile(source / "VTS_01_0.IFO");
    RequireOwnIfo(from.GoodIFO(), "cannot read " + (source / "VTS_01_0.IFO").string());
    TIfo vts;
    BuildTitleSet(from, chains, titles, vts);
    vts.SaveToFile(videoTs / "VTS_01_0.IFO");
    vts.SaveToFile(videoTs / "VTS_01_0.BUP");
    BuildManager(vts, chains, titles, videoTs);
    TTitleSetReAllocator layout(videoTs);
    RequireOwnIfo(layout.CheckAndReallocate() >= 1, "cannot lay out " + videoTs.string());
}

} // namespace pelvor::testing
