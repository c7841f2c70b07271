// The menu encoding run writing pages into a title set's menu domain: a page per VOB and a
// cell per part, and a run that fails or is cancelled leaving no menu behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "dvd/authoring/menu_encoding_run.h"
#include "dvd/menu/menu_page_builder.h"
#include "dvd/menu/sample_template.h"
#include "dvd/mux/dvd_ifo_builder.h"
#include "foundation/format.h"
#include "tests/common/recording_log.h"
#include "tests/common/scratch_folder.h"
#include "tests/dvd/cancel_once_written.h"

namespace pelvor {
namespace menu_encoding_run_test {

class MenuEncodingRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        sample = BuildSampleMenuTemplate(false);
        pages.TypeSettings().Assign(sample->TypeSettings);
        folder.SetIFO_Path(dir.path().string());
        mux = folder.provide_titleset(1, true);
    }

    // A copy of the sample's page with the given main part and no intro or outro.
    TMenu_Scene& AddPage(int sample_page, double main) {
        TMenu_Scene& page = pages.Add();
        page.Assign(*sample->pages.Page(sample_page));
        page.Setintro_duration(0);
        page.Setmain_duration(main);
        page.Setoutro_duration(0);
        return page;
    }

    bool VobExists() const { return std::filesystem::exists(mux->vob_name()); }

    test::ScratchFolder dir;
    std::unique_ptr<Tmenu_Template> sample;
    TV4Menu_Encoder pages;
    TDVDMux4_IfoBuilder folder;
    TDVDMux4_titleset* mux = nullptr;
};

TEST_F(MenuEncodingRunTest, EachPageBecomesItsVobWithACellPerPart) {
    AddPage(0, 0.4).Setoutro_duration(0.4);
    AddPage(1, 0.48);
    TMenuEncodingRun run(pages);
    pages.Setmux(mux);
    ASSERT_TRUE(run.BuildVOBS());
    EXPECT_FALSE(pages.Building_menu());
    EXPECT_EQ(pages.MainVideoStream(), nullptr);
    EXPECT_TRUE(VobExists());
    EXPECT_EQ(mux->menu_pages().Count(), 2u);
    EXPECT_EQ(mux->vob_count(), 2);
    EXPECT_NE(mux->GetCell(1, 1), nullptr);
    ASSERT_NE(mux->GetCell(1, 2), nullptr);
    EXPECT_EQ(mux->GetCell(1, 2)->playback_time(), 12);
    EXPECT_NE(mux->GetCell(2, 1), nullptr);
    EXPECT_EQ(mux->GetCell(2, 2), nullptr);
    EXPECT_GT(mux->subtt_sector_count, 0u);
}

// A page nothing leads to is written all the same, but said: the sample's second chapter page
// is reached by the first's Next button, and by nothing else.
TEST_F(MenuEncodingRunTest, APageNoButtonLeadsToIsSaid) {
    for (const bool with_next : {true, false}) {
        SCOPED_TRACE(with_next);
        pages.Clear();
        AddPage(0, 0.48);
        for (int k = 0; k < 2; ++k) {
            TMenu_Scene& chapters = AddPage(1, 0.48);
            chapters.Setkind_index(k);
            chapters.Setname(Format("Chapters %d", k + 1));
            for (int b = static_cast<int>(chapters.buttons.Count()) - 1; b >= 0 && !with_next; --b)
                if (const EMenuLocation l = chapters.buttons.Button(b)->location();
                    l == ML_NEXT || l == ML_PREV)
                    chapters.buttons.Delete(std::size_t(b));
        }
        const test::RecordingLog log;
        TMenuEncodingRun run(pages);
        ASSERT_TRUE(run.prepare_encoding(mux));
        std::vector<std::string> warnings;
        for (const test::LoggedLine& line : log.Lines())
            if (line.kind == LK_WARNING) warnings.push_back(line.text);
        EXPECT_EQ(warnings, with_next ? std::vector<std::string>{}
                                      : std::vector<std::string>{
                                            "The menu page \"Chapters 2\" cannot be reached: no "
                                            "button leads to it"});
    }
}

// A VOB that misses pages its tables point at would not play: the run answers false and
// leaves no VOB, so that the title set falls back to the ready-made menu.
TEST_F(MenuEncodingRunTest, APageThatCannotPlayFailsTheRunAndLeavesNoVob) {
    AddPage(0, 0.48);
    AddPage(1, 0.48).SetWidth(0);
    TMenuEncodingRun run(pages);
    EXPECT_FALSE(run.prepare_encoding(nullptr));
    pages.Setmux(mux);
    EXPECT_FALSE(run.BuildVOBS());
    EXPECT_FALSE(run.Cancelled());
    EXPECT_FALSE(pages.Building_menu());
    EXPECT_FALSE(VobExists());
    EXPECT_EQ(mux->menu_pages().Count(), 0u);
    EXPECT_EQ(mux->video_sector_count, 0u);
}

// A cancel from another thread, once the first of two long pages is being written, stops
// that page promptly and starts no other; the run answers false and leaves no menu.
TEST_F(MenuEncodingRunTest, CancelFromAnotherThreadStopsTheRunningPageAndTheRun) {
    AddPage(0, 600);
    AddPage(1, 600);
    pages.Setmux(mux);
    TMenuEncodingRun run(pages);
    EXPECT_FALSE(dvd_test::RunCancelledOnceWritten(
        mux->vob_name(), [&run] { run.Cancel(); }, [&run] { return run.BuildVOBS(); }));
    EXPECT_TRUE(run.Cancelled());
    EXPECT_EQ(pages.Current_Scene(), pages.Page(0));
    EXPECT_FALSE(pages.Building_menu());
    EXPECT_FALSE(VobExists());
    EXPECT_EQ(mux->menu_pages().Count(), 0u);
}

// A cancel that comes before the run starts is not lost: the run encodes nothing.
TEST_F(MenuEncodingRunTest, ACancelBeforeTheRunEncodesNothing) {
    AddPage(0, 0.48);
    pages.Setmux(mux);
    TMenuEncodingRun run(pages);
    run.Cancel();
    EXPECT_FALSE(run.BuildVOBS());
    EXPECT_TRUE(run.Cancelled());
    EXPECT_FALSE(VobExists());
    EXPECT_EQ(pages.Current_Scene(), nullptr);
}

} // namespace menu_encoding_run_test
} // namespace pelvor
