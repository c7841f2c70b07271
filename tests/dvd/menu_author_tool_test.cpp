// Discs authored by pelvor-dvdtool author --menu from a saved template and a short title of
// two audio streams and four chapters, PAL and NTSC at 4:3 and at 16:9: libdvdread reads
// their menu chains as our model holds them and a sound button highlight in every menu NAV
// pack, dvdunauthor the chains' and buttons' commands, libdvdnav follows the buttons,
// spuunmux finds one sub-picture per page showing the codes our renderer gives the page,
// ffprobe and lsdvd read the menus and the title, ffmpeg finds the chapter page's tone. A
// template that cannot be read fails before anything is written; a page that cannot be played
// leaves the title set the ready-made menu.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>

#include "dvd/authoring/dvd_folder_author.h"
#include "dvd/authoring/input_titleset.h"
#include "dvd/authoring/menu_encoding_run.h"
#include "dvd/authoring/menu_page_encoder.h"
#include "dvd/authoring/titleset_menu_encoding.h"
#include "dvd/ifo/ifo.h"
#include "dvd/menu/menu_geometry.h"
#include "dvd/menu/menu_page_builder.h"
#include "dvd/menu/menu_scene_renderer.h"
#include "dvd/menu/sample_template.h"
#include "dvd/mux/dvd_ifo_builder.h"
#include "dvd/mux/vob_mux_titleset.h"
#include "foundation/format.h"
#include "media/still_picture_loader.h"
#include "media/streams/av_subtitle.h"
#include "picture/loaders/image_loaders.h"
#include "tests/common/made_once.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"
#include "tests/dvd/disc_checks.h"
#include "tests/dvd/dvdnav_walk.h"
#include "tests/dvd/dvdsub_peer.h"
#include "tests/dvd/dvdunauthor_reading.h"
#include "tests/dvd/libdvdread_peer.h"
#include "tests/dvd/menu_template_example.h"
#include "tests/dvd/nav_pack_peer.h"
#include "tests/dvd/vm_command_text.h"
#include "tests/dvd/vob_nav_checker.h"
#include "tools/dvdtool/plan_command.h"

extern "C" {
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/nav_read.h>
#include <dvdread/nav_types.h>
}

namespace pelvor::test {
namespace menu_author_tool_test {

#ifdef PELVOR_DVDTOOL
namespace fs = std::filesystem;

Result AuthorWithMenu(const std::string& arguments) {
    return RunPeer(std::string(PELVOR_DVDTOOL) + " author --menu " + arguments);
}

// The page of the short template that sounds a tone; the others have no sound.
constexpr EMenuStyle kSoundingPage = MNUS_CHAPTER;
constexpr int kToneHz = 440;

// The sample template with pages of one short part each, its root buttons drawn from a
// four-colour mask and its Play button playing all (a plain Play button has no command of
// its own), its chapter page sounding a tone (tone.flac: mono at 44.1 kHz, so that the page's
// sound is converted), saved as `folder`/menus.ini beside the sample's background picture.
void SaveShortTemplate(const fs::path& folder, bool playable_root = true) {
    DrawFourColourMask(folder / "mask.png");
    RunPeerOrThrow(
        "ffmpeg -nostdin -y -v error -f lavfi -i sine=frequency=" + std::to_string(kToneHz) +
        ":sample_rate=44100:duration=1 " + Quote(folder / "tone.flac"));
    SaveShortSampleTemplate(folder, [&](TMenu_Scene& page) {
        if (page.style() == kSoundingPage) page.audios.Add().Setvalue("tone.flac");
        if (page.style() != MNUS_ROOT) return;
        if (!playable_root) page.SetWidth(0);
        for (int b = 0; b < static_cast<int>(page.buttons.Count()); ++b)
            page.buttons.Items(b)->Setvalue("mask.png");
    });
}

// A disc of each TV system and title-set aspect the menus are authored for.
struct MenuDisc {
    const char* name;
    bool ntsc, wide;
    int Height() const { return ntsc ? 480 : 576; }
};

const MenuDisc kMenuDiscs[] = {{"pal", false, false},
                               {"ntsc", true, false},
                               {"pal_wide", false, true},
                               {"ntsc_wide", true, true}};

// A 6 s title of two audio streams in the disc's TV system.
std::string TitleEncode(const MenuDisc& disc, const fs::path& file) {
    const std::string frame = disc.ntsc ? "rate=30000/1001:size=720x480" : "rate=25:size=720x576";
    return "ffmpeg -nostdin -y -v error -f lavfi -i testsrc=duration=6:" + frame +
           " -f lavfi -i sine=duration=6 -f lavfi -i sine=frequency=880:duration=6 -map 0 -map 1 "
           "-map 2 -ac 2 -target " +
           (disc.ntsc ? "ntsc-dvd" : "pal-dvd") + (disc.wide ? " -aspect 16:9 " : " ") +
           Quote(file);
}

// The later chapters' starts: four chapters in all.
const std::vector<double> kChapterTimes = {1.5, 3, 4.5};

// The options the disc is authored with, before OUT_DIR.
std::string AuthorOptions(const MenuDisc& disc) {
    std::string options = std::string(disc.ntsc ? " --ntsc" : "") + (disc.wide ? " --wide" : "");
    for (std::size_t i = 0; i < kChapterTimes.size(); ++i)
        options += (i ? "," : " --chapters ") + Format("%g", kChapterTimes[i]);
    return options + " ";
}

// The folder holding the authored disc (disc/VIDEO_TS), its template and title beside it.
fs::path DiscRoot(const MenuDisc& disc) {
    const fs::path root =
        fs::path(PELVOR_BINARY_DIR) / "tests" / (std::string("menu_author_disc_v6_") + disc.name);
    MakeOnceUnderLock(root, [&](const fs::path& f) {
        fs::create_directories(f / "disc");
        SaveShortTemplate(f);
        RunPeerOrThrow(TitleEncode(disc, f / "title.mpg"));
        const Result authored = AuthorWithMenu(Quote(f / "menus.ini") + AuthorOptions(disc) +
                                               Quote(f / "disc") + " " + Quote(f / "title.mpg"));
        if (authored.Status != 0) throw std::runtime_error("author: " + authored.Output);
        RunPeerOrThrow("touch " + Quote(f / "complete"));
    });
    return root;
}

fs::path Folder(const MenuDisc& disc) {
    return DiscRoot(disc) / "disc";
}

fs::path VideoTs(const MenuDisc& disc) {
    return Folder(disc) / "VIDEO_TS";
}

struct TitleSetIfo {
    explicit TitleSetIfo(const MenuDisc& disc)
        : dvd(testing::OpenDvdQuietly(Folder(disc)), &DVDClose),
          vts(dvd ? ifoOpen(dvd.get(), 1) : nullptr, &ifoClose) {}
    std::unique_ptr<dvd_reader_t, void (*)(dvd_reader_t*)> dvd;
    std::unique_ptr<ifo_handle_t, void (*)(ifo_handle_t*)> vts;
};

// Made before the test shards, which read them side by side (see shared_fixtures_test.cpp).
TEST(DvdSharedFixtures, MenuAuthorDiscs) {
    for (const MenuDisc& disc : kMenuDiscs)
        EXPECT_TRUE(fs::exists(VideoTs(disc))) << disc.name;
}

class MenuAuthorDisc : public ::testing::TestWithParam<MenuDisc> {};

INSTANTIATE_TEST_SUITE_P(Discs, MenuAuthorDisc, ::testing::ValuesIn(kMenuDiscs),
                         [](const auto& info) { return std::string(info.param.name); });

// The title set's menu chains as libdvdread reads them equal our model's: a root menu entry
// with commands and one chain with cells and commands for each of the three pages.
TEST_P(MenuAuthorDisc, TheMenuChainsReadAsOurModelHoldsThem) {
    TIfo ours;
    ours.LoadFromFile(VideoTs(GetParam()) / "VTS_01_0.IFO");
    ASSERT_TRUE(ours.GoodIFO());
    testing::ExpectSameAsLibdvdread(ours, VideoTs(GetParam()), 1);

    const TitleSetIfo ifo(GetParam());
    ASSERT_NE(ifo.vts, nullptr);
    ASSERT_NE(ifo.vts->pgci_ut, nullptr);
    ASSERT_GE(ifo.vts->pgci_ut->nr_of_lus, 1);
    const pgcit_t& chains = *ifo.vts->pgci_ut->lu[0].pgcit;
    int roots = 0, pages = 0;
    for (int i = 0; i < chains.nr_of_pgci_srp; ++i) {
        SCOPED_TRACE(i);
        const pgci_srp_t& chain = chains.pgci_srp[i];
        ASSERT_NE(chain.pgc, nullptr);
        ASSERT_NE(chain.pgc->command_tbl, nullptr);
        const pgc_command_tbl_t& commands = *chain.pgc->command_tbl;
        roots += chain.entry_id == 0x83;
        if (chain.entry_id == 0x83) {
            EXPECT_GE(commands.nr_of_pre, 2);
        }
        if (chain.pgc->nr_of_cells == 0) continue;
        ++pages;
        EXPECT_GT(commands.nr_of_pre, 0);
        EXPECT_GT(commands.nr_of_post, 0);
    }
    EXPECT_EQ(roots, 1);
    EXPECT_EQ(pages, 3);
}

struct ButtonBox {
    unsigned left, top, right, bottom;
};

// A button of the sample's 1024 x 576 canvas on the disc's 720-wide sub-picture frame: left,
// top, width and height scaled each, right and bottom clipped inside.
ButtonBox OnFrame(const ButtonBox& canvas, const MenuDisc& disc) {
    const auto scaled = [](unsigned v, double scale) {
        return unsigned(RoundToMenuCoordinate(v * scale));
    };
    const double sx = 720.0 / 1024, sy = disc.Height() / 576.0;
    const unsigned left = scaled(canvas.left, sx), top = scaled(canvas.top, sy);
    return {left, top, left + scaled(canvas.right - canvas.left, sx) - 1,
            top + scaled(canvas.bottom - canvas.top, sy) - 1};
}

// The sample's buttons on its canvas: the root page (VOB 1) has its three, drawn from masks;
// the chapter page (VOB 2) the first four of its six for the four chapters, each the extent
// of its label's text, so only known to lie inside the label's box.
struct ExpectedButtons {
    std::vector<ButtonBox> boxes;
    bool exact = true;
};

ExpectedButtons ExpectedButtonsOf(int vob, const MenuDisc& disc) {
    static const std::vector<ButtonBox> root = {
        {112, 460, 352, 520}, {392, 460, 632, 520}, {672, 460, 912, 520}};
    static const std::vector<ButtonBox> chapter_labels = {
        {112, 277, 352, 317}, {392, 277, 632, 317}, {672, 277, 912, 317}, {112, 457, 352, 497}};
    ExpectedButtons expected;
    expected.exact = vob == 1;
    for (const ButtonBox& box : vob == 1   ? root
                                : vob == 2 ? chapter_labels
                                           : std::vector<ButtonBox>{})
        expected.boxes.push_back(OnFrame(box, disc));
    return expected;
}

// Every menu VOBU's PCI highlights its page's buttons inside the frame, linked only to
// buttons of its page, each with a command and a selection colour.
TEST_P(MenuAuthorDisc, EveryMenuNavPackCarriesItsPagesButtons) {
    const std::vector<std::uint8_t> vob =
        testing::ReadVobFile(VideoTs(GetParam()) / "VTS_01_0.VOB");
    const std::vector<std::uint32_t> navs = testing::NavPackSectors(vob);
    ASSERT_FALSE(navs.empty());
    const unsigned height = unsigned(GetParam().Height());
    for (const std::uint32_t sector : navs) {
        SCOPED_TRACE(sector);
        ASSERT_LE((sector + 1) * 2048ull, vob.size());
        testing::VobSector copy;
        std::copy_n(vob.data() + sector * 2048ull, copy.size(), copy.begin());
        pci_t pci{};
        dsi_t dsi{};
        navRead_PCI(&pci, copy.data() + 0x2D);
        navRead_DSI(&dsi, copy.data() + 0x407);
        const int buttons = pci.hli.hl_gi.btn_ns;
        ASSERT_GE(buttons, 1);
        ASSERT_LE(buttons, 36);
        const ExpectedButtons expected = ExpectedButtonsOf(dsi.dsi_gi.vobu_vob_idn, GetParam());
        if (!expected.boxes.empty()) {
            ASSERT_EQ(std::size_t(buttons), expected.boxes.size());
        }
        for (int b = 0; b < buttons; ++b) {
            SCOPED_TRACE(b);
            const btni_t& button = pci.hli.btnit[b];
            if (!expected.boxes.empty()) {
                const ButtonBox& box = expected.boxes[std::size_t(b)];
                if (expected.exact) {
                    EXPECT_EQ(button.x_start, box.left);
                    EXPECT_EQ(button.y_start, box.top);
                    EXPECT_EQ(button.x_end, box.right);
                    EXPECT_EQ(button.y_end, box.bottom);
                } else {
                    EXPECT_GE(button.x_start, box.left);
                    EXPECT_GE(button.y_start, box.top);
                    EXPECT_LE(button.x_end, box.right);
                    EXPECT_LE(button.y_end, box.bottom);
                }
                EXPECT_EQ(button.auto_action_mode, 0u);
            }
            EXPECT_LT(button.x_start, button.x_end);
            EXPECT_LT(button.x_end, 720u);
            EXPECT_LT(button.y_start, button.y_end);
            EXPECT_LT(button.y_end, height);
            for (const int link :
                 {int(button.up), int(button.down), int(button.left), int(button.right)}) {
                EXPECT_GE(link, 1);
                EXPECT_LE(link, buttons);
            }
            const auto& bytes = button.cmd.bytes;
            EXPECT_TRUE(std::any_of(std::begin(bytes), std::end(bytes), [](auto v) { return v; }));
            ASSERT_GE(button.btn_coln, 1);
            EXPECT_NE(pci.hli.btn_colit.btn_coli[button.btn_coln - 1][0], 0u);
        }
    }
}

// One sub-picture unit per menu page: as many as the menu chains play distinct VOBs.
TEST_P(MenuAuthorDisc, SpuunmuxFindsOneSubpicturePerPage) {
    const TitleSetIfo ifo(GetParam());
    ASSERT_NE(ifo.vts, nullptr);
    ASSERT_NE(ifo.vts->pgci_ut, nullptr);
    const pgcit_t& chains = *ifo.vts->pgci_ut->lu[0].pgcit;
    std::set<int> vobs;
    for (int i = 0; i < chains.nr_of_pgci_srp; ++i) {
        const pgc_t* pgc = chains.pgci_srp[i].pgc;
        for (int c = 0; pgc && pgc->cell_position && c < pgc->nr_of_cells; ++c)
            vobs.insert(pgc->cell_position[c].vob_id_nr);
    }
    EXPECT_EQ(vobs.size(), 3u);
    ScratchFolder out;
    const Result extracted = RunPeer(
        "cd " + Quote(out.path()) + " && spuunmux -F " + (GetParam().ntsc ? "NTSC" : "PAL") +
        " -o page " + Quote(VideoTs(GetParam()) / "VTS_01_0.VOB") + " && cat page.xml");
    ASSERT_EQ(extracted.Status, 0) << extracted.Output;
    std::size_t units = 0;
    for (std::size_t at = 0; (at = extracted.Output.find("<spu ", at)) != std::string::npos; ++at)
        ++units;
    EXPECT_EQ(units, vobs.size()) << extracted.Output;
}

// A page's sub-picture as our renderer makes it: a code per frame pixel, row after row,
// and the colour (0xAARRGGBB) of each code.
struct PageGrid {
    std::vector<std::uint8_t> codes;
    std::array<std::uint32_t, 4> colors{};
};

PageGrid RenderedGrid(TMenu_Scene& page, int height) {
    PageGrid grid;
    grid.codes.assign(std::size_t(kMenuSubpictureWidth) * height, 0);
    TMenu_Scene_Renderer renderer(page);
    std::int32_t failed = 0;
    TAVSubtitle sub;
    // The views the menu player asks for.
    if (!renderer.open(failed) || !renderer.Render_subtitle(sub, SDS_NARROW | SDS_WIDE))
        return grid;
    const AVSubtitleRect& rect = *sub.rects[0];
    std::memcpy(grid.colors.data(), rect.data[1], sizeof grid.colors);
    EXPECT_TRUE(rect.x >= 0 && rect.y >= 0 && rect.x + rect.w <= kMenuSubpictureWidth &&
                rect.y + rect.h <= height)
        << page.name() << ": the sub-picture leaves the frame";
    for (int y = 0; y < rect.h && rect.y + y < height; ++y)
        std::copy_n(rect.data[0] + std::size_t(y) * rect.linesize[0], rect.w,
                    grid.codes.begin() + std::size_t(rect.y + y) * kMenuSubpictureWidth + rect.x);
    sub.free_rect();
    return grid;
}

// Hands `use` the pages the command's menu run encodes for the disc, in their VOB order: the
// title set and its template read and set up as the command does, its pages built and
// prepared (chains numbered, button commands set) as the run does them.
void WithBuiltPages(const MenuDisc& disc, const std::function<void(TV4Menu_Encoder&)>& use) {
    // The command's picture loaders, which open the button masks.
    struct Loaders {
        Loaders() { RegisterPictureLoaders(); }
        ~Loaders() { ClearImageLoaders(); }
    } loaders;
    Tinput_titlesets project;
    Tmenu_Template menus;
    menus.file_name = (DiscRoot(disc) / "menus.ini").string();
    ASSERT_TRUE(menus.LoadFromFile(false));
    project.Setmenu_template(&menus);
    std::string error;
    ASSERT_TRUE(AddPlanTitle(project, (DiscRoot(disc) / "title.mpg").string(), error)) << error;
    TDvdAuthorSettings settings;
    settings.pal = !disc.ntsc;
    settings.wide = disc.wide;
    settings.chapter_times = kChapterTimes;
    ASSERT_TRUE(ApplyAuthorSettings(project, settings));

    ScratchFolder scratch;
    TDVDMux4_IfoBuilder folder;
    folder.SetIFO_Path(scratch.text());
    TDVDMux4_titleset& mux = *folder.provide_titleset(1, true);
    mux.SetPal(!disc.ntsc);
    TV4Menu_Encoder pages;
    PrepareMenuPages(pages, project.menu_template(), mux, mux);
    Tinput_titleset& set = *project.GetSegment(0);
    BuildTitlesetMenuPages(set, set.Chapters(), pages);
    ASSERT_TRUE(TMenuEncodingRun(pages).prepare_encoding());
    use(pages);
}

// The pages' grids drawn by our renderer, in VOB order.
std::vector<PageGrid> PageGrids(const MenuDisc& disc) {
    std::vector<PageGrid> grids;
    WithBuiltPages(disc, [&](TV4Menu_Encoder& pages) {
        for (int i = 0; i < static_cast<int>(pages.Count()); ++i)
            grids.push_back(RenderedGrid(*pages.Page(i), disc.Height()));
    });
    return grids;
}

// dvdunauthor reads every chain's pre and post commands, cells and, on each page, the button
// commands as we wrote them into the IFO and the NAV packs; and on each page's main chain
// the commands our model's page gives its buttons.
TEST_P(MenuAuthorDisc, DvdunauthorReadsOurChainsAndButtonCommands) {
    testing::ExpectDvdunauthorReadsOurChains(Folder(GetParam()));

    ScratchFolder work;
    const std::vector<testing::ReadChain> read =
        testing::ReadWithDvdunauthor(Folder(GetParam()), work.path());
    WithBuiltPages(GetParam(), [&](TV4Menu_Encoder& pages) {
        ASSERT_EQ(pages.Count(), 3u);
        for (int i = 0; i < static_cast<int>(pages.Count()); ++i) {
            TMenu_Scene& page = *pages.Page(i);
            SCOPED_TRACE(page.name());
            const std::string where =
                "titleset 1 menu " + std::to_string(page.PGC_List.Get_PGC_Number(MNUP_MAIN));
            const auto chain = std::find_if(read.begin(), read.end(),
                                            [&](const auto& c) { return c.where == where; });
            ASSERT_NE(chain, read.end()) << where;
            std::vector<std::string> commands;
            for (int b = 0; b < static_cast<int>(page.buttons.Count()); ++b)
                commands.push_back(testing::DvdunauthorText({&page.buttons.Items(b)->Command, 1}));
            EXPECT_EQ(chain->buttons, commands) << where;
        }
    });
}

// The menu domain's palette for spuunmux: a "RRGGBB" line per entry of the colour table of
// the title set's first menu chain with cells (every menu chain holds the domain's).
std::string MenuPaletteLines(const MenuDisc& disc) {
    TIfo ours;
    ours.LoadFromFile(VideoTs(disc) / "VTS_01_0.IFO");
    TMenu_Program_Chain_Table& chains = ours.VTSM_PGCI_UT_Table();
    for (int i = 0; i < chains.PGC_Tables_Count(); ++i) {
        const TPGC_Table& chain = *chains.GetPGC_Tables(i);
        if (chain.NumberOfCells() == 0) continue;
        std::string lines;
        for (int entry = 0; entry < 16; ++entry) {
            const std::uint32_t rgb = chain.GetCLUTAsRGB(entry); // R + 256 G + 65536 B
            lines += Format("%.2x%.2x%.2x\n", rgb & 0xFF, (rgb >> 8) & 0xFF, rgb >> 16);
        }
        return lines;
    }
    ADD_FAILURE() << "no menu chain with cells";
    return {};
}

// Expects the picture spuunmux made of a page's sub-picture, in the domain's palette, to
// show the grid: transparent where the grid's code is transparent, elsewhere nearest to the
// colour of the grid's code among the page's colours (codes of one colour cannot be told
// apart).
void ExpectPictureShowsGrid(const PageGrid& grid, const test::PeerPicture& picture) {
    ASSERT_TRUE(picture.error.empty()) << picture.error;
    ASSERT_EQ(picture.pixels.size(), grid.codes.size());
    const auto shownColor = [&](std::uint32_t pixel) {
        std::uint32_t nearest = 0;
        int best = INT_MAX;
        for (const std::uint32_t color : grid.colors)
            if (color >> 24 && test::ColorDistance(pixel, color) < best)
                best = test::ColorDistance(pixel, color), nearest = color;
        return nearest & 0xFFFFFF;
    };
    std::size_t wrong = 0, first_wrong = 0;
    for (std::size_t i = 0; i < grid.codes.size(); ++i) {
        const std::uint32_t expected = grid.colors[grid.codes[i]];
        const std::uint32_t pixel = picture.pixels[i];
        const bool visible = expected >> 24 != 0;
        const bool right = visible == (pixel >> 24 != 0) &&
                           (!visible || shownColor(pixel) == (expected & 0xFFFFFF));
        if (!right && wrong++ == 0) first_wrong = i;
    }
    EXPECT_EQ(wrong, 0u) << "first at " << first_wrong % kMenuSubpictureWidth << ","
                         << first_wrong / kMenuSubpictureWidth << " of code "
                         << int(grid.codes[first_wrong]);
}

// Each page's sub-picture unit, as spuunmux extracts it in full frame, shows the grid our
// renderer makes of that page; spuunmux writes no picture of a unit with nothing to show.
TEST_P(MenuAuthorDisc, SpuunmuxCodesEqualThePagesGrids) {
    const std::vector<PageGrid> grids = PageGrids(GetParam());
    ScratchFolder out;
    std::ofstream(out / "palette.rgb") << MenuPaletteLines(GetParam());
    const Result extracted = RunPeer(
        "cd " + Quote(out.path()) + " && spuunmux -f -F " + (GetParam().ntsc ? "NTSC" : "PAL") +
        " -p palette.rgb -o page " + Quote(VideoTs(GetParam()) / "VTS_01_0.VOB"));
    ASSERT_EQ(extracted.Status, 0) << extracted.Output;
    pugi::xml_document units;
    ASSERT_TRUE(units.load_file((out / "page.xml").c_str()));
    std::size_t page = 0;
    for (const pugi::xml_node& unit : units.child("subpictures").child("stream").children("spu")) {
        SCOPED_TRACE(page);
        ASSERT_LT(page, grids.size());
        const PageGrid& grid = grids[page++];
        const std::string image = unit.attribute("image").value();
        const bool anything_shown = std::any_of(grid.codes.begin(), grid.codes.end(),
                                                [&](auto code) { return grid.colors[code] >> 24; });
        if (image.empty()) {
            EXPECT_FALSE(anything_shown);
        } else {
            ExpectPictureShowsGrid(grid, test::LoadPeerPicture((out / image).string()));
        }
    }
    EXPECT_EQ(page, grids.size());
}

// The menu chains libdvdnav plays in turn, up to the first title cell.
std::vector<int> MenuChainsUntilTitle(const testing::DiscWalk& walk) {
    std::vector<int> chains;
    for (const testing::PlayedCell& cell : walk.cells) {
        if (cell.title != 0) break;
        if (chains.empty() || chains.back() != cell.chain) chains.push_back(cell.chain);
    }
    return chains;
}

// On the root page (buttons Play all, Chapters, Settings) the chapter button leads to the
// chapter page, whose second button plays title 1 from chapter 2. On the settings page (Audio
// 1, Audio 2, Back: no subtitle to choose) the second button highlights Back and makes the
// title play audio stream 2, and Back returns to the root page. Every page opens on its
// default button (each page's first): the button pressed on the page before never carries
// over as a number.
TEST_P(MenuAuthorDisc, LibdvdnavFollowsTheMenuButtons) {
    const testing::DiscWalk chapter = testing::WalkPressingButtons(Folder(GetParam()), {2, 2}, 12);
    ASSERT_TRUE(chapter.error.empty()) << chapter.error;
    const std::vector<int> menus = MenuChainsUntilTitle(chapter);
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_NE(menus[0], menus[1]);
    const auto title = std::find_if(chapter.cells.begin(), chapter.cells.end(),
                                    [](const testing::PlayedCell& c) { return c.title != 0; });
    ASSERT_NE(title, chapter.cells.end());
    EXPECT_EQ(title->title, 1);
    EXPECT_EQ(title->chapter, 2);
    EXPECT_EQ(chapter.cells[0].button, 1) << "the root page at first play";
    const auto chapter_page =
        std::find_if(chapter.cells.begin(), title,
                     [&](const testing::PlayedCell& c) { return c.chain == menus[1]; });
    ASSERT_NE(chapter_page, title);
    EXPECT_EQ(chapter_page->button, 1) << "the chapter page, entered by the root's button 2";
    const auto root_again = std::find_if(title, chapter.cells.end(),
                                         [](const testing::PlayedCell& c) { return c.title == 0; });
    ASSERT_NE(root_again, chapter.cells.end()) << "the disc returns to its menu";
    EXPECT_EQ(root_again->chain, menus[0]);
    EXPECT_EQ(root_again->button, 1) << "the root page after the chapter page's button 2";

    // Settings, Audio 2, Back, then Play all on the root page.
    const testing::DiscWalk back =
        testing::WalkPressingButtons(Folder(GetParam()), {3, 2, 3, 1}, 6);
    ASSERT_TRUE(back.error.empty()) << back.error;
    ASSERT_EQ(back.cells.size(), 6u);
    const int root = menus[0];
    EXPECT_EQ(back.cells[0].chain, root);
    const int settings = back.cells[1].chain;
    EXPECT_NE(settings, root);
    EXPECT_EQ(back.cells[1].title, 0);
    EXPECT_EQ(back.cells[2].chain, settings);
    EXPECT_EQ(back.cells[2].button, 3);
    EXPECT_EQ(back.cells[1].button, 1) << "the settings page's audio 1, the stream playing";
    EXPECT_EQ(back.cells[3].chain, root);
    EXPECT_EQ(back.cells[3].title, 0);
    EXPECT_EQ(back.cells[3].button, 1) << "the root page after the settings page's Back";
    EXPECT_EQ(back.cells[4].title, 1);
    EXPECT_EQ(back.cells[4].chapter, 1);
    EXPECT_EQ(back.cells[4].audio_stream, 1);
}

// The menus in the disc's frame and rate, with their sub-pictures, over the pages' rounded
// lengths, in the pixel aspect of the template's 16:9 pages on the DVD frame, also on a 4:3
// disc (whose title stays 4:3); the title's two stereo AC-3 streams; lsdvd lists the title
// with its chapters.
TEST_P(MenuAuthorDisc, FfprobeAndLsdvdReadTheMenusAndTheTitle) {
    const MenuDisc& disc = GetParam();
    // One ffprobe per VOB; the menus' video line ends with the pictures ffprobe counted.
    const Result menus =
        RunPeer("ffprobe -v error -count_frames -show_entries "
                "stream=codec_name,width,height,r_frame_rate,sample_aspect_ratio,nb_read_frames "
                "-of csv=p=0 " +
                Quote(VideoTs(disc) / "VTS_01_0.VOB"));
    ASSERT_EQ(menus.Status, 0) << menus.Output;
    const char* const pixel_aspects[2][2] = {{"16:15", "64:45"}, {"8:9", "32:27"}};
    const std::string video = std::string("mpeg2video,720,") + std::to_string(disc.Height()) + "," +
                              pixel_aspects[disc.ntsc][1] + (disc.ntsc ? ",30000/1001" : ",25/1");
    EXPECT_NE(menus.Output.find(video), std::string::npos) << menus.Output;
    const Result title = RunPeer("ffprobe -v error -show_entries "
                                 "stream=codec_name,sample_aspect_ratio,channels -of csv=p=0 " +
                                 Quote(VideoTs(disc) / "VTS_01_1.VOB"));
    ASSERT_EQ(title.Status, 0) << title.Output;
    EXPECT_NE(
        title.Output.find(std::string("mpeg2video,") + pixel_aspects[disc.ntsc][disc.wide] + ","),
        std::string::npos)
        << title.Output;
    EXPECT_NE(menus.Output.find("dvd_subtitle"), std::string::npos) << menus.Output;
    // Each page's 0.48 s part rounded to whole GOPs: one of 12 PAL or 15 NTSC pictures.
    std::string pictures; // the video line's sixth field
    if (const std::size_t line = menus.Output.find("mpeg2video,"); line != std::string::npos) {
        std::istringstream fields(menus.Output.substr(line));
        for (int field = 0; field < 6; ++field)
            std::getline(fields, pictures, ',');
    }
    EXPECT_EQ(std::atoi(pictures.c_str()), 3 * (disc.ntsc ? 15 : 12)) << menus.Output;
    const std::size_t stereo = title.Output.find("ac3,2");
    ASSERT_NE(stereo, std::string::npos) << title.Output;
    EXPECT_NE(title.Output.find("ac3,2", stereo + 1), std::string::npos) << title.Output;

    const Result listing = RunPeer("lsdvd " + Quote(Folder(disc)));
    ASSERT_EQ(listing.Status, 0) << listing.Output;
    EXPECT_NE(listing.Output.find("Title: 01"), std::string::npos) << listing.Output;
    EXPECT_NE(listing.Output.find("Chapters: 04"), std::string::npos) << listing.Output;
}

// A page's VOB cut out of the menu VOB, and the sector it starts at there.
struct PageVob {
    fs::path file;
    std::uint32_t first_sector = 0;
};

// The menu VOB cut into its pages' VOBs, each VOBU going to the VOB its NAV pack names:
// `into`/vob_N.vob by VOB id N.
std::map<int, PageVob> SplitMenuVob(const MenuDisc& disc, const fs::path& into) {
    const std::vector<std::uint8_t> vob = testing::ReadVobFile(VideoTs(disc) / "VTS_01_0.VOB");
    const std::vector<std::uint32_t> navs = testing::NavPackSectors(vob);
    std::map<int, PageVob> files;
    for (std::size_t i = 0; i < navs.size(); ++i) {
        const std::size_t begin = navs[i] * 2048ull;
        const std::size_t end = i + 1 < navs.size() ? navs[i + 1] * 2048ull : vob.size();
        if (end > vob.size() || begin + 2048 > end) break;
        testing::VobSector copy;
        std::copy_n(vob.data() + begin, copy.size(), copy.begin());
        dsi_t dsi{};
        navRead_DSI(&dsi, copy.data() + 0x407);
        const int id = dsi.dsi_gi.vobu_vob_idn;
        const auto [page, added] =
            files.emplace(id, PageVob{into / Format("vob_%d.vob", id), navs[i]});
        std::ofstream(page->second.file,
                      added ? std::ios::binary : std::ios::binary | std::ios::app)
            .write(reinterpret_cast<const char*>(vob.data() + begin), std::streamsize(end - begin));
    }
    return files;
}

// The last value ffmpeg's metadata print gave `key`; NaN when it gave none.
double LastMetadataValue(const std::string& printed, const std::string& key) {
    const std::size_t at = printed.rfind(key + "=");
    return at == std::string::npos ? std::nan("")
                                   : std::atof(printed.c_str() + at + key.size() + 1);
}

// The menu domain has one stereo AC-3 stream. Only the chapter page's VOB carries it, at
// 48 kHz and 192 kb/s, over the page's whole rounded length, and it is the template's tone:
// its level and its rate of zero crossings. The silent pages' VOBs carry no sound at all
// (libdvdnav's walks above pass from the silent root page to the chapter page and on). Every
// page's NAV packs are sound, their audio sync offsets included.
TEST_P(MenuAuthorDisc, OnlyTheSoundingPageCarriesItsToneOverItsWholeLength) {
    const MenuDisc& disc = GetParam();
    const TitleSetIfo ifo(disc);
    ASSERT_NE(ifo.vts, nullptr);
    EXPECT_EQ(ifo.vts->vtsi_mat->nr_of_vtsm_audio_streams, 1);
    EXPECT_EQ(ifo.vts->vtsi_mat->vtsm_audio_attr.audio_format, 0u); // AC-3
    EXPECT_EQ(ifo.vts->vtsi_mat->vtsm_audio_attr.channels, 1u);     // two

    std::map<int, double> lengths;
    int sounding = 0;
    WithBuiltPages(disc, [&](TV4Menu_Encoder& pages) {
        for (int i = 0; i < static_cast<int>(pages.Count()); ++i) {
            const TMenu_Scene& page = *pages.Page(i);
            lengths[page.Base_VobID] = page.total_duration();
            if (page.style() == kSoundingPage) sounding = page.Base_VobID;
        }
    });
    ASSERT_NE(sounding, 0);
    ScratchFolder out;
    const std::map<int, PageVob> vobs = SplitMenuVob(disc, out.path());
    ASSERT_EQ(vobs.size(), lengths.size());
    for (const auto& [id, page] : vobs) {
        SCOPED_TRACE(id);
        const fs::path& file = page.file;
        testing::CheckVobNavPacks(testing::ReadVobFile(file), !disc.ntsc, page.first_sector);
        const Result sound = RunPeer("ffprobe -v error -select_streams a -count_packets "
                                     "-show_entries stream=codec_name,sample_rate,channels,"
                                     "bit_rate,nb_read_packets -of csv=p=0 " +
                                     Quote(file));
        ASSERT_EQ(sound.Status, 0) << sound.Output;
        if (id != sounding) {
            EXPECT_EQ(sound.Output, "");
            continue;
        }
        // Codec, rate, channels, bit rate, then the count of AC-3 frames of 1536 samples: the
        // page's length, the last frame reaching past it.
        const std::string stereo = "ac3,48000,2,192000,";
        ASSERT_EQ(sound.Output.rfind(stereo, 0), 0u) << sound.Output;
        const double sounded = std::stoi(sound.Output.substr(stereo.size())) * 0.032;
        EXPECT_GE(sounded, lengths[id] - 1e-6) << sound.Output;
        EXPECT_LT(sounded, lengths[id] + 2 * 0.032) << sound.Output;

        // The low-pass keeps the decoder's faint noise from crossing zero between the tone's
        // own crossings.
        const Result levels = RunPeer("ffmpeg -nostdin -v error -i " + Quote(file) +
                                      " -map 0:a -af lowpass=f=1000,astats=metadata=1,"
                                      "ametadata=print:file=- -f null -");
        ASSERT_EQ(levels.Status, 0) << levels.Output;
        // The sine's amplitude of 1/8 in both channels: -21 dB.
        EXPECT_NEAR(LastMetadataValue(levels.Output, "lavfi.astats.Overall.RMS_level"), -21, 2)
            << levels.Output;
        EXPECT_NEAR(LastMetadataValue(levels.Output, "lavfi.astats.1.Zero_crossings_rate"),
                    2.0 * kToneHz / 48000, 0.002)
            << levels.Output;
    }
}

TEST(MenuAuthorTool, ATemplateThatCannotBeReadWritesNothing) {
    ScratchFolder out;
    std::ofstream(out / "broken.ini") << "not a template\n";
    const struct {
        const char *name, *error;
    } templates[] = {{"missing.ini", "missing.ini: cannot read the menu template"},
                     {"broken.ini", "broken.ini holds no menu template page"}};
    for (const auto& [name, error] : templates) {
        SCOPED_TRACE(name);
        fs::create_directories(out / "disc");
        const Result authored = AuthorWithMenu(Quote(out / name) + " " + Quote(out / "disc") + " " +
                                               Quote(DiscRoot(kMenuDiscs[0]) / "title.mpg"));
        EXPECT_NE(authored.Status, 0);
        EXPECT_NE(authored.Output.find(error), std::string::npos) << authored.Output;
        EXPECT_TRUE(fs::is_empty(out / "disc"));
    }
}
// The sample's chapter page holds six chapters: a title of twelve (the short title joined to
// itself, a chapter every second) gets two, the first leading on to the second with Next (its
// button 7, after its six chapters; no Previous where there is no page before), the second's
// button 1 playing chapter 7. Every page is reached, so the author says nothing of them.
TEST(MenuAuthorTool, LibdvdnavReachesTheSecondChapterPageOfTheSample) {
    ScratchFolder out;
    SaveShortSampleTemplate(out.path(), nullptr);
    const std::string title = Quote(DiscRoot(kMenuDiscs[0]) / "title.mpg");
    const Result authored = AuthorWithMenu(Quote(out / "menus.ini") + " --chapters-every 1 " +
                                           Quote(out / "disc") + " " + title + "+" + title);
    ASSERT_EQ(authored.Status, 0) << authored.Output;
    EXPECT_EQ(authored.Output.find("cannot be reached"), std::string::npos) << authored.Output;

    // Chapters on the root page, Next, then the second page's first chapter.
    const testing::DiscWalk walk = testing::WalkPressingButtons(out / "disc", {2, 7, 1}, 12);
    ASSERT_TRUE(walk.error.empty()) << walk.error;
    const std::vector<int> menus = MenuChainsUntilTitle(walk);
    EXPECT_EQ(menus.size(), 3u) << "the root page and two chapter pages";
    const auto played = std::find_if(walk.cells.begin(), walk.cells.end(),
                                     [](const testing::PlayedCell& c) { return c.title != 0; });
    ASSERT_NE(played, walk.cells.end());
    EXPECT_EQ(played->title, 1);
    EXPECT_EQ(played->chapter, 7);
}

// A root page of no size cannot be played: the command says the menus failed and exits 3, and
// the title set is written with the ready-made menu, which lsdvd reads beside the title.
TEST(MenuAuthorTool, APageThatCannotBeOpenedLeavesTheReadyMadeMenu) {
    ScratchFolder out;
    SaveShortTemplate(out.path(), false);
    const Result authored =
        AuthorWithMenu(Quote(out / "menus.ini") + AuthorOptions(kMenuDiscs[0]) +
                       Quote(out / "disc") + " " + Quote(DiscRoot(kMenuDiscs[0]) / "title.mpg"));
    EXPECT_EQ(authored.Status, 3) << authored.Output;
    EXPECT_NE(authored.Output.find("Error while encoding DVD menus"), std::string::npos)
        << authored.Output;
    EXPECT_NE(authored.Output.find("authored " + (out / "disc").string() + "/VIDEO_TS titles 1"),
              std::string::npos)
        << authored.Output;
    EXPECT_NE(authored.Output.find("the menus of title set 1 could not be made"), std::string::npos)
        << authored.Output;
    const fs::path menu = out / "disc" / "VIDEO_TS" / "VTS_01_0.VOB";
    ASSERT_TRUE(fs::exists(menu));
    EXPECT_EQ(testing::ReadVobFile(menu), testing::ReadVobFile(ReadyMadeVobPath(true)));
    const Result listing = RunPeer("lsdvd " + Quote(out / "disc"));
    ASSERT_EQ(listing.Status, 0) << listing.Output;
    EXPECT_NE(listing.Output.find("Chapters: 04"), std::string::npos) << listing.Output;
}
#endif

} // namespace menu_author_tool_test
} // namespace pelvor::test
