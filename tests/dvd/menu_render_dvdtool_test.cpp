// pelvor-dvdtool menu render on a saved template: the printed grid rectangles and the
// sub-picture pictures of its views.
#include <gtest/gtest.h>

#include "media/still_picture_loader.h"
#include "picture/core/bitmap32.h"
#include "picture/loaders/image_loaders.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"
#include "tests/dvd/menu_template_example.h"

namespace pelvor {
namespace menu_render_dvdtool_test {

TEST(MenuRenderDvdToolTest, PrintsTheGridsAndWritesEachViewsSubpicture) {
#ifndef PELVOR_DVDTOOL
    GTEST_SKIP() << "pelvor-dvdtool is built with the benchmarks";
#else
    test::ScratchFolder source, out;
    auto example = test::BuildExampleTemplate(source.text());
    example->localized_names.Items(0)->Thumbnail.clear();
    // The title's style keeps its text inside the title's 60 lines.
    example->TypeSettings.GetSettings(0)->SetVertMargin(0);
    ASSERT_TRUE(example->SaveToFile());
    // The 120 x 40 mask of the button at (300, 400): white (pattern) on its left half.
    const test::Result made =
        test::RunPeer("ffmpeg -nostdin -v error -f lavfi -i color=c=black:s=120x40 -vf "
                      "\"drawbox=x=0:y=0:w=60:h=40:c=white:t=fill\" -frames:v 1 " +
                      test::Quote(source / "play.png"));
    ASSERT_EQ(made.Status, 0) << made.Output;

    const test::Result rendered = test::RunPeer(
        std::string("'") + PELVOR_DVDTOOL + "' menu render " + test::Quote(example->file_name) +
        " " + test::Quote(out.path()) + " --highlight --time 1");
    ASSERT_EQ(rendered.Status, 0) << rendered.Output;
    // The text typesetter may report its font choice first.
    EXPECT_TRUE(rendered.Output.ends_with("\nbutton 0 0 grid 300 400 120 40\n") ||
                rendered.Output == "button 0 0 grid 300 400 120 40\n")
        << rendered.Output;

    RegisterPictureLoaders();
    struct View {
        const char* file;
        int pattern_x, pattern_y, background_x;
    };
    // Letterbox rows 400..439 squeeze to 372..401; pan-scan columns 300..419 stretch to
    // 280..439 (the pattern on 280..359).
    for (const View& v : {View{"page_0_normal.bmp", 330, 420, 390},
                          {"page_0_letterbox.bmp", 330, 385, 390},
                          {"page_0_panscan.bmp", 300, 420, 420}}) {
        TBitmap32 picture;
        ASSERT_EQ(LoadImageFile(&picture, nullptr, out.file(v.file), LM_FULLVIEW, {}), LOAD_SUCCESS)
            << v.file;
        ASSERT_EQ(picture.Width(), 720);
        ASSERT_EQ(picture.Height(), 576);
        EXPECT_EQ(picture.ScanLine(v.pattern_y)[v.pattern_x] & 0xFFFFFF, 0xFFFFFFu) << v.file;
        EXPECT_EQ(picture.ScanLine(v.pattern_y)[v.background_x] & 0xFFFFFF, 0u) << v.file;
    }
    // The page picture: the title text in its block, the button's highlight drawn in.
    TBitmap32 picture;
    ASSERT_EQ(LoadImageFile(&picture, nullptr, out.file("page_0_picture.bmp"), LM_FULLVIEW, {}),
              LOAD_SUCCESS);
    ASSERT_EQ(picture.Width(), 720);
    int lit_in_title = 0;
    for (int y = 40; y < 100; ++y)
        for (int x = 100; x < 620; ++x)
            lit_in_title += (picture.ScanLine(y)[x] & 0xFF) > 64;
    EXPECT_GT(lit_in_title, 50) << "the title is drawn";
    EXPECT_GT(picture.ScanLine(420)[330] & 0xFF, 200u) << "the highlight's pattern";
    EXPECT_LT(picture.ScanLine(300)[200] & 0xFF, 32u) << "black elsewhere";

    // With --nav the lone button links to itself: its left link starts with a magenta disc at
    // the middle of its left edge.
    test::ScratchFolder nav;
    const test::Result with_nav = test::RunPeer(std::string("'") + PELVOR_DVDTOOL +
                                                "' menu render " + test::Quote(example->file_name) +
                                                " " + test::Quote(nav.path()) + " --nav --time 1");
    ASSERT_EQ(with_nav.Status, 0) << with_nav.Output;
    ASSERT_EQ(LoadImageFile(&picture, nullptr, nav.file("page_0_picture.bmp"), LM_FULLVIEW, {}),
              LOAD_SUCCESS);
    const TBGRA disc = TBGRA::FromColor32(picture.ScanLine(420)[297]);
    EXPECT_TRUE(disc.R > 150 && disc.B > 150 && disc.G < 60) << std::hex << disc.Color32();
    EXPECT_LT(picture.ScanLine(300)[200] & 0xFF, 32u) << "black elsewhere";
    ClearImageLoaders();
#endif
}

} // namespace menu_render_dvdtool_test
} // namespace pelvor
