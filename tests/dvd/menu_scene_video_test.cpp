// Video graphics on a page: played from their start time in page time, looping, holding their
// last frame, sought, and masked. The clips are lossless (FFV1) with one grey level per
// second of the file, made by ffmpeg, so a pixel's luma tells which second is shown.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "dvd/menu/menu_scene_renderer.h"
#include "media/still_picture_loader.h"
#include "picture/loaders/image_loaders.h"
#include "tests/dvd/menu_media_fixtures.h"

namespace pelvor {
namespace menu_scene_video_test {

namespace fs = std::filesystem;
using test::Quote;

constexpr int kWidth = 64, kHeight = 48;
constexpr int kBlack = 16;

// Second n of steps5.mkv (5 s, 64 x 48) has luma 40 + 40 n; of steps40.mkv (40 s, 16 x 16)
// 20 + 5 n. half_*.png: white left half, black right half, at half and twice the page size.
const fs::path& Clips() {
    static const fs::path root = test::MakeMediaOnce("menu_scene_video_v1", [](const fs::path& f) {
        const std::string ffmpeg = "ffmpeg -nostdin -y -v error -f lavfi -i ";
        const auto clip = [&](const char* size, int seconds, const char* level, const char* name) {
            return ffmpeg + "'color=s=" + size + ":r=25:d=" + std::to_string(seconds) +
                   ",format=yuv420p,geq=lum=" + level + ":cb=128:cr=128' -c:v ffv1 " +
                   Quote(f / name);
        };
        const auto mask = [&](int w, int h, const char* name) {
            return ffmpeg + "color=c=white:s=" + std::to_string(w / 2) + "x" + std::to_string(h) +
                   " -vf pad=" + std::to_string(w) + ":" + std::to_string(h) +
                   ":0:0:black -frames:v 1 " + Quote(f / name);
        };
        return std::vector<std::string>{
            clip("64x48", 5, "40+40*floor(T)", "steps5.mkv"),
            clip("16x16", 40, "20+5*floor(T)", "steps40.mkv"),
            mask(kWidth / 2, kHeight / 2, "half_small.png"),
            mask(kWidth * 2, kHeight * 2, "half_large.png"),
        };
    });
    return root;
}

int Steps5(int second) {
    return 40 + 40 * second;
}

class MenuSceneVideoTest : public ::testing::Test {
protected:
    MenuSceneVideoTest() {
        page.SetWidth(kWidth);
        page.SetHeight(kHeight);
        page.Setmain_duration(12);
    }
    void SetUp() override { RegisterPictureLoaders(); }
    void TearDown() override { ClearImageLoaders(); }

    TMenu_Graphic& AddVideo(const char* clip, double start, bool loop, int left = 0,
                            const std::string& mask = "") {
        TMenu_Block& block = page.blocks.Add();
        block.SetBounds(0, 0, kWidth, kHeight);
        TMenu_Graphic& g = block.Gfx.Add();
        g.Setgfx_type(GT_VIDEO);
        g.Setvalue((Clips() / clip).string());
        g.Setsrc_start_time(start);
        g.Setsrc_loop(loop);
        g.SetStyle(mask);
        g.SetBounds(left, 0, kWidth, kHeight);
        return g;
    }

    void Open() {
        renderer = std::make_unique<TMenu_Scene_Renderer>(page);
        std::int32_t failed = -1;
        ASSERT_TRUE(renderer->open(failed));
        ASSERT_EQ(failed, 0);
        ASSERT_TRUE(picture.alloc(kWidth, kHeight, PFMT_YUV420P, false, false));
    }
    // The page's luma at (x, y) at page time t.
    int LumaAt(double t, int x = kWidth / 2, int y = kHeight / 2) {
        picture.timestamp = t;
        EXPECT_TRUE(renderer->Render_video(picture));
        return *picture.PixelAddress(0, x, y);
    }

    TMenu_Scene page;
    std::unique_ptr<TMenu_Scene_Renderer> renderer;
    TZelPictureBase picture;

public:
    ~MenuSceneVideoTest() override { picture.free(true); }
};

// Frame by frame, as the menu player asks: from the file's second 2, restarting there at the
// end of the file, in step with the page time.
TEST_F(MenuSceneVideoTest, ALoopingVideoRestartsAtItsStartTime) {
    AddVideo("steps5.mkv", 2, true);
    Open();
    for (int frame = 0; frame < 12 * 25; ++frame) {
        const double t = frame * 0.04;
        const int luma = LumaAt(t);
        const double into_second = t - std::floor(t);
        if (into_second > 0.1 && into_second < 0.9) {
            ASSERT_NEAR(luma, Steps5(2 + int(std::fmod(t, 3.0))), 2) << "at " << t;
        }
    }
}

// The file's last frame stays on the page once the file has ended.
TEST_F(MenuSceneVideoTest, WithoutLoopingTheLastFrameHolds) {
    AddVideo("steps5.mkv", 2, false);
    Open();
    EXPECT_NEAR(LumaAt(0.5), Steps5(2), 2);
    EXPECT_NEAR(LumaAt(2.5), Steps5(4), 2);
    for (const double t : {3.5, 6.0, 11.9})
        EXPECT_NEAR(LumaAt(t), Steps5(4), 2) << t;
}

TEST_F(MenuSceneVideoTest, StartTimesAndSeeksFindTheirSecond) {
    struct Case {
        double start, seek, t;
        int second;
    };
    const Case cases[] = {
        {30, -1, 0.5, 30}, // sought to 24 s when opened
        {5, -1, 0.5, 5},   // decoded from the start
        {5, 20, 20.5, 25},
        {30, 2, 2.5, 32},
    };
    for (const Case& c : cases) {
        page.blocks.Clear();
        AddVideo("steps40.mkv", c.start, false);
        TMenu_Scene_Renderer scene(page);
        std::int32_t failed = -1;
        ASSERT_TRUE(scene.open(failed));
        if (c.seek >= 0) {
            EXPECT_TRUE(scene.Seek(c.seek));
        }
        picture.timestamp = c.t;
        ASSERT_TRUE(picture.alloc(kWidth, kHeight, PFMT_YUV420P, false, false));
        ASSERT_TRUE(scene.Render_video(picture));
        EXPECT_NEAR(*picture.PixelAddress(0, kWidth / 2, kHeight / 2), 20 + 5 * c.second, 2)
            << "start " << c.start << " seek " << c.seek;
        picture.free(true);
    }
}

// A mask of any size is drawn at the graphic's size, and only the part of the graphic inside
// its block takes it (the graphic starts 16 pixels left of the block here).
TEST_F(MenuSceneVideoTest, AVideoMaskOfAnotherSizeIsScaledToTheGraphic) {
    for (const char* mask : {"half_small.png", "half_large.png"}) {
        page.blocks.Clear();
        AddVideo("steps5.mkv", 0, false, -16, (Clips() / mask).string());
        TMenu_Scene_Renderer scene(page);
        std::int32_t failed = -1;
        ASSERT_TRUE(scene.open(failed));
        ASSERT_EQ(failed, 0);
        picture.timestamp = 0.5;
        ASSERT_TRUE(picture.alloc(kWidth, kHeight, PFMT_YUV420P, false, false));
        ASSERT_TRUE(scene.Render_video(picture));
        for (int y : {2, kHeight / 2, kHeight - 3}) {
            EXPECT_NEAR(*picture.PixelAddress(0, 8, y), Steps5(0), 2) << mask << " row " << y;
            for (int x : {20, 40, kWidth - 1})
                EXPECT_NEAR(*picture.PixelAddress(0, x, y), kBlack, 2) << mask << " at " << x;
        }
        picture.free(true);
    }
}

// A still picture under a playing video is drawn once and then copied: every frame equals
// the one a fresh renderer draws at that time, and the video goes on changing.
TEST_F(MenuSceneVideoTest, BlocksUnderAPlayingVideoAreCopiedAsDrawn) {
    TMenu_Block& under = page.blocks.Add();
    under.SetBounds(0, 0, kWidth, kHeight);
    TMenu_Graphic& still = under.Gfx.Add();
    still.Setgfx_type(GT_BITMAP);
    still.Setvalue((Clips() / "half_large.png").string());
    still.SetBounds(0, 0, kWidth, kHeight);
    AddVideo("steps5.mkv", 0, false, kWidth / 2);
    const auto planes = [this] {
        std::vector<std::uint8_t> bytes;
        for (int p = 0; p < 3; ++p)
            for (int y = 0; y < picture.PlaneHeight(p); ++y)
                bytes.insert(bytes.end(), picture.PixelAddress(p, 0, y),
                             picture.PixelAddress(p, 0, y) + picture.PlaneWidth(p));
        return bytes;
    };
    constexpr int kFirst = 20, kLast = 30;
    std::vector<std::vector<std::uint8_t>> fresh;
    ASSERT_TRUE(picture.alloc(kWidth, kHeight, PFMT_YUV420P, false, false));
    for (int frame = kFirst; frame < kLast; ++frame) {
        TMenu_Scene_Renderer scene(page);
        std::int32_t failed = -1;
        ASSERT_TRUE(scene.open(failed));
        picture.timestamp = frame * 0.04;
        ASSERT_TRUE(scene.Render_video(picture));
        fresh.push_back(planes());
    }
    Open();
    for (int frame = kFirst; frame < kLast; ++frame) {
        EXPECT_NEAR(LumaAt(frame * 0.04, 8), 235, 2) << "the still picture's white half";
        ASSERT_EQ(planes(), fresh[std::size_t(frame - kFirst)]) << "frame " << frame;
    }
    const std::size_t video_pixel = std::size_t(kHeight / 2) * kWidth + kWidth - 8;
    EXPECT_NEAR(fresh.front()[video_pixel], Steps5(0), 2);
    EXPECT_NEAR(fresh.back()[video_pixel], Steps5(1), 2);
}

} // namespace menu_scene_video_test
} // namespace pelvor
