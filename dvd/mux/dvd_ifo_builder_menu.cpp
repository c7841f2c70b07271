// The information files of domains whose menus were muxed from pages: the menu chains of a
// title set (entry, resume, settings and every page's chains) and of the VMG (title menu,
// title dispatch and the title pages' chains).
#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "dvd/menu/menu_scene.h"
#include "dvd/mux/dvd_ifo_builder.h"
#include "dvd/mux/dvd_ifo_navigation.h"
#include "foundation/format.h"
#include "foundation/log.h"

namespace pelvor {

using namespace ifo_nav;

namespace {

using B = TDVDMux4_IfoBuilder;

// Previous and next program search, forward and backward scan, still off and pause.
constexpr std::uint32_t kPagePartPuops = 0xC03C0;
constexpr unsigned kSprmAudio = 0x81;
constexpr unsigned kSprmSubpicture = 0x82;
constexpr std::uint16_t kButtonStep = 1024; // highlight registers hold button numbers * 1024
constexpr std::uint16_t kSubpictureShown = 64;
constexpr std::uint16_t kSubpictureStream = 31;

struct TMenuChainSize {
    int programs = 0, cells = 0, commands = 0;
};

// The chains of one language unit, chain n at index n - 1; a number left out stays an empty
// chain.
class TMenuChainPlan {
public:
    explicit TMenuChainPlan(std::string where) : Fwhere(std::move(where)) {}

    bool Place(int number, TMenuChainSize size) {
        if (number < 1 || number > 255 || size.commands > 255 || size.cells > 255) {
            AddLogFmt(LK_ERROR, "%s: menu chain %d does not fit a menu chain table", Fwhere,
                      number);
            return false;
        }
        if (std::size_t(number) > Fsizes.size()) Fsizes.resize(std::size_t(number));
        if (Fplaced.size() < Fsizes.size()) Fplaced.resize(Fsizes.size(), false);
        if (Fplaced[std::size_t(number - 1)]) {
            AddLogFmt(LK_ERROR, "%s: two menu chains are numbered %d", Fwhere, number);
            return false;
        }
        Fplaced[std::size_t(number - 1)] = true;
        Fsizes[std::size_t(number - 1)] = size;
        return true;
    }

    void Allocate(TMenu_Program_Chain_Table& menus, std::uint8_t fps) const {
        menus.SetFps(fps);
        const std::uint8_t chains[] = {static_cast<std::uint8_t>(Fsizes.size())};
        std::vector<std::uint8_t> programs, cells, commands;
        for (const TMenuChainSize& size : Fsizes) {
            programs.push_back(static_cast<std::uint8_t>(size.programs));
            cells.push_back(static_cast<std::uint8_t>(size.cells));
            commands.push_back(static_cast<std::uint8_t>(size.commands));
        }
        menus.AllocFor(chains, programs, cells, commands);
    }

private:
    std::string Fwhere;
    std::vector<TMenuChainSize> Fsizes;
    std::vector<bool> Fplaced;
};

// The cells of a chain the menu domain holds: the chain plays those, a program over them.
std::vector<TVobCellrecord> MenuCellsFound(const TDVDMux4_titleset& M, const TInternal_PGC& c) {
    std::vector<TVobCellrecord> found;
    for (const TVobCellrecord& cell : c.Cell_List())
        if (M.GetCell(cell.vob, cell.cell)) found.push_back(cell);
    return found;
}

TMenuChainSize PageChainSize(const TDVDMux4_titleset& M, const TInternal_PGC& c, int commands) {
    const int cells = static_cast<int>(MenuCellsFound(M, c).size());
    return {c.Menu_Part() != MNUP_NONE && cells > 0 ? 1 : 0, cells, commands};
}

bool IsPagePart(const TInternal_PGC& c) {
    return c.Menu_Part() == MNUP_INTRO || c.Menu_Part() == MNUP_MAIN;
}

// Calls `visit(page, chain)` for every chain of every page, in page and chain order.
template <typename Visit> bool ForEachPageChain(const TMenu_Scenes& pages, Visit visit) {
    for (int g = 0; g < static_cast<int>(pages.Count()); ++g) {
        const TMenu_Scene& page = *pages.Page(g);
        for (int i = 0; i < page.PGC_Count(); ++i)
            if (!visit(page, *page.PGC_List.PGC(i))) return false;
    }
    return true;
}

TVmCommand LinkChain(std::uint16_t pgcn) {
    TVmCommand cmd{};
    VmLinkPGCN_IfReg(cmd, pgcn, 0, CMP_NONE, 0);
    return cmd;
}

TVmCommand HighlightButton(int number) {
    TVmCommand cmd{};
    VmSetHL_BTNN_Value(cmd, static_cast<std::uint16_t>(number * kButtonStep), 0, CMP_NONE, 0);
    return cmd;
}

TVmCommand JumpToRootMenu() {
    TVmCommand cmd{};
    VmJumpSS_VTSM(cmd, 1, 1, MENU_ROOT, 0, CMP_NONE, 0);
    return cmd;
}

TVmCommand JumpToChapter(std::uint16_t part) {
    TVmCommand cmd{};
    VmJumpVTS_PTT(cmd, part, 1, 0, CMP_NONE, 0);
    return cmd;
}

// Play all: from the first title, chained, without menus between. A looping one makes the
// disc start again after its last title; a plain one keeps whatever first play set, so that a
// disc authored to loop still loops once Play is pressed.
void WritePlayAll(TPGC_Table& pgc, bool loop) {
    TVmCommand jump{};
    VmJumpSS_VMGM_PGCN(jump, 2, 0, CMP_NONE, 0);
    std::vector<TVmCommand> lines = {SetRegister(B::kGprmChained, 1),
                                     SetRegister(B::kGprmTitleIndex, 0),
                                     SetRegister(B::kGprmDirectPlay, 1), jump};
    if (loop) lines.insert(lines.begin(), SetRegister(B::kGprmLoop, 1));
    pgc.SetCtNumberOfPostCommands(static_cast<std::uint16_t>(lines.size()));
    for (std::size_t i = 0; i < lines.size(); ++i)
        PutPost(pgc, static_cast<int>(i + 1), lines[i]);
}

// Which page the highlighted button was chosen on: the domain (0 the VMG) and the page's
// main chain (its intro when it has none), unique on the disc since a domain numbers at most
// 255 chains.
std::uint16_t HighlightPageId(int domain, const TMenu_Scene& page) {
    const std::uint16_t main = page.PGC_List.Get_PGC_Number(MNUP_MAIN);
    return static_cast<std::uint16_t>(domain * 256 +
                                      (main ? main : page.PGC_List.Get_PGC_Number(MNUP_INTRO)));
}

constexpr int kPageHighlightCommands = 3;

// From `line`: a page entered from elsewhere opens on its default button (the first when none
// is marked); one entered again from its own chains (intro to main, a loop, a stream chosen)
// or from a chain that chose its button keeps the highlight. The button register is shared by
// every page, so a number chosen on another page never carries over.
void PutPageHighlight(TPGC_Table& pgc, int line, const TMenu_Scene& page, std::uint16_t page_id) {
    PutPre(pgc, line, GotoIf(unsigned(line + 2), B::kGprmHighlightPage, CMP_EQ, page_id));
    PutPre(pgc, line + 1, HighlightButton(page.buttons.Entry_Button()));
    PutPre(pgc, line + 2, SetRegister(B::kGprmHighlightPage, page_id));
}

int PageHighlightCommands(const TMenu_Scene& page) {
    return page.buttons.Count() > 0 ? kPageHighlightCommands : 0;
}

// A part's chain starts the page (intro or main) on its button; once it has played it links
// on unless a command cleared the scratch register.
void WriteVtsPagePart(TPGC_Table& pgc, const TMenu_Scene& page, const TInternal_PGC& c,
                      std::uint16_t page_id) {
    pgc.SetCtNumberOfPreCommands(std::uint16_t(2 + PageHighlightCommands(page)));
    pgc.SetCtNumberOfPostCommands(1);
    PutPre(pgc, 1, SetRegister(B::kGprmPageMain, page.style() == MNUS_ROOT ? 0 : 1));
    PutPre(pgc, 2, SetRegister(B::kGprmScratch, 0));
    if (PageHighlightCommands(page) > 0) PutPageHighlight(pgc, 3, page, page_id);
    PutPost(pgc, 1, LinkChainIf(c.Linked_PGC_Number(), B::kGprmScratch, CMP_EQ, 0));
}

void WriteVtsPageChain(TPGC_Table& pgc, const TMenu_Scene& page, const TInternal_PGC& c,
                       int domain) {
    const std::uint16_t linked = c.Linked_PGC_Number();
    const auto post = [&](const TVmCommand& cmd) {
        pgc.SetCtNumberOfPostCommands(1);
        PutPost(pgc, 1, cmd);
    };
    if (IsPagePart(c)) return WriteVtsPagePart(pgc, page, c, HighlightPageId(domain, page));
    if (c.Menu_Part() == MNUP_NONE) pgc.SetPUOPs(0);
    switch (c.Action()) {
    case PGCA_JUMPTOROOT:
        return post(JumpToRootMenu());
    case PGCA_JUMPTOTITLEMENU:
        if (c.Menu_Part() == MNUP_OUTRO) return post(JumpToTitleMenu());
        pgc.SetCtNumberOfPreCommands(2);
        PutPre(pgc, 1, SetRegister(B::kGprmTitlePlaying, 0));
        PutPre(pgc, 2, JumpToTitleMenu());
        return;
    case PGCA_LINKPGC:
        return post(LinkChain(linked));
    case PGCA_LINKCHAPTER:
        return post(JumpToChapter(linked));
    case PGCA_LINKTITLE:
        if (c.Menu_Part() == MNUP_OUTRO) return;
        {
            pgc.SetCtNumberOfPostCommands(4);
            PutPost(pgc, 1, SetRegister(B::kGprmTitlePlaying, 0));
            PutPost(pgc, 2, SetRegister(B::kGprmTitleIndex, linked));
            TVmCommand cmd{};
            VmCallSS_VMGM_PGCN(cmd, 2, 1, 0, CMP_NONE, 0);
            PutPost(pgc, 3, cmd);
        }
        return;
    case PGCA_PLAYALL:
    case PGCA_LOOP_PLAY_ALL:
        if (c.Menu_Part() == MNUP_NONE) WritePlayAll(pgc, c.Action() == PGCA_LOOP_PLAY_ALL);
        return;
    }
}

const TMenu_Scene* FirstPageOf(const TMenu_Scenes& pages, EMenuStyle style) {
    const int position = pages.IndexOfPage(style, 0);
    return position > 0 ? pages.Page(position - 1) : nullptr;
}

constexpr int kSettingsPageLines = 3;

// Settings page j's lines of a settings chain, from `line`: the highlight just chosen marked as
// the page's, then its intro for a page entered afresh, else its main part.
void WriteSettingsPageLinks(TPGC_Table& pgc, const TMenu_Scenes& pages, int pages_count, int line,
                            int domain) {
    for (int j = 0; j < pages_count; ++j)
        if (const TMenu_Scene* page = pages.get_page(MNUS_SETTINGS, j)) {
            const int first = line + kSettingsPageLines * j;
            PutPre(pgc, first, SetRegister(B::kGprmHighlightPage, HighlightPageId(domain, *page)));
            PutPre(pgc, first + 1,
                   LinkChainIf(page->PGC_List.Get_PGC_Number(MNUP_INTRO), B::kGprmPageMain, CMP_EQ,
                               0));
            PutPre(pgc, first + 2, LinkChain(page->PGC_List.Get_PGC_Number(MNUP_MAIN)));
        }
}

// The first line of settings page j's lines, or 0 for a page that is none of them.
int SettingsPageLine(const TMenu_Scene& page, int pages_line, int pages_count) {
    const int j = page.kind_index();
    return j >= 0 && j < pages_count ? pages_line + kSettingsPageLines * j : 0;
}

// The stream buttons of a settings chain: button k highlighted, then, when the current
// stream is k, on to the lines of the page that holds it.
void WriteStreamButtons(TPGC_Table& pgc, const TMenu_Scenes& pages, EMenuLocation location,
                        int count, int first_line, int pages_line, int pages_count) {
    for (int k = 0; k < count; ++k) {
        TMenu_Scene* page = nullptr;
        TMenu_Button* button = nullptr;
        if (!pages.findbutton(location, k, page, button)) continue;
        PutPre(pgc, first_line + 2 * k, HighlightButton(button->Index() + 1));
        if (const int lines = SettingsPageLine(*page, pages_line, pages_count))
            PutPre(pgc, first_line + 2 * k + 1,
                   GotoIf(unsigned(lines), B::kGprmScratch, CMP_EQ, static_cast<std::uint16_t>(k)));
    }
}

// Highlights the button `location`/`param` and goes on to the lines of its page; false when no
// settings page holds it.
bool PutSettingsButton(TPGC_Table& pgc, int line, const TMenu_Scenes& pages, EMenuLocation location,
                       TVmCompare op, std::uint16_t value, int pages_line, int pages_count) {
    TMenu_Scene* page = nullptr;
    TMenu_Button* button = nullptr;
    if (!pages.findbutton(location, 0, page, button)) return false;
    const int lines = SettingsPageLine(*page, pages_line, pages_count);
    if (!lines) return false;
    PutPre(pgc, line, HighlightButton(button->Index() + 1));
    PutPre(pgc, line + 1, GotoIf(unsigned(lines), B::kGprmScratch, op, value));
    return true;
}

int FirstStreamButtonLine(EMenuLocation location) {
    return location == ML_SET_AUD ? 2 : 5;
}

// After the stream buttons: the button for a stream without one of its own, two lines.
int SettingsPagesLine(EMenuLocation location, int count) {
    return FirstStreamButtonLine(location) + 2 * count + 2;
}

// The pre commands of a settings chain over `pages_count` pages and `count` stream buttons.
int SettingsChainCommands(EMenuLocation location, int pages_count, int count) {
    return SettingsPagesLine(location, count) - 1 + kSettingsPageLines * pages_count;
}

// A settings chain: the current audio or sub-picture stream's button highlighted on the
// settings page that holds it (audio: stream 0's button when the stream has none;
// sub-pictures: the reset button while none shows). With no button to highlight, the first
// settings page opens on its default button, as a page entered afresh does: the highlight
// register names no page, so no button number of another page carries over.
void WriteSettingsChain(TPGC_Table& pgc, const TMenu_Scenes& pages, int settings_pages,
                        EMenuLocation location, int count, int domain) {
    const bool audio = location == ML_SET_AUD;
    const int first_button_line = FirstStreamButtonLine(location);
    const int fallback_line = first_button_line + 2 * count;
    const int pages_line = SettingsPagesLine(location, count);
    pgc.SetCtNumberOfPreCommands(
        std::uint16_t(SettingsChainCommands(location, settings_pages, count)));
    TVmCommand cmd{};
    VmSetGPRM_Reg(cmd, audio ? kSprmAudio : kSprmSubpicture, B::kGprmScratch, SET_MOV, 0, CMP_NONE,
                  0);
    PutPre(pgc, 1, cmd);
    if (!audio) {
        PutSettingsButton(pgc, 2, pages, ML_RESET_STT, CMP_LT, kSubpictureShown, pages_line,
                          settings_pages);
        cmd = {};
        VmSetGPRM_Value(cmd, kSubpictureStream, B::kGprmScratch, SET_AND, 0, CMP_NONE, 0);
        PutPre(pgc, 4, cmd);
    }
    WriteStreamButtons(pgc, pages, location, count, first_button_line, pages_line, settings_pages);
    if (!audio || !PutSettingsButton(pgc, fallback_line, pages, ML_SET_AUD, CMP_NONE, 0, pages_line,
                                     settings_pages)) {
        PutPre(pgc, fallback_line, SetRegister(B::kGprmHighlightPage, 0));
        if (settings_pages > 0)
            PutPre(pgc, fallback_line + 1,
                   GotoIf(unsigned(pages_line + 1), B::kGprmScratch, CMP_NONE, 0));
    }
    WriteSettingsPageLinks(pgc, pages, settings_pages, pages_line, domain);
}

// A title page's title link: its title set's menus, or the title itself when titles play
// directly or the title set has no menu; no page part shows on return.
void WriteVmgTitleLink(TPGC_Table& pgc, std::uint16_t title, bool title_has_menu) {
    pgc.SetCtNumberOfPostCommands(6);
    PutPost(pgc, 1, SetRegister(B::kGprmEpisodeShown, 0));
    PutPost(pgc, 2, SetRegister(B::kGprmTitlePlaying, 0));
    PutPost(pgc, 3, SetRegister(B::kGprmPageMain, 0));
    PutPost(pgc, 4, GotoIf(6, B::kGprmDirectPlay, CMP_NE, 0));
    TVmCommand cmd{};
    if (title_has_menu)
        VmJumpSS_VTSM(cmd, title, 1, MENU_ROOT, 0, CMP_NONE, 0);
    else
        cmd = JumpToDiscTitle(title);
    PutPost(pgc, 5, cmd);
    PutPost(pgc, 6, JumpToDiscTitle(title));
}

// A title page's part: it opens on its default button, and once per visit it restarts with
// the button of the title just played highlighted.
void WriteVmgPagePart(TPGC_Table& pgc, const TMenu_Scene& page, const TInternal_PGC& c) {
    const int episodes = page.buttons.Gettype_count(ML_PLAY_EPISODE);
    const int highlight = PageHighlightCommands(page);
    pgc.SetCtNumberOfPreCommands(std::uint16_t(highlight + episodes + 3));
    pgc.SetCtNumberOfPostCommands(2);
    PutPre(pgc, 1, SetRegister(B::kGprmPageMain, 1));
    PutPre(pgc, 2, SetRegister(B::kGprmScratch, 0));
    if (highlight > 0) PutPageHighlight(pgc, 3, page, HighlightPageId(0, page));
    const int shown_line = 3 + highlight;
    TVmCommand cmd{};
    VmLinkCN_IfValue(cmd, 1, 0, B::kGprmEpisodeShown, CMP_NE, 0);
    PutPre(pgc, shown_line, cmd);
    for (int k = 0; k < episodes; ++k) {
        TMenu_Button* button = nullptr;
        if (!page.buttons.FindButton(button, ML_PLAY_EPISODE, k)) continue;
        cmd = {};
        VmLinkCN_IfValue(cmd, 1, unsigned(button->Index() + 1), B::kGprmTitleIndex, CMP_EQ,
                         static_cast<std::uint16_t>(button->param()));
        PutPre(pgc, shown_line + 1 + k, cmd);
    }
    PutPost(pgc, 1, SetRegister(B::kGprmEpisodeShown, 1));
    PutPost(pgc, 2, LinkChainIf(c.Linked_PGC_Number(), B::kGprmScratch, CMP_EQ, 0));
}

template <typename HasMenu>
void WriteVmgPageChain(TPGC_Table& pgc, const TMenu_Scene& page, const TInternal_PGC& c,
                       HasMenu title_has_menu) {
    const std::uint16_t linked = c.Linked_PGC_Number();
    const auto single = [&](bool pre, const TVmCommand& cmd) {
        if (pre) {
            pgc.SetCtNumberOfPreCommands(1);
            PutPre(pgc, 1, cmd);
        } else {
            pgc.SetCtNumberOfPostCommands(1);
            PutPost(pgc, 1, cmd);
        }
    };
    if (IsPagePart(c)) return WriteVmgPagePart(pgc, page, c);
    if (c.Action() == PGCA_LINKTITLE) return WriteVmgTitleLink(pgc, linked, title_has_menu(linked));
    if (c.Menu_Part() == MNUP_OUTRO) return single(false, LinkChain(linked));
    pgc.SetPUOPs(0);
    switch (c.Action()) {
    case PGCA_JUMPTOROOT:
        return single(true, LinkChain(1));
    case PGCA_JUMPTOTITLEMENU:
        return single(true, LinkChain(2));
    case PGCA_LINKPGC:
        return single(false, LinkChain(linked));
    case PGCA_LINKCHAPTER:
        return single(false, JumpToChapter(linked));
    case PGCA_PLAYALL:
    case PGCA_LOOP_PLAY_ALL:
        return WritePlayAll(pgc, c.Action() == PGCA_LOOP_PLAY_ALL);
    case PGCA_LINKTITLE:
        return;
    }
}

// The title menu: a player back from title k enters the title page that lists title k
// (the first page whose last episode button is k or later), else the first title page.
void WriteVmgTitleMenu(TPGC_Table& pgc, const TMenu_Scenes& pages, int title_pages, int commands) {
    pgc.SetCtNumberOfPreCommands(std::uint16_t(commands));
    const auto enter = [&](const TMenu_Scene& page, int line) {
        PutPre(pgc, line,
               LinkChainIf(page.PGC_List.Get_PGC_Number(MNUP_INTRO), B::kGprmPageMain, CMP_EQ, 0));
        PutPre(pgc, line + 1, LinkChain(page.PGC_List.Get_PGC_Number(MNUP_MAIN)));
    };
    int i = 0;
    if (title_pages >= 2)
        for (int j = 0; j < title_pages; ++j) {
            const TMenu_Scene* page = pages.get_page(MNUS_TITLE, j);
            TMenu_Button* last = nullptr;
            if (!page ||
                !page->buttons.FindButton(last, ML_PLAY_EPISODE,
                                          page->buttons.Gettype_count(ML_PLAY_EPISODE) - 1))
                continue;
            PutPre(pgc, i + 1,
                   GotoIf(unsigned(i + 4), B::kGprmTitleIndex, CMP_GE,
                          static_cast<std::uint16_t>(last->param() + 1)));
            enter(*page, i + 2);
            i += 3;
        }
    if (const TMenu_Scene* first = pages.get_page(MNUS_TITLE, 0))
        enter(*first, i + 1);
    else
        PutPre(pgc, i + 1, LinkChain(2));
}

} // namespace

// Only a root page makes a title set's menu a place to go: without one its entry chain sends
// the player straight back to the title menu, and the title never plays.
bool TDVDMux4_IfoBuilder::Has_Root_Menu(int number) const {
    if (number < 1 || number >= kSlots) return false;
    const TDVDMux4_titleset* menu = Fmenu_ts_table[std::size_t(number)].get();
    return menu && FirstPageOf(menu->menu_pages(), MNUS_ROOT);
}

bool TDVDMux4_IfoBuilder::Build_VTS_With_Menu(TDVDMux4_titleset& T, TDVDMux4_titleset& M) {
    const TMenu_Scenes& pages = M.menu_pages();
    M.SetPal(T.Pal());

    const int P = pages.getMenu_pages_count(MNUS_SETTINGS);
    const int A = pages.Getbutton_count(ML_SET_AUD);
    const int S = pages.Getbutton_count(ML_SET_STT);
    TMenuChainPlan plan(Format("Title set %d", T.number()));
    bool fits = plan.Place(1, {0, 0, 2}) && plan.Place(2, {0, 0, 4});
    if (fits && pages.aud_settings_PGC != 0)
        fits = plan.Place(pages.aud_settings_PGC, {0, 0, SettingsChainCommands(ML_SET_AUD, P, A)});
    if (fits && pages.stt_settings_PGC != 0)
        fits = plan.Place(pages.stt_settings_PGC, {0, 0, SettingsChainCommands(ML_SET_STT, P, S)});
    fits = fits && ForEachPageChain(pages, [&](const TMenu_Scene& page, const TInternal_PGC& c) {
               const int extra = IsPagePart(c) ? PageHighlightCommands(page) : 0;
               return plan.Place(c.PGC_Number(), PageChainSize(M, c, c.Command_count() + extra));
           });
    if (!fits) return false;
    TMenu_Program_Chain_Table menus;
    plan.Allocate(menus, T.frame_rate());
    menus.SetMenuExistence(
        0, static_cast<std::uint8_t>(0x80 | (pages.stt_settings_PGC != 0 ? 0x40 : 0) |
                                     (pages.aud_settings_PGC != 0 ? 0x20 : 0) |
                                     (pages.getMenu_pages_count(MNUS_CHAPTER) > 0 ? 0x08 : 0)));

    // The root menu's entry: its main part when a page asks for it, else the intro with the
    // page's default button highlighted (the first when none is marked), so that a remote's
    // OK does what the page offers first.
    menus.SetVTSM_PGC_Category_menu_mask(0, 0, kTitleSetMenuCategory);
    TPGC_Table& entry = *menus.GetPGC_Tables(0);
    entry.SetCtNumberOfPreCommands(2);
    if (const TMenu_Scene* root = FirstPageOf(pages, MNUS_ROOT)) {
        PutPre(entry, 1,
               LinkChainIf(root->PGC_List.Get_PGC_Number(MNUP_MAIN), B::kGprmPageMain, CMP_NE, 0));
        TVmCommand cmd{};
        VmSetHL_BTNN_LinkPGCN(cmd, unsigned(root->buttons.Entry_Button()),
                              root->PGC_List.Get_PGC_Number(MNUP_INTRO));
        PutPre(entry, 2, cmd);
    } else {
        PutPre(entry, 1, JumpToTitleMenu());
        PutPre(entry, 2, JumpToTitle1());
    }
    // Resume: back into the title that called the menu, or the title from its start.
    TPGC_Table& resume = *menus.GetPGC_Tables(1);
    resume.SetCtNumberOfPreCommands(4);
    PutPre(resume, 1, GotoIf(4, B::kGprmTitlePlaying, CMP_EQ, 1));
    PutPre(resume, 2, SetRegister(B::kGprmTitlePlaying, 1));
    PutPre(resume, 3, JumpToTitle1());
    TVmCommand cmd{};
    VmLinkSIns_RSM(cmd, 0, 0, CMP_NONE, 0);
    PutPre(resume, 4, cmd);

    if (pages.aud_settings_PGC != 0) {
        menus.SetVTSM_PGC_Category_menu_mask(0, pages.aud_settings_PGC - 1, MENU_AUDIO);
        WriteSettingsChain(*menus.GetPGC_Tables(pages.aud_settings_PGC - 1), pages, P, ML_SET_AUD,
                           A, T.number());
    }
    if (pages.stt_settings_PGC != 0) {
        menus.SetVTSM_PGC_Category_menu_mask(0, pages.stt_settings_PGC - 1, MENU_SUBPICTURE);
        WriteSettingsChain(*menus.GetPGC_Tables(pages.stt_settings_PGC - 1), pages, P, ML_SET_STT,
                           S, T.number());
    }
    ForEachPageChain(pages, [&](const TMenu_Scene& page, const TInternal_PGC& c) {
        const int index = c.PGC_Number() - 1;
        TPGC_Table& pgc = *menus.GetPGC_Tables(index);
        menus.SetVTSM_PGC_Category_menu_mask(0, index, c.Menu_Type());
        pgc.SetPUOPs(kPagePartPuops);
        WriteVtsPageChain(pgc, page, c, T.number());
        M.Build_Menu_PGC(pgc, MenuCellsFound(M, c));
        return true;
    });

    return Write_VTS(T, M, menus, true);
}

bool TDVDMux4_IfoBuilder::Build_VMG_With_Menu(TDVDMux4_titleset& M) {
    const TDVDMux4_titleset& F = *First_Titleset();
    const int t = TitleSet_Count();
    const TMenu_Scenes& pages = M.menu_pages();
    M.SetPal(F.Pal());
    const std::uint8_t fps = F.frame_rate();

    const int title_pages = pages.getMenu_pages_count(MNUS_TITLE);
    const int title_menu_commands = title_pages >= 2 ? 3 * title_pages + 2 : 2;
    const TDispatchEnd end = Dispatch_End(true);
    const std::array<std::uint16_t, 2> dispatch = VmgDispatchCommands(t, end);
    TMenuChainPlan plan("The VMG");
    bool fits = plan.Place(1, {0, 0, title_menu_commands}) && plan.Place(2, {0, 0, dispatch[0]}) &&
                plan.Place(3, {0, 0, dispatch[1]});
    fits = fits && ForEachPageChain(pages, [&](const TMenu_Scene& page, const TInternal_PGC& c) {
               const int extra = IsPagePart(c) ? PageHighlightCommands(page) +
                                                     page.buttons.Gettype_count(ML_PLAY_EPISODE) + 2
                                               : 0;
               return plan.Place(c.PGC_Number(), PageChainSize(M, c, c.Command_count() + extra));
           });
    if (!fits) return false;
    TMenu_Program_Chain_Table menus;
    plan.Allocate(menus, fps);
    menus.SetVTSM_PGC_Category_menu_mask(0, 0, kVmgMenuCategory);
    WriteVmgTitleMenu(*menus.GetPGC_Tables(0), pages, title_pages, title_menu_commands);
    WriteVmgDispatch(*menus.GetPGC_Tables(1), *menus.GetPGC_Tables(2), t, end);
    const auto title_has_menu = [this](int title) { return Has_Root_Menu(title); };
    ForEachPageChain(pages, [&](const TMenu_Scene& page, const TInternal_PGC& c) {
        const int index = c.PGC_Number() - 1;
        TPGC_Table& pgc = *menus.GetPGC_Tables(index);
        menus.SetVTSM_PGC_Category_menu_mask(0, index, c.Menu_Type());
        pgc.SetPUOPs(kPagePartPuops);
        WriteVmgPageChain(pgc, page, c, title_has_menu);
        M.Build_Menu_PGC(pgc, MenuCellsFound(M, c));
        return true;
    });

    const TMenu_Scene* first = pages.get_page(MNUS_TITLE, 0);
    return Write_VMG(M, menus, true, first ? first->PGC_List.Get_PGC_Number(MNUP_INTRO) : 0);
}

} // namespace pelvor
