// Title sets with menus: the pages a menu domain numbers and keeps, the menu chains and the
// title chain the folder builder writes from them, and a small menu VOB muxed page by page
// whose chains and NAV packs libdvdread reads back.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dvd/ifo/ifo.h"
#include "dvd/menu/menu_scene.h"
#include "dvd/mux/dvd_ifo_builder.h"
#include "foundation/byte_order.h"
#include "picture/settings/dvd_palette.h"
#include "storage/zel_file_stream.h"
#include "tests/common/recording_log.h"
#include "tests/common/scratch_folder.h"
#include "tests/dvd/libdvdread_peer.h"
#include "tests/dvd/muxed_menu_clip.h"
#include "tests/dvd/nav_pack_peer.h"
#include "tests/dvd/titleset_domain.h"
#include "tests/dvd/vm_command_text.h"

extern "C" {
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/nav_read.h>
#include <dvdread/nav_types.h>
}

namespace pelvor {
namespace dvd_ifo_builder_menu_test {

using test::MuxMenuPageClip;

namespace fs = std::filesystem;
using Command = std::array<std::uint8_t, 8>;

Command CommandAt(const std::uint8_t* p) {
    Command bytes{};
    if (p) std::copy(p, p + 8, bytes.begin());
    return bytes;
}

// A chain's pre commands as dvdunauthor lists them, without blanks: what a program written
// out by hand is compared with.
std::string PreCommandsText(const TPGC_Table& chain) {
    std::vector<TVmCommand> commands;
    for (int i = 0; i < chain.CtNumberOfPreCommands(); ++i)
        commands.push_back(CommandAt(chain.GetCtPreCommandsbytes(i)));
    return testing::DvdunauthorText(commands);
}

struct ButtonSpec {
    EMenuLocation location;
    int param = 0;
};

// A page of `style` with a 1 s intro (unless none) and a 2 s main part, and its buttons.
TMenu_Scene& AddPage(TMenu_Scenes& pages, EMenuStyle style, int kind_index,
                     std::vector<ButtonSpec> buttons = {}, bool intro = true) {
    TMenu_Scene& page = pages.Add();
    page.Setstyle(style);
    page.Setkind_index(kind_index);
    page.Setintro_duration(intro ? 1.0 : 0.0);
    page.Setmain_duration(2.0);
    page.SetWidth(720);
    page.SetHeight(576);
    page.Setstt_render_width(720);
    page.Setstt_render_height(576);
    for (const ButtonSpec& spec : buttons) {
        TMenu_Button& button = page.buttons.Add();
        button.Setlocation(spec.location);
        button.Setparam(spec.param);
        button.SetBounds(100, 100 + 60 * static_cast<int>(page.buttons.Count()), 200, 40);
    }
    return page;
}

// The run's numbering: pages' VOBs in order, then their intro and main chains from `first`.
void NumberChains(TMenu_Scenes& pages, std::uint16_t first) {
    std::uint16_t next = first;
    for (int i = 0; i < static_cast<int>(pages.Count()); ++i) {
        TMenu_Scene& page = *pages.Page(i);
        page.Base_VobID = static_cast<std::uint16_t>(i + 1);
        page.PGC_List.Clear();
        page.PGC_List.Get_Link_PGC(MNUP_INTRO, PGCA_LINKPGC, next + 1, next);
        page.PGC_List.Get_Link_PGC(MNUP_MAIN, PGCA_LINKPGC, next, next);
    }
}

// A builder writing into a VIDEO_TS folder of its own, with title set 1 of one cell.
class MenuBuilderFixture : public ::testing::Test {
protected:
    MenuBuilderFixture() {
        fs::create_directories(videoTs());
        builder.SetIFO_Path(videoTs().string());
        dvd_test::Domain title(*builder.provide_titleset(1, false));
        title.AddCell(1, 1, 0);
        title.AddVobus(8);
    }
    fs::path videoTs() const { return scratch / "VIDEO_TS"; }

    // The menu domain of title set 1 holding `pages`: their cells laid out as a mux would
    // (intro cell 1, main cell 2, VOB = Base_VobID), with a picture.
    TDVDMux4_titleset& MenuOf(TMenu_Scenes& pages, int slot = 1) {
        TDVDMux4_titleset& menu = *builder.provide_titleset(slot, true);
        EXPECT_TRUE(menu.SetMenu_pages(pages));
        dvd_test::Domain domain(menu);
        for (int i = 0; i < static_cast<int>(pages.Count()); ++i) {
            const TMenu_Scene& page = *pages.Page(i);
            std::uint8_t cell = 1;
            if (page.intro_duration() > 0) {
                domain.AddCell(page.Base_VobID, cell++, 0);
                domain.AddVobus(2);
            }
            domain.AddCell(page.Base_VobID, cell, 1);
            domain.AddVobus(4);
        }
        menu.video_sector_count = 1;
        return menu;
    }

    TMenu_Program_Chain_Table& MenuChains() {
        ifo.LoadFromFile(videoTs() / "VTS_01_0.IFO");
        EXPECT_TRUE(ifo.GoodIFO());
        return ifo.VTSM_PGCI_UT_Table();
    }

    test::ScratchFolder scratch;
    TDVDMux4_IfoBuilder builder;
    TIfo ifo;
};

TEST_F(MenuBuilderFixture, SettingsChainsAndPageChainsTakeTheNumbersTheRunGave) {
    // The audio settings chain, in dvdunauthor's words: the current stream's button (stream 0's
    // where the stream has none) highlighted on the settings page, the page named as where the
    // highlight was chosen (title set 1's chain 6: 256 + 6), then the page's intro, or its main
    // part when a page goes straight there.
    const char* audio_chain_of_pages_5_and_6 =
        "g6=audio;button=1k;if(g6==0){gotol6;}button=1k;gotol6;l6:g9=262;"
        "if(g0==0){jumppgc5;}jumppgc6;";
    const struct {
        const char* name;
        std::uint16_t audio, subpicture, first_page_chain;
        int chains;
        const char* audio_chain;
    } cases[] = {
        {"title and audio entries: audio 4, intro 5", 4, 0, 5, 6, audio_chain_of_pages_5_and_6},
        {"audio and sub-picture entries", 3, 4, 5, 6, audio_chain_of_pages_5_and_6},
        {"no entries: the intro is chain 3", 0, 0, 3, 4, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMenu_Scenes pages;
        AddPage(pages, MNUS_SETTINGS, 0, {{ML_SET_AUD, 0}, {ML_SET_STT, 0}});
        pages.aud_settings_PGC = c.audio;
        pages.stt_settings_PGC = c.subpicture;
        NumberChains(pages, c.first_page_chain);
        MenuOf(pages);
        ASSERT_TRUE(builder.Build_DVD());

        TMenu_Program_Chain_Table& menus = MenuChains();
        ASSERT_EQ(menus.GetNumberOfMenus(0), c.chains);
        EXPECT_EQ(menus.GetVTSM_PGC_Category_menu_mask(0, 0), 0x83);
        if (c.audio) {
            EXPECT_EQ(menus.GetVTSM_PGC_Category_menu_mask(0, c.audio - 1), 5);
            EXPECT_EQ(PreCommandsText(*menus.GetPGC_Tables(c.audio - 1)), c.audio_chain);
        }
        if (c.subpicture) {
            EXPECT_EQ(menus.GetVTSM_PGC_Category_menu_mask(0, c.subpicture - 1), 4);
        }
        TPGC_Table& intro = *menus.GetPGC_Tables(c.first_page_chain - 1);
        EXPECT_EQ(intro.NumberOfPrograms(), 1);
        ASSERT_EQ(intro.NumberOfCells(), 2); // intro and main
        EXPECT_EQ(intro.GetCpoVobID(0), 1);
        EXPECT_EQ(intro.PUOPs(), 0xC03C0u);
        EXPECT_EQ(intro.CtNumberOfPreCommands(), 5); // the page has buttons
        EXPECT_EQ(intro.CtNumberOfPostCommands(), 1);
        TPGC_Table& main = *menus.GetPGC_Tables(c.first_page_chain);
        ASSERT_EQ(main.NumberOfCells(), 1);
        EXPECT_EQ(main.GetCpoCellID(0), 2);
        builder.Clear();
        fs::remove_all(videoTs());
        fs::create_directories(videoTs());
        dvd_test::Domain title(*builder.provide_titleset(1, false));
        title.AddCell(1, 1, 0);
        title.AddVobus(8);
    }
}

// The settings chains: the current stream's button highlighted, marked as chosen on the page
// that holds it, then that page; audio without a button of its own takes stream 0's. A stream
// with no button leaves the highlight register naming no page, and the first page then opens
// on its default button as a page entered afresh does, not on a number of another page.
TEST_F(MenuBuilderFixture, SettingsChainsHighlightTheStreamsButtonOnItsPage) {
    const Command page_lines[] = {
        {0x71, 0x00, 0x00, 0x09, 0x01, 0x05, 0x00, 0x00}, // GPRM9 = page 0 (set 1, main 5)
        {0x20, 0xA4, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04}, // page 0 afresh: its intro (4)
        {0x20, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05}, // page 0: its main part
        {0x71, 0x00, 0x00, 0x09, 0x01, 0x07, 0x00, 0x00}, // GPRM9 = page 1
        {0x20, 0xA4, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06}, // page 1 afresh: its intro
        {0x20, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07}, // page 1: its main part
    };
    const struct {
        const char* name;
        std::vector<ButtonSpec> page0, page1;
        bool audio;
        std::vector<Command> lines; // before the pages' lines
    } cases[] = {
        {"audio",
         {{ML_BACK, 0}, {ML_SET_AUD, 0}, {ML_SET_AUD, 1}},
         {{ML_SET_AUD, 2}},
         true,
         {
             {0x61, 0x00, 0x00, 0x06, 0x00, 0x81, 0x00, 0x00}, // GPRM6 = SPRM1 (audio stream)
             {0x56, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00}, // highlight button 2
             {0x00, 0xA1, 0x00, 0x06, 0x00, 0x00, 0x00, 0x0A}, // if GPRM6 == 0 goto 10 (page 0)
             {0x56, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00}, // highlight button 3
             {0x00, 0xA1, 0x00, 0x06, 0x00, 0x01, 0x00, 0x0A}, // if GPRM6 == 1 goto 10
             {0x56, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00}, // highlight button 1 (page 1)
             {0x00, 0xA1, 0x00, 0x06, 0x00, 0x02, 0x00, 0x0D}, // if GPRM6 == 2 goto 13 (page 1)
             {0x56, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00}, // otherwise stream 0's button
             {0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0A}, // on its page
         }},
        {"sub-pictures",
         {{ML_SET_STT, 0}, {ML_RESET_STT, 0}, {ML_BACK, 0}},
         {{ML_SET_STT, 1}},
         false,
         {
             {0x61, 0x00, 0x00, 0x06, 0x00, 0x82, 0x00, 0x00}, // GPRM6 = SPRM2 (sub-picture)
             {0x56, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00}, // highlight reset, button 2
             {0x00, 0xF1, 0x00, 0x06, 0x00, 0x40, 0x00, 0x0B}, // if none shows goto 11 (page 0)
             {0x79, 0x00, 0x00, 0x06, 0x00, 0x1F, 0x00, 0x00}, // GPRM6 &= 31: the stream
             {0x56, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00}, // highlight button 1
             {0x00, 0xA1, 0x00, 0x06, 0x00, 0x00, 0x00, 0x0B}, // if GPRM6 == 0 goto 11
             {0x56, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00}, // highlight button 1 (page 1)
             {0x00, 0xA1, 0x00, 0x06, 0x00, 0x01, 0x00, 0x0E}, // if GPRM6 == 1 goto 14 (page 1)
             {0x71, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x00}, // otherwise GPRM9 = no page
             {0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0C}, // page 0 afresh or its main part
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        builder.Clear();
        dvd_test::Domain title(*builder.provide_titleset(1, false));
        title.AddCell(1, 1, 0);
        title.AddVobus(8);
        TMenu_Scenes pages;
        AddPage(pages, MNUS_SETTINGS, 0, c.page0);
        AddPage(pages, MNUS_SETTINGS, 1, c.page1);
        (c.audio ? pages.aud_settings_PGC : pages.stt_settings_PGC) = 3;
        NumberChains(pages, 4);
        MenuOf(pages);
        ASSERT_TRUE(builder.Build_DVD());

        std::vector<Command> lines = c.lines;
        lines.insert(lines.end(), std::begin(page_lines), std::end(page_lines));
        TPGC_Table& chain = *MenuChains().GetPGC_Tables(2);
        ASSERT_EQ(chain.CtNumberOfPreCommands(), lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(CommandAt(chain.GetCtPreCommandsbytes(int(i))), lines[i]) << "line " << i + 1;
    }
}

TEST_F(MenuBuilderFixture, MenuExistenceTellsWhichMenusThePagesHold) {
    const struct {
        const char* name;
        bool audio, subpicture, chapter_page;
        std::uint8_t existence;
    } cases[] = {
        {"root only", false, false, false, 0x80},
        {"audio settings", true, false, false, 0xA0},
        {"sub-picture settings", false, true, false, 0xC0},
        {"chapter page and both settings", true, true, true, 0xE8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        builder.Clear();
        dvd_test::Domain title(*builder.provide_titleset(1, false));
        title.AddCell(1, 1, 0);
        title.AddVobus(8);
        TMenu_Scenes pages;
        AddPage(pages, MNUS_ROOT, 0, {{ML_PLAY, 0}});
        if (c.chapter_page) AddPage(pages, MNUS_CHAPTER, 0, {{ML_PLAY_CHAPTER, 0}});
        pages.aud_settings_PGC = c.audio ? 3 : 0;
        pages.stt_settings_PGC = c.subpicture ? 4 : 0;
        NumberChains(pages, 5);
        MenuOf(pages);
        ASSERT_TRUE(builder.Build_DVD());
        EXPECT_EQ(MenuChains().GetMenuExistence(0), c.existence);
    }
}

TEST_F(MenuBuilderFixture, TitlesWithMenusReturnToTheRootMenuUnlessTheDiscAsksOtherwise) {
    TMenu_Scenes pages;
    TMenu_Scene& root = AddPage(pages, MNUS_ROOT, 0, {{ML_PLAY, 0}, {ML_GO_CHAPTER_MENU, 0}});
    NumberChains(pages, 3);
    MenuOf(pages);
    ASSERT_TRUE(builder.Build_DVD());
    TMenu_Program_Chain_Table& menus = MenuChains();

    TPGC_Table& title = *ifo.VTS_PGCI_Table().GetVTS_PGC(0);
    ASSERT_EQ(title.CtNumberOfPreCommands(), 4);
    ASSERT_EQ(title.CtNumberOfPostCommands(), 9);
    const Command last[] = {
        {0x00, 0xA1, 0x00, 0x08, 0x00, 0x00, 0x00, 0x09}, // if GPRM8 == 0 goto 9
        {0x30, 0x08, 0x00, 0x00, 0x01, 0x42, 0x00, 0x00}, // CallSS VMGM title menu
        {0x30, 0x08, 0x00, 0x00, 0x01, 0x83, 0x00, 0x00}, // CallSS VTSM root menu
    };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(CommandAt(title.GetCtPostCommandsbytes(6 + i)), last[i]) << "post " << 7 + i;

    // The entry chain: the root page's main part when asked, else its intro with its first
    // button highlighted (none is marked default).
    TPGC_Table& entry = *menus.GetPGC_Tables(0);
    ASSERT_EQ(entry.CtNumberOfPreCommands(), 2);
    const std::uint16_t intro = root.PGC_List.Get_PGC_Number(MNUP_INTRO);
    EXPECT_EQ(CommandAt(entry.GetCtPreCommandsbytes(0)),
              (Command{0x20, 0xB4, 0x00, 0x00, 0x00, 0x00, 0x00, std::uint8_t(intro + 1)}));
    EXPECT_EQ(CommandAt(entry.GetCtPreCommandsbytes(1)),
              (Command{0x56, 0x04, 0x00, 0x00, 0x04, 0x00, 0x00, std::uint8_t(intro)}));
    EXPECT_EQ(menus.GetPGC_Tables(1)->CtNumberOfPreCommands(), 4);
    testing::ExpectSameAsLibdvdread(ifo, videoTs(), 1);
}

TEST_F(MenuBuilderFixture, AChainNamingACellThatWasNotMuxedPlaysTheCellsThatWere) {
    TMenu_Scenes pages;
    TMenu_Scene& page = AddPage(pages, MNUS_ROOT, 0, {{ML_PLAY, 0}});
    NumberChains(pages, 3);
    // A link chain over a cell of a page that was never muxed, and one of a real cell too.
    TInternal_PGC& link = page.PGC_List.Add();
    link.SetPGC_Number(5);
    link.SetMenu_Part(MNUP_OUTRO);
    link.SetAction(PGCA_LINKPGC);
    link.AddCell(9, 1);
    TInternal_PGC& mixed = page.PGC_List.Add();
    mixed.SetPGC_Number(6);
    mixed.SetMenu_Part(MNUP_OUTRO);
    mixed.SetAction(PGCA_LINKPGC);
    mixed.AddCell(9, 1);
    mixed.AddCell(1, 2);
    MenuOf(pages);
    ASSERT_TRUE(builder.Build_DVD());

    TMenu_Program_Chain_Table& menus = MenuChains();
    TPGC_Table& none = *menus.GetPGC_Tables(4);
    EXPECT_EQ(none.NumberOfCells(), 0);
    EXPECT_EQ(none.NumberOfPrograms(), 0);
    EXPECT_EQ(none.GetSubStreamControl(0), 0u);
    ASSERT_NE(none.ClutAddress(), nullptr);
    EXPECT_TRUE(std::all_of(none.ClutAddress(), none.ClutAddress() + 64,
                            [](std::uint8_t b) { return b == 0; }));
    TPGC_Table& one = *menus.GetPGC_Tables(5);
    ASSERT_EQ(one.NumberOfCells(), 1);
    EXPECT_EQ(one.GetCpoVobID(0), 1);
    EXPECT_EQ(one.GetCpoCellID(0), 2);
    EXPECT_EQ(one.NumberOfPrograms(), 1);
}

TEST_F(MenuBuilderFixture, AMenuDomainWithoutAPictureGetsTheMenuOfATitleSetWithout) {
    builder.provide_titleset(1, true)->add_vob(1, 0);
    ASSERT_TRUE(builder.Build_DVD());
    EXPECT_EQ(MenuChains().GetNumberOfMenus(0), 1);
    EXPECT_EQ(ifo.VTS_PGCI_Table().GetVTS_PGC(0)->CtNumberOfPostCommands(), 7);
}

TEST_F(MenuBuilderFixture, TitlePagesMakeTheVmgTitleMenuAndStartTheDisc) {
    TMenu_Scenes pages;
    AddPage(pages, MNUS_TITLE, 0, {{ML_PLAY_EPISODE, 0}, {ML_PLAY_EPISODE, 1}, {ML_NEXT, 0}});
    AddPage(pages, MNUS_TITLE, 1, {{ML_PREV, 0}, {ML_PLAY_EPISODE, 2}});
    NumberChains(pages, 4);
    MenuOf(pages, 0);
    ASSERT_TRUE(builder.Build_DVD());

    TIfo vmg;
    vmg.LoadFromFile(videoTs() / "VIDEO_TS.IFO");
    ASSERT_TRUE(vmg.GoodIFO());
    TMenu_Program_Chain_Table& menus = vmg.VMGM_PGCI_UT_Table();
    ASSERT_EQ(menus.GetNumberOfMenus(0), 3 + 4);
    EXPECT_EQ(menus.GetVTSM_PGC_Category_menu_mask(0, 0), 0x82);

    // Back from title k, the page listing it: page 0 lists titles up to 2 (index 1).
    TPGC_Table& title_menu = *menus.GetPGC_Tables(0);
    ASSERT_EQ(title_menu.CtNumberOfPreCommands(), 3 * 2 + 2);
    EXPECT_EQ(CommandAt(title_menu.GetCtPreCommandsbytes(0)),
              (Command{0x00, 0xC1, 0x00, 0x04, 0x00, 0x02, 0x00, 0x04})); // GPRM4 >= 2: goto 4
    EXPECT_EQ(CommandAt(title_menu.GetCtPreCommandsbytes(1)),
              (Command{0x20, 0xA4, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04})); // page 0 intro
    EXPECT_EQ(CommandAt(title_menu.GetCtPreCommandsbytes(2)),
              (Command{0x20, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05})); // page 0 main

    // The dispatch chain ends in the title menu rather than leaving the disc, the titles no
    // longer chained nor played without their menus (as first play left them).
    TPGC_Table& dispatch = *menus.GetPGC_Tables(1);
    ASSERT_EQ(dispatch.CtNumberOfPreCommands(), 2 * 1 + 6);
    EXPECT_EQ(CommandAt(dispatch.GetCtPreCommandsbytes(5)),
              (Command{0x71, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00})); // GPRM2 = 0
    EXPECT_EQ(CommandAt(dispatch.GetCtPreCommandsbytes(6)),
              (Command{0x71, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00})); // GPRM5 = 0
    TVmCommand title_menu_jump{};
    VmJumpSS_VMGM_TitleMenu(title_menu_jump, 0, CMP_NONE, 0);
    EXPECT_EQ(CommandAt(dispatch.GetCtPreCommandsbytes(7)), title_menu_jump);

    // Page 0's main part opens on its default button, and restarts with the episode of the
    // title just played highlighted.
    TPGC_Table& main = *menus.GetPGC_Tables(4);
    // In dvdunauthor's words: straight to the main part from now on; the highlight kept when it
    // was chosen on this page (GPRM9 == 5), else the default button; this page named; then,
    // unless an episode is highlighted already (GPRM7), the cell restarted with the button of
    // the title just played (GPRM4) highlighted. The links with a comparison, which the text
    // writer does not know, are their bytes (below).
    EXPECT_EQ(PreCommandsText(main), "g0=1;g6=0;if(g9==5){gotol5;}button=1k;l5:g9=5;"
                                     "?20B7000700000001;?20A7000400000401;?20A7000400010801;");
    ASSERT_EQ(main.CtNumberOfPreCommands(), 8);
    EXPECT_EQ(main.CtNumberOfPostCommands(), 2);
    EXPECT_EQ(CommandAt(main.GetCtPreCommandsbytes(2)),
              (Command{0x00, 0xA1, 0x00, 0x09, 0x00, 0x05, 0x00, 0x05})); // GPRM9 == 5: goto 5
    EXPECT_EQ(CommandAt(main.GetCtPreCommandsbytes(3)),
              (Command{0x56, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00})); // highlight button 1
    EXPECT_EQ(CommandAt(main.GetCtPreCommandsbytes(4)),
              (Command{0x71, 0x00, 0x00, 0x09, 0x00, 0x05, 0x00, 0x00})); // GPRM9 = 5
    EXPECT_EQ(CommandAt(main.GetCtPreCommandsbytes(7)),
              (Command{0x20, 0xA7, 0x00, 0x04, 0x00, 0x01, 0x08, 0x01})); // GPRM4 == 1: button 2
    EXPECT_EQ(main.NumberOfCells(), 1);

    TVmCommand start{};
    VmJumpSS_VMGM_PGCN(start, 4, 0, CMP_NONE, 0);
    EXPECT_EQ(CommandAt(vmg.FP_PGC_Table().GetCtPreCommandsbytes(4)), start);
    testing::ExpectSameAsLibdvdread(vmg, videoTs(), 0);
}

TEST(MenuPagesTest, PagesTakeTheVobIdsOfTheirFinalPlaceAfterTheMuxsOwnVobs) {
    // The run dropped a transition page that nothing referenced after numbering: the pages
    // behind it, and their chains' cells, move up; a domain already holding VOB 1 puts them
    // after it.
    TMenu_Scenes pages;
    AddPage(pages, MNUS_ROOT, 0);
    AddPage(pages, MNUS_TRANSITION, 0);
    AddPage(pages, MNUS_CHAPTER, 0);
    NumberChains(pages, 3);
    pages.Delete(1);
    TDVDMux4_titleset menu;
    menu.SetMenu(true);
    menu.add_vob(1, 0);
    ASSERT_TRUE(menu.SetMenu_pages(pages));
    for (int i = 0; i < 2; ++i) {
        const TMenu_Scene& copy = *menu.menu_pages().Page(i);
        EXPECT_EQ(pages.Page(i)->Base_VobID, 2 + i);
        EXPECT_EQ(copy.Base_VobID, 2 + i);
        for (int c = 0; c < copy.PGC_Count(); ++c)
            for (const TVobCellrecord& cell : copy.PGC_List.PGC(c)->Cell_List())
                EXPECT_EQ(cell.vob, 2 + i) << "page " << i << " chain " << c;
    }
}

// ---- a menu VOB muxed page by page ----------------------------------------------------

TMenu_Scene& ButtonPage(TMenu_Scenes& pages, EMenuStyle style, int buttons) {
    TMenu_Scene& page = AddPage(pages, style, 0, {}, false);
    page.SetWidth(640); // the sub-picture frame is 720 x 576: buttons scale by 1.125 and 1.2
    page.SetHeight(480);
    page.Setstt_render_width(720);
    page.Setstt_render_height(576);
    for (int i = 0; i < buttons; ++i) {
        TMenu_Button& button = page.buttons.Add();
        button.Setlocation(i == 0 ? ML_PLAY : ML_PLAY_CHAPTER);
        button.Setparam(i);
        // The first button starts left of the frame, the last runs past its right and
        // bottom edges.
        button.SetBounds(i == 0 ? -20 : 150 * i, 60 + 100 * i, i + 1 == buttons ? 700 : 120, 90);
        button.Setcolor_scheme(static_cast<std::uint8_t>(i % 3));
        button.Setauto_action(i == 1);
        button.Setnavv_index(i);
        button.Setnavh_index(i);
    }
    TColor_Scheme& scheme = page.buttons.color_schemes.Add();
    scheme.SetColor(TColor_Scheme::SelectionPattern, TBGRA{0x10, 0x80, 0xF0, 0xFF});
    scheme.SetColor(TColor_Scheme::ActionPattern, TBGRA{0xF0, 0x20, 0x10, 0xC0});
    return page;
}

TEST(MenuVobTest, EveryMenuVobuCarriesItsPagesButtonsAndTheChainsPlayThePages) {
    test::ScratchFolder scratch;
    const fs::path video_ts = scratch / "VIDEO_TS";
    fs::create_directories(video_ts);
    TDVDMux4_IfoBuilder builder;
    builder.SetIFO_Path(video_ts.string());

    TDVDMux4_titleset& title = *builder.provide_titleset(1, false);
    auto title_vob = TZelFileStream::Create_to_write(title.vob_name());
    title.SetOutput(title_vob.get());
    ASSERT_TRUE(MuxMenuPageClip(title, nullptr, 0x101));
    title_vob.reset();

    TMenu_Scenes pages;
    ButtonPage(pages, MNUS_ROOT, 3);
    ButtonPage(pages, MNUS_CHAPTER, 2);
    NumberChains(pages, 3);
    std::uint16_t next_pgc = 5;
    for (int i = 0; i < 2; ++i)
        for (int b = 0; b < static_cast<int>(pages.Page(i)->buttons.Count()); ++b)
            pages.Page(i)->buttons.Button(b)->SetCommand(next_pgc);
    TDVDMux4_titleset& menu = *builder.provide_titleset(1, true);
    ASSERT_TRUE(menu.SetMenu_pages(pages));
    auto menu_vob = TZelFileStream::Create_to_write(menu.vob_name());
    menu.SetOutput(menu_vob.get());
    for (int i = 0; i < 2; ++i) {
        const TMenu_Scene& page = *pages.Page(i);
        ASSERT_TRUE(MuxMenuPageClip(menu, &page.buttons, page.Base_VobID * 256 + 1))
            << "page " << i;
    }
    {
        // A page whose cells name a VOB an earlier page holds is refused.
        test::RecordingLog log;
        EXPECT_FALSE(MuxMenuPageClip(menu, &pages.Page(0)->buttons, 0x201));
    }
    EXPECT_EQ(menu.vob_count(), 2);
    EXPECT_GT(menu.video_sector_count, 0u);
    menu_vob.reset();
    // The buttons come before the first picture: no VOBU is written without it.
    menu.EnumVobu([](TDVDMux4_Vobu& v) {
        EXPECT_TRUE(v.have_video) << v.lba;
        EXPECT_LT(v.vobu_spt, v.vobu_ept) << v.lba;
    });
    ASSERT_TRUE(builder.Build_DVD());

    // The chains: the entry and resume chains, then each page's main chain over its cell.
    const std::unique_ptr<dvd_reader_t, void (*)(dvd_reader_t*)> dvd(
        testing::OpenDvdQuietly(scratch.path()), &DVDClose);
    ASSERT_NE(dvd, nullptr);
    const std::unique_ptr<ifo_handle_t, void (*)(ifo_handle_t*)> vts(ifoOpen(dvd.get(), 1),
                                                                     &ifoClose);
    ASSERT_NE(vts, nullptr);
    ASSERT_NE(vts->pgci_ut, nullptr);
    const pgcit_t& chains = *vts->pgci_ut->lu[0].pgcit;
    ASSERT_EQ(chains.nr_of_pgci_srp, 4);
    EXPECT_EQ(chains.pgci_srp[0].entry_id, 0x83);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const pgc_t& pgc = *chains.pgci_srp[2 + i].pgc;
        EXPECT_EQ(chains.pgci_srp[2 + i].entry_id, 0);
        ASSERT_EQ(pgc.nr_of_cells, 1);
        EXPECT_EQ(pgc.nr_of_programs, 1);
        EXPECT_EQ(pgc.cell_position[0].vob_id_nr, i + 1);
        EXPECT_EQ(pgc.cell_position[0].cell_nr, 1);
        ASSERT_NE(pgc.command_tbl, nullptr);
        EXPECT_EQ(pgc.command_tbl->nr_of_pre, 5);
        EXPECT_EQ(pgc.command_tbl->nr_of_post, 1);
        EXPECT_GT(pgc.playback_time.second, 0);
    }
    ASSERT_NE(vts->menu_vobu_admap, nullptr);

    // Every VOBU of the menu VOB highlights its page's buttons.
    const std::vector<std::uint8_t> vob = testing::ReadVobFile(menu.vob_name());
    const std::vector<std::uint32_t> navs = testing::NavPackSectors(vob);
    ASSERT_FALSE(navs.empty());
    std::size_t checked = 0;
    int page_vob = 0;
    std::vector<std::pair<int, dsi_t>> units; // VOB id and search information
    for (const std::uint32_t sector : navs) {
        SCOPED_TRACE(sector);
        std::array<std::uint8_t, 2048> copy;
        std::copy_n(&vob[std::size_t(sector) * 2048], copy.size(), copy.begin());
        pci_t pci;
        navRead_PCI(&pci, copy.data() + 0x2D);
        dsi_t dsi;
        navRead_DSI(&dsi, copy.data() + 0x407);
        const TMenu_Buttons& buttons = pages.Page(dsi.dsi_gi.vobu_vob_idn - 1)->buttons;
        const hli_t& hli = pci.hli;
        ASSERT_EQ(hli.hl_gi.btn_ns, buttons.Count());
        EXPECT_EQ(hli.hl_gi.nsl_btn_ns, buttons.Count());
        // The page's sub-picture unit starts in its first VOBU: new highlight there.
        EXPECT_EQ(hli.hl_gi.hli_ss, dsi.dsi_gi.vobu_vob_idn != page_vob ? 1 : 2);
        page_vob = dsi.dsi_gi.vobu_vob_idn;
        units.emplace_back(page_vob, dsi);
        EXPECT_EQ(hli.hl_gi.btngr_ns, 1);
        TDVDSub_Palette palette;
        palette.Assign(menu.palette());
        TMenuButtonColorTable colors{};
        buttons.color_schemes.FillColorTable(colors, palette);
        for (int e = 0; e < 3; ++e)
            for (int mode = 0; mode < 2; ++mode)
                EXPECT_EQ(hli.btn_colit.btn_coli[e][mode],
                          LoadBE32(&colors[std::size_t(e)][std::size_t(4 * mode)]));
        for (int b = 0; b < static_cast<int>(buttons.Count()); ++b) {
            SCOPED_TRACE(b);
            const TMenu_Button& ours = *buttons.Button(b);
            const btni_t& btn = hli.btnit[b];
            EXPECT_EQ(btn.x_start, unsigned(std::max(ours.scaled_left(), 0)));
            EXPECT_EQ(btn.y_start, unsigned(ours.scaled_top()));
            EXPECT_EQ(btn.x_end, unsigned(ours.Clipped_Right() - 1));
            EXPECT_EQ(btn.y_end, unsigned(ours.Clipped_Bottom() - 1));
            EXPECT_EQ(btn.up, unsigned(ours.link_up()));
            EXPECT_EQ(btn.down, unsigned(ours.link_down()));
            EXPECT_EQ(btn.left, unsigned(ours.link_left()));
            EXPECT_EQ(btn.right, unsigned(ours.link_right()));
            EXPECT_EQ(btn.auto_action_mode, ours.auto_action() ? 1u : 0u);
            EXPECT_EQ(btn.btn_coln, unsigned(std::max<int>(ours.color_scheme(), 1)));
            EXPECT_EQ(CommandAt(reinterpret_cast<const std::uint8_t*>(btn.cmd.bytes)),
                      ours.Command);
        }
        ++checked;
    }
    EXPECT_EQ(checked, navs.size());
    // The search information ends at each page's first and last VOBU.
    constexpr std::uint32_t kNone = 0x3FFFFFFF;
    for (std::size_t i = 0; i < units.size(); ++i) {
        SCOPED_TRACE(i);
        const bool first = i == 0 || units[i - 1].first != units[i].first;
        const bool last = i + 1 == units.size() || units[i + 1].first != units[i].first;
        EXPECT_EQ(units[i].second.vobu_sri.prev_vobu == kNone, first);
        EXPECT_EQ(units[i].second.vobu_sri.next_vobu == kNone, last);
    }
}

} // namespace dvd_ifo_builder_menu_test
} // namespace pelvor
