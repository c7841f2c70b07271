// The picture filters against ffmpeg's filters on testsrc2 frames, the equalizer against
// its table in double precision, and the stages' rebuilds and errors.
#include <cmath>
#include <gtest/gtest.h>

#include "picture/filters/picture_filters.h"
#include "picture/filters/png_watermark.h"
#include "picture/filters/scale_filter.h"
#include "tests/picture/picture_filter_peer.h"

namespace pelvor {
namespace picture_filter_test {

TZelPictureBase Filter(Timage_filter_base& filter, const TZelPictureBase& input,
                       Efilter_result expected = prOk) {
    TZelPictureBase picture = input;
    EXPECT_EQ(filter.process(picture, nullptr), expected);
    return picture;
}

TEST(PictureFilters, CropPadAndRotateMatchFfmpeg) {
    test::FfmpegPeer peer;
    const TZelPictureBase src = peer.Source(97, 61);

    Tcrop_filter crop;
    crop.left = 3, crop.top = 2, crop.right = 6, crop.bottom = 4; // left rounds up to 4
    const TZelPictureBase cropped = Filter(crop, src);
    ASSERT_EQ(cropped.width, 87);
    ASSERT_EQ(cropped.height, 55);
    EXPECT_EQ(test::Differ(cropped, peer.Filtered(src, "crop=87:55:4:2:exact=1", 87, 55)).max_error,
              0);

    // ffmpeg pads to even sizes: an even picture.
    const TZelPictureBase even = peer.Source(96, 60);
    Tpad_filter pad;
    pad.left = 4, pad.top = 2, pad.right = 5, pad.bottom = 3; // right and bottom round up
    pad.color = 0xFF2080C0;
    const TZelPictureBase padded = Filter(pad, even);
    ASSERT_EQ(padded.width, 106);
    ASSERT_EQ(padded.height, 66);
    EXPECT_LE(test::Differ(padded, peer.Filtered(even, "pad=106:66:4:2:color=0x2080C0", 106, 66))
                  .max_error,
              1);

    struct Turn {
        EImageRotation rotation;
        const char* filter;
    };
    for (const Turn turn : {Turn{ROTATE_LEFT, "transpose=2"}, Turn{ROTATE_RIGHT, "transpose=1"},
                            Turn{ROTATE_HALF, "hflip,vflip"}}) {
        Trotate_filter rotate;
        rotate.rotation = turn.rotation;
        const TZelPictureBase rotated = Filter(rotate, src);
        EXPECT_EQ(
            test::Differ(rotated, peer.Filtered(src, turn.filter, rotated.width, rotated.height))
                .max_error,
            0)
            << turn.filter;
    }
}

TEST(PictureFilters, ScaleMatchesFfmpegAndShowsPadColour) {
    test::FfmpegPeer peer;
    const TZelPictureBase src = peer.Source(320, 240);
    Tscale_filter scale;
    scale.width = 200, scale.height = 150;
    scale.set_interpolation("Lanczos");
    EXPECT_EQ(scale.interpolation(), "lanczos");
    EXPECT_EQ(scale.GetInterpolationEnum(), SCALER_ZEL_LANCZOS);
    const TZelPictureBase scaled = Filter(scale, src);
    EXPECT_GE(
        test::Differ(scaled, peer.Filtered(src, "scale=200:150:flags=lanczos", 200, 150)).psnr, 30);

    // Bars of pad_color above and below the picture's rectangle, on every frame.
    Tscale_filter letterbox;
    letterbox.width = 320, letterbox.height = 240;
    letterbox.pad_top = letterbox.pad_bottom = 30;
    letterbox.pad_color = 0xFF0000FF; // blue
    for (int frame = 0; frame < 2; ++frame) {
        const TZelPictureBase out = Filter(letterbox, src);
        TZelPictureBase blue;
        ASSERT_TRUE(blue.alloc(2, 2, PFMT_YUV420P, false, false));
        blue.FillColor32(0xFF0000FF);
        for (const int y : {0, 29, 210, 239}) {
            EXPECT_EQ(out.data[0][out.linesize[0] * y + 100], blue.data[0][0]) << y;
            EXPECT_EQ(out.data[1][out.linesize[1] * (y / 2) + 50], blue.data[1][0]) << y;
        }
        EXPECT_NE(out.data[0][out.linesize[0] * 120 + 100], blue.data[0][0]);
    }

    EXPECT_EQ(InterpolationScaler(""), SCALER_ZEL_FASTLINEAR);
    EXPECT_EQ(InterpolationScaler("nonsense"), SCALER_ZEL_FASTLINEAR);
    scale.set_padding_method("Wide");
    EXPECT_EQ(scale.GetPaddingMethodEnum(), IPM_AUTO);
    // Nothing to do for an opaque picture of the output's size.
    Tscale_filter same;
    same.width = 320, same.height = 240;
    Filter(same, src, prSkip);
    // A crop that leaves nothing: an error, not a scaler for an empty rectangle.
    Tscale_filter empty;
    empty.width = 100, empty.height = 100, empty.crop_left = 400;
    Filter(empty, src, prError);
}

TEST(PictureFilters, DeinterlaceMatchesPostprocessing) {
    test::FfmpegPeer peer;
    TZelPictureBase src = peer.Source(96, 64);
    Tdeinterlace_filter deinterlace;
    Filter(deinterlace, src, prSkip); // progressive frames pass
    src.structure = IMAGESTRUCTURE_TOPFIELD;
    const TZelPictureBase out = Filter(deinterlace, src);
    // Even lines are kept; rebuilt odd lines may come out one higher (ffmpeg's vector forms
    // round some sums down) and stay within the studio range where ffmpeg's do not.
    const TZelPictureBase theirs = peer.Filtered(src, "pp=fd", 96, 64);
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < out.PlaneHeight(p); ++y)
            for (int x = 0; x < out.PlaneWidth(p); ++x) {
                const int mine = out.data[p][out.linesize[p] * y + x];
                const int other = theirs.data[p][theirs.linesize[p] * y + x];
                const int high = p == 0 ? 235 : 239;
                const bool same =
                    mine == other || (y % 2 == 1 && (mine == std::clamp(other, 16, high) ||
                                                     mine == std::clamp(other + 1, 16, high)));
                ASSERT_TRUE(same) << p << " at " << x << "," << y << ": " << mine << " " << other;
            }
}

// The table of one channel: (i / 255 - 0.5) x contrast + 0.5 + brightness, then the gamma
// mixed in by the weight.
std::uint8_t Equalized(int i, double contrast, double brightness, double gamma, double weight) {
    double v = (i / 255.0 - 0.5) * contrast + 0.5 + brightness;
    if (v <= 0) return 0;
    if (gamma < 0.001 || gamma > 1000) gamma = 1;
    v = weight * std::pow(v, 1 / gamma) + (1 - weight) * v;
    return v >= 1 ? 255 : std::uint8_t(std::floor(256 * v));
}

TEST(PictureFilters, EqualizerFollowsItsTable) {
    test::FfmpegPeer peer;
    const TZelPictureBase src = peer.Source(64, 48);
    Tequalizer_filter eq;
    Filter(eq, src, prSkip);
    eq.set_contrast(1.2);
    eq.set_brightness(0.05);
    eq.set_saturation(0.8);
    eq.set_gamma(1.4);
    eq.set_gamma_weight(0.7);
    eq.set_red_gamma(2);
    eq.set_blue_gamma(0.5);
    const TZelPictureBase out = Filter(eq, src);
    const double gammas[3] = {1.4, std::sqrt(0.5), std::sqrt(2.0)};
    const double contrasts[3] = {1.2, 0.8, 0.8}, brightnesses[3] = {0.05, 0, 0};
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < src.PlaneHeight(p); ++y)
            for (int x = 0; x < src.PlaneWidth(p); ++x) {
                const int in = src.data[p][src.linesize[p] * y + x];
                ASSERT_EQ(out.data[p][out.linesize[p] * y + x],
                          Equalized(in, contrasts[p], brightnesses[p], gammas[p], 0.7))
                    << p << " " << x << "," << y;
            }
    // A colour gamma alone changes the chroma planes: the filter runs.
    Tequalizer_filter colour_only;
    colour_only.set_red_gamma(2);
    const TZelPictureBase tinted = Filter(colour_only, src);
    EXPECT_NE(tinted.data[2][5], src.data[2][5]);
    EXPECT_EQ(tinted.data[0][5], src.data[0][5]);
}

TEST(PictureFilters, PixelFormatFollowsANewFormat) {
    test::FfmpegPeer peer;
    const TZelPictureBase src = peer.Source(64, 48);
    Tpixelformat_filter convert;
    Filter(convert, src, prSkip);
    convert.fmt = PFMT_BGRA32;
    EXPECT_EQ(Filter(convert, src).pixel_format, PFMT_BGRA32);
    // The format changed through the configuration text after the first frame.
    ASSERT_TRUE(convert.set_config("(fmt=PFMT_RGB24)"));
    EXPECT_EQ(Filter(convert, src).pixel_format, PFMT_RGB24);
    convert.fmt = PFMT_HW;
    Filter(convert, src, prError);
}

// A PNG with an alpha ramp from ImageMagick laid over the picture like ffmpeg's overlay.
TEST(PictureFilters, WatermarkMatchesOverlay) {
    test::FfmpegPeer peer;
    const std::string png = peer.folder.file("ramp.png");
    const auto made = test::RunPeer(
        "convert -size 200x100 gradient:red-blue \\( -size 200x100 gradient:white-black \\) "
        "-alpha off -compose copy_opacity -composite " +
        test::Quote(png));
    ASSERT_EQ(made.Status, 0) << made.Output;
    const TZelPictureBase src = peer.Source(640, 480);
    Tpng_watermark watermark;
    watermark.set_image(png);
    ASSERT_TRUE(watermark.Png().has_value());
    const TZelPictureBase out = Filter(watermark, src);
    // 64 x 32 at (64, 48).
    const TZelPictureBase expected = peer.Filtered(
        src, "[0:v]scale=64:32:flags=lanczos,format=yuva420p[wm];[1:v][wm]overlay=64:48", 640, 480,
        "-i " + test::Quote(png));
    // ffmpeg subsamples the alpha for chroma and rounds its blend differently: a few samples
    // on the steepest alpha edges differ by up to 4.
    const auto mine = test::RawPlanes(out), theirs = test::RawPlanes(expected);
    ASSERT_EQ(mine.size(), theirs.size());
    std::size_t beyond = 0;
    for (std::size_t i = 0; i < mine.size(); ++i) {
        const int error = std::abs(int(mine[i]) - int(theirs[i]));
        ASSERT_LE(error, 4) << i;
        beyond += error > 2;
    }
    EXPECT_LE(beyond, mine.size() / 10000);

    Tpng_watermark missing;
    missing.set_image(peer.folder.file("none.png"));
    Filter(missing, src, prSkip);
}

TEST(PictureFilters, WatermarkFades) {
    Tpng_watermark watermark;
    TBitmap32 png(20, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            png.ScanLine(y)[x] = 0xFFFFFFFF;
    watermark.SetPng(png);
    watermark.display_duration = 2;
    TZelPictureBase src;
    ASSERT_TRUE(src.alloc(200, 100, PFMT_YUV420P, false, false));
    src.FillYUV(16, 128, 128, 255, false);
    for (const double ts : {0.0, 1.0, 2.0, 3.0, 4.0}) {
        src.timestamp = ts;
        const TZelPictureBase out = Filter(watermark, src);
        const int luma = out.data[0][out.linesize[0] * 12 + 22];
        if (ts == 0 || ts == 4) {
            EXPECT_EQ(luma, 16) << ts;
        } else if (ts == 2) {
            EXPECT_GT(luma, 200) << ts;
        } else {
            EXPECT_TRUE(luma > 100 && luma < 150) << ts << " " << luma;
        }
    }
}

} // namespace picture_filter_test
} // namespace pelvor
