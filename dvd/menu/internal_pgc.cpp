#include "dvd/menu/internal_pgc.h"

#include "dvd/menu/menu_scene.h"
#include "foundation/debug_out.h"
#include "foundation/unsigned_properties.h"

namespace pelvor {

int TInternal_PGC::AddCell(std::uint16_t Vob_Id, std::uint8_t Cell_ID) {
    FCell_List.push_back({Vob_Id, Cell_ID});
    return static_cast<int>(FCell_List.size());
}

int TInternal_PGC::AddCells(std::span<const TVobCellrecord> cells) {
    FCell_List.insert(FCell_List.end(), cells.begin(), cells.end());
    return static_cast<int>(FCell_List.size());
}

std::uint8_t TInternal_PGC::Command_count() const {
    switch (FMenu_Part) {
    case MNUP_NONE:
        switch (FAction) {
        case PGCA_JUMPTOTITLEMENU:
            return 2;
        case PGCA_LINKTITLE:
            return 6;
        case PGCA_PLAYALL:
            return 4;
        case PGCA_LOOP_PLAY_ALL:
            return 5;
        case PGCA_JUMPTOROOT:
        case PGCA_LINKPGC:
        case PGCA_LINKCHAPTER:
            return 1;
        }
        return 0;
    case MNUP_INTRO:
    case MNUP_MAIN:
        return 3;
    case MNUP_OUTRO:
        return FAction == PGCA_LINKTITLE ? 6 : 1;
    }
    return 0;
}

void TInternal_PGC::Assign(const TInternal_PGC& source) {
    CopyPublishedProps(source, *this);
    FCell_List = source.FCell_List;
}

const PropertyTable& TInternal_PGC::Table() {
    using P = TInternal_PGC;
    static const PropertyTable table(
        "TInternal_PGC",
        {
            Prop("Menu_Type", &P::Menu_Type, &P::SetMenu_Type),
            Prop("Menu_Part", &P::Menu_Part, &P::SetMenu_Part),
            Prop("PGC_Number", &P::PGC_Number, &P::SetPGC_Number),
            Prop("Linked_PGC_Number", &P::Linked_PGC_Number, &P::SetLinked_PGC_Number),
            Prop("Action", &P::Action, &P::SetAction),
        });
    return table;
}

// ---------------------------------------------------------------------------------------

TInternal_PGC* TInternal_PGCS::FindChain(EMenuPart Part, EPGCAction Action,
                                         std::uint16_t LinkToPGC) const {
    const bool byTarget = Part == MNUP_NONE || Part == MNUP_OUTRO;
    for (int i = 0; i < static_cast<int>(Count()); ++i) {
        TInternal_PGC* chain = PGC(i);
        if (chain->Menu_Part() != Part) continue;
        if (!byTarget || (chain->Linked_PGC_Number() == LinkToPGC && chain->Action() == Action))
            return chain;
    }
    return nullptr;
}

TInternal_PGC* TInternal_PGCS::Get_Link_PGC(EMenuPart Part, EPGCAction Action,
                                            std::uint16_t LinkToPGC, std::uint16_t& CurPGC_Id) {
    if (TInternal_PGC* found = FindChain(Part, Action, LinkToPGC)) return found;
    if (!Owner_Scene) return nullptr;
    const TMenu_Scene& page = *Owner_Scene;
    const bool intro = page.intro_duration() > 0, main = page.main_duration() > 0;
    const bool outro = page.outro_duration() > 0;
    if ((Part == MNUP_INTRO && !intro) || (Part == MNUP_MAIN && !main)) {
        absent_pgc.SetPGC_Number(LinkToPGC);
        return &absent_pgc;
    }
    if (CurPGC_Id > kMaxPGC_Number) {
        DebugOutFmt("Menu page \"%s\": no chain number left above %d", page.name(),
                    int{kMaxPGC_Number});
        return nullptr;
    }
    TInternal_PGC& chain = Add();
    const std::uint16_t vob = page.Base_VobID;
    const auto mainCell = static_cast<std::uint8_t>(intro ? 2 : 1);
    if (Part == MNUP_INTRO) {
        chain.AddCell(vob, 1);
        if (main) chain.AddCell(vob, 2);
    } else if (Part == MNUP_MAIN) {
        chain.AddCell(vob, mainCell);
    } else if (Part == MNUP_OUTRO && outro) {
        chain.AddCell(vob, static_cast<std::uint8_t>(1 + int{intro} + int{main}));
    }
    chain.SetPGC_Number(CurPGC_Id++);
    chain.SetLinked_PGC_Number(LinkToPGC);
    chain.SetMenu_Part(Part);
    chain.SetAction(Action);
    return &chain;
}

std::uint16_t TInternal_PGCS::Get_PGC_Number(EMenuPart Part) const {
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        if (PGC(i)->Menu_Part() == Part) return PGC(i)->PGC_Number();
    return Count() ? First()->PGC_Number() : 0;
}

void TInternal_PGCS::Assign(const TInternal_PGCS& source) {
    Clear();
    for (int i = 0; i < static_cast<int>(source.Count()); ++i)
        Add().Assign(*source.PGC(i));
}

const PropertyTable& TInternal_PGCS::Table() {
    static const PropertyTable table("TInternal_PGCS", {});
    return table;
}

} // namespace pelvor
