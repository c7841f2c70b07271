// One DVD-Video folder being authored: the title and menu domains of up to 99 title sets
// (slot 0 holds the VMG's menu), made on demand for the encoders, and the information files
// written from them once they are muxed. The playback navigation lives in the chains' commands
// and keeps its state in general registers (see kGprm*).
#pragma once

#include <array>
#include <memory>
#include <string>

#include "dvd/ifo/ifo.h"
#include "dvd/mux/dvd_ifo_navigation.h"
#include "dvd/mux/vob_mux_titleset.h"

namespace pelvor {

class TDVDMux4_IfoBuilder {
public:
    static constexpr int kSlots = 100;

    // Registers shared by every chain of the disc.
    static constexpr unsigned kGprmPageMain = 0;      // a page goes straight to its main part
    static constexpr unsigned kGprmLoop = 1;          // after the last title, start again
    static constexpr unsigned kGprmChained = 2;       // after a title, play the next one
    static constexpr unsigned kGprmTitlePlaying = 3;  // 1 while a title plays
    static constexpr unsigned kGprmTitleIndex = 4;    // number - 1 while playing, then number
    static constexpr unsigned kGprmDirectPlay = 5;    // titles play without their menus
    static constexpr unsigned kGprmScratch = 6;       // 0 lets a part link on; a stream number
    static constexpr unsigned kGprmEpisodeShown = 7;  // a title page's episode is highlighted
    static constexpr unsigned kGprmBackToVmg = 8;     // after a title, the VMG's title menu
    static constexpr unsigned kGprmHighlightPage = 9; // the page the highlight was chosen on

    const std::string& IFO_Path() const { return FIFO_Path; }
    void SetIFO_Path(const std::string& v) { FIFO_Path = v; }
    bool Link_Title() const { return FLink_Title; }
    void SetLink_Title(bool v) { FLink_Title = v; }
    bool Loop_Playback() const { return FLoop_Playback; }
    void SetLoop_Playback(bool v) { FLoop_Playback = v; }
    bool Auto_Play() const { return FAuto_Play; }
    void SetAuto_Play(bool v) { FAuto_Play = v; }
    bool Direct_play_titles() const { return FDirect_play_titles; }
    void SetDirect_play_titles(bool v) { FDirect_play_titles = v; }
    bool Title_Menu_After_Playback() const { return FTitle_Menu_After_Playback; }
    void SetTitle_Menu_After_Playback(bool v) { FTitle_Menu_After_Playback = v; }

    // The menu (Menu) or title domain of a slot, made on first use; every call points it at
    // the current folder. Null outside slots 0-99.
    TDVDMux4_titleset* provide_titleset(int ts_index, bool Menu);
    // Frees the title domain of the slot; true when there was one.
    bool remove_titleset(int ts_index);
    // The title domain of a slot; null when none or outside 0-99.
    TDVDMux4_titleset* titleset(int ts_index) const;
    int TitleSet_Count() const;
    TDVDMux4_titleset* First_Titleset() const;
    void Clear();
    void Clear_ifo_Table();

    // Writes every title set's information files, then VIDEO_TS.IFO and its backup; a domain
    // whose menus were muxed gets menu chains from its pages. Title sets must be numbered
    // from 1 without a gap and share one TV system; a disc that breaks this is refused before
    // anything is written. False, after a log line, on any refusal or failed write.
    bool Build_DVD();

    // Writes VTS_nn_0.IFO and its backup for a title set without menus: one title chain
    // that keeps the disc's playback registers, and a root menu over the ready-made VOB
    // (copied to VTS_nn_0.VOB) that hands over to the VMG's title menu or to the title.
    // False, after a log line, when the tables or files cannot be made, the ready-made VOB
    // included. The written file stays available through `written_ifo`.
    bool Build_VTS(TDVDMux4_titleset& T);
    // The same with the menus muxed into M (dvd_ifo_builder_menu.cpp): the entry and resume
    // chains, the audio and sub-picture settings chains and every page's chains; after a
    // title the disc returns to the root menu unless it asks for the VMG's title menu.
    bool Build_VTS_With_Menu(TDVDMux4_titleset& T, TDVDMux4_titleset& M);
    // The information file last written for title set `number`; null when none.
    const TIfo* written_ifo(int number) const;

private:
    bool CheckTitleSets() const;
    // Whether title set `number` has a root menu page to show (dvd_ifo_builder_menu.cpp).
    bool Has_Root_Menu(int number) const;
    // How the VMG's dispatch ends, with the VMG's title pages (`vmg_menu`) or without: a disc
    // returns to its menus when it has some (the title menu of a VMG without pages enters
    // title set 1's root menu), and first play sets the chaining register the same way.
    ifo_nav::TDispatchEnd Dispatch_End(bool vmg_menu) const;
    // VTS_nn_0.IFO and its backup from T's title tables, the menu chains `menus` and M's menu
    // VOB: without a menu, the title returns to the VMG and M gets the ready-made VOB.
    bool Write_VTS(TDVDMux4_titleset& T, TDVDMux4_titleset& M, TMenu_Program_Chain_Table& menus,
                   bool with_menu);
    // VIDEO_TS.IFO of a disc without VMG menu, over the ready-made VOB copied to
    // VIDEO_TS.VOB: its title menu hands over to the first title set, and two chains dispatch the
    // next title by the title index (titles 1-50, 51-99).
    bool Build_VMG();
    // VIDEO_TS.IFO with the title pages muxed into the VMG's menu domain M.
    bool Build_VMG_With_Menu(TDVDMux4_titleset& M);
    // VIDEO_TS.IFO and its backup from the menu chains `menus` and M's menu VOB; the
    // first-play chain starts menu chain `first_page` (0: the title menu). Without a menu the
    // titles play one after the other.
    bool Write_VMG(TDVDMux4_titleset& M, TMenu_Program_Chain_Table& menus, bool with_menu,
                   std::uint16_t first_page);
    // The title search entries of the written VMG (the title sets follow its IFO, menu VOB
    // of M and backup, one after the other) and its last sector.
    void Write_Title_Search(TIfo& vmg, const TDVDMux4_titleset& M) const;
    // The first-play chain: the playback registers, then the disc starts playing, or shows
    // menu chain `first_page` of the VMG (0: its title menu).
    void Write_First_Play(TIfo& vmg, bool chained, bool back_to_vmg,
                          std::uint16_t first_page) const;
    // The information file of `domain` and its backup; false, after a log line, on failure.
    static bool Save_Ifo(TIfo& ifo, const TDVDMux4_titleset& domain, const std::string& what);

    std::string FIFO_Path;
    std::array<std::unique_ptr<TDVDMux4_titleset>, kSlots> Fmenu_ts_table;
    std::array<std::unique_ptr<TDVDMux4_titleset>, kSlots> Ftitle_ts_table;
    bool FLink_Title = false;
    bool FLoop_Playback = false;
    bool FAuto_Play = false;
    std::array<std::unique_ptr<TIfo>, kSlots> FIFO_Table; // by title set number
    bool FDirect_play_titles = false;
    bool FTitle_Menu_After_Playback = false;
};

} // namespace pelvor
