// Rendering tracks: a burnt-in frame against ffmpeg's subtitles filter, the BGRA and YUV
// compositions against a floating-point "over" of libass's images, the four-colour
// rectangle, picture reuse, and tracks rendering on two threads while fonts are added.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "picture/text/ass_track.h"
#include "tests/common/scratch_folder.h"
#include "tests/picture/font_catalogue_fixtures.h"

namespace pelvor {
namespace subtitle_render_test {

// Feeds short ASS scripts to Tass_track, renders them through Tass_renderer and checks the
// resulting pixels, rectangles and change flags. A header goes in first through process_extradata,
// events follow through process_data, and each render call takes a time in seconds and reports in
// changed whether the output differs from that renderer's previous one. Because this memory
// belongs to the renderer, the tests draw their expected images with a second, equally configured
// one. The last test shares one Tass_lib between threads, while tracks and renderers stay private
// to each.
constexpr int kWidth = 720;
constexpr int kHeight = 576;

// PlayResX and PlayResY equal the frame size, so script coordinates are frame pixels. Colours are
// written as transparency, blue, green, red: &H30FFFFFF is white with transparency 0x30, an
// opacity of (256 - 48) / 256 = 0.8125. Translucent fill and shadow make overlapping layers matter
// in the comparisons.
const std::string kHeader =
    "[Script Info]\nScriptType: v4.00+\nPlayResX: 720\nPlayResY: 576\nScaledBorderAndShadow: "
    "yes\n\n"
    "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
    "OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, "
    "Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
    "Style: Default,DejaVu Sans,56,&H30FFFFFF,&H00FFFFFF,&H00202020,&H80000000,0,0,0,0,100,100,"
    "0,0,1,3,3,2,10,10,20,0\n\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, "
    "MarginR, MarginV, Effect, Text\n";
// The fixed position keeps the text clear of the frame's edges. Halfway through, the fill turns
// red, as \c lists blue first, and \alpha makes the fill, outline and shadow more transparent.
// Nothing is animated, so any time inside the five seconds gives the same picture.
const std::string kDialogue =
    "Dialogue: 0,0:00:00.00,0:00:05.00,Default,,0,0,0,,{\\pos(360,300)}Burnt in "
    "{\\c&H0000FF&\\alpha&H60&}translucent\\Nsecond line";

struct Rgba {
    // Colour runs from 0 to 255 and is straight, not multiplied by alpha; alpha runs from 0 to 1.
    double r = 0, g = 0, b = 0, a = 0;
};

// The images laid over transparent black, in floating point.
std::vector<Rgba> FloatComposition(const ASS_Image* images, const TPictureRect& box) {
    // The buffer covers box only and starts out transparent. Images are placed by their frame
    // position minus the corner of box, with no bounds check, so box must enclose every image in
    // the list.
    std::vector<Rgba> out(std::size_t(box.Width()) * box.Height());
    for (const ASS_Image* image = images; image; image = image->next) {
        // The low byte of an ASS_Image colour is transparency, not alpha: 0 gives opacity 1 and
        // 0x80 gives 0.5.
        const double opacity = (256 - (image->color & 0xFF)) / 256.0;
        const double r = image->color >> 24, g = image->color >> 16 & 0xFF,
                     b = image->color >> 8 & 0xFF;
        for (int y = 0; y < image->h; ++y)
            for (int x = 0; x < image->w; ++x) {
                const double a = image->bitmap[y * image->stride + x] / 255.0 * opacity;
                Rgba& d = out[std::size_t(image->dst_y - box.Top + y) * box.Width() + image->dst_x -
                              box.Left + x];
                // Straight alpha needs the colour divided by the combined alpha. Half-opaque red
                // 255 over half-opaque black gives total 0.5 + 0.5 * 0.5 = 0.75 and red 127.5 /
                // 0.75 = 170.
                const double total = a + d.a * (1 - a);
                // Where neither layer covers the pixel the division below would be by zero.
                if (total <= 0) continue;
                d.r = (r * a + d.r * d.a * (1 - a)) / total;
                d.g = (g * a + d.g * d.a * (1 - a)) / total;
                d.b = (b * a + d.b * d.a * (1 - a)) / total;
                d.a = total;
            }
    }
    return out;
}

class SubtitleRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::TextTestEnvironment();
        // Both renderers need the same settings, otherwise the reference images would differ in
        // size or place from the composition. Equal display and storage ratios keep the glyphs
        // from being stretched.
        for (Tass_renderer* r : {&renderer, &reference}) {
            r->set_width(kWidth);
            r->set_height(kHeight);
            r->set_display_aspect_ratio(1.0);
            r->set_storage_aspect_ratio(1.0);
        }
        // The header must come first: it defines the styles and the column order by which the
        // dialogue line is read.
        track.process_extradata(kHeader);
        track.process_data(kDialogue);
    }
    // Members are initialised in the order of declaration, so lib has to stand before the
    // renderers and the track built from it.
    Tass_lib& lib = test::GlobalAssLibOfTestFonts();
    Tass_renderer renderer{lib};
    Tass_renderer reference{lib};
    Tass_track track{lib};
};

TEST_F(SubtitleRenderTest, BurntInFrameMatchesFfmpeg) {
    test::ScratchFolder scratch;
    // The temporary stream closes at the end of the statement, so the script is complete on disk
    // before ffmpeg opens it.
    std::ofstream(scratch.path() / "x.ass") << kHeader << kDialogue << "\n";
    const std::filesystem::path raw = scratch.path() / "frame.rgb";
    test::RunTextPeer("ffmpeg -v error -y -f lavfi -i color=c=0x808080:s=720x576:d=1,format=rgb24 "
                      "-vf \"subtitles=" +
                      (scratch.path() / "x.ass").string() +
                      ":fontsdir=" + test::TextTestEnvironment().fonts.string() +
                      "\" -frames:v 1 -f rawvideo -pix_fmt rgb24 " + test::Quote(raw));
    std::ifstream in(raw, std::ios::binary);
    const std::vector<std::uint8_t> theirs{std::istreambuf_iterator<char>(in), {}};
    // A missing or short file stops the test here, before theirs is indexed by the length of a
    // full frame.
    ASSERT_EQ(theirs.size(), std::size_t(kWidth) * kHeight * 3);

    renderer.set_hinting(ASS_HINTING_NONE); // as ffmpeg's filter renders
    int changed = 0;
    TPictureRect box;
    TZelPicture* picture = track.render_zel(1.0, changed, &renderer, box);
    ASSERT_NE(picture, nullptr);
    // The same grey 0x80 that ffmpeg draws on; pixels outside box stay as they are.
    std::vector<std::uint8_t> ours(theirs.size(), 0x80);
    for (int y = 0; y < box.Height(); ++y)
        for (int x = 0; x < box.Width(); ++x) {
            // The picture holds only the area of box, so it is read from 0,0 while the frame is
            // written at box.Left, box.Top.
            const std::uint8_t* p = picture->picture()->data[0] +
                                    std::int64_t(y) * picture->picture()->linesize[0] + 4 * x;
            std::uint8_t* d = &ours[(std::size_t(box.Top + y) * kWidth + box.Left + x) * 3];
            // The source is BGRA and the frame RGB, hence 2 - c. White at alpha 128 over the grey
            // gives (255 * 128 + 128 * 127) / 255 = 191.7, stored as 192.
            for (int c = 0; c < 3; ++c)
                d[c] = static_cast<std::uint8_t>(
                    std::lround((p[2 - c] * p[3] + 0x80 * (255 - p[3])) / 255.0));
        }
    double squared = 0;
    for (std::size_t i = 0; i < ours.size(); ++i)
        squared += (double(ours[i]) - theirs[i]) * (double(ours[i]) - theirs[i]);
    // The small constant keeps the quotient finite when both frames are identical. A limit of 40
    // dB means a mean squared error below about 6.5, taken over the whole frame including its
    // untouched grey.
    const double psnr = 10 * std::log10(255.0 * 255.0 / (squared / ours.size() + 1e-12));
    EXPECT_GT(psnr, 40.0);
}

TEST_F(SubtitleRenderTest, CompositionIsStraightAlphaOver) {
    int changed = 0;
    TPictureRect box;
    TZelPicture* picture = track.render_zel(1.0, changed, &renderer, box);
    ASSERT_NE(picture, nullptr);
    // Checked before the reference render below, which overwrites changed.
    EXPECT_NE(changed, 0);
    // The image list belongs to the reference renderer and lasts until its next render, so it is
    // turned into plain numbers at once.
    const std::vector<Rgba> expected =
        FloatComposition(track.render(1.0, changed, &reference), box);
    int worst = 0;
    for (int y = 0; y < box.Height(); ++y)
        for (int x = 0; x < box.Width(); ++x) {
            const std::uint8_t* p = picture->picture()->data[0] +
                                    std::int64_t(y) * picture->picture()->linesize[0] + 4 * x;
            const Rgba& e = expected[std::size_t(y) * box.Width() + x];
            // The conversion to int drops the fraction, so a worst value of 1 admits differences
            // just under 2 levels.
            worst = std::max(worst, int(std::abs(p[3] - e.a * 255)));
            if (p[3] < 8) continue; // colour of nearly transparent pixels carries no weight
            worst = std::max({worst, int(std::abs(p[2] - e.r)), int(std::abs(p[1] - e.g)),
                              int(std::abs(p[0] - e.b))});
        }
    EXPECT_LE(worst, 1);

    // The same moment again: nothing changed, the same picture comes back.
    TPictureRect again;
    // Rendering with reference in between must not disturb the comparison, as renderer remembers
    // its own last images.
    EXPECT_EQ(track.render_zel(1.0, changed, &renderer, again), picture);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(again, box);
    EXPECT_EQ(track.render_zel(9.0, changed, &renderer, again), nullptr) << "after the event";
}

TEST_F(SubtitleRenderTest, YuvCompositionBlendsChromaOnce) {
    Tass_track red(lib);
    red.process_extradata(kHeader);
    // Block glyphs without border or shadow give a solid area of a single colour, so the middle
    // can be checked against exact values.
    red.process_data("Dialogue: 0,0:00:00.00,0:00:05.00,Default,,0,0,0,,{\\pos(360,300)\\bord0"
                     "\\shad0\\1c&H0000FF&\\1a&H00&\\fs120}\xE2\x96\x88\xE2\x96\x88");
    int changed = 0;
    TPictureRect box;
    TZelPicture* picture = red.render_zel_YUV(1.0, changed, &renderer, box);
    ASSERT_NE(picture, nullptr);
    const TZelPictureBase& p = *picture->picture();
    ASSERT_EQ(p.pixel_format, PFMT_YUV420P);
    ASSERT_NE(p.data[3], nullptr);
    // A chroma block in the middle of the full blocks: studio-range BT.601 red.
    const int cx = box.Width() / 4, cy = box.Height() / 4;
    // The fourth plane holds alpha at full resolution, so it is indexed like luma.
    EXPECT_EQ(p.data[3][std::int64_t(2 * cy) * p.linesize[3] + 2 * cx], 255);
    // For full red the three values come to about 81.5 for luma, 90.2 for the first chroma plane
    // and 240 for the second.
    EXPECT_NEAR(p.data[0][std::int64_t(2 * cy) * p.linesize[0] + 2 * cx], 16 + 219 * 0.299, 1);
    EXPECT_NEAR(p.data[1][std::int64_t(cy) * p.linesize[1] + cx], 128 - 224 * 0.168736, 1);
    EXPECT_NEAR(p.data[2][std::int64_t(cy) * p.linesize[2] + cx], 128 + 224 * 0.5, 1);
    // Translucent text: alpha is coverage x opacity, never its square.
    Tass_track half(lib);
    half.process_extradata(kHeader);
    half.process_data("Dialogue: 0,0:00:00.00,0:00:05.00,Default,,0,0,0,,{\\pos(360,300)\\bord0"
                      "\\shad0\\1a&H80&\\fs120}\xE2\x96\x88");
    Tass_renderer other(lib);
    other.set_width(kWidth);
    other.set_height(kHeight);
    TZelPicture* translucent = half.render_zel_YUV(1.0, changed, &other, box);
    ASSERT_NE(translucent, nullptr);
    const TZelPictureBase& t = *translucent->picture();
    // Transparency 0x80 is an opacity of 0.5, so full coverage gives about 127; applied twice it
    // would give about 64.
    EXPECT_NEAR(t.data[3][std::int64_t(t.height / 2) * t.linesize[3] + t.width / 2], 127, 1);
}

TEST_F(SubtitleRenderTest, FourColourRectangleUsesTheStylePalette) {
    Tass_track track(lib);
    track.process_extradata(
        "[Script Info]\nPlayResX: 720\nPlayResY: 576\n\n[V4+ Styles]\nFormat: Name, Fontname, "
        "Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, BorderStyle, "
        "Outline, Shadow\nStyle: Default,DejaVu Sans,60,&H00FFFFFF,&H00FFFFFF,&H00000000,"
        "&H00000000,1,4,0\n\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, "
        "MarginV, Effect, Text\n");
    track.process_data("Dialogue: 0,0:00:00.00,0:00:05.00,Default,,0,0,0,,Wide Text");
    int changed = 0;
    AVSubtitleRect rect;
    // On success the two planes of rect, the indices and the palette, belong to the caller, who
    // frees them with av_free below.
    ASSERT_TRUE(track.render_avrect(0.5, changed, &renderer, rect));
    // Four entries of four bytes: 0 is transparent, 1 the opaque white fill and 2 the opaque black
    // outline.
    const std::uint8_t palette[16] = {0, 0, 0, 0,   255, 255, 255, 255,
                                      0, 0, 0, 255, 255, 255, 255, 255};
    EXPECT_EQ(std::memcmp(rect.data[1], palette, 16), 0);
    EXPECT_EQ(rect.nb_colors, 4);
    // Without row padding the index plane can be walked with a single counter below.
    EXPECT_EQ(rect.linesize[0], rect.w);

    // Expected per pixel: the last image that covers it fully decides.
    std::vector<int> expected(std::size_t(rect.w) * rect.h, -1);
    // Later images lie on top of earlier ones, so overwriting leaves the verdict of the topmost
    // image. Zero coverage leaves the earlier verdict standing.
    for (const ASS_Image* image = track.render(0.5, changed, &reference); image;
         image = image->next)
        for (int y = 0; y < image->h; ++y)
            for (int x = 0; x < image->w; ++x) {
                int& e = expected[std::size_t(image->dst_y - rect.y + y) * rect.w + image->dst_x -
                                  rect.x + x];
                const int m = image->bitmap[y * image->stride + x];
                if (m == 255)
                    e = (image->color >> 8) == 0xFFFFFF ? 1 : 2;
                else if (m > 0)
                    e = -2; // partly covered: any entry
            }
    // Counts per entry make sure that background, fill and outline really occurred, as the loop
    // would pass even if no pixel had been comparable.
    int checked[3] = {};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const int got = rect.data[0][i];
        if (expected[i] == -1) {
            EXPECT_EQ(got, 0);
            ++checked[0];
        } else if (expected[i] > 0) {
            EXPECT_EQ(got, expected[i]);
            ++checked[expected[i]];
        }
    }
    EXPECT_GT(checked[0], 0);
    EXPECT_GT(checked[1], 0);
    EXPECT_GT(checked[2], 0);
    av_free(rect.data[0]);
    av_free(rect.data[1]);
    EXPECT_FALSE(track.render_avrect(0.5, changed, &renderer, rect)) << "nothing changed";
    // A refused call must clear the record, so the planes freed above are not left in it.
    EXPECT_EQ(rect.data[0], nullptr);
}

TEST_F(SubtitleRenderTest, StyleChangesAfterARenderShowInTheNext) {
    int changed = 0;
    TPictureRect before, after;
    ASSERT_NE(track.render_zel(1.0, changed, &renderer, before), nullptr);
    // An override names style, field and value. The size drops from 56 to 20 at the same moment,
    // so the renderer may not hand back its previous picture.
    track.apply_overrides({"Default.Fontsize=20"});
    ASSERT_NE(track.render_zel(1.0, changed, &renderer, after), nullptr);
    EXPECT_NE(changed, 0);
    EXPECT_LT(after.Width(), before.Width());
}

TEST_F(SubtitleRenderTest, TextIsMeasuredInItsStyle) {
    Tass_track scratch(lib);
    TTypeSettingEntry style;
    style.Font().Setname("DejaVu Sans");
    // Filled with ones so that it shows whether the failing call for an empty text resets the
    // rectangle.
    TPictureRect box{1, 1, 1, 1};
    EXPECT_FALSE(scratch.compute_rect("", style, box));
    EXPECT_EQ(box, TPictureRect{});
    ASSERT_TRUE(scratch.compute_rect("Menu entry", style, box));
    EXPECT_GT(box.Width(), 0);
    TBitmap32 bitmap;
    ASSERT_TRUE(scratch.render_text("Menu entry", style, bitmap));
    EXPECT_GT(bitmap.Width(), 0);
}

TEST_F(SubtitleRenderTest, RenderersReconfigureOnlyWhenASettingChanged) {
    Tass_renderer fresh(lib);
    EXPECT_EQ(fresh.width(), 352);
    EXPECT_EQ(fresh.height(), 288);
    EXPECT_EQ(fresh.hinting(), ASS_HINTING_LIGHT);
    EXPECT_DOUBLE_EQ(fresh.display_aspect_ratio(), 352.0 / 288.0);
    EXPECT_FALSE(fresh.configured());
    fresh.configure();
    // Setting the value already held keeps the configuration; only the real change to 720 drops
    // it.
    fresh.set_width(352);
    EXPECT_TRUE(fresh.configured());
    fresh.set_width(720);
    EXPECT_FALSE(fresh.configured());
    int changed = 0;
    track.render(1.0, changed, &fresh);
    EXPECT_TRUE(fresh.configured()) << "a render configures it again";
}

TEST_F(SubtitleRenderTest, PicturesRoundTheTimeRectanglesTruncateIt) {
    Tass_track timed(lib);
    timed.prepare_srt(0);
    // The event covers 188 to 288 ms. The time 0.1875 s is exactly 187.5 ms, also in binary, so
    // truncation gives 187, just before the start, and rounding gives 188, the first moment shown.
    timed.process_text("from 188 ms", 188, 100);
    int changed = 0;
    TPictureRect box;
    AVSubtitleRect rect;
    EXPECT_FALSE(timed.render_avrect(0.1875, changed, &renderer, rect)) << "187 ms";
    EXPECT_NE(timed.render_zel(0.1875, changed, &reference, box), nullptr) << "188 ms";
    // A time that is not a number yields no picture.
    EXPECT_EQ(timed.render_zel(std::nan(""), changed, &reference, box), nullptr);
}

// Two tracks render on their own threads while fonts are added to the library.
TEST(SubtitleThreads, TracksRenderWhileFontsAreAdded) {
    // Environment, library and font bytes are ready before any thread starts, so the threads share
    // just the library and constant data.
    test::TextTestEnvironment();
    Tass_lib& lib = test::GlobalAssLibOfTestFonts();
    std::ifstream in(test::TextTestEnvironment().spare / "DejaVuSansMono.ttf", std::ios::binary);
    const std::vector<std::uint8_t> font{std::istreambuf_iterator<char>(in), {}};
    const auto render = [&](int seed) {
        Tass_renderer renderer(lib);
        renderer.set_width(kWidth);
        renderer.set_height(kHeight);
        Tass_track track(lib);
        track.process_extradata(kHeader);
        track.process_data(kDialogue);
        // The times run from 0 to 1.2 s, inside the event. Halfway through, the override switches
        // to the family the main thread is adding, so font lookup and font loading overlap.
        for (int i = 0; i < 12; ++i) {
            int changed = 0;
            TPictureRect box;
            track.render_zel(0.1 * (i + seed), changed, &renderer, box);
            if (i == 6) track.apply_overrides({"Default.Fontname=DejaVu Sans Mono"});
        }
    };
    std::thread first(render, 0), second(render, 1);
    for (int i = 0; i < 3; ++i)
        lib.add_memory_font("attached-" + std::to_string(i) + ".ttf", font);
    // Both threads use locals of this function by reference, and destroying a joinable std::thread
    // ends the program, so they are joined here. The test holds by finishing; it compares no
    // pixels.
    first.join();
    second.join();
}

} // namespace subtitle_render_test
} // namespace pelvor
