// Preparing the menu pages of a title set for their encode: chain numbers, the transition
// pages that stay, VOB numbers and cells that agree, page parts in whole GOPs, the page
// encoder's video options, and the still preview.
#include <gtest/gtest.h>

#include "dvd/authoring/menu_encoding_run.h"
#include "dvd/authoring/menu_page_encoder.h"
#include "dvd/authoring/menu_still_preview.h"
#include "dvd/menu/menu_page_builder.h"
#include "dvd/mux/chapter_collection.h"
#include "dvd/mux/vob_mux_titleset.h"
#include "media/encoding/option_lines.h"
#include "picture/core/picture_record.h"

namespace pelvor {
namespace menu_encoding_prepare_test {

// The tests fill this by position, so the order of the fields matters. {MNUS_ROOT, {}, 0, 5} means
// no graphics, no intro and a main part of 5 seconds, with the outro, buttons and kind left at
// their defaults.
struct PageSpec {
    EMenuStyle style = MNUS_ROOT;
    std::vector<EMenuLocation> content{}; // one graphic each
    double intro = 1, main = 5, outro = 0;
    // Added to the page as bare buttons with no graphic, whereas content adds graphics and no
    // buttons.
    std::vector<EMenuLocation> buttons{};
    std::int32_t kind = 0;
};

// The returned reference stays usable while further pages are added and others are dropped; tests
// keep it and look at the page after the preparation.
TMenu_Scene& AddPage(TV4Menu_Encoder& pages, const PageSpec& spec) {
    TMenu_Scene& page = pages.Add();
    // Count is read after Add, so the first page is called "page 1".
    page.Setname("page " + std::to_string(pages.Count()));
    page.Setstyle(spec.style);
    page.Setkind_index(spec.kind);
    // A small size unlike any DVD frame, so a test can tell whether the page was drawn at its own
    // size or at the title set's.
    page.SetWidth(64);
    page.SetHeight(48);
    page.Setintro_duration(spec.intro);
    page.Setmain_duration(spec.main);
    page.Setoutro_duration(spec.outro);
    for (EMenuLocation location : spec.content)
        page.blocks.Add().Gfx.Add().SetLocation(location);
    for (EMenuLocation location : spec.buttons)
        page.buttons.Add().Setlocation(location);
    return page;
}

// Every cell a page's chains play is a cell its encode makes.
void ExpectChainsPlayEncodedCells(const TMenu_Scene& page) {
    // Rebuilds the cell list from the page's present durations and VOB number, then looks up each
    // cell of each chain in it. A chain left with an old VOB number, or one naming a cell for a
    // part the page lacks, fails here.
    TChapter_collection cells;
    AddMenuPageCells(cells, page);
    for (int c = 0; c < page.PGC_Count(); ++c)
        for (const TVobCellrecord& cell : page.PGC_List.PGC(c)->Cell_List()) {
            EXPECT_EQ(cell.vob, page.Base_VobID) << page.name();
            bool encoded = false;
            // A cell id packs the VOB number above the cell number: VOB 1, cell 2 is 1 * 256 + 2 =
            // 258, or 0x102.
            for (int i = 0; i < cells.count(); ++i)
                encoded = encoded || cells.cell_id(i) == cell.vob * 256 + cell.cell;
            EXPECT_TRUE(encoded) << page.name() << " cell " << int{cell.cell};
        }
}

// Expected numbers after a preparation. Zero for audio or subtitle means there is no such settings
// chain; next_chain is the number following the last one the pages took.
struct NumberingCase {
    const char* name;
    std::vector<PageSpec> pages;
    std::uint16_t audio, subtitle, first_chain, next_chain;
};

TEST(MenuEncodingPrepare, SettingsChainsComeBeforeThePagesChains) {
    const PageSpec titles{MNUS_TITLE, {ML_PLAY_EPISODE}};
    const PageSpec audio{MNUS_SETTINGS, {ML_SET_AUD}};
    const PageSpec subtitles{MNUS_SETTINGS, {ML_SET_STT}};
    const PageSpec plain{MNUS_ROOT, {ML_PAGE_TITLE}};
    const PageSpec no_intro{MNUS_ROOT, {}, 0, 5};
    const PageSpec unlabelled_titles{MNUS_TITLE, {}, 1, 5, 0, {ML_PLAY_EPISODE}};
    // In these cases the pages' chains start at 3, moved up by one for each of title page, audio
    // entry and subtitle entry present. Titles with audio give 3 + 2 = 5, and the audio chain gets
    // 4 because the titles come before it. The span to next_chain is what the pages use: 9 - 5 = 4
    // numbers for two pages.
    const NumberingCase cases[] = {
        {"titles and audio entries", {titles, audio}, 4, 0, 5, 9},
        {"no entries", {no_intro, plain}, 0, 0, 3, 6},
        {"audio and subtitle entries", {audio, subtitles}, 3, 4, 5, 9},
        {"titles and subtitle entries", {plain, titles, subtitles}, 0, 4, 5, 11},
        {"title buttons without labels", {unlabelled_titles}, 0, 0, 4, 7},
    };
    for (const NumberingCase& c : cases) {
        SCOPED_TRACE(c.name);
        TV4Menu_Encoder pages;
        for (const PageSpec& spec : c.pages)
            AddPage(pages, spec);
        TDVDMux4_titleset mux;
        // The run is a temporary and gone after this line; the numbers checked below were written
        // into pages.
        ASSERT_TRUE(TMenuEncodingRun(pages).prepare_encoding(&mux));
        EXPECT_EQ(pages.Starting_PGC(), 1);
        EXPECT_EQ(pages.aud_settings_PGC, c.audio);
        EXPECT_EQ(pages.stt_settings_PGC, c.subtitle);
        EXPECT_EQ(pages.Page(0)->PGC_List.PGC(0)->PGC_Number(), c.first_chain);
        EXPECT_EQ(pages.Current_PGC(), c.next_chain);
    }
}

// A transition page nothing leads to is dropped; the pages after it take its VOB, and their
// chains' cells follow, also when the domain holds VOBs already.
TEST(MenuEncodingPrepare, UnreferencedTransitionsGoAndVobsFollowTheFinalPlaces) {
    // An empty domain, and one with two VOBs, where the three remaining pages must become VOBs 3,
    // 4 and 5.
    for (const int vobs_before : {0, 2}) {
        SCOPED_TRACE(vobs_before);
        TDVDMux4_titleset mux;
        for (int v = 1; v <= vobs_before; ++v)
            mux.add_vob(static_cast<std::uint16_t>(v), 0);
        TV4Menu_Encoder pages;
        // The last value is the kind index, 1 here. The chapter button below asks for transition
        // 0, so nothing refers to this page and it is the one to go.
        AddPage(pages, {MNUS_TRANSITION, {}, 0, 2, 0, {}, 1});
        TMenu_Scene& chapters = AddPage(pages, {MNUS_CHAPTER, {}, 1, 5, 1, {ML_PLAY_CHAPTER}});
        // Makes the button use a transition page of its own choice, with the index naming that
        // page's kind index, not its place in the list. It therefore keeps the second transition
        // page alive.
        chapters.buttons.Button(0)->Settx_type(TX_CUSTOM);
        chapters.buttons.Button(0)->Settx_index(0);
        AddPage(pages, {MNUS_TRANSITION, {}, 0, 2, 0, {}, 0});
        AddPage(pages, {MNUS_ROOT, {}, 0, 5, 1, {ML_GO_CHAPTER_MENU}});
        TMenuEncodingRun run(pages);
        // A second preparation counts the references afresh.
        ASSERT_TRUE(run.prepare_encoding(&mux));
        ASSERT_TRUE(run.prepare_encoding(&mux));

        ASSERT_EQ(pages.Count(), 3u);
        ASSERT_EQ(mux.menu_pages().Count(), 3u);
        // Compares addresses: dropping the first page moves this one up to place 0 without
        // replacing the object.
        EXPECT_EQ(pages.Page(0), &chapters);
        EXPECT_EQ(pages.Page(1)->style(), MNUS_TRANSITION);
        EXPECT_EQ(pages.Page(1)->kind_index(), 0);
        // One button refers to it. Had the second preparation added to the first one's count, this
        // would be 2.
        EXPECT_EQ(pages.Page(1)->Ref_count, 1);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(pages.Page(i)->Base_VobID, vobs_before + 1 + i);
            ExpectChainsPlayEncodedCells(*pages.Page(i));
            // The mux has its own list of the menu pages, which must agree with the encoder's on
            // VOB and cell numbers.
            ExpectChainsPlayEncodedCells(*mux.menu_pages().Page(i));
        }
    }
}

// Durations in seconds before and after rounding. The position is the number of pages placed
// ahead, which fixes the VOB number; each entry in cells is a start time and a cell id.
struct RoundingCase {
    const char* name;
    bool pal;
    int position;
    double intro, main, outro;
    double rounded_intro, rounded_main, rounded_outro;
    std::vector<std::pair<double, int>> cells;
};

TEST(MenuEncodingPrepare, PartsBecomeWholeGopsWithACellEach) {
    // Parts are rounded up to whole GOPs. In PAL a GOP is 12 frames at 25 a second, or 0.48 s: 2 s
    // needs 4.17 GOPs, so 5, giving 2.4 s. In NTSC it is 15 * 1001 / 30000 = 0.5005 s, so 10 s
    // becomes 20 GOPs, 10.01 s. A length that is already whole must not gain another GOP, and a
    // part of zero length stays zero and gets no cell.
    const RoundingCase cases[] = {
        {"PAL with every part",
         true,
         0,
         2,
         10,
         1,
         2.4,
         10.08,
         1.44,
         {{0, 0x101}, {2.4, 0x102}, {12.48, 0x103}}},
        {"third page without intro",
         true,
         2,
         0,
         10,
         1,
         0,
         10.08,
         1.44,
         {{0, 0x301}, {10.08, 0x302}}},
        {"NTSC main part", false, 0, 0, 10, 0, 0, 10.01, 0, {{0, 0x101}}},
        {"NTSC already whole", false, 0, 0, 10.01, 0, 0, 10.01, 0, {{0, 0x101}}},
        // The chains play the outro as the page's second cell: so is it encoded.
        {"intro and outro without main",
         true,
         0,
         1,
         0,
         1,
         1.44,
         0,
         1.44,
         {{0, 0x101}, {1.44, 0x102}}},
    };
    for (const RoundingCase& c : cases) {
        SCOPED_TRACE(c.name);
        TDVDMux4_titleset mux;
        mux.SetPal(c.pal);
        TV4Menu_Encoder pages;
        // Filler pages push the page under test back: two of them make it VOB 3, so its ids start
        // at 0x301.
        for (int i = 0; i < c.position; ++i)
            AddPage(pages, {MNUS_ROOT});
        TMenu_Scene& page = AddPage(pages, {MNUS_CHAPTER, {}, c.intro, c.main, c.outro});
        TMenuEncodingRun run(pages);
        ASSERT_TRUE(run.prepare_encoding(&mux));
        EXPECT_NEAR(page.intro_duration(), c.rounded_intro, 1e-9);
        EXPECT_NEAR(page.main_duration(), c.rounded_main, 1e-9);
        EXPECT_NEAR(page.outro_duration(), c.rounded_outro, 1e-9);
        // The page was added as 64 x 48; the preparation replaces its render size with the title
        // set's.
        EXPECT_EQ(page.render_width(), 720);
        EXPECT_EQ(page.render_height(), c.pal ? 576 : 480);
        EXPECT_EQ(page.stt_render_height(), c.pal ? 576 : 480);
        TChapter_collection cells;
        AddMenuPageCells(cells, page);
        // Stops on a wrong number of cells before c.cells is indexed by it.
        ASSERT_EQ(cells.count(), static_cast<int>(c.cells.size()));
        // Each cell starts where the one before ends, after rounding: with parts of 2.4 and 10.08
        // s, the third starts at 12.48.
        for (int i = 0; i < cells.count(); ++i) {
            EXPECT_NEAR(cells.start(i), c.cells[i].first, 1e-9);
            EXPECT_EQ(cells.cell_id(i), c.cells[i].second);
        }
        ExpectChainsPlayEncodedCells(page);
    }
}

TEST(MenuEncodingPrepare, VideoOptionsFollowTheDomain) {
    struct Case {
        bool pal;
        EDVDDisplayMode display;
        const char* aspect;
    };
    // The aspect option is the shape of one pixel, not of the picture. A 16:9 image on 720 x 576
    // needs (16 / 9) / (720 / 576) = 64/45; 4:3 on 720 x 480 needs (4 / 3) / (720 / 480) = 8/9.
    for (const Case& c :
         {Case{true, DVDDM_WIDE_AUTO_LETTERBOXED, "64/45"}, Case{true, DVDDM_NARROW, "16/15"},
          Case{false, DVDDM_WIDE_UNSPECIFIED, "32/27"}, Case{false, DVDDM_NARROW, "8/9"}}) {
        SCOPED_TRACE(c.aspect);
        TDVDMux4_titleset mux;
        mux.SetPal(c.pal);
        mux.SetDisplay_mode(c.display);
        const TOptionLines options = MenuPageVideoOptions(mux);
        EXPECT_EQ(OptionText(options, "aspect"), c.aspect);
        EXPECT_EQ(OptionText(options, "width"), "720");
        EXPECT_EQ(OptionText(options, "height"), c.pal ? "576" : "480");
        EXPECT_EQ(OptionText(options, "time_base"), c.pal ? "1/25" : "1001/30000");
        // Must agree with the GOP length the page parts are rounded to; otherwise cells would not
        // begin on a GOP boundary.
        EXPECT_EQ(OptionText(options, "g"), c.pal ? "12" : "15");
        // FFmpeg 5.1 refuses the older strict-GOP flag.
        EXPECT_EQ(OptionText(options, "mpv_flags"), "+strict_gop");
        std::string ignored;
        // The answer alone matters here: false means the option is absent from the list.
        EXPECT_FALSE(OptionValue(options, "flags2", ignored));
    }
}

// A page is drawn at the title set's picture size (SIF pictures half as high), its
// sub-picture in the TV system's full frame, where the buttons are placed.
TEST(MenuEncodingPrepare, PagesTakeTheTitleSetsPictureSizeAndTheFullSubpictureFrame) {
    // The frame height follows the TV system alone, so it differs from the picture height in the
    // SIF rows: 288 against 576, and 240 against 480.
    const struct {
        bool pal;
        EOutputResolutionMode resolution;
        int width, height, frame_height;
    } cases[] = {
        {true, ORM_FULL_D1, 720, 576, 576}, {true, ORM_BROADCAST_D1, 704, 576, 576},
        {true, ORM_HALF_D1, 352, 576, 576}, {true, ORM_SIF, 352, 288, 576},
        {false, ORM_SIF, 352, 240, 480},    {false, ORM_FULL_D1, 720, 480, 480},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        TDVDMux4_titleset mux;
        mux.SetPal(c.pal);
        mux.SetResolution_code(c.resolution);
        const TOptionLines options = MenuPageVideoOptions(mux);
        EXPECT_EQ(OptionText(options, "width"), std::to_string(c.width));
        EXPECT_EQ(OptionText(options, "height"), std::to_string(c.height));

        TV4Menu_Encoder pages;
        const TMenu_Scene& page = AddPage(pages, {MNUS_ROOT, {}, 0, 1, 0, {ML_PLAY}});
        ASSERT_TRUE(TMenuEncodingRun(pages).prepare_encoding(&mux));
        EXPECT_EQ(page.render_width(), c.width);
        EXPECT_EQ(page.render_height(), c.height);
        // Stays at the full width even where the picture is only 352 wide.
        EXPECT_EQ(page.stt_render_width(), kMenuSubpictureWidth);
        EXPECT_EQ(page.stt_render_height(), c.frame_height);
    }
}

TEST(MenuEncodingPrepare, RefusedWithoutMuxOrDuringARun) {
    TV4Menu_Encoder pages;
    TMenu_Scene& page = AddPage(pages, {MNUS_ROOT});
    TMenuEncodingRun run(pages);
    // Neither the call nor pages supplies a mux, so there is nothing to number against. The page
    // must be left without chains.
    EXPECT_FALSE(run.prepare_encoding());
    EXPECT_FALSE(run.BuildVOBS());
    EXPECT_EQ(page.PGC_Count(), 0);

    TDVDMux4_titleset running, other;
    pages.Setmux(&running);
    pages.SetBuilding_menu(true);
    // Passing another mux does not get round a run in progress, and the refused call must not
    // replace the one that is set.
    EXPECT_FALSE(run.prepare_encoding(&other));
    EXPECT_FALSE(run.BuildVOBS());
    EXPECT_EQ(pages.mux(), &running);
    EXPECT_EQ(page.PGC_Count(), 0);
    // Shows that rounding has not touched the page: a 1 s intro would have become 1.44 s in PAL or
    // 1.001 s in NTSC.
    EXPECT_DOUBLE_EQ(page.intro_duration(), 1);
    // The flag belongs to the run in progress, so a refused call must leave it set.
    EXPECT_TRUE(pages.Building_menu());
}

TEST(MenuEncodingPrepare, StillPreviewShowsTheMainPartOfTheCustomisedPage) {
    TV4Menu_Encoder pages;
    std::vector<std::pair<std::int32_t, double>> received;
    // Records the width and time of each picture delivered, in order, for one comparison at the
    // end.
    const TMenuPreviewReceiver receiver = [&](const TZelPictureBase& picture, double seconds) {
        EXPECT_EQ(picture.height, 48);
        EXPECT_EQ(picture.pixel_format, PFMT_YUV420P);
        received.emplace_back(picture.width, seconds);
    };
    // Without pages there is nothing to show, so the answer is false.
    EXPECT_FALSE(Static_Preview(pages, nullptr, receiver));

    AddPage(pages, {MNUS_ROOT, {ML_PAGE_TITLE}, 0.5});
    TMenu_Scene& chapters = AddPage(pages, {MNUS_CHAPTER, {ML_PLAY_CHAPTER}, 2});
    // Gives this page a width of its own, so that 96 or 64 in the record tells which page was
    // drawn.
    chapters.SetWidth(96);
    TMenu_customizer on_chapters, on_no_page;
    on_chapters.SetLocation(ML_PLAY_CHAPTER);
    // No page has this location, which makes the preview fall back to the first page.
    on_no_page.SetLocation(ML_SET_STT);
    EXPECT_FALSE(Static_Preview(pages, &on_chapters, nullptr));
    ASSERT_TRUE(Static_Preview(pages, &on_chapters, receiver));
    EXPECT_EQ(pages.Current_Scene(), &chapters);
    // With no mux involved, the page is drawn at its own size.
    EXPECT_EQ(chapters.render_width(), 96);
    ASSERT_TRUE(Static_Preview(pages, &on_no_page, receiver));
    EXPECT_EQ(pages.Current_Scene(), pages.Page(0));
    // The time is the end of the intro, where the main part begins: 2 s for the chapter page and
    // 0.5 s for the root page. Two entries also mean one picture for each successful call.
    const std::vector<std::pair<std::int32_t, double>> expected = {{96, 2.0}, {64, 0.5}};
    EXPECT_EQ(received, expected);

    // A page being encoded must not be drawn for a preview at the same time, so the call is
    // refused while the flag is set.
    pages.SetBuilding_menu(true);
    EXPECT_FALSE(Static_Preview(pages, &on_chapters, receiver));
}

} // namespace menu_encoding_prepare_test
} // namespace pelvor
