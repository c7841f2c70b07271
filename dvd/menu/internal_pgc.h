// The program chains of one menu page: the numbers its intro, main and outro parts and the
// link chains its buttons jump through take in the menu language unit, and the cells of
// the page's VOB each chain plays.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "dvd/menu/menu_enums.h"
#include "foundation/selectable_collection.h"

namespace pelvor {

class TMenu_Scene;

// What a link chain does once its cells (if any) have played.
enum EPGCAction {
    PGCA_JUMPTOROOT,
    PGCA_JUMPTOTITLEMENU,
    PGCA_LINKPGC,
    PGCA_LINKTITLE,
    PGCA_LINKCHAPTER,
    PGCA_PLAYALL,
    PGCA_LOOP_PLAY_ALL,
};
inline constexpr std::string_view kPGCActionNames[] = {
    "PGCA_JUMPTOROOT",  "PGCA_JUMPTOTITLEMENU", "PGCA_LINKPGC",      "PGCA_LINKTITLE",
    "PGCA_LINKCHAPTER", "PGCA_PLAYALL",         "PGCA_LOOP_PLAY_ALL"};
constexpr std::span<const std::string_view> EnumNames(EPGCAction) {
    return kPGCActionNames;
}

struct TVobCellrecord {
    std::uint16_t vob = 0;
    std::uint8_t cell = 0; // 1-based
    bool operator==(const TVobCellrecord&) const = default;
};

class TInternal_PGC : public TSelectableCollectionItem {
public:
    std::uint8_t Menu_Type() const { return FMenu_Type; }
    void SetMenu_Type(std::uint8_t value) { FMenu_Type = value; }
    EMenuPart Menu_Part() const { return FMenu_Part; }
    void SetMenu_Part(EMenuPart value) { FMenu_Part = value; }
    // The chain's number in the menu language unit.
    std::uint16_t PGC_Number() const { return FPGC_Number; }
    void SetPGC_Number(std::uint16_t value) { FPGC_Number = value; }
    // Where the chain leads: a title, chapter or menu chain number, by Action.
    std::uint16_t Linked_PGC_Number() const { return FLinked_PGC_Number; }
    void SetLinked_PGC_Number(std::uint16_t value) { FLinked_PGC_Number = value; }
    EPGCAction Action() const { return FAction; }
    void SetAction(EPGCAction value) { FAction = value; }

    const std::vector<TVobCellrecord>& Cell_List() const { return FCell_List; }
    void SetCell_List(std::vector<TVobCellrecord> cells) { FCell_List = std::move(cells); }
    // Both answer the new cell count.
    int AddCell(std::uint16_t Vob_Id, std::uint8_t Cell_ID);
    int AddCells(std::span<const TVobCellrecord> cells);

    // The commands the chain's part and action need: the folder builder sizes the chain's
    // command table by it.
    std::uint8_t Command_count() const;

    // Published properties and the cells.
    void Assign(const TInternal_PGC& source);

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

private:
    std::uint16_t FLinked_PGC_Number = 0;
    std::uint16_t FPGC_Number = 0;
    EMenuPart FMenu_Part = MNUP_NONE;
    EPGCAction FAction = PGCA_JUMPTOROOT;
    std::uint8_t FMenu_Type = 0;
    std::vector<TVobCellrecord> FCell_List;
};

class TInternal_PGCS : public TGenericCollection<TInternal_PGC> {
public:
    explicit TInternal_PGCS(TMenu_Scene* owner = nullptr) : Owner_Scene(owner) {}
    TMenu_Scene* const Owner_Scene;

    // A link command holds 15 bits of chain number: no chain is numbered above this.
    static constexpr std::uint16_t kMaxPGC_Number = 32767;

    TInternal_PGC* PGC(int index) const { return Items(index); }

    // The chain of the page for a part (and, for MNUP_NONE and MNUP_OUTRO, an action and
    // target), made on first request and numbered from CurPGC_Id, which moves on. A part the
    // page does not have answers the spare chain numbered LinkToPGC, which is never listed
    // and takes no number. None without an owning page, or when the number a new chain would
    // take is above kMaxPGC_Number.
    TInternal_PGC* Get_Link_PGC(EMenuPart Part, EPGCAction Action, std::uint16_t LinkToPGC,
                                std::uint16_t& CurPGC_Id);
    // The number of the first chain of the part, else of the first chain; 0 without chains.
    std::uint16_t Get_PGC_Number(EMenuPart Part) const;

    // The chains with their cells.
    void Assign(const TInternal_PGCS& source);

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

private:
    TInternal_PGC* FindChain(EMenuPart Part, EPGCAction Action, std::uint16_t LinkToPGC) const;

    TInternal_PGC absent_pgc;
};

} // namespace pelvor
