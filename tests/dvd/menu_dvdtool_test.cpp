/*
 * Runs the pelvor-dvdtool program as a separate process and compares what it prints with the model
 * that BuildSampleMenuTemplate builds inside the test. The model test runs for PAL and NTSC,
 * splits the output into lines by their first word and parses each kind with a fixed pattern. A
 * second test chains two tool runs, saving the sample and then rendering it from its ini file, and
 * reads a finished picture back. The last one checks the exit status and usage text for bad
 * arguments. Without PELVOR_DVDTOOL defined the tests skip themselves.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "dvd/menu/sample_template.h"
#include "media/still_picture_loader.h"
#include "picture/core/bitmap32.h"
#include "picture/loaders/image_loaders.h"
#include "picture/settings/dvd_palette.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace menu_dvdtool_test {

// The space added to the word makes it match as a whole: "page" finds "page 0 ..." but not "pages
// 3". Lines come back in printed order, so an index into the result is the position among lines of
// that kind.
std::vector<std::string> DvdToolLinesStartingWith(const std::string& output,
                                                  const std::string& word) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(word + " ")) lines.push_back(line);
    return lines;
}

// The parameter is true for NTSC and false for PAL.
class MenuDvdToolTest : public ::testing::TestWithParam<bool> {};

// The tool's lines are the sample model's answers: page kinds and parts, button rectangles
// on the sub-picture frame, navigation, and the colour-table bytes.
TEST_P(MenuDvdToolTest, SamplePrintsTheModel) {
#ifndef PELVOR_DVDTOOL
    GTEST_SKIP() << "pelvor-dvdtool is built with the benchmarks";
#else
    const bool ntsc = GetParam();
    const test::Result run = test::RunPeer(std::string("'") + PELVOR_DVDTOOL + "' menu sample" +
                                           (ntsc ? " --ntsc" : ""));
    ASSERT_EQ(run.Status, 0) << run.Output;
    const auto model = BuildSampleMenuTemplate(ntsc);

    const auto pages = DvdToolLinesStartingWith(run.Output, "page");
    // An assertion that stops the test, since the loop below indexes pages by the model's page
    // number.
    ASSERT_EQ(pages.size(), model->pages.Count());
    const auto buttons = DvdToolLinesStartingWith(run.Output, "button");
    const auto tables = DvdToolLinesStartingWith(run.Output, "color_table");
    ASSERT_EQ(tables.size(), model->pages.Count());
    // Counts on across pages and is not reset, because the button lines form one flat list. If
    // page 0 has three buttons, page 1 starts at buttons[3].
    std::size_t next_button = 0;
    for (int p = 0; p < static_cast<int>(model->pages.Count()); ++p) {
        const TMenu_Scene& page = *model->pages.Page(p);
        char style[40] = {};
        int index = -1, kind = -1, sub_w = 0, sub_h = 0;
        double intro = -1, main = -1, outro = -1, total = -1;
        // The canvas numbers are matched with %*d, which stores nothing and is not counted, so
        // eleven conversions give nine results. %39s leaves room for the terminator in the 40
        // characters of style.
        ASSERT_EQ(std::sscanf(pages[p].c_str(),
                              "page %d style %39s kind %d canvas %*dx%*d subpicture %dx%d intro "
                              "%lf main %lf outro %lf total %lf",
                              &index, style, &kind, &sub_w, &sub_h, &intro, &main, &outro, &total),
                  9)
            << pages[p];
        EXPECT_EQ(style, std::string(kMenuStyleNames[page.style()]));
        EXPECT_EQ(kind, page.kind_index());
        EXPECT_EQ(sub_w, 720);
        EXPECT_EQ(sub_h, ntsc ? 480 : 576);
        // Half a thousandth of tolerance accepts a duration printed with three decimals.
        EXPECT_NEAR(intro, page.intro_duration(), 5e-4);
        EXPECT_NEAR(main, page.main_duration(), 5e-4);
        EXPECT_NEAR(total, page.total_duration(), 5e-4);

        for (int i = 0; i < static_cast<int>(page.buttons.Count()); ++i, ++next_button) {
            // Stops before reading past the end when the tool prints fewer buttons than the model
            // has.
            ASSERT_LT(next_button, buttons.size());
            const TMenu_Button& b = *page.buttons.Button(i);
            int bp, bi, param, l, t, r, bottom, h, v, up, down, left, right, def;
            char location[40] = {};
            ASSERT_EQ(std::sscanf(buttons[next_button].c_str(),
                                  "button %d %d location %39s param %d rect %d %d %d %d nav %d %d "
                                  "links %d %d %d %d default %d",
                                  &bp, &bi, location, &param, &l, &t, &r, &bottom, &h, &v, &up,
                                  &down, &left, &right, &def),
                      15)
                << buttons[next_button];
            // Folds page and button into one number, so one check covers both: page 1, button 3
            // gives 103.
            EXPECT_EQ(bp * 100 + bi, p * 100 + i);
            EXPECT_EQ(location, std::string(kMenuLocationNames[b.location()]));
            // Rectangles are on the 720-wide sub-picture frame, not on the page's canvas. A left
            // edge of 112 on a 1024-wide canvas is 112 * 720 / 1024 = 78.75, printed as 79; a top
            // of 460 on 576 lines becomes 460 * 480 / 576 = 383.3 in NTSC, printed as 383.
            EXPECT_EQ((TMenuRect{l, t, r, bottom}),
                      (TMenuRect{b.scaled_left(), b.scaled_top(), b.Clipped_Right(),
                                 b.Clipped_Bottom()}));
            EXPECT_EQ((std::array{h, v, up, down, left, right, def}),
                      (std::array{b.navh_index(), b.navv_index(), b.link_up(), b.link_down(),
                                  b.link_left(), b.link_right(), b.Default() ? 1 : 0}));
        }

        // A new palette and a zeroed table for each page, so nothing filled in for the page before
        // can carry over.
        TDVDSub_Palette palette;
        TMenuButtonColorTable table{};
        const bool complete = page.buttons.color_schemes.FillColorTable(table, palette);
        std::istringstream words(tables[p]);
        std::string word;
        int table_page = -1, printed_complete = -1;
        // The word variable swallows the labels between the numbers; after the third one the
        // stream stands at the first colour byte.
        words >> word >> table_page >> word >> printed_complete >> word;
        EXPECT_EQ(table_page, p);
        EXPECT_EQ(printed_complete, complete ? 1 : 0);
        for (const auto& entry : table)
            for (std::uint8_t byte : entry) {
                // No byte can equal 999, so a line that ends too early fails the comparison
                // instead of passing as zero.
                unsigned printed = 999;
                words >> std::hex >> printed >> std::dec;
                EXPECT_EQ(printed, byte) << tables[p];
            }
    }
    // Catches surplus button lines, which the loop above would never look at.
    EXPECT_EQ(next_button, buttons.size());

    // One rectangle worked by hand: the root page's first button (112, 460) 240 x 60 on a
    // 1024 x 576 canvas.
    EXPECT_NE(run.Output.find(ntsc ? "rect 79 383 248 433" : "rect 79 460 248 520"),
              std::string::npos);
    const auto estimate = DvdToolLinesStartingWith(run.Output, "estimate");
    ASSERT_EQ(estimate.size(), 1u);
    double seconds = -1;
    // The counts are literal text in the pattern: if the tool printed others, sscanf would stop
    // there and return 0. They are the same 12, 2 and 1 passed to Estimate_duration below.
    ASSERT_EQ(std::sscanf(estimate[0].c_str(),
                          "estimate chapters 12 audio 2 subtitles 1 seconds %lf", &seconds),
              1);
    EXPECT_NEAR(seconds, model->Estimate_duration(12, 2, 1), 5e-4);
#endif
}

INSTANTIATE_TEST_SUITE_P(PalAndNtsc, MenuDvdToolTest, ::testing::Bool());

// A saved sample is complete: its pages show the background picture written beside it, and
// every button is highlighted by its label's letters.
TEST(MenuDvdToolSaveTest, TheSavedSampleRendersItsBackgroundAndEveryLabel) {
#ifndef PELVOR_DVDTOOL
    GTEST_SKIP() << "pelvor-dvdtool is built with the benchmarks";
#else
    test::ScratchFolder folder, out;
    const std::string tool = std::string("'") + PELVOR_DVDTOOL + "'";
    const test::Result saved =
        test::RunPeer(tool + " menu sample --save " + test::Quote(folder / "sample"));
    ASSERT_EQ(saved.Status, 0) << saved.Output;
    const test::Result rendered =
        test::RunPeer(tool + " menu render " + test::Quote(folder / "sample" / "sample.ini") + " " +
                      test::Quote(out.path()));
    ASSERT_EQ(rendered.Status, 0) << rendered.Output;
    EXPECT_EQ(rendered.Output.find(" closed"), std::string::npos) << rendered.Output;
    // Output with no button lines at all would also lack the word " closed", so the number of
    // buttons is checked too.
    EXPECT_EQ(DvdToolLinesStartingWith(rendered.Output, "button").size(), 16u) << rendered.Output;

    RegisterPictureLoaders();
    TBitmap32 picture;
    ASSERT_EQ(LoadImageFile(&picture, nullptr, out.file("page_1_picture.bmp"), LM_FULLVIEW, {}),
              LOAD_SUCCESS);
    // Samples two pixels in from the picture's edges. High blue with low red rules out both a
    // black page, where both are low, and a white one, where both are high.
    const TBGRA corner = TBGRA::FromColor32(picture.ScanLine(2)[2]);
    EXPECT_GT(corner.B, 100) << "the background's deep blue";
    EXPECT_LT(corner.R, 48);
#endif
}

TEST(MenuDvdToolUsageTest, RefusesUnknownCommands) {
#ifndef PELVOR_DVDTOOL
    GTEST_SKIP() << "pelvor-dvdtool is built with the benchmarks";
#else
    // One unknown option, one unknown command group and one unknown menu command. Even --pal is
    // refused, although PAL is what the sample gives without --ntsc.
    for (const char* args : {" menu sample --pal", " title sample", " menu commands"}) {
        const test::Result run = test::RunPeer(std::string("'") + PELVOR_DVDTOOL + "'" + args);
        EXPECT_EQ(run.Status, 2) << args;
        EXPECT_NE(run.Output.find("usage: pelvor-dvdtool"), std::string::npos) << args;
    }
#endif
}

} // namespace menu_dvdtool_test
} // namespace pelvor
