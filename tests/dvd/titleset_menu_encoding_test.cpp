// A title set's menus made from the project's template into the menu domain of its number.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>

#include <unistd.h>

#include "dvd/authoring/dvd_folder_author.h"
#include "dvd/authoring/input_titleset.h"
#include "dvd/authoring/titleset_conversion.h"
#include "dvd/authoring/titleset_menu_encoding.h"
#include "dvd/menu/sample_template.h"
#include "dvd/mux/chapter_collection.h"
#include "dvd/mux/dvd_ifo_builder.h"
#include "tests/common/recording_log.h"
#include "tests/common/scratch_folder.h"
#include "tests/dvd/cancel_once_written.h"
#include "tests/dvd/ffmpeg_made_media.h"
#include "tests/dvd/libdvdread_peer.h"
#include "tests/dvd/titleset_domain.h"
#include "tools/dvdtool/plan_command.h"

extern "C" {
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
}

namespace pelvor {
namespace titleset_menu_encoding_test {

// Title set 1's information file of a disc folder as libdvdread reads it; none when it cannot.
struct TitleSetIfo {
    explicit TitleSetIfo(const std::filesystem::path& disc)
        : dvd(testing::OpenDvdQuietly(disc), &DVDClose),
          vts(dvd ? ifoOpen(dvd.get(), 1) : nullptr, &ifoClose) {}
    std::unique_ptr<dvd_reader_t, void (*)(dvd_reader_t*)> dvd;
    std::unique_ptr<ifo_handle_t, void (*)(ifo_handle_t*)> vts;
};

bool Logged(const test::RecordingLog& log, const test::LoggedLine& line) {
    const auto lines = log.Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class TitlesetMenuEncodingTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "VIDEO_TS");
        folder.SetIFO_Path((dir / "VIDEO_TS").string());
        title_mux = folder.provide_titleset(1, false);
        title_mux->SetDisplay_mode(DVDDM_WIDE_AUTO_LETTERBOXED);
        for (int i = 0; i < 2; ++i)
            static_cast<Tchapter&>(chapters.AddItem()).Setstart_time(60.0 * i);
    }

    // The sample template with pages of one GOP each (or of `seconds`), or none.
    void UseTemplate(bool with_pages, bool playable = true, double seconds = 0.48) {
        auto t = BuildSampleMenuTemplate(false);
        for (int i = 0; i < static_cast<int>(t->pages.Count()); ++i) {
            TMenu_Scene& page = *t->pages.Page(i);
            page.Setintro_duration(0);
            page.Setmain_duration(seconds);
            page.Setoutro_duration(0);
            if (!playable) page.SetWidth(0);
        }
        if (!with_pages) t->pages.Clear();
        project.Setmenu_template(t.get());
    }

    TDVDMux4_titleset& MenuDomain() { return *folder.provide_titleset(1, true); }
    // A conversion of `planned` into the title domain, its menus following in the menu domain.
    std::unique_ptr<TVideoConverter> MenuConversion(Tinput_titleset& planned) {
        RegisterDvdConverterAuthoring();
        TZELEncoderContext context;
        EXPECT_TRUE(FillTitlesetContext(planned, context));
        TOptionLines output = {"output_filename=" + (dir / "title.vob").string()};
        auto converter = std::make_unique<TVideoConverter>();
        EXPECT_TRUE(converter->Init(TitlesetInputLines(planned, title_mux, &MenuDomain()), output,
                                    context));
        return converter;
    }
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
    ASSERT_TRUE(EncodeTitlesetMenus(titleset, *title_mux, MenuDomain(), chapters));
    EXPECT_TRUE(MenuVobExists());
    EXPECT_EQ(MenuDomain().display_mode(), DVDDM_WIDE_AUTO_LETTERBOXED);
    const TMenu_Scenes& pages = MenuDomain().menu_pages();
    ASSERT_GE(pages.Count(), 2u); // root and chapters: no audio stream to set
    EXPECT_EQ(MenuDomain().vob_count(), static_cast<int>(pages.Count()));
    for (int i = 0; i < static_cast<int>(pages.Count()); ++i)
        EXPECT_NE(MenuDomain().GetCell(pages.Page(i)->Base_VobID, 1), nullptr) << i;

    const test::Result probe =
        test::RunPeer("ffprobe -v error -show_entries stream=codec_name,width,height,r_frame_rate "
                      "-of csv=p=0 " +
                      test::Quote(MenuDomain().vob_name()));
    EXPECT_EQ(probe.Status, 0);
    EXPECT_NE(probe.Output.find("mpeg2video,720,576,25/1"), std::string::npos) << probe.Output;
    EXPECT_NE(probe.Output.find("dvd_subtitle"), std::string::npos) << probe.Output;

    // The folder's menu chains play the pages' cells: libdvdread reads each page's main chain
    // at the number the run gave it, over the page's VOB.
    dvd_test::Domain title(*title_mux);
    title.AddCell(1, 1, 0);
    title.AddVobus(4);
    ASSERT_TRUE(folder.Build_DVD());
    const TitleSetIfo ifo(dir.path());
    const ifo_handle_t* vts = ifo.vts.get();
    ASSERT_NE(vts, nullptr);
    ASSERT_NE(vts->pgci_ut, nullptr);
    const pgcit_t& chains = *vts->pgci_ut->lu[0].pgcit;
    for (int i = 0; i < static_cast<int>(pages.Count()); ++i) {
        SCOPED_TRACE(i);
        const TMenu_Scene& page = *pages.Page(i);
        const int number = page.PGC_List.Get_PGC_Number(MNUP_MAIN);
        ASSERT_GE(number, 3);
        ASSERT_LE(number, chains.nr_of_pgci_srp);
        const pgc_t& pgc = *chains.pgci_srp[number - 1].pgc;
        ASSERT_GE(pgc.nr_of_cells, 1);
        EXPECT_EQ(pgc.cell_position[0].vob_id_nr, page.Base_VobID);
    }
}

// Menus keep the shape of the template's pages: a 16:9 template (the sample's 1024 x 576
// pages) makes 16:9 menus on a 4:3 disc; a template of DVD-sized pages, or none, follows
// the titles.
TEST(MenuDisplayModeTest, A16By9TemplateMakes16By9MenusElseTheTitlesModeHolds) {
    const auto sample = BuildSampleMenuTemplate(false);
    auto dvd_sized = BuildSampleMenuTemplate(false);
    dvd_sized->pages.Page(0)->SetWidth(720);
    const Tmenu_Template none;
    const struct {
        const char* name;
        const Tmenu_Template& menus;
        EDVDDisplayMode titles, expected;
    } cases[] = {
        {"16:9 on 4:3", *sample, DVDDM_NARROW, DVDDM_WIDE_AUTO_LETTERBOXED},
        {"16:9 on pan-scan 16:9", *sample, DVDDM_WIDE_AUTO_PANSCAN, DVDDM_WIDE_AUTO_PANSCAN},
        {"720 x 576 on 4:3", *dvd_sized, DVDDM_NARROW, DVDDM_NARROW},
        {"720 x 576 on 16:9", *dvd_sized, DVDDM_WIDE_AUTO_LETTERBOXED, DVDDM_WIDE_AUTO_LETTERBOXED},
        {"no page", none, DVDDM_NARROW, DVDDM_NARROW},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MenuDisplayMode(c.menus, c.titles), c.expected) << c.name;
}

TEST_F(TitlesetMenuEncodingTest, ATemplateWithoutPagesMakesNoMenu) {
    UseTemplate(false);
    EXPECT_TRUE(EncodeTitlesetMenus(titleset, *title_mux, MenuDomain(), chapters));
    EXPECT_FALSE(MenuVobExists());
    EXPECT_EQ(MenuDomain().menu_pages().Count(), 0u);
}

// The title set then gets the ready-made menu: its titles are not lost with the menus.
TEST_F(TitlesetMenuEncodingTest, AFailedRunIsReportedAndLeavesNoMenu) {
    UseTemplate(true, false);
    const test::RecordingLog log;
    EXPECT_TRUE(EncodeTitlesetMenus(titleset, *title_mux, MenuDomain(), chapters));
    EXPECT_FALSE(MenuVobExists());
    EXPECT_EQ(MenuDomain().menu_pages().Count(), 0u);
    EXPECT_TRUE(Logged(log, {LK_ERROR, "Error while encoding DVD menus"}));
}

// One second of a PAL DVD title: what a conversion encodes before the menus.
std::string TitleClip() {
    static const std::filesystem::path folder =
        test::MakeMediaOnce("menu_run_title_v1", [](const std::filesystem::path& f) {
            return std::vector<std::string>{
                "ffmpeg -nostdin -y -v error -f lavfi -i testsrc=duration=1:rate=25:size=720x576 "
                "-f lavfi -i sine=duration=1 -target pal-dvd " +
                test::Quote(f / "title.mpg")};
        });
    return (folder / "title.mpg").string();
}

// The title set `plan` makes of the clip, in place of the fixture's empty one.
Tinput_titleset& PlanClip(Tinput_titlesets& project) {
    std::string error;
    EXPECT_TRUE(AddPlanTitle(project, TitleClip(), error)) << error;
    project.Remove_titleset(0);
    return *project.GetSegment(0);
}

// A failed menu run is reported, and the conversion of the title set it follows keeps its
// titles.
TEST_F(TitlesetMenuEncodingTest, AFailedMenuRunKeepsTheConvertedTitles) {
    Tinput_titleset& planned = PlanClip(project);
    UseTemplate(true, false);
    const test::RecordingLog log;
    EXPECT_TRUE(MenuConversion(planned)->Encode());
    EXPECT_TRUE(std::filesystem::exists(title_mux->vob_name()));
    EXPECT_FALSE(MenuVobExists());
    EXPECT_TRUE(Logged(log, {LK_ERROR, "Error while encoding DVD menus"}));
}

// The conversion's cancel reaches the menus that follow its encode: the page being written
// stops promptly, the conversion answers a cancel, reported as one, and no menu is left.
TEST_F(TitlesetMenuEncodingTest, CancellingTheConversionStopsItsMenus) {
    Tinput_titleset& planned = PlanClip(project);
    UseTemplate(true, true, 600);
    const test::RecordingLog log;
    const auto converter = MenuConversion(planned);
    EXPECT_FALSE(dvd_test::RunCancelledOnceWritten(
        MenuDomain().vob_name(), [&] { converter->Cancel(); },
        [&] { return converter->Encode(); }));
    EXPECT_EQ(converter->EncodeResult(), ENCRES_USERCANCEL);
    EXPECT_FALSE(MenuVobExists());
    EXPECT_EQ(MenuDomain().menu_pages().Count(), 0u);
    EXPECT_TRUE(Logged(log, {LK_WARNING, "File encoding cancelled by user"}));
    EXPECT_FALSE(Logged(log, {LK_ERROR, "Error while encoding DVD menus"}));
}

// Cancelling the author while the menus are made writes nothing: the folder it would replace
// stays as it was.
TEST_F(TitlesetMenuEncodingTest, CancellingTheAuthorDuringTheMenusKeepsTheFolder) {
    PlanClip(project);
    UseTemplate(true, true, 600);
    const std::filesystem::path out = dir / "disc";
    std::filesystem::create_directories(out / "VIDEO_TS");
    const std::filesystem::path kept = dir.Write("disc/VIDEO_TS/VIDEO_TS.IFO", "earlier disc");
    // The author writes the new folder beside the old one until it is whole.
    const std::filesystem::path partial =
        out / ("VIDEO_TS.pelvor-partial-" + std::to_string(::getpid()));
    TDvdFolderAuthor author;
    EXPECT_FALSE(dvd_test::RunCancelledOnceWritten(
        partial / "VTS_01_0.VOB", [&] { author.Cancel(); },
        [&] { return author.Author(project, TDvdAuthorSettings(), out); }));
    EXPECT_EQ(test::FileContent(kept), "earlier disc");
    EXPECT_FALSE(std::filesystem::exists(partial));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out / "VIDEO_TS"),
                            std::filesystem::directory_iterator()),
              1);
}

// An authored disc of a project with a menu template, PAL 4:3 and NTSC 16:9: its title set's
// menus are the template's pages in the disc's TV system and the template's aspect, which
// ffprobe, libdvdread and lsdvd read in the folder.
TEST_F(TitlesetMenuEncodingTest, AnAuthoredDiscHasTheTemplatesMenus) {
    PlanClip(project);
    UseTemplate(true);
    const struct {
        bool pal, wide;
        const char* video;
    } discs[] = {{true, false, "mpeg2video,720,576,25/1"},
                 {false, true, "mpeg2video,720,480,30000/1001"}};
    for (const auto& disc : discs) {
        SCOPED_TRACE(disc.video);
        const std::filesystem::path out = dir / (disc.pal ? "pal" : "ntsc");
        std::filesystem::create_directories(out);
        TDvdAuthorSettings settings;
        settings.pal = disc.pal;
        settings.wide = disc.wide;
        TDvdFolderAuthor author;
        ASSERT_TRUE(author.Author(project, settings, out));
        const test::Result probe = test::RunPeer(
            "ffprobe -v error -show_entries stream=codec_name,width,height,r_frame_rate "
            "-of csv=p=0 " +
            test::Quote(out / "VIDEO_TS" / "VTS_01_0.VOB"));
        EXPECT_NE(probe.Output.find(disc.video), std::string::npos) << probe.Output;
        EXPECT_NE(probe.Output.find("dvd_subtitle"), std::string::npos) << probe.Output;

        const TitleSetIfo ifo(out);
        const ifo_handle_t* vts = ifo.vts.get();
        ASSERT_NE(vts, nullptr);
        const video_attr_t& menu_video = vts->vtsi_mat->vtsm_video_attr;
        EXPECT_EQ(menu_video.video_format, disc.pal ? 1u : 0u);
        // The sample's 16:9 pages make 16:9 menus beside a 4:3 title too.
        EXPECT_EQ(menu_video.display_aspect_ratio, 3u);
        EXPECT_EQ(vts->vtsi_mat->vts_video_attr.display_aspect_ratio, disc.wide ? 3u : 0u);
        // Entry and resume chains, then at least the root and chapter pages' chains.
        ASSERT_NE(vts->pgci_ut, nullptr);
        EXPECT_GE(vts->pgci_ut->lu[0].pgcit->nr_of_pgci_srp, 4);
        ASSERT_NE(vts->menu_c_adt, nullptr);
        EXPECT_GE(vts->menu_c_adt->nr_of_vobs, 2);
        const test::Result listed = test::RunPeer("lsdvd " + test::Quote(out));
        EXPECT_EQ(listed.Status, 0) << listed.Output;
        EXPECT_NE(listed.Output.find("Title: 01"), std::string::npos) << listed.Output;
    }
}

} // namespace titleset_menu_encoding_test
} // namespace pelvor
