// The ready-made picture chain: the scale filter's crops and pads for the output's aspect
// ratio, letterbox sizes as ffmpeg's scaling with force_original_aspect_ratio gives them,
// configuration texts and failures.
#include <gtest/gtest.h>
#include <regex>

#include "picture/filters/gp_image_filter.h"
#include "tests/picture/picture_filter_peer.h"

namespace pelvor {
namespace picture_filter_chain_test {

struct Geometry {
    const char* method;
    std::int32_t in_w, in_h;
    double in_par;
    EImageRotation rotation;
    std::int32_t crop_lr, crop_tb, pad_lr, pad_tb;
};

TEST(PictureFilterChain, ComputesCropsAndPads) {
    // Output 720 x 576 at 4:3 unless rotated (then the new chain's 640 x 480, square).
    const Geometry cases[] = {
        {"letterbox", 1920, 1080, 1, ROTATE_NONE, 0, 0, 0, 72},
        {"panscan", 1920, 1080, 1, ROTATE_NONE, 240, 0, 0, 0},
        {"automatic", 1920, 1080, 1, ROTATE_NONE, 120, 0, 0, 42},
        {"stretch", 1920, 1080, 1, ROTATE_NONE, 0, 0, 0, 0},
        {"Letterbox", 720, 576, 16.0 / 15, ROTATE_LEFT, 0, 0, 140, 0},
    };
    for (const Geometry& g : cases) {
        SCOPED_TRACE(g.method);
        TGpImageFilter chain;
        chain.rotate().rotation = g.rotation;
        if (g.rotation == ROTATE_NONE) {
            chain.set_final_width(720);
            chain.set_final_height(576);
            chain.set_final_display_aspect_ratio(4.0 / 3);
            EXPECT_DOUBLE_EQ(chain.final_sample_aspect_ratio(), 16.0 / 15);
        }
        chain.set_padding_method(g.method);
        chain.compute_filter(g.in_w, g.in_h, g.in_par);
        const Tscale_filter& s = chain.Scale();
        EXPECT_EQ(s.crop_left, g.crop_lr);
        EXPECT_EQ(s.crop_right, g.crop_lr);
        EXPECT_EQ(s.crop_top, g.crop_tb);
        EXPECT_EQ(s.crop_bottom, g.crop_tb);
        EXPECT_EQ(s.pad_left, g.pad_lr);
        EXPECT_EQ(s.pad_right, g.pad_lr);
        EXPECT_EQ(s.pad_top, g.pad_tb);
        EXPECT_EQ(s.pad_bottom, g.pad_tb);
    }

    TGpImageFilter user;
    EXPECT_EQ(user.Scale().GetPaddingMethodEnum(), IPM_AUTO);
    EXPECT_EQ(user.final_width(), 640);
    EXPECT_EQ(user.final_height(), 480);
    user.set_padding_method("user");
    user.Scale().crop_left = 3;
    user.Scale().pad_top = -5;
    user.compute_filter(720, 576, 1);
    EXPECT_EQ(user.Scale().crop_left, 4);
    EXPECT_EQ(user.Scale().pad_top, 0);

    // A pixel aspect ratio of 0 counts and is kept as 1: the next such frame computes nothing.
    TGpImageFilter zero;
    zero.compute_filter(640, 480, 0);
    zero.Scale().pad_top = 99;
    zero.compute_filter(640, 480, 0);
    EXPECT_EQ(zero.Scale().pad_top, 99);
}

// The letterbox of square pixels is what ffmpeg's force_original_aspect_ratio=decrease
// leaves of the output.
TEST(PictureFilterChain, LetterboxAsFfmpeg) {
    for (const auto& [w, h] : {std::pair{960, 540}, std::pair{480, 640}, std::pair{500, 500}}) {
        const auto result = test::RunPeer(
            "ffmpeg -v info -f lavfi -i testsrc2=size=" + std::to_string(w) + "x" +
            std::to_string(h) +
            " -vf scale=640:480:force_original_aspect_ratio=decrease -frames:v 1 -f null - 2>&1");
        std::smatch size;
        ASSERT_TRUE(std::regex_search(result.Output, size,
                                      std::regex("Output #0.*\\n(?:.*\\n)*?.*, (\\d+)x(\\d+)")))
            << result.Output;
        const int fw = std::stoi(size[1]), fh = std::stoi(size[2]);
        TGpImageFilter chain;
        chain.set_padding_method("letterbox");
        chain.compute_filter(w, h, 1);
        const Tscale_filter& s = chain.Scale();
        EXPECT_LE(std::abs(640 - s.pad_left - s.pad_right - fw), 2) << w << "x" << h;
        EXPECT_LE(std::abs(480 - s.pad_top - s.pad_bottom - fh), 2) << w << "x" << h;
    }
}

TEST(PictureFilterChain, ConfigurationTextRestoresSettings) {
    TGpImageFilter chain;
    chain.rotate().rotation = ROTATE_RIGHT;
    chain.equalize().set_contrast(1.25);
    chain.Scale().set_interpolation("lanczos");
    chain.Scale().pad_color = 0xFF102030;
    chain.deinterlace().mode = DEINTERLACE_NONE;
    const std::string text = chain.GetConfig();

    TGpImageFilter restored;
    restored.SetConfig(text);
    EXPECT_EQ(restored.GetConfig(), text);
    EXPECT_EQ(restored.rotate().rotation, ROTATE_RIGHT);
    EXPECT_DOUBLE_EQ(restored.equalize().contrast(), 1.25);
    EXPECT_EQ(restored.Scale().interpolation(), "lanczos");
    EXPECT_EQ(restored.Scale().pad_color, 0xFF102030);
    EXPECT_EQ(restored.deinterlace().mode, DEINTERLACE_NONE);
    // The pixel format stage is the chain's own business.
    EXPECT_EQ(text.find("pixelformat"), std::string::npos);
}

TEST(PictureFilterChain, ProcessesFramesAndReportsFailures) {
    test::FfmpegPeer peer;
    const TZelPictureBase src = peer.Source(320, 240);
    TGpImageFilter chain;
    chain.set_final_width(160);
    chain.set_final_height(100);
    chain.rotate().rotation = ROTATE_LEFT;
    TZelPictureBase out;
    ASSERT_TRUE(chain.AVProcess(src, out));
    EXPECT_EQ(out.width, 160);
    EXPECT_EQ(out.height, 100);
    EXPECT_EQ(out.pixel_format, PFMT_YUV420P);

    // A user crop larger than the picture fails the scale filter: false, and the picture
    // is the rotated one, the last that was made.
    chain.set_padding_method("user");
    chain.Scale().crop_left = 1000;
    chain.Scale().set_dirty();
    EXPECT_FALSE(chain.AVProcess(src, out));
    EXPECT_EQ(out.width, 240);
    EXPECT_EQ(out.height, 320);
}

} // namespace picture_filter_chain_test
} // namespace pelvor
