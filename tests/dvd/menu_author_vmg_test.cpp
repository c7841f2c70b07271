// The disc's title menu: a three-title disc authored by pelvor-dvdtool author --menu from a
// template with a title page of three episode buttons, read by libdvdread (the VMG's menu
// chains and the page's buttons), played by libdvdnav and listed by lsdvd; a title page that
// cannot be played leaves the disc its ready-made menu, and a cancel while the title menu is
// made writes nothing. The title sets' root menus offer a way back to the title menu only on a
// disc that is to have one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include <unistd.h>

#include "dvd/authoring/dvd_folder_author.h"
#include "dvd/authoring/input_titleset.h"
#include "dvd/authoring/menu_encoding_run.h"
#include "dvd/authoring/titleset_menu_encoding.h"
#include "dvd/ifo/ifo.h"
#include "dvd/menu/menu_page_builder.h"
#include "dvd/menu/sample_template.h"
#include "dvd/mux/chapter_collection.h"
#include "dvd/mux/dvd_ifo_builder.h"
#include "dvd/mux/vob_mux_titleset.h"
#include "tests/common/made_once.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"
#include "tests/dvd/cancel_once_written.h"
#include "tests/dvd/dvdnav_walk.h"
#include "tests/dvd/libdvdread_peer.h"
#include "tests/dvd/menu_template_example.h"
#include "tests/dvd/nav_pack_peer.h"
#include "tests/dvd/titleset_domain.h"
#include "tools/dvdtool/plan_command.h"

extern "C" {
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/nav_read.h>
#include <dvdread/nav_types.h>
}

namespace pelvor::test {
namespace menu_author_vmg_test {

namespace fs = std::filesystem;

// Gives button `index` of `page` a new role, and the label drawn for it the same.
void Relabel(TMenu_Scene& page, int index, EMenuLocation location, int param, const char* text) {
    TMenu_Button& button = *page.buttons.Items(index);
    button.Setlocation(location);
    button.Setparam(param);
    button.Setvalue("mask.png");
    // The sample draws button i's label in block i + 1, after the background.
    TMenu_Block& block = *page.blocks.Items(index + 1);
    block.Setparam(param);
    TMenu_Graphic& label = *block.Gfx.Gfx(0);
    label.SetLocation(location);
    label.Setparam(param);
    label.Setvalue(text);
}

// The sample's root page (Play, Chapters, Settings) turned into a page whose buttons play the
// title set and go back to the title menu, beside a title page of three episode buttons; one
// short part each, buttons from a four-colour mask. With `with_title_page` false the title
// page is left out, with `playable` false it cannot be played.
std::unique_ptr<Tmenu_Template> VmgTemplate(const fs::path& folder, bool with_title_page,
                                            bool playable = true) {
    auto t = BuildSampleMenuTemplate(false);
    t->Path = folder.string() + "/";
    t->file_name = (folder / "menus.ini").string();
    while (t->pages.Count() > 1)
        t->pages.Delete(1); // the chapter and settings pages: not what is looked at here
    TMenu_Scene& root = *t->pages.Page(0);
    root.Setintro_duration(0);
    root.Setmain_duration(0.48);
    root.Setoutro_duration(0);
    Relabel(root, 0, ML_RESUME, 0, "Play");
    Relabel(root, 2, ML_BACK, 0, "Titles");
    if (!with_title_page) return t;
    TMenu_Scene& titles = t->pages.Add();
    titles.Assign(root);
    titles.Setname("Titles");
    titles.Setstyle(MNUS_TITLE);
    titles.blocks.Items(0)->Gfx.Gfx(1)->Setvalue("Titles"); // the page's title
    const char* const names[] = {"Episode 1", "Episode 2", "Episode 3"};
    for (int b = 0; b < 3; ++b)
        Relabel(titles, b, ML_PLAY_EPISODE, b, names[b]);
    if (!playable) titles.SetWidth(0);
    return t;
}

struct VmgIfo {
    explicit VmgIfo(const fs::path& disc)
        : dvd(testing::OpenDvdQuietly(disc), &DVDClose),
          vmg(dvd ? ifoOpen(dvd.get(), 0) : nullptr, &ifoClose) {}
    std::unique_ptr<dvd_reader_t, void (*)(dvd_reader_t*)> dvd;
    std::unique_ptr<ifo_handle_t, void (*)(ifo_handle_t*)> vmg;
};

#ifdef PELVOR_DVDTOOL
// Two discs of the same three 2 s titles: disc/ with the title menu, failed/ authored from a
// template whose title page cannot be played (the tool's output kept in failed.log; it exits
// 3, the disc authored without the menu).
const fs::path& Discs() {
    static const fs::path root = fs::path(PELVOR_BINARY_DIR) / "tests" / "menu_author_vmg_v4";
    MakeOnceUnderLock(root, [](const fs::path& f) {
        fs::create_directories(f);
        DrawFourColourMask(f / "mask.png");
        RunPeerOrThrow(
            "ffmpeg -nostdin -y -v error -f lavfi -i testsrc=duration=2:rate=25:size=720x576 "
            "-f lavfi -i sine=duration=2 -ac 2 -target pal-dvd " +
            Quote(f / "title.mpg"));
        const std::string titles = " " + Quote(f / "title.mpg") + " " + Quote(f / "title.mpg") +
                                   " " + Quote(f / "title.mpg");
        for (const bool playable : {true, false}) {
            const fs::path ini = f / (playable ? "menus.ini" : "unplayable.ini");
            auto t = VmgTemplate(f, true, playable);
            t->file_name = ini.string();
            if (!t->SaveToFile()) throw std::runtime_error("cannot save the menu template");
            const fs::path disc = f / (playable ? "disc" : "failed");
            fs::create_directories(disc);
            const Result authored = RunPeer(std::string(PELVOR_DVDTOOL) + " author --menu " +
                                            Quote(ini) + " " + Quote(disc) + titles);
            if (authored.Status != (playable ? 0 : 3))
                throw std::runtime_error("author: " + authored.Output);
            std::ofstream(f / (playable ? "disc.log" : "failed.log")) << authored.Output;
        }
        RunPeerOrThrow("touch " + Quote(f / "complete"));
    });
    return root;
}

// VIDEO_TS.IFO holds the title menu: entry 0x82 first, the page's chains with its cells, and
// in its main chain the three lines that highlight the episode of the title just played.
// Made before the test shards, which read them side by side (see shared_fixtures_test.cpp).
TEST(DvdSharedFixtures, MenuAuthorVmgDiscs) {
    EXPECT_TRUE(fs::exists(Discs() / "complete"));
}

TEST(MenuAuthorVmg, VideoTsIfoHoldsTheTitleMenu) {
    const fs::path videoTs = Discs() / "disc" / "VIDEO_TS";
    TIfo ours;
    ours.LoadFromFile(videoTs / "VIDEO_TS.IFO");
    ASSERT_TRUE(ours.GoodIFO());
    testing::ExpectSameAsLibdvdread(ours, videoTs, 0);

    const VmgIfo ifo(Discs() / "disc");
    ASSERT_NE(ifo.vmg, nullptr);
    ASSERT_NE(ifo.vmg->tt_srpt, nullptr);
    EXPECT_EQ(ifo.vmg->tt_srpt->nr_of_srpts, 3);
    ASSERT_NE(ifo.vmg->pgci_ut, nullptr);
    ASSERT_GE(ifo.vmg->pgci_ut->nr_of_lus, 1);
    const pgcit_t& chains = *ifo.vmg->pgci_ut->lu[0].pgcit;
    ASSERT_GE(chains.nr_of_pgci_srp, 4); // title menu, the two dispatch chains, the page
    EXPECT_EQ(chains.pgci_srp[0].entry_id, 0x82);
    int pages = 0;
    for (int i = 0; i < chains.nr_of_pgci_srp; ++i) {
        const pgc_t* pgc = chains.pgci_srp[i].pgc;
        if (!pgc || pgc->nr_of_cells == 0) continue;
        SCOPED_TRACE(i);
        ++pages;
        ASSERT_NE(pgc->command_tbl, nullptr);
        EXPECT_EQ(pgc->command_tbl->nr_of_pre, 3 + 3 + 3);
        EXPECT_EQ(pgc->command_tbl->nr_of_post, 2);
    }
    EXPECT_EQ(pages, 1);
}

// Every NAV pack of VIDEO_TS.VOB carries the page's three episode buttons, each with a
// command, inside the frame and linked only among themselves.
TEST(MenuAuthorVmg, TheTitleMenusNavPacksCarryThreeButtons) {
    const std::vector<std::uint8_t> vob =
        testing::ReadVobFile(Discs() / "disc" / "VIDEO_TS" / "VIDEO_TS.VOB");
    const std::vector<std::uint32_t> navs = testing::NavPackSectors(vob);
    ASSERT_FALSE(navs.empty());
    for (const std::uint32_t sector : navs) {
        SCOPED_TRACE(sector);
        ASSERT_LE((sector + 1) * 2048ull, vob.size());
        pci_t pci{};
        navRead_PCI(&pci, const_cast<std::uint8_t*>(vob.data() + sector * 2048ull + 0x2D));
        ASSERT_EQ(pci.hli.hl_gi.btn_ns, 3);
        for (int b = 0; b < 3; ++b) {
            SCOPED_TRACE(b);
            const btni_t& button = pci.hli.btnit[b];
            EXPECT_LT(button.x_start, button.x_end);
            EXPECT_LT(button.x_end, 720u);
            EXPECT_LT(button.y_end, 576u);
            for (const int link :
                 {int(button.up), int(button.down), int(button.left), int(button.right)}) {
                EXPECT_GE(link, 1);
                EXPECT_LE(link, 3);
            }
            const auto& bytes = button.cmd.bytes;
            EXPECT_TRUE(std::any_of(std::begin(bytes), std::end(bytes), [](auto v) { return v; }));
        }
    }
}

// The first title started in a walk; 0 for none.
int FirstTitle(const testing::DiscWalk& walk) {
    return walk.titles.empty() ? 0 : walk.titles.front();
}

// The disc starts at the title menu. Episode 2 leads to title set 2's menu, whose Play button
// plays title 2; its Titles button returns to the title menu, where episode 3 leads on to
// title 3.
TEST(MenuAuthorVmg, TheSecondEpisodeButtonPlaysTitle2) {
    const testing::DiscWalk episode = testing::WalkPressingButtons(Discs() / "disc", {2, 1}, 8);
    ASSERT_TRUE(episode.error.empty()) << episode.error;
    ASSERT_FALSE(episode.cells.empty());
    EXPECT_TRUE(episode.cells.front().in_vmg_menu);
    EXPECT_EQ(FirstTitle(episode), 2);

    const testing::DiscWalk back = testing::WalkPressingButtons(Discs() / "disc", {2, 2, 3, 1}, 12);
    ASSERT_TRUE(back.error.empty()) << back.error;
    const auto in_vmg = std::count_if(back.cells.begin(), back.cells.end(),
                                      [](const testing::PlayedCell& c) { return c.in_vmg_menu; });
    EXPECT_GE(in_vmg, 2);
    EXPECT_EQ(FirstTitle(back), 3);
}

TEST(MenuAuthorVmg, LsdvdAndFfprobeReadTheDisc) {
    const Result listing = RunPeer("lsdvd " + Quote(Discs() / "disc"));
    ASSERT_EQ(listing.Status, 0) << listing.Output;
    EXPECT_NE(listing.Output.find("Title: 03"), std::string::npos) << listing.Output;
    EXPECT_EQ(listing.Output.find("Title: 04"), std::string::npos) << listing.Output;
    const Result menu = RunPeer(
        "ffprobe -v error -show_entries stream=codec_name,width,height,r_frame_rate -of csv=p=0 " +
        Quote(Discs() / "disc" / "VIDEO_TS" / "VIDEO_TS.VOB"));
    ASSERT_EQ(menu.Status, 0) << menu.Output;
    EXPECT_NE(menu.Output.find("mpeg2video,720,576,25/1"), std::string::npos) << menu.Output;
    EXPECT_NE(menu.Output.find("dvd_subtitle"), std::string::npos) << menu.Output;
}

// A title page that cannot be played is reported, and the disc is written with the
// ready-made menu: lsdvd lists its titles, and the title sets' Titles button still leads
// somewhere (the ready-made title menu enters title set 1's menu), so Play there plays title 1.
TEST(MenuAuthorVmg, ATitlePageThatCannotPlayLeavesTheReadyMadeMenu) {
    std::ifstream log(Discs() / "failed.log");
    const std::string output{std::istreambuf_iterator<char>(log), {}};
    EXPECT_NE(output.find("Error while encoding DVD menus"), std::string::npos) << output;
    EXPECT_NE(output.find("The disc is authored without its title menu"), std::string::npos)
        << output;
    EXPECT_NE(output.find("the title menu could not be made: the disc has the ready-made menu"),
              std::string::npos)
        << output;

    const fs::path videoTs = Discs() / "failed" / "VIDEO_TS";
    EXPECT_EQ(fs::file_size(videoTs / "VIDEO_TS.VOB"), fs::file_size(ReadyMadeVobPath(true)));
    const VmgIfo ifo(Discs() / "failed");
    ASSERT_NE(ifo.vmg, nullptr);
    ASSERT_NE(ifo.vmg->pgci_ut, nullptr);
    const pgcit_t& chains = *ifo.vmg->pgci_ut->lu[0].pgcit;
    ASSERT_EQ(chains.nr_of_pgci_srp, 3);
    EXPECT_EQ(chains.pgci_srp[0].entry_id, 0x82);

    const Result listing = RunPeer("lsdvd " + Quote(Discs() / "failed"));
    ASSERT_EQ(listing.Status, 0) << listing.Output;
    EXPECT_NE(listing.Output.find("Title: 03"), std::string::npos) << listing.Output;

    const testing::DiscWalk walk = testing::WalkPressingButtons(Discs() / "failed", {2, 1}, 8);
    ASSERT_TRUE(walk.error.empty()) << walk.error;
    EXPECT_EQ(FirstTitle(walk), 1);
}

// Cancelling the author while it makes the title menu (a page of ten minutes) writes nothing:
// the folder it would replace stays as it was.
TEST(MenuAuthorVmg, CancellingTheAuthorDuringTheTitleMenuKeepsTheFolder) {
    ScratchFolder dir;
    DrawFourColourMask(dir / "mask.png");
    auto menus = VmgTemplate(dir.path(), true);
    menus->pages.get_page(MNUS_TITLE, 0)->Setmain_duration(600);
    Tinput_titlesets project;
    project.Setmenu_template(menus.get());
    std::string error;
    ASSERT_TRUE(AddPlanTitle(project, (Discs() / "title.mpg").string(), error)) << error;

    const fs::path out = dir / "disc";
    fs::create_directories(out / "VIDEO_TS");
    std::ofstream(out / "VIDEO_TS" / "VIDEO_TS.IFO") << "earlier disc";
    // The author writes the new folder beside the old one until it is whole.
    const fs::path partial = out / ("VIDEO_TS.pelvor-partial-" + std::to_string(::getpid()));
    TDvdFolderAuthor author;
    EXPECT_FALSE(dvd_test::RunCancelledOnceWritten(
        partial / "VIDEO_TS.VOB", [&] { author.Cancel(); },
        [&] { return author.Author(project, TDvdAuthorSettings(), out); }));
    EXPECT_EQ(FileContent(out / "VIDEO_TS" / "VIDEO_TS.IFO"), "earlier disc");
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_EQ(std::distance(fs::directory_iterator(out / "VIDEO_TS"), fs::directory_iterator()), 1);
}
#endif

// A title set's root page keeps its button back to the title menu only when the template
// gives the disc a title menu.
TEST(MenuAuthorVmg, ARootPageLeadsToTheTitleMenuOnlyOnADiscWithOne) {
    for (const bool with_title_page : {true, false}) {
        SCOPED_TRACE(with_title_page);
        ScratchFolder dir;
        DrawFourColourMask(dir / "mask.png");
        TDVDMux4_IfoBuilder folder;
        folder.SetIFO_Path(dir.path().string());
        Tinput_titlesets project;
        Tinput_titleset& titleset = project.Add();
        project.Setmenu_template(VmgTemplate(dir.path(), with_title_page).get());
        TChapter_collection chapters;
        ASSERT_TRUE(EncodeTitlesetMenus(titleset, *folder.provide_titleset(1, false),
                                        *folder.provide_titleset(1, true), chapters));
        const TMenu_Scene* root =
            folder.provide_titleset(1, true)->menu_pages().get_page(MNUS_ROOT, 0);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->buttons.Gettype_count(ML_BACK), with_title_page ? 1 : 0);
        EXPECT_EQ(root->buttons.Gettype_count(ML_RESUME), 1);
    }
}

// Menu domain `slot` holding one page of `style` with buttons at `locations`, numbered and
// given its commands by the encoding run, its cells laid out as a mux would.
void AddMenuPage(TDVDMux4_IfoBuilder& builder, int slot, EMenuStyle style,
                 std::initializer_list<EMenuLocation> locations) {
    TV4Menu_Encoder pages;
    TMenu_Scene& page = pages.Add();
    page.Setstyle(style);
    page.Setmain_duration(0.48);
    int param = 0;
    for (const EMenuLocation location : locations) {
        // The run reads what a page offers from its graphics.
        page.blocks.Add().Gfx.Add().SetLocation(location);
        TMenu_Button& button = page.buttons.Add();
        button.Setlocation(location);
        button.Setparam(param++);
        button.SetBounds(100, 60 * param, 200, 40);
    }
    TDVDMux4_titleset& menu = *builder.provide_titleset(slot, true);
    ASSERT_TRUE(TMenuEncodingRun(pages).prepare_encoding(&menu));
    dvd_test::Domain cells(menu);
    cells.AddCell(menu.menu_pages().Page(0)->Base_VobID, 1, 1);
    cells.AddVobus(2);
    menu.video_sector_count = 1;
}

// An episode button leads to its title set's menu only when that menu has a root page to
// show; a title set with only other menu pages plays its title, since its menu would send
// the player straight back to the title menu.
TEST(MenuAuthorVmg, AnEpisodeOfATitleSetWithoutRootMenuPlaysTheTitle) {
    ScratchFolder scratch;
    const fs::path videoTs = scratch / "VIDEO_TS";
    fs::create_directories(videoTs);
    TDVDMux4_IfoBuilder builder;
    builder.SetIFO_Path(videoTs.string());
    for (int n = 1; n <= 2; ++n) {
        dvd_test::Domain title(*builder.provide_titleset(n, false));
        title.AddCell(1, 1, 0);
        title.AddVobus(4);
    }
    AddMenuPage(builder, 1, MNUS_ROOT, {ML_RESUME});
    AddMenuPage(builder, 2, MNUS_SETTINGS, {ML_SET_AUD});
    AddMenuPage(builder, 0, MNUS_TITLE, {ML_PLAY_EPISODE, ML_PLAY_EPISODE});
    ASSERT_TRUE(builder.Build_DVD());

    const VmgIfo ifo(scratch.path());
    ASSERT_NE(ifo.vmg, nullptr);
    ASSERT_NE(ifo.vmg->pgci_ut, nullptr);
    const pgcit_t& chains = *ifo.vmg->pgci_ut->lu[0].pgcit;
    const TMenu_Scene& page = *builder.provide_titleset(0, true)->menu_pages().Page(0);
    int links = 0;
    for (int i = 0; i < page.PGC_Count(); ++i) {
        const TInternal_PGC& chain = *page.PGC_List.PGC(i);
        if (chain.Action() != PGCA_LINKTITLE) continue;
        const int title = chain.Linked_PGC_Number();
        SCOPED_TRACE(title);
        ++links;
        ASSERT_LE(chain.PGC_Number(), chains.nr_of_pgci_srp);
        const pgc_command_tbl_t* commands =
            chains.pgci_srp[chain.PGC_Number() - 1].pgc->command_tbl;
        ASSERT_NE(commands, nullptr);
        ASSERT_EQ(commands->nr_of_post, 6);
        // Line 5 without direct play, line 6 with it: the title itself.
        const auto& menu_or_title = commands->post_cmds[4].bytes;
        const auto& the_title = commands->post_cmds[5].bytes;
        const bool same =
            std::equal(std::begin(menu_or_title), std::end(menu_or_title), std::begin(the_title));
        EXPECT_EQ(same, title == 2);
    }
    EXPECT_EQ(links, 2);
}

} // namespace menu_author_vmg_test
} // namespace pelvor::test
