// Feeds arbitrary bytes to the IFO reader as a title set and as a manager, and walks
// every table a good load exposes, the way the demuxer and the layer-break choice do.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "dvd/ifo/ifo.h"
#include "dvd/ifo/title_set_reallocator.h"

namespace {

using namespace pelvor;

// Every getter result is added to a volatile sum, so the compiler cannot drop the calls as unused.
// Title chains, menu chains and the manager's first-play chain all come through here.
void WalkChain(TPGC_Table& chain) {
    volatile std::uint64_t sink = chain.PlaybackTime() + chain.PUOPs();
    // These three loops run over fixed slot counts, not counts read from the input: 8 audio, 32
    // subpicture and 16 palette entries are asked for even when the chain has no cells.
    for (int i = 0; i < 8; ++i)
        sink = sink + chain.GetAscSubStreamNumber(i);
    for (int i = 0; i < 32; ++i)
        sink = sink + chain.GetSscStreamNumberForWide(i);
    for (int i = 0; i < 16; ++i)
        sink = sink + chain.GetCLUTAsRGB(i);
    for (int p = 0; p < chain.NumberOfPrograms(); ++p)
        sink = sink + chain.GetPmEntryCellNumber(p);
    for (int c = 0; c < chain.NumberOfCells(); ++c) {
        sink = sink + chain.GetCpiCellPlaybackTime(c) + chain.GetCpiLastVOBUEndSector(c) +
               chain.GetCpoVobID(c) + chain.CellStartTimeAsAvTimeStamp(c);
    }
    // The sector is fixed, so depending on the input it may lie in one of the chain's cells or in
    // none.
    sink = sink + chain.CellIndexOfSector(1000);
    // The command counts and entries are read only when the chain gives a nonzero offset to its
    // command table.
    if (chain.OffsetToCommand() != 0) {
        for (int i = 0; i < chain.CtNumberOfPreCommands(); ++i)
            sink = sink + chain.GetCtPreCommands(i);
        for (int i = 0; i < chain.CtNumberOfPostCommands(); ++i)
            sink = sink + chain.GetCtPostCommands(i);
        for (int i = 0; i < chain.CtNumberOfCellCommands(); ++i)
            sink = sink + chain.GetCtCellCommands(i);
    }
    (void)chain.PlaybackTimeAsText();
}

void WalkMenus(TMenu_Program_Chain_Table& menus) {
    // The pointer is dereferenced unchecked, so each index below the count must yield a chain.
    for (int i = 0; i < menus.PGC_Tables_Count(); ++i)
        WalkChain(*menus.GetPGC_Tables(i));
    for (int u = 0; u < menus.NumberOfLanguageUnits(); ++u)
        (void)menus.GetLanguageCode(u);
}

// Looks up each cell's starting sector in the VOBU map. Both tables come from arbitrary bytes and
// need not agree, so a sector may have no match there.
void WalkAddresses(const TCell_Address_Table& cells, const TVOBU_Address_Map& vobus) {
    volatile std::uint64_t sink = 0;
    for (std::uint32_t k = 0; k < cells.NumberOfCells(); ++k)
        sink = sink + vobus.IndexOf(cells.GetStartingSectorWithinVOB(static_cast<int>(k)));
    for (std::uint32_t x = 0; x < vobus.Count(); ++x)
        sink = sink + vobus.GetVOBUStartingSectorWithinVob(static_cast<int>(x));
}

// Does nothing after a failed load. The time lookups take fractions of a day: 10.0 / 86400 is ten
// seconds. After them a title set and a manager take separate paths, since each has its own
// tables.
void Walk(TIfo& ifo) {
    if (!ifo.GoodIFO()) return;
    (void)ifo.VobuSectorAtTime(false, 1.0 / 86400);
    (void)ifo.VobuSectorAtTime(true, 10.0 / 86400);
    (void)ifo.RoughtDuration();
    if (ifo.VTS()) {
        TIFOVideoAttributes& a = ifo.VTS_VOBS_Attributes();
        for (int i = 0; i < 8; ++i)
            (void)a.GetAudioLanguage(i);
        for (int i = 0; i < 32; ++i)
            (void)a.GetSubLanguage(i);
        TTitle_Program_Chain_Table& titles = ifo.VTS_PGCI_Table();
        for (int i = 0; i < titles.PGC_Tables_Count(); ++i)
            WalkChain(*titles.GetVTS_PGC(i));
        WalkMenus(ifo.VTSM_PGCI_UT_Table());
        TVTS_PTT_SRPT_Table& parts = ifo.VTS_PTT_SRPT();
        for (std::size_t k = 0; k < parts.NumberOfParts(); ++k)
            (void)parts.GetPGN(static_cast<int>(k));
        WalkAddresses(ifo.VTS_C_ADT_Table(), ifo.VTS_VOBU_ADMAP_Table());
        WalkAddresses(ifo.VTSM_C_ADT_Table(), ifo.VTSM_VOBU_ADMAP_Table());
        for (std::uint32_t s : {0u, 100u, 100000u})
            (void)ifo.VTS_TMAPTI_Table().TimeAtSector(s);
        // Ends the title set's path, as the tables below are the manager's.
        return;
    }
    WalkChain(ifo.FP_PGC_Table());
    WalkMenus(ifo.VMGM_PGCI_UT_Table());
    TVMG_PTT_SRPT_Table& titles = ifo.VMG_PTT_SRPT();
    for (int i = 0; i < titles.NumberOfTitles(); ++i)
        (void)titles.GetTitleSetStartingSector(i);
    TVMG_VTS_ATRT_Table& sets = ifo.VMG_VTS_ATRT_Table();
    for (int v = 0; v < sets.NumberOfTitleSets(); ++v)
        (void)sets.GetCopyOfVTSAttributes(v);
    TVMG_PTL_MAIT_Table& parental = ifo.VMG_PTL_MAIT_Table();
    for (int c = 0; c < parental.NumberOfCountries(); ++c)
        for (int level = 1; level <= 8; ++level)
            (void)parental.GetParentalMask(c, 1, level);
    WalkAddresses(ifo.VMGM_C_ADT_Table(), ifo.VMGM_VOBU_ADMAP_Table());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    TIfo ifo;
    ifo.LoadFromBuffer(bytes);
    // Runs before the second load, which reuses the same object.
    Walk(ifo);
    // A second load into the same object must not see the first one's tables.
    ifo.LoadFromBuffer(bytes.subspan(0, size / 2));
    // The shorter input is the first half, rounded down: 4097 bytes leave 2048. If it no longer
    // loads, this walk returns at once.
    Walk(ifo);

    // The same bytes as the title set of a folder asked for a layer break.
    auto folder = std::make_shared<TMemoryVideoTsFolder>();
    // Only the title set varies here: the manager is one zeroed 2048-byte sector and the VOB
    // eight, 16384 bytes.
    folder->AddFile("VIDEO_TS.IFO", std::vector<std::uint8_t>(2048, 0));
    folder->AddFile("VTS_01_0.IFO", std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    folder->AddFile("VTS_01_1.VOB", std::vector<std::uint8_t>(8 * 2048, 0));
    TTitleSetReAllocator layout(folder);
    std::int32_t lba = 0;
    // The candidate found is not checked; the call only has to get through whatever the title set
    // holds.
    layout.GetLayerBreakCandidate(0, 1 << 20, lba);
    return 0;
}
