// The folder builder's domains and the title sets' information files.
#include "dvd/mux/dvd_ifo_builder.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>

#include "dvd/mux/dvd_ifo_navigation.h"
#include "dvd/mux/vm_command.h"
#include "foundation/log.h"
#include "storage/zel_file_stream.h"

namespace pelvor {

namespace ifo_nav {

constexpr unsigned kRootMenuCommands = 4;
constexpr std::uint8_t kTitleType = 0x14; // one sequential chain, jumps and links allowed

bool ValidSlot(int ts_index) {
    return ts_index >= 0 && ts_index < TDVDMux4_IfoBuilder::kSlots;
}

// Lines count from 1, as the commands' Goto does.
void PutPre(TPGC_Table& pgc, int line, const TVmCommand& cmd) {
    // A null slot means the command is dropped without a message, so the command counts must be
    // set, and cover the highest line, before any line is put.
    if (std::uint8_t* p = pgc.GetCtPreCommandsbytes(line - 1)) std::memcpy(p, cmd.data(), 8);
}

void PutPost(TPGC_Table& pgc, int line, const TVmCommand& cmd) {
    if (std::uint8_t* p = pgc.GetCtPostCommandsbytes(line - 1)) std::memcpy(p, cmd.data(), 8);
}

TVmCommand SetRegister(unsigned reg, std::uint16_t value) {
    TVmCommand cmd{};
    VmSetGPRM_Value(cmd, value, reg, SET_MOV, 0, CMP_NONE, 0);
    return cmd;
}

TVmCommand GotoIf(unsigned line, unsigned reg, TVmCompare op, std::uint16_t value) {
    TVmCommand cmd{};
    VmGoto(cmd, line, reg, op, value);
    return cmd;
}

// The title set's one title.
TVmCommand JumpToTitle1() {
    TVmCommand cmd{};
    VmJumpVTS_TT(cmd, 1, 0, CMP_NONE, 0);
    return cmd;
}

TVmCommand LinkChainIf(std::uint16_t pgcn, unsigned reg, TVmCompare op, std::uint16_t value) {
    TVmCommand cmd{};
    VmLinkPGCN_IfValue(cmd, pgcn, reg, op, value);
    return cmd;
}

TVmCommand JumpToDiscTitle(unsigned title) {
    TVmCommand cmd{};
    VmJumpTT(cmd, title, 0, CMP_NONE, 0);
    return cmd;
}

TVmCommand JumpToTitleMenu() {
    TVmCommand cmd{};
    VmJumpSS_VMGM_TitleMenu(cmd, 0, CMP_NONE, 0);
    return cmd;
}

// The title's own streams first, then the disc's playback registers: a chained disc goes on
// with the VMG's dispatching chain, a looping one plays the title again, the others return
// to the title menu (with a menu: to the root menu unless the disc asks for the title menu).
void WriteTitleCommands(TPGC_Table& pgc, const TDVDMux4_titleset& T, bool with_menu) {
    using B = TDVDMux4_IfoBuilder;
    // The lines are numbered by hand and the Gotos name them, so a line added or dropped means
    // renumbering the targets. Four pre lines are written, and seven post lines or, with a menu,
    // nine; the constants must match.
    pgc.SetCtNumberOfPreCommands(kTitlePreCommands);
    pgc.SetCtNumberOfPostCommands(with_menu ? kTitlePostCommandsWithMenu : kTitlePostCommands);
    const auto number = static_cast<std::uint16_t>(T.number());

    TVmCommand cmd{};
    PutPre(pgc, 1, GotoIf(3, B::kGprmTitlePlaying, CMP_NE, 0));
    // Stream numbers count from 1 here and 0 means no default, while the command counts from 0:
    // audio 2 becomes 1. Bit 0x40 switches the subtitle's display on.
    const int audio = T.default_audio();
    const int subtitle = T.default_subtitle();
    if (audio != 0 || subtitle != 0)
        VmSetSTN(cmd, audio != 0, subtitle != 0, false, unsigned(std::max(audio - 1, 0)),
                 unsigned(std::max(subtitle - 1, 0)) | 0x40, 0, 0, CMP_NONE, 0);
    else
        VmNop(cmd);
    PutPre(pgc, 2, cmd);
    PutPre(pgc, 3, SetRegister(B::kGprmTitlePlaying, 1));
    PutPre(pgc, 4, SetRegister(B::kGprmTitleIndex, std::uint16_t(number - 1)));

    PutPost(pgc, 1, SetRegister(B::kGprmTitlePlaying, 0));
    PutPost(pgc, 2, SetRegister(B::kGprmTitleIndex, number));
    PutPost(pgc, 3, GotoIf(5, B::kGprmChained, CMP_EQ, 0));
    cmd = {};
    // Chain 2 is the first dispatching chain. From the title domain a menu is reached by CallSS,
    // which also names a cell to resume at, here 1.
    VmCallSS_VMGM_PGCN(cmd, 2, 1, 0, CMP_NONE, 0);
    PutPost(pgc, 4, cmd);
    PutPost(pgc, 5, GotoIf(7, B::kGprmLoop, CMP_EQ, 0));
    PutPost(pgc, 6, JumpToTitle1());
    cmd = {};
    VmCallSS_VMGM_TitleMenu(cmd, 1, 0, CMP_NONE, 0);
    if (!with_menu) {
        PutPost(pgc, 7, cmd);
        return;
    }
    PutPost(pgc, 7, GotoIf(9, B::kGprmBackToVmg, CMP_EQ, 0));
    PutPost(pgc, 8, cmd);
    cmd = {};
    VmCallSS_VTSM(cmd, MENU_ROOT, 1, 0, CMP_NONE, 0);
    PutPost(pgc, 9, cmd);
}

// The root menu of a title set without menus: back from a title it goes to the VMG's title
// menu, otherwise it plays the title.
void WriteRootMenu(TMenu_Program_Chain_Table& menus, std::uint8_t fps) {
    using B = TDVDMux4_IfoBuilder;
    menus.SetFps(fps);
    const std::uint8_t chains[] = {1};
    const std::uint8_t none[] = {0};
    const std::uint8_t commands[] = {kRootMenuCommands};
    menus.AllocFor(chains, none, none, commands);
    menus.SetMenuExistence(0, 0x80);
    menus.SetVTSM_PGC_Category_menu_mask(0, 0, kTitleSetMenuCategory);
    TPGC_Table& pgc = *menus.GetPGC_Tables(0);
    pgc.SetCtNumberOfPreCommands(kRootMenuCommands);
    PutPre(pgc, 1, GotoIf(4, B::kGprmTitlePlaying, CMP_EQ, 0));
    PutPre(pgc, 2, SetRegister(B::kGprmTitlePlaying, 0));
    PutPre(pgc, 3, JumpToTitleMenu());
    PutPre(pgc, 4, JumpToTitle1());
}

// Lines `first` on of a dispatching chain: for each title, skip it unless the title index
// names it, else play it.
void WriteDispatch(TPGC_Table& pgc, int first, int first_title, int titles) {
    using B = TDVDMux4_IfoBuilder;
    for (int k = 0; k < titles; ++k) {
        const int line = first + 2 * k;
        PutPre(
            pgc, line,
            GotoIf(unsigned(line + 2), B::kGprmTitleIndex, CMP_NE, std::uint16_t(first_title + k)));
        PutPre(pgc, line + 1, JumpToDiscTitle(unsigned(first_title + k + 1)));
    }
}

// The lines that end a dispatching chain past the last title.
std::vector<TVmCommand> DispatchEndLines(const TDispatchEnd& end) {
    using B = TDVDMux4_IfoBuilder;
    TVmCommand cmd{};
    if (!end.back_to_title_menu) {
        VmExit(cmd, CMP_NONE, 0, 0);
        return {cmd};
    }
    // The registers are set again before the jump, so that the menu finds the values of the disc's
    // settings in them. VmgDispatchCommands counts these three lines, or the single Exit, as the
    // ending.
    return {SetRegister(B::kGprmChained, end.chained ? 1 : 0),
            SetRegister(B::kGprmDirectPlay, end.direct_play ? 1 : 0), JumpToTitleMenu()};
}

std::array<std::uint16_t, 2> VmgDispatchCommands(int titles, const TDispatchEnd& end) {
    // The low chain has one link line, two lines a title, two for the restart and then the ending;
    // the high chain lacks the link line. Three titles that fit the low chain, ending in Exit,
    // give 1 + 6 + 2 + 1 = 10 and 0 + 2 + 1 = 3.
    const int t1 = std::min(titles, kFirstDispatchTitles);
    const int ending = static_cast<int>(DispatchEndLines(end).size());
    return {std::uint16_t(2 * t1 + 3 + ending), std::uint16_t(2 * (titles - t1) + 2 + ending)};
}

void WriteVmgDispatch(TPGC_Table& low, TPGC_Table& high, int titles, const TDispatchEnd& end) {
    using B = TDVDMux4_IfoBuilder;
    const int t1 = std::min(titles, kFirstDispatchTitles);
    const int t2 = titles - t1;
    const std::array<std::uint16_t, 2> counts = VmgDispatchCommands(titles, end);
    const std::vector<TVmCommand> ending = DispatchEndLines(end);
    const auto putEnding = [&](TPGC_Table& pgc, int line) {
        for (const TVmCommand& cmd : ending)
            PutPre(pgc, line++, cmd);
    };
    low.SetCtNumberOfPreCommands(counts[0]);
    high.SetCtNumberOfPreCommands(counts[1]);
    // Indexes from kFirstDispatchTitles on belong to the high chain, number 3 in the menu. An
    // index just past the last title goes there too when the low chain is full, so the high chain
    // needs its closing lines even without titles.
    PutPre(low, 1, LinkChainIf(3, B::kGprmTitleIndex, CMP_GT, kFirstDispatchTitles - 1));
    WriteDispatch(low, 2, 0, t1);
    PutPre(low, 2 * t1 + 2, SetRegister(B::kGprmTitleIndex, 0));
    PutPre(low, 2 * t1 + 3, GotoIf(3, B::kGprmLoop, CMP_NE, 0));
    putEnding(low, 2 * t1 + 4);

    WriteDispatch(high, 1, t1, t2);
    PutPre(high, 2 * t2 + 1, SetRegister(B::kGprmTitleIndex, 0));
    // The first title is in the low chain, so a restart links back to chain 2, which finds index 0
    // and plays it.
    PutPre(high, 2 * t2 + 2, LinkChainIf(2, B::kGprmLoop, CMP_NE, 0));
    putEnding(high, 2 * t2 + 3);
}

// The VMG menu without pages: chain 1 enters the first title set's root menu, chains 2 and 3
// dispatch the titles.
void WriteVmgMenu(TMenu_Program_Chain_Table& menus, std::uint8_t fps, int titles,
                  const TDispatchEnd& end) {
    const std::array<std::uint16_t, 2> dispatch = VmgDispatchCommands(titles, end);
    menus.SetFps(fps);
    const std::uint8_t chains[] = {3};
    const std::uint8_t none[] = {0, 0, 0};
    // The counts are handed over as bytes, so neither chain may grow past 255 commands.
    const std::uint8_t commands[] = {1, std::uint8_t(dispatch[0]), std::uint8_t(dispatch[1])};
    menus.AllocFor(chains, none, none, commands);
    menus.SetVTSM_PGC_Category_menu_mask(0, 0, kVmgMenuCategory);

    TPGC_Table& entry = *menus.GetPGC_Tables(0);
    entry.SetCtNumberOfPreCommands(1);
    TVmCommand cmd{};
    VmJumpSS_VTSM(cmd, 1, 1, MENU_ROOT, 0, CMP_NONE, 0);
    PutPre(entry, 1, cmd);
    // Table positions 1 and 2 are chain numbers 2 and 3, the numbers that the titles' post
    // commands, the first-play chain and the dispatching chains' own links use; moving these
    // chains means changing all of those.
    WriteVmgDispatch(*menus.GetPGC_Tables(1), *menus.GetPGC_Tables(2), titles, end);
}

// A menu domain without a VOB of its own still needs one a player can show: M describes the
// ready-made VOB of its TV system, copied to its place in the folder. The copy is checked
// against the size M's tables were made from.
bool PlaceReadyMadeVob(TDVDMux4_titleset& M) {
    const std::filesystem::path source = ReadyMadeVobPath(M.Pal());
    const auto stream = TZelFileStream::Create_to_read(source.string());
    if (!M.prepare_dummy(*stream)) {
        AddLogFmt(LK_ERROR, "\"%s\" cannot be made from \"%s\"", M.vob_name(), source.string());
        return false;
    }
    std::error_code error;
    std::filesystem::copy_file(source, M.vob_name(),
                               std::filesystem::copy_options::overwrite_existing, error);
    // A failed copy leaves error set; a failed size query sets it and answers a value no real file
    // has, so both end in the message below. If error is clear there, the sizes differ.
    if (!error &&
        std::filesystem::file_size(M.vob_name(), error) == std::uintmax_t(stream->GetSize()))
        return true;
    AddLogFmt(LK_ERROR, "\"%s\" cannot be written: %s", M.vob_name(),
              error ? error.message() : std::string("its size differs from the ready-made VOB"));
    return false;
}

} // namespace ifo_nav

using namespace ifo_nav;

// Creates the domain on first use and keeps it in its slot, which owns it; the pointer holds until
// the slot is reset by Clear, remove_titleset or, for menus, Build_DVD. The path is set on each
// call, so a domain made earlier follows a changed folder.
TDVDMux4_titleset* TDVDMux4_IfoBuilder::provide_titleset(int ts_index, bool Menu) {
    if (!ValidSlot(ts_index)) return nullptr;
    auto& slot = (Menu ? Fmenu_ts_table : Ftitle_ts_table)[std::size_t(ts_index)];
    if (!slot) {
        slot = std::make_unique<TDVDMux4_titleset>();
        slot->SetMenu(Menu);
        slot->SetNumber(ts_index);
    }
    slot->SetPath(FIFO_Path);
    return slot.get();
}

bool TDVDMux4_IfoBuilder::remove_titleset(int ts_index) {
    if (!ValidSlot(ts_index) || !Ftitle_ts_table[std::size_t(ts_index)]) return false;
    Ftitle_ts_table[std::size_t(ts_index)].reset();
    return true;
}

TDVDMux4_titleset* TDVDMux4_IfoBuilder::titleset(int ts_index) const {
    return ValidSlot(ts_index) ? Ftitle_ts_table[std::size_t(ts_index)].get() : nullptr;
}

int TDVDMux4_IfoBuilder::TitleSet_Count() const {
    // Slot 0 is skipped: title sets are numbered from 1, and the menu table's slot 0 is the VMG's.
    return int(std::count_if(Ftitle_ts_table.begin() + 1, Ftitle_ts_table.end(),
                             [](const auto& slot) { return slot != nullptr; }));
}

TDVDMux4_titleset* TDVDMux4_IfoBuilder::First_Titleset() const {
    const auto found = std::find_if(Ftitle_ts_table.begin() + 1, Ftitle_ts_table.end(),
                                    [](const auto& slot) { return slot != nullptr; });
    return found == Ftitle_ts_table.end() ? nullptr : found->get();
}

void TDVDMux4_IfoBuilder::Clear() {
    for (auto& slot : Fmenu_ts_table)
        slot.reset();
    for (auto& slot : Ftitle_ts_table)
        slot.reset();
    Clear_ifo_Table();
}

void TDVDMux4_IfoBuilder::Clear_ifo_Table() {
    for (auto& ifo : FIFO_Table)
        ifo.reset();
}

// Null until the title set of that number has been saved in both copies; Clear_ifo_Table, which
// Build_DVD runs first, makes it null again.
const TIfo* TDVDMux4_IfoBuilder::written_ifo(int number) const {
    return ValidSlot(number) ? FIFO_Table[std::size_t(number)].get() : nullptr;
}

bool TDVDMux4_IfoBuilder::Build_VTS(TDVDMux4_titleset& T) {
    const int n = T.number();
    // Testing n first keeps number 0 away from the VMG's menu slot; a number above the slots makes
    // provide_titleset answer null.
    TDVDMux4_titleset* M = n >= 1 ? provide_titleset(n, true) : nullptr;
    if (!M) {
        AddLogFmt(LK_ERROR, "Title set %d cannot be written: title sets are numbered 1 to 99", n);
        return false;
    }
    M->SetPal(T.Pal());
    TMenu_Program_Chain_Table menus;
    WriteRootMenu(menus, T.frame_rate());
    return Write_VTS(T, *M, menus, false);
}

bool TDVDMux4_IfoBuilder::Write_VTS(TDVDMux4_titleset& T, TDVDMux4_titleset& M,
                                    TMenu_Program_Chain_Table& menus, bool with_menu) {
    const int n = T.number();
    TVOBU_Address_Map title_vobus;
    T.Build_VOBU_ADMAP_TABLE(title_vobus);
    TCell_Address_Table title_cells;
    T.Build_CELL_ADRESS_TABLE(title_cells);
    TTime_Map time_map;
    const bool timed = T.Build_TIME_MAP(time_map, 3) > 0;
    TTitle_Program_Chain_Table titles;
    TVTS_PTT_SRPT_Table parts;
    TPGC_Table* title = T.Build_PGC(
        titles, parts,
        kTitlePreCommands + (with_menu ? kTitlePostCommandsWithMenu : kTitlePostCommands));
    if (!title) return false;
    WriteTitleCommands(*title, T, with_menu);
    // Has to precede the menu tables below: prepare_dummy sets M up from the ready-made VOB, and
    // those tables and M.next_lba() are taken from M.
    if (!with_menu && !PlaceReadyMadeVob(M)) return false;

    TCell_Address_Table menu_cells;
    M.Build_CELL_ADRESS_TABLE(menu_cells);
    TVOBU_Address_Map menu_vobus;
    M.Build_VOBU_ADMAP_TABLE(menu_vobus);

    auto ifo = std::make_unique<TIfo>();
    ifo->SetFps(T.frame_rate());
    ifo->AllocVTSFromMultiTables(&parts, &titles, &menus, timed ? &time_map : nullptr, &menu_cells,
                                 &menu_vobus, &title_cells, &title_vobus);
    // Sector numbers depend on the IFO's own size, so they are set after the allocation. With a
    // last IFO sector of 9, a menu of 100 sectors and a title VOB of 5000, the menu starts at 10,
    // the titles at 110, and the backup IFO fills 5110 to 5119, the last sector.
    const std::uint32_t ifo_sectors = ifo->LastIfoSector();
    ifo->SetStartSectorOfMenuVob(ifo_sectors + 1);
    ifo->SetStartSectorOfTitleVob(ifo_sectors + M.next_lba() + 1);
    // The ready-made menu has neither sound nor sub-pictures.
    M.Build_Video_Attributes(ifo->VTSM_VOBS_Attributes(), !with_menu, !with_menu);
    T.Build_Video_Attributes(ifo->VTS_VOBS_Attributes(), false, false);
    ifo->SetLastSector(ifo->StartSectorOfTitleVob() + T.next_lba() + ifo_sectors);
    ifo->SetTsIndex(static_cast<std::uint8_t>(n));
    if (!Save_Ifo(*ifo, T, Format("Title set %d", n))) return false;
    // Kept only once both files are saved; Write_VMG and Write_Title_Search read it later.
    FIFO_Table[std::size_t(n)] = std::move(ifo);
    return true;
}

bool TDVDMux4_IfoBuilder::CheckTitleSets() const {
    const int count = TitleSet_Count();
    if (count == 0) {
        AddLogFmt(LK_ERROR, "The DVD in \"%s\" has no title set", FIFO_Path);
        return false;
    }
    // Finding slots 1 to count filled proves there is no gap: with sets 1, 2 and 4 the count is 3
    // and slot 3 is empty.
    for (int n = 1; n <= count; ++n)
        if (!titleset(n)) {
            AddLogFmt(LK_ERROR, "The title sets of \"%s\" are not numbered 1 to %d", FIFO_Path,
                      count);
            return false;
        }
    const bool pal = titleset(1)->Pal();
    for (int n = 2; n <= count; ++n)
        if (titleset(n)->Pal() != pal) {
            AddLogFmt(LK_ERROR, "Title sets 1 and %d of \"%s\" are of different TV systems", n,
                      FIFO_Path);
            return false;
        }
    return true;
}

bool TDVDMux4_IfoBuilder::Build_DVD() {
    Clear_ifo_Table();
    if (!CheckTitleSets()) return false;
    // A menu domain without a picture gets the ready-made menu, as does one an earlier build
    // gave it.
    for (auto& menu : Fmenu_ts_table)
        if (menu && (menu->empty() || menu->video_sector_count == 0 || menu->ready_made()))
            menu.reset();
    // The title sets come before the VMG, which takes their attributes and sizes from FIFO_Table.
    // The first failure ends the build and leaves the files already saved in place.
    for (int n = 1; n <= TitleSet_Count(); ++n) {
        TDVDMux4_titleset* menu = Fmenu_ts_table[std::size_t(n)].get();
        if (!(menu ? Build_VTS_With_Menu(*titleset(n), *menu) : Build_VTS(*titleset(n))))
            return false;
    }
    return Fmenu_ts_table[0] ? Build_VMG_With_Menu(*Fmenu_ts_table[0]) : Build_VMG();
}

bool TDVDMux4_IfoBuilder::Write_VMG(TDVDMux4_titleset& M, TMenu_Program_Chain_Table& menus,
                                    bool with_menu, std::uint16_t first_page) {
    const std::uint8_t fps = First_Titleset()->frame_rate();
    const int t = TitleSet_Count();
    std::vector<const TIfoPart*> title_sets;
    for (int n = 1; n <= t; ++n)
        title_sets.push_back(FIFO_Table[std::size_t(n)].get());
    TVMG_VTS_ATRT_Table attributes;
    attributes.SetFps(fps);
    attributes.AllocFor(title_sets);
    TVMG_PTT_SRPT_Table titles;
    titles.SetFps(fps);
    titles.Allocfor(static_cast<std::uint16_t>(t));
    TCell_Address_Table menu_cells;
    M.Build_CELL_ADRESS_TABLE(menu_cells);
    TVOBU_Address_Map menu_vobus;
    M.Build_VOBU_ADMAP_TABLE(menu_vobus);

    auto vmg = std::make_unique<TIfo>();
    vmg->SetFps(fps);
    vmg->AllocVMGFromMultiTables(kFirstPlayCommands, &titles, &attributes, &menu_cells, &menu_vobus,
                                 &menus);
    vmg->SetVMGNumberOfTitleSets(static_cast<std::uint16_t>(t));
    vmg->SetStartSectorOfMenuVob(vmg->LastIfoSector() + 1);
    // The ready-made menu has neither sound nor sub-pictures.
    M.Build_Video_Attributes(vmg->VMG_VOBS_Attributes(), !with_menu, !with_menu);
    Write_Title_Search(*vmg, M);
    // Without a menu the titles always play one after the other.
    Write_First_Play(*vmg, Dispatch_End(with_menu).chained, with_menu && FTitle_Menu_After_Playback,
                     first_page);
    return Save_Ifo(*vmg, M, "The VMG");
}

void TDVDMux4_IfoBuilder::Write_Title_Search(TIfo& vmg, const TDVDMux4_titleset& M) const {
    TVMG_PTT_SRPT_Table& search = vmg.VMG_PTT_SRPT();
    // The VMG's IFO, its menu VOB and the backup IFO come first: with a last IFO sector of 9 and a
    // menu of 100 sectors, title set 1 starts at 2 * 10 + 100 = 120 and the VMG ends at 119.
    const std::uint32_t first = 2 * (vmg.LastIfoSector() + 1) + M.next_lba();
    std::uint32_t sector = first;
    for (int i = 0; i < TitleSet_Count(); ++i) {
        search.SetTitleSetStartingSector(i, sector);
        sector += FIFO_Table[std::size_t(i + 1)]->TotalDomainSectorSize(FIFO_Path);
        search.SetNumberOfChapters(
            i, static_cast<std::uint16_t>(titleset(i + 1)->Build_Cell_List(nullptr)));
        search.SetTitleType(i, kTitleType);
    }
    vmg.SetLastSector(first - 1);
}

bool TDVDMux4_IfoBuilder::Build_VMG() {
    TDVDMux4_titleset& M = *provide_titleset(0, true);
    M.SetPal(First_Titleset()->Pal());
    if (!PlaceReadyMadeVob(M)) return false;
    TMenu_Program_Chain_Table menus;
    WriteVmgMenu(menus, First_Titleset()->frame_rate(), TitleSet_Count(), Dispatch_End(false));
    return Write_VMG(M, menus, false, 0);
}

void TDVDMux4_IfoBuilder::Write_First_Play(TIfo& vmg, bool chained, bool back_to_vmg,
                                           std::uint16_t first_page) const {
    TPGC_Table& first_play = vmg.FP_PGC_Table();
    // The registers are loaded before the jump leaves this chain; the title commands and the
    // dispatching chains read them afterwards. Five lines are written in all, which
    // kFirstPlayCommands has to cover.
    PutPre(first_play, 1, SetRegister(kGprmLoop, FLoop_Playback ? 1 : 0));
    PutPre(first_play, 2, SetRegister(kGprmChained, chained ? 1 : 0));
    PutPre(first_play, 3, SetRegister(kGprmDirectPlay, FDirect_play_titles ? 1 : 0));
    PutPre(first_play, 4, SetRegister(kGprmBackToVmg, back_to_vmg ? 1 : 0));
    // Auto-play wins over a menu: chain 2 dispatches the titles. Otherwise a non-zero first_page
    // is entered by its chain number.
    TVmCommand start{};
    if (FAuto_Play)
        VmJumpSS_VMGM_PGCN(start, 2, 0, CMP_NONE, 0);
    else if (first_page != 0)
        VmJumpSS_VMGM_PGCN(start, first_page, 0, CMP_NONE, 0);
    else
        start = JumpToTitleMenu();
    PutPre(first_play, 5, start);
}

TDispatchEnd TDVDMux4_IfoBuilder::Dispatch_End(bool vmg_menu) const {
    // Without menus to return to, the titles always play one after the other.
    const bool menus = vmg_menu || Has_Root_Menu(1);
    // Without menus the dispatching chain ends in Exit rather than a jump to the title menu, and
    // FLink_Title is ignored.
    return {menus, menus ? FLink_Title : true, FDirect_play_titles};
}

bool TDVDMux4_IfoBuilder::Save_Ifo(TIfo& ifo, const TDVDMux4_titleset& domain,
                                   const std::string& what) {
    // Exceptions from SaveToFile end here as a logged false. If the backup copy fails, the IFO
    // written just before stays in the folder.
    try {
        ifo.SaveToFile(domain.ifo_name());
        ifo.SaveToFile(domain.bup_name());
    } catch (const std::exception& e) {
        AddLogFmt(LK_ERROR, "%s: %s", what, e.what());
        return false;
    }
    return true;
}

} // namespace pelvor
