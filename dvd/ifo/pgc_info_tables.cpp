/*
 * Parses and builds the two tables that list a DVD's program chains: title chains, and menu chains
 * grouped by language unit. Parsing checks headers against the image, makes chain objects at the
 * listed offsets, adds up sizes, and lowers a stored end address that exceeds the sum. Building
 * runs the other way: sum the sizes, allocate, then store counts and offsets and lay out empty
 * chains through those same objects. The objects view the table's bytes, so the list is cleared
 * whenever the image is replaced. Anything found outside the image sets a flag that makes Fits
 * return false.
 */
#include "dvd/ifo/pgc_info_tables.h"

#include <algorithm>
#include <unordered_set>

namespace pelvor {
namespace {

// Room of the one-chain title table: header, one entry, a chain with a program map (two
// bytes), one cell playback and one cell position entry.
constexpr std::size_t OneChainTableSize = 16 + PgcHeaderSize + 2 + 24 + 4 + 4;

// Lays out the sub-tables of an empty chain for its counts; returns the chain's size.
std::uint32_t LayOutChain(TPGC_Table& Chain, unsigned Programs, unsigned Cells, unsigned Commands) {
    Chain.SetNumberOfPrograms(static_cast<std::uint8_t>(Programs));
    Chain.SetNumberOfCells(static_cast<std::uint8_t>(Cells));
    std::uint32_t p = PgcHeaderSize;
    const auto place = [&p](bool present, std::uint32_t size) -> std::uint16_t {
        // Offset 0 tells the readers that a sub-table is absent, and no bytes are reserved for it.
        if (!present) return 0;
        const std::uint32_t at = p;
        p += size;
        return static_cast<std::uint16_t>(at);
    };
    // These sizes must add up to what PgcByteSize returns, since the array overloads of AllocFor
    // size the image with it. One program, one cell and no commands put the map at 236, cell
    // playback at 238 and cell positions at 262, and return 266.
    Chain.SetOffsetToCommand(place(Commands > 0, 8 * Commands + 8));
    Chain.SetOffsetToProgramMap(place(Programs > 0, (Programs + 1) & ~1u));
    Chain.SetOffsetToCellPlaybackInfoTable(place(Cells > 0, 24 * Cells));
    Chain.SetOffsetToCellPositionInfoTable(place(Cells > 0, 4 * Cells));
    return p;
}

// A count array shorter than the list of chains reads as 0 past its end.
unsigned CountAt(std::span<const std::uint8_t> Counts, std::size_t i) {
    return i < Counts.size() ? Counts[i] : 0;
}

} // namespace

bool TProgramChainList::Fits() const {
    if (Empty()) return true;
    // A chain without an image counts as fitting on its own, so a bad offset has to be remembered
    // in this flag.
    if (FChainOutside) return false;
    return std::all_of(FPGCList.begin(), FPGCList.end(),
                       [](const auto& chain) { return chain->Fits(); });
}

TPGC_Table* TProgramChainList::ChainAt(int Index) const {
    return Index >= 0 && Index < PGC_Tables_Count() ? FPGCList[Index].get() : nullptr;
}

TPGC_Table& TProgramChainList::AddChain(std::uint64_t Offset) {
    auto chain = std::make_unique<TPGC_Table>(Parent());
    if (Offset < Available())
        chain->SetTableBase(TableBase() + Offset, Available() - Offset);
    else
        MarkOutside();
    // The chain is listed even without an image, so that list positions keep matching the table's
    // entries. The returned reference survives later additions, as the list holds pointers;
    // ClearChains ends it.
    FPGCList.push_back(std::move(chain));
    return *FPGCList.back();
}

void TProgramChainList::FinishSize(std::uint64_t Parsed) {
    // The end address names the last byte, hence Parsed - 1. With 282 bytes parsed, a stored 285
    // becomes 281, while 281 or less stays. This writes to the image being parsed.
    if (Parsed > 0 && GetDWords(4) >= Parsed) setDWords(4, static_cast<std::uint32_t>(Parsed - 1));
    SetTableSizeField(AlignToSectors(Parsed));
}

void TTitle_Program_Chain_Table::SetTableBase(std::uint8_t* Value, std::size_t Available) {
    TIfoPart::SetTableBase(Value, Available);
    ClearChains();
    if (Empty()) {
        SetTableSizeField(0);
        return;
    }
    const std::uint64_t header = 8 + 8 * std::uint64_t{NumberOfProgramChains()};
    if (!InImage(0, header)) {
        MarkOutside();
        SetTableSizeField(AlignToSectors(header));
        return;
    }
    std::uint64_t size = header;
    for (int i = 0; i < NumberOfProgramChains(); ++i)
        size += std::max(0, AddChain(GetOffsetToVTS_PGC(i)).TableSize());
    FinishSize(size);
}

void TTitle_Program_Chain_Table::AllocFor(unsigned NPgm) {
    // NPgm 0 would give 42 bytes and is raised to the 286 of OneChainTableSize; 1 also gives 286,
    // and 2 gives 530.
    AllocTable(std::max<std::size_t>(std::size_t{NPgm} * 244 + 42, OneChainTableSize));
    SetNumberOfProgramChains(1);
    SetEndAddress(TableSize() - 1);
    SetPGCCategory(0, 0x81000000);
    SetOffsetToVTS_PGC(0, 16);
    ClearChains();
    TPGC_Table& chain = AddChain(16);
    // AddChain has just set the chain's rate from the image bytes, so the table's own rate must be
    // applied after it.
    chain.SetFps(Fps());
    LayOutChain(chain, 1, 1, 0);
    // The cell setters reach an entry through the stored offset and only below the stored cell
    // count, so the layout has to come first.
    chain.SetPmEntryCellNumber(0, 1);
    chain.SetCpiCellType(0, 0x02);
    chain.SetCpoVobID(0, 1);
    chain.SetCpoCellID(0, 1);
}

void TTitle_Program_Chain_Table::AllocFor(std::span<const std::uint8_t> Programs,
                                          std::span<const std::uint8_t> Cells,
                                          std::span<const std::uint8_t> Commands) {
    const std::size_t n = Programs.size();
    std::size_t size = 8 + 8 * n;
    for (std::size_t i = 0; i < n; ++i)
        size += PgcByteSize(Programs[i], CountAt(Cells, i), CountAt(Commands, i));
    AllocTable(size);
    SetNumberOfProgramChains(static_cast<std::uint16_t>(n));
    SetEndAddress(static_cast<std::uint32_t>(size - 1));
    ClearChains();
    std::uint32_t o = static_cast<std::uint32_t>(8 + 8 * n);
    for (std::size_t i = 0; i < n; ++i) {
        const int index = static_cast<int>(i);
        // The top byte carries the chain's number counted from 1, with the top bit added on the
        // first: three chains get 0x81, 0x02 and 0x03.
        SetPGCCategory(index, i == 0 ? 0x81000000u : static_cast<std::uint32_t>(i + 1) << 24);
        SetOffsetToVTS_PGC(index, o);
        TPGC_Table& chain = AddChain(o);
        chain.SetFps(Fps());
        o += LayOutChain(chain, Programs[i], CountAt(Cells, i), CountAt(Commands, i));
    }
}

void TMenu_Program_Chain_Table::SetTableBase(std::uint8_t* Value, std::size_t Available) {
    ClearChains();
    TIfoPart::SetTableBase(Value, Available);
    if (Empty()) {
        SetTableSizeField(0);
        return;
    }
    std::uint64_t size = 8 + 8 * std::uint64_t{NumberOfLanguageUnits()};
    if (!InImage(0, size)) {
        MarkOutside();
        SetTableSizeField(AlignToSectors(size));
        return;
    }
    std::unordered_set<std::uint64_t> chainStarts;
    for (int u = 0; u < NumberOfLanguageUnits(); ++u) {
        // Unit offsets count from the start of the table, chain offsets from the start of their
        // unit.
        const std::uint64_t unit = GetOffsetToVTSM_LU(u);
        const std::uint64_t unitHeader = 8 + 8 * std::uint64_t{GetNumberOfMenus(u)};
        // Units lie side by side: headers that together outgrow the image promise more
        // chains than it holds (units pointing at one another would multiply them).
        if (!InImage(unit, 8) || !InImage(unit, unitHeader) || !InImage(0, size + unitHeader)) {
            MarkOutside();
            break;
        }
        size += unitHeader;
        for (int m = 0; m < GetNumberOfMenus(u); ++m) {
            const std::uint64_t at = unit + GetVTSM_PGCI_Start_Byte(u, m);
            // Several menus may point at one chain. Each keeps its own list entry, which
            // GetVMGM_PGC's counting relies on, but the chain's bytes enter the size once.
            const bool shared = !chainStarts.insert(at).second;
            const TPGC_Table& chain = AddChain(at);
            if (!shared) size += std::max(0, chain.TableSize());
        }
    }
    FinishSize(size);
}

void TMenu_Program_Chain_Table::AllocFor(std::span<const std::uint8_t> ChainsPerUnit,
                                         std::span<const std::uint8_t> Programs,
                                         std::span<const std::uint8_t> Cells,
                                         std::span<const std::uint8_t> Commands) {
    const std::size_t units = ChainsPerUnit.size();
    std::size_t size = 8 + 8 * units;
    std::size_t k = 0;
    for (const std::uint8_t count : ChainsPerUnit) {
        size += 8 + 8 * std::size_t{count};
        for (unsigned m = 0; m < count; ++m, ++k)
            size += PgcByteSize(CountAt(Programs, k), CountAt(Cells, k), CountAt(Commands, k));
    }
    AllocTable(size);
    SetNumberOfLanguageUnits(static_cast<std::uint16_t>(units));
    SetEndAddress(static_cast<std::uint32_t>(size - 1));
    ClearChains();
    // e is the unit's offset in the table and s the chain's offset in its unit. One unit with two
    // chains of 266 bytes starts at e = 16, has chains at s = 24 and 290, and ends at byte 555 of
    // the unit.
    std::uint32_t e = static_cast<std::uint32_t>(8 + 8 * units);
    k = 0;
    for (std::size_t u = 0; u < units; ++u) {
        const int unit = static_cast<int>(u);
        const unsigned count = ChainsPerUnit[u];
        SetLanguageCode(unit, "en");
        SetMenuExistence(unit, 0x80);
        SetOffsetToVTSM_LU(unit, e);
        // The menu count and menu entries are written through the unit's offset, so that offset
        // must be stored before them.
        SetNumberOfMenus(unit, static_cast<std::uint16_t>(count));
        std::uint32_t s = 8 + 8 * count;
        for (unsigned m = 0; m < count; ++m, ++k) {
            const int menu = static_cast<int>(m);
            SetVTSM_PGC_Category_menu_mask(unit, menu, m == 0 ? 0x83 : 0);
            SetVTSM_PGCI_Start_Byte(unit, menu, s);
            TPGC_Table& chain = AddChain(std::uint64_t{e} + s);
            chain.SetFps(Fps());
            chain.SetPlaybackTime(0);
            s += LayOutChain(chain, CountAt(Programs, k), CountAt(Cells, k), CountAt(Commands, k));
        }
        SetEndAddressOfThisLU(unit, s - 1);
        e += s;
    }
}

TPGC_Table* TMenu_Program_Chain_Table::GetVMGM_PGC(int LuIndex, int PGCIndex) const {
    // The list runs through the units in order, so the menus of earlier units are skipped: with
    // units of 3 and 2 menus, unit 1, menu 1 is entry 4. PGCIndex is not checked against its own
    // unit's count.
    int first = 0;
    for (int u = 0; u < LuIndex; ++u)
        first += GetNumberOfMenus(u);
    return ChainAt(first + PGCIndex);
}

} // namespace pelvor
