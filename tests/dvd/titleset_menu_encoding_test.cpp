// A title set's menus made from the project's template into the menu domain of its number.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "dvd/authoring/input_titleset.h"
#include "dvd/authoring/titleset_menu_encoding.h"
#include "dvd/menu/sample_template.h"
#include "dvd/mux/chapter_collection.h"
#include "dvd/mux/dvd_ifo_builder.h"
#include "tests/common/recording_log.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace titleset_menu_encoding_test {

class TitlesetMenuEncodingTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder.SetIFO_Path(dir.path().string());
        title_mux = folder.provide_titleset(1, false);
        title_mux->SetDisplay_mode(DVDDM_WIDE_AUTO_LETTERBOXED);
        for (int i = 0; i < 2; ++i)
            static_cast<Tchapter&>(chapters.AddItem()).Setstart_time(60.0 * i);
    }

    // The sample template with pages of one GOP each, or none.
    void UseTemplate(bool with_pages, bool playable = true) {
        auto t = BuildSampleMenuTemplate(false);
        for (int i = 0; i < static_cast<int>(t->pages.Count()); ++i) {
            TMenu_Scene& page = *t->pages.Page(i);
            page.Setintro_duration(0);
            page.Setmain_duration(0.48);
            page.Setoutro_duration(0);
            if (!playable) page.SetWidth(0);
        }
        if (!with_pages) t->pages.Clear();
        project.Setmenu_template(t.get());
    }

    TDVDMux4_titleset& MenuDomain() { return *folder.provide_titleset(1, true); }
    bool MenuVobExists() { return std::filesystem::exists(MenuDomain().vob_name()); }

    test::ScratchFolder dir;
    TDVDMux4_IfoBuilder folder;
    TDVDMux4_titleset* title_mux = nullptr;
    Tinput_titlesets project;
    Tinput_titleset& titleset = project.Add();
    TChapter_collection chapters;
};

TEST_F(TitlesetMenuEncodingTest, TemplatePagesBecomeTheMenuDomainsPages) {
    UseTemplate(true);
    ASSERT_TRUE(EncodeTitlesetMenus(titleset, *title_mux, folder, chapters));
    EXPECT_TRUE(MenuVobExists());
    EXPECT_EQ(MenuDomain().display_mode(), DVDDM_WIDE_AUTO_LETTERBOXED);
    const TMenu_Scenes& pages = MenuDomain().menu_pages();
    ASSERT_GE(pages.Count(), 2u); // root and chapters: no audio stream to set
    EXPECT_EQ(MenuDomain().vob_count(), static_cast<int>(pages.Count()));
    for (int i = 0; i < static_cast<int>(pages.Count()); ++i)
        EXPECT_NE(MenuDomain().GetCell(pages.Page(i)->Base_VobID, 1), nullptr) << i;
}

TEST_F(TitlesetMenuEncodingTest, ATemplateWithoutPagesMakesNoMenu) {
    UseTemplate(false);
    EXPECT_TRUE(EncodeTitlesetMenus(titleset, *title_mux, folder, chapters));
    EXPECT_FALSE(MenuVobExists());
    EXPECT_EQ(MenuDomain().menu_pages().Count(), 0u);
}

TEST_F(TitlesetMenuEncodingTest, AFailedRunIsReportedAndLeavesNoMenu) {
    UseTemplate(true, false);
    const test::RecordingLog log;
    EXPECT_FALSE(EncodeTitlesetMenus(titleset, *title_mux, folder, chapters));
    EXPECT_FALSE(MenuVobExists());
    EXPECT_EQ(MenuDomain().menu_pages().Count(), 0u);
    const auto lines = log.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        test::LoggedLine{LK_ERROR, "Error while encoding DVD menus"}),
              lines.end());
}

} // namespace titleset_menu_encoding_test
} // namespace pelvor
