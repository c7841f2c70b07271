// The page picture: blocks of still pictures with luminance masks, block opacity and
// animation, reflections, still frames copied, the highlight preview's first frame. Pictures and
// masks are made by ffmpeg; checks read the luma plane.
#include <gtest/gtest.h>

#include <cstdlib>

#include "dvd/menu/menu_scene_renderer.h"
#include "media/still_picture_loader.h"
#include "picture/loaders/image_loaders.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace menu_scene_picture_test {

constexpr int kWidth = 160, kHeight = 96;

class MenuScenePictureTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterPictureLoaders(); }
    void TearDown() override { ClearImageLoaders(); }

    // A picture made by an ffmpeg lavfi source (and optional filters).
    std::string Make(const std::string& name, const std::string& source,
                     const std::string& filters = "") {
        const std::string file = scratch.file(name);
        const test::Result made =
            test::RunPeer("ffmpeg -nostdin -v error -f lavfi -i " + source +
                          (filters.empty() ? "" : " -vf \"" + filters + "\"") + " -frames:v 1 " +
                          test::Quote(file));
        EXPECT_EQ(made.Status, 0) << made.Output;
        return file;
    }

    // A block holding the picture (with its mask) over its whole box.
    TMenu_Block& AddPictureBlock(int left, int top, int width, int height,
                                 const std::string& picture, const std::string& mask = "") {
        TMenu_Block& block = page.blocks.Add();
        block.SetBounds(left, top, width, height);
        TMenu_Graphic& g = block.Gfx.Add();
        g.Setgfx_type(GT_BITMAP);
        g.Setvalue(picture);
        g.SetStyle(mask);
        g.SetBounds(0, 0, width, height);
        return block;
    }

    // The page's planes (luma first) at time t, drawn by a renderer of its own.
    std::vector<std::uint8_t> Render(double t = 0, bool highlight = false) {
        TMenu_Scene_Renderer renderer(page);
        renderer.stt_preview = highlight;
        std::int32_t failed = -1;
        EXPECT_TRUE(renderer.open(failed));
        EXPECT_EQ(failed, 0);
        return Planes(renderer, t);
    }
    static std::vector<std::uint8_t> Planes(TMenu_Scene_Renderer& renderer, double t) {
        TZelPictureBase picture;
        EXPECT_TRUE(picture.alloc(kWidth, kHeight, PFMT_YUV420P, false, false));
        picture.timestamp = t;
        EXPECT_TRUE(renderer.Render_video(picture));
        std::vector<std::uint8_t> planes;
        for (int p = 0; p < 3; ++p)
            for (int y = 0; y < picture.PlaneHeight(p); ++y)
                planes.insert(planes.end(), picture.PixelAddress(p, 0, y),
                              picture.PixelAddress(p, 0, y) + picture.PlaneWidth(p));
        EXPECT_EQ(picture.timestamp, t);
        picture.free(true);
        return planes;
    }
    static int At(const std::vector<std::uint8_t>& luma, int x, int y) {
        return luma[std::size_t(y) * kWidth + x];
    }

    test::ScratchFolder scratch;
    TMenu_Scene page;

public:
    MenuScenePictureTest() {
        page.SetWidth(kWidth);
        page.SetHeight(kHeight);
        page.Setmain_duration(10);
    }
};

TEST_F(MenuScenePictureTest, ALuminanceMaskShowsThePictureWhereWhite) {
    const std::string white = Make("white.png", "color=c=white:s=96x32");
    // Black, mid grey and white thirds.
    const std::string mask = Make(
        "mask.png", "color=c=black:s=96x32",
        "drawbox=x=32:y=0:w=32:h=32:c=0x808080:t=fill,drawbox=x=64:y=0:w=32:h=32:c=white:t=fill");
    AddPictureBlock(0, 0, kWidth, kHeight, Make("grey.png", "color=c=0x404040:s=32x32"));
    AddPictureBlock(32, 32, 96, 32, white, mask);
    const auto luma = Render();
    const int background = At(luma, 10, 10);
    const int full = 235;
    EXPECT_NEAR(At(luma, 48, 48), background, 2) << "black: the background";
    EXPECT_NEAR(At(luma, 112, 48), full, 2) << "white: the picture";
    EXPECT_NEAR(At(luma, 80, 48), (background + full) / 2, 2) << "grey: half and half";
}

TEST_F(MenuScenePictureTest, BlockOpacityAndAnimatedWidth) {
    struct Case {
        int alpha, animated_width;
        const char* what;
    };
    const std::string grey = Make("grey.png", "color=c=0x404040:s=32x32");
    const std::string white = Make("white.png", "color=c=white:s=32x32");
    for (const Case& c :
         {Case{255, 0, "opaque"}, {128, 0, "half"}, {0, 0, "hidden"}, {255, 1, "width 1"}}) {
        page.blocks.Clear();
        AddPictureBlock(0, 0, kWidth, kHeight, grey);
        TMenu_Block& block = AddPictureBlock(40, 40, 64, 32, white);
        block.SetAlpha(c.alpha);
        if (c.animated_width) {
            TScene_Item_Animation& key = block.Anim.Add();
            key.SetTimeStamp(0);
            key.SetOrigin(MNUP_MAIN);
            key.Setwidth(c.animated_width);
        }
        const auto luma = Render();
        const int background = At(luma, 10, 10), inside = At(luma, 70, 55);
        if (c.alpha == 255 && !c.animated_width) {
            EXPECT_NEAR(inside, 235, 2) << c.what;
        }
        if (c.alpha == 128) {
            EXPECT_NEAR(inside, (background + 235) / 2, 2) << c.what;
        }
        if (c.alpha == 0 || c.animated_width) {
            for (int x = 38; x < 106; ++x)
                ASSERT_EQ(At(luma, x, 55), background) << c.what << " at " << x;
        }
    }
}

TEST_F(MenuScenePictureTest, ReflectionFadesFromTheMirroredRowToTheBackground) {
    // A block of rows getting brighter downwards, reflected over 20 lines below it.
    AddPictureBlock(0, 0, kWidth, kHeight, Make("black.png", "color=c=black:s=32x32"));
    TMenu_Block& block = AddPictureBlock(
        20, 10, 64, 40,
        Make("ramp.png", "color=c=black:s=64x40", "format=rgb24,geq=r='Y*6':g='Y*6':b='Y*6'"));
    block.Setmirror_size(20);
    block.Setmirror_start_alpha(255);
    block.Setmirror_end_alpha(0);
    block.Setmirror_position(RP_BOTTOM);
    block.Setmirror_origin(-1);
    block.Setreflexion_offset(1);
    const auto luma = Render();
    const int background = At(luma, 120, 70);
    // The first reflected row is the block's last row, mirrored; then the copy fades.
    EXPECT_NEAR(At(luma, 50, 50), At(luma, 50, 49), 2);
    int previous = At(luma, 50, 50);
    for (int y = 51; y < 69; ++y) {
        EXPECT_LE(At(luma, 50, y), previous + 1) << y;
        previous = At(luma, 50, y);
    }
    // The last of the 20 lines at 1/20 of the copy, the line after them untouched.
    EXPECT_NEAR(At(luma, 50, 69), background + (At(luma, 50, 30) - background) / 20, 2);
    EXPECT_EQ(At(luma, 50, 70), background);
}

TEST_F(MenuScenePictureTest, AReflectionPastTheBottomIsClipped) {
    AddPictureBlock(0, 0, kWidth, kHeight, Make("black.png", "color=c=black:s=32x32"));
    TMenu_Block& block =
        AddPictureBlock(20, kHeight - 20, 64, 20, Make("white.png", "color=c=white:s=32x32"));
    block.Setmirror_size(60);
    block.Setmirror_start_alpha(255);
    block.Setmirror_end_alpha(128);
    block.Setreflexion_offset(10);
    const auto luma = Render();
    EXPECT_NEAR(At(luma, 50, kHeight - 1), 235, 2);
}

TEST_F(MenuScenePictureTest, AGraphicThatDoesNotLoadIsCounted) {
    AddPictureBlock(0, 0, 32, 32, scratch.file("missing.png"));
    TMenu_Scene_Renderer renderer(page);
    std::int32_t failed = 0;
    EXPECT_TRUE(renderer.open(failed));
    EXPECT_EQ(failed, 1);
}

// A page with a block fading in over the intro and a button whose highlight is previewed.
// Frames of the main part depend on nothing that changes: the renderer copies the first one,
// and every frame must equal the one a fresh renderer draws at that time.
TEST_F(MenuScenePictureTest, StillFramesAreCopiedAsDrawnAndTheHighlightStartsWithTheMainPart) {
    page.Setintro_duration(0.2);
    page.Setmain_duration(0.2);
    page.Setoutro_duration(0.08);
    page.Setstt_render_width(kWidth);
    page.Setstt_render_height(kHeight);
    AddPictureBlock(0, 0, kWidth, kHeight, Make("grey.png", "color=c=0x404040:s=32x32"));
    AddPictureBlock(10, 10, 40, 20, Make("white.png", "color=c=white:s=32x32"))
        .Anim.BuildFade(MNUP_INTRO, 0, 0.2, true);
    TMenu_Button& button = page.buttons.Add();
    button.Setvalue(Make("mask.png", "color=c=white:s=32x16"));
    button.SetBounds(80, 40, 32, 16);
    button.Setlocation(ML_PLAY_ALL);
    page.buttons.color_schemes.Add().SetName("highlight");

    // Renderers of one page take turns: opening and closing marks the page's graphics.
    std::vector<std::vector<std::uint8_t>> frames;
    for (int frame = 0; frame < 12; ++frame)
        frames.push_back(Render(frame * 0.04, true));
    TMenu_Scene_Renderer renderer(page);
    renderer.stt_preview = true;
    std::int32_t failed = -1;
    ASSERT_TRUE(renderer.open(failed));
    ASSERT_EQ(failed, 0);
    for (int frame = 0; frame < 12; ++frame)
        ASSERT_EQ(Planes(renderer, frame * 0.04), frames[frame]) << "frame " << frame;
    EXPECT_NE(frames[1], frames[2]) << "the fade changes the intro's frames";
    for (int frame = 6; frame < 10; ++frame)
        EXPECT_EQ(frames[frame], frames[5]) << "frame " << frame;
    // The highlight shows from the main part's first instant (frame 5) on, not in the intro
    // nor in the outro.
    EXPECT_NE(At(frames[4], 90, 45), At(frames[5], 90, 45));
    EXPECT_EQ(At(frames[11], 90, 45), At(frames[4], 90, 45));
}

} // namespace menu_scene_picture_test
} // namespace pelvor
