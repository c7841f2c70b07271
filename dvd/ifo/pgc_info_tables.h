// The program-chain tables of an IFO: the title chains of a title set (VTS_PGCIT) and the
// menu chains grouped in language units (PGCI_UT). Each parses its image into chain
// objects that view the same bytes.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "dvd/ifo/pgc_table.h"

namespace pelvor {

// What the two chain tables share: the owned list of chains over the table's image.
class TProgramChainList : public TIfoPart {
public:
    using TIfoPart::TIfoPart;

    bool Fits() const override;
    int PGC_Tables_Count() const { return static_cast<int>(FPGCList.size()); }

protected:
    TPGC_Table* ChainAt(int Index) const;
    // Adds a chain viewing the image at Offset (Empty, and the table not fitting, when the
    // offset lies outside the image).
    TPGC_Table& AddChain(std::uint64_t Offset);
    void ClearChains() {
        FPGCList.clear();
        FChainOutside = false;
    }
    // Marks the table as promising more than its image holds.
    void MarkOutside() { FChainOutside = true; }
    // Lowers an end address (both tables keep it at byte 4) beyond the parsed size, and
    // aligns the size to sectors.
    void FinishSize(std::uint64_t Parsed);

    std::vector<std::unique_ptr<TPGC_Table>> FPGCList;

private:
    bool FChainOutside = false;
};

class TTitle_Program_Chain_Table : public TProgramChainList {
public:
    using TProgramChainList::TProgramChainList;

    void SetTableBase(std::uint8_t* Value, std::size_t Available) override;
    // A table with one chain of one program and one cell; NPgm only sizes the image.
    void AllocFor(unsigned NPgm);
    // Empty chains with room for the given counts, one array entry per chain.
    void AllocFor(std::span<const std::uint8_t> Programs, std::span<const std::uint8_t> Cells,
                  std::span<const std::uint8_t> Commands);

    std::uint16_t NumberOfProgramChains() const { return GetWords(0); }
    void SetNumberOfProgramChains(std::uint16_t v) { setWords(0, v); }
    std::uint32_t EndAddress() const { return GetDWords(4); }
    void SetEndAddress(std::uint32_t v) { setDWords(4, v); }
    std::uint32_t GetPGCCategory(int PCIndex) const {
        return GetDWords(8 + 8 * std::size_t(PCIndex));
    }
    void SetPGCCategory(int PCIndex, std::uint32_t v) {
        setDWords(8 + 8 * std::size_t(PCIndex), v);
    }
    std::uint32_t GetOffsetToVTS_PGC(int PCIndex) const {
        return GetDWords(12 + 8 * std::size_t(PCIndex));
    }
    void SetOffsetToVTS_PGC(int PCIndex, std::uint32_t v) {
        setDWords(12 + 8 * std::size_t(PCIndex), v);
    }

    // Chain PCIndex, or null outside the list.
    TPGC_Table* GetVTS_PGC(int PCIndex) const { return ChainAt(PCIndex); }
};

class TMenu_Program_Chain_Table : public TProgramChainList {
public:
    using TProgramChainList::TProgramChainList;

    void SetTableBase(std::uint8_t* Value, std::size_t Available) override;
    // Empty language units of empty chains; the per-chain arrays run over all units in order.
    void AllocFor(std::span<const std::uint8_t> ChainsPerUnit,
                  std::span<const std::uint8_t> Programs, std::span<const std::uint8_t> Cells,
                  std::span<const std::uint8_t> Commands);

    std::uint16_t NumberOfLanguageUnits() const { return GetWords(0); }
    void SetNumberOfLanguageUnits(std::uint16_t v) { setWords(0, v); }
    std::uint32_t EndAddress() const { return GetDWords(4); }
    void SetEndAddress(std::uint32_t v) { setDWords(4, v); }
    std::string GetLanguageCode(int Index) const { return GetIso639LangCode(Unit(Index)); }
    void SetLanguageCode(int Index, const std::string& v) { SetIso639LangCode(Unit(Index), v); }
    std::uint8_t GetLanguageCodeExtension(int Index) const { return GetBytes(Unit(Index) + 2); }
    void SetLanguageCodeExtension(int Index, std::uint8_t v) { setBytes(Unit(Index) + 2, v); }
    std::uint8_t GetMenuExistence(int Index) const { return GetBytes(Unit(Index) + 3); }
    void SetMenuExistence(int Index, std::uint8_t v) { setBytes(Unit(Index) + 3, v); }
    std::uint32_t GetOffsetToVTSM_LU(int Index) const { return GetDWords(Unit(Index) + 4); }
    void SetOffsetToVTSM_LU(int Index, std::uint32_t v) { setDWords(Unit(Index) + 4, v); }

    std::uint16_t GetNumberOfMenus(int LUIndex) const {
        return GetWords(GetOffsetToVTSM_LU(LUIndex));
    }
    void SetNumberOfMenus(int LUIndex, std::uint16_t v) {
        setWords(GetOffsetToVTSM_LU(LUIndex), v);
    }
    std::uint32_t GetEndAddressOfThisLU(int LUIndex) const {
        return GetDWords(std::size_t{GetOffsetToVTSM_LU(LUIndex)} + 4);
    }
    void SetEndAddressOfThisLU(int LUIndex, std::uint32_t v) {
        setDWords(std::size_t{GetOffsetToVTSM_LU(LUIndex)} + 4, v);
    }
    std::uint8_t GetVTSM_PGC_Category_menu_mask(int LuIndex, int MenuIndex) const {
        return GetBytes(Menu(LuIndex, MenuIndex));
    }
    void SetVTSM_PGC_Category_menu_mask(int LuIndex, int MenuIndex, std::uint8_t v) {
        setBytes(Menu(LuIndex, MenuIndex), v);
    }
    std::uint8_t GetVTSM_PGC_Category(int LuIndex, int MenuIndex) const {
        return GetBytes(Menu(LuIndex, MenuIndex) + 1);
    }
    void SetVTSM_PGC_Category(int LuIndex, int MenuIndex, std::uint8_t v) {
        setBytes(Menu(LuIndex, MenuIndex) + 1, v);
    }
    std::uint16_t GetVTSM_PGC_Parental_ID_mask(int LuIndex, int MenuIndex) const {
        return GetWords(Menu(LuIndex, MenuIndex) + 2);
    }
    void SetVTSM_PGC_Parental_ID_mask(int LuIndex, int MenuIndex, std::uint16_t v) {
        setWords(Menu(LuIndex, MenuIndex) + 2, v);
    }
    std::uint32_t GetVTSM_PGCI_Start_Byte(int LuIndex, int MenuIndex) const {
        return GetDWords(Menu(LuIndex, MenuIndex) + 4);
    }
    void SetVTSM_PGCI_Start_Byte(int LuIndex, int MenuIndex, std::uint32_t v) {
        setDWords(Menu(LuIndex, MenuIndex) + 4, v);
    }

    // Menu chain Index counting the chains of all units in order; null outside the list.
    TPGC_Table* GetPGC_Tables(int Index) const { return ChainAt(Index); }
    TPGC_Table* GetVMGM_PGC(int LuIndex, int PGCIndex) const;

private:
    static std::size_t Unit(int Index) { return 8 + 8 * static_cast<std::size_t>(Index); }
    std::size_t Menu(int LuIndex, int MenuIndex) const {
        return std::size_t{GetOffsetToVTSM_LU(LuIndex)} + 8 +
               8 * static_cast<std::size_t>(MenuIndex);
    }
};

} // namespace pelvor
