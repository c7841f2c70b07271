// Colour records and colour texts: the text forms as one table, round trips, the subtitle
// form read back by libass, and the records' YUV conversions against BT.601 and BT.709 in
// double precision.
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>

extern "C" {
#include <ass/ass.h>
}

#include "foundation/unicode_text.h"
#include "picture/core/color_text.h"
#include "tests/picture/conversion_reference.h"

namespace pelvor {
namespace color_records_test {

TEST(ColorText, TextsToColours) {
    // Six digits give an opaque colour and two more, with or without @, its alpha. $1F, 16711680
    // and -1 are read as whole 32-bit values instead, so their alpha is what the top byte holds.
    // In $123456789 the digits after the sixth are 789, and the low byte of 0x789 is the alpha
    // 0x89. Text that cannot be read gives 0, but six wrong digits after # count as zeros and give
    // opaque black.
    const struct {
        const char* text;
        std::uint32_t color; // $AARRGGBB
    } cases[] = {
        {"#FF0000", 0xFFFF0000},
        {"#FF000080", 0x80FF0000},
        {"#FF0000@80", 0x80FF0000},
        {"$00FF00", 0xFF00FF00},
        {"0xFF0000", 0xFFFF0000},
        {"0X0000FF80", 0x800000FF},
        {"0x0000ff@80", 0x800000FF},
        {"  red ", 0xFFFF0000},
        {"RED", 0xFFFF0000},
        {"cyan", 0xFF00FFFF},
        {"16711680", 0x00FF0000},
        {"$1F", 0x0000001F},
        {"-1", 0xFFFFFFFF},
        {"#GGGGGG", 0xFF000000},
        {"#FF000", 0},
        {"not a colour", 0},
        {"", 0},
        {"4294967296", 0},
        {"$1234567890", 0},
        {"$123456789", 0x89123456},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColorStringToBGRA(c.text).Color32(), c.color) << '"' << c.text << '"';
    // The word random draws a new colour at each call.
    EXPECT_NE(ColorStringToBGRA("random"), ColorStringToBGRA("random"));
}

TEST(ColorText, ColoursToTexts) {
    // Names go to opaque colours that match exactly. A value with two names gets one of them, so
    // cyan, which TextsToColours reads, comes back as Aqua. Other opaque colours take six digits,
    // and the rest get their alpha after @.
    const struct {
        std::uint32_t color;
        const char* text;
    } cases[] = {{0xFF00FFFF, "Aqua"},       {0xFF808080, "Gray"},       {0xFF123456, "#123456"},
                 {0x80FF0000, "#FF0000@80"}, {0x00000000, "#000000@00"}, {0xFFFFFFFF, "White"}};
    for (const auto& c : cases)
        EXPECT_EQ(BGRAToColorString(TBGRA::FromColor32(c.color)), c.text);
    EXPECT_EQ(BGRAToHex6(TBGRA::FromColor32(0x80123456)), "123456");
}

TEST(ColorText, TextsGiveBackTheirColours) {
    std::mt19937 random(4);
    for (int i = 0; i < 500; ++i) {
        std::uint32_t value = random();
        // Left alone, about one value in 256 would be opaque, and the form without @ would hardly
        // be tried.
        if (i % 2) value |= 0xFF000000; // opaque: names and six digits
        const TBGRA color = TBGRA::FromColor32(value);
        EXPECT_EQ(ColorStringToBGRA(BGRAToColorString(color)), color) << BGRAToColorString(color);
        EXPECT_EQ(AssColorToBGRA(BGRAToAssColor(color)), color) << BGRAToAssColor(color);
    }
    for (const TNamedColor& named : NamedColors())
        EXPECT_EQ(ColorStringToBGRA(named.name).Color32(), named.value) << named.name;
}

TEST(ColorText, NamedColoursAreSortedAndOpaque) {
    const auto& colors = NamedColors();
    ASSERT_EQ(colors.size(), 147u);
    // Strictly below 0, so two names that differ in case alone fail as well as a wrong order.
    for (std::size_t i = 1; i < colors.size(); ++i)
        EXPECT_LT(CompareIgnoringCase(colors[i - 1].name, colors[i].name), 0);
    for (const TNamedColor& named : colors)
        EXPECT_EQ(named.value >> 24, 255u) << named.name;
}

TEST(ColorText, SubtitleForm) {
    EXPECT_EQ(BGRAToAssColor(TBGRA::FromColor32(0xFFFFFFFF)), "&H00FFFFFF");
    // The digits are transparency, blue, green, red. Transparency 0x80 becomes alpha 255 - 128 =
    // 127, or 0x7F, and unreadable text comes out as transparency 0 and no colour, which is opaque
    // black.
    const TBGRA blue = AssColorToBGRA("&H80FF0000");
    EXPECT_EQ(blue.B, 255);
    EXPECT_EQ(blue.G, 0);
    EXPECT_EQ(blue.R, 0);
    EXPECT_EQ(blue.A, 0x7F);
    EXPECT_EQ(AssColorToBGRA(" &h80ff0000& "), blue); // as subtitle files write it
    EXPECT_EQ(AssColorToBGRA("garbage").Color32(), 0xFF000000u);
}

// Colours written into a style line are read back by libass as the "&H" form says.
TEST(ColorText, LibassReadsTheSubtitleForm) {
    const std::uint32_t colors[] = {0xFFFFFFFF, 0x80FF0000, 0x00123456, 0x7F0A0B0C};
    std::string header = "[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\n"
                         "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
                         "OutlineColour, BackColour\n";
    // Each style carries its index in its name, which is how the loop below finds the colour it
    // should hold; the four colours follow the order of the Format line.
    for (std::size_t i = 0; i < std::size(colors); ++i) {
        const std::string ass = BGRAToAssColor(TBGRA::FromColor32(colors[i]));
        header += "Style: S" + std::to_string(i) + ",Sans,20," + ass + "," + ass + "," + ass + "," +
                  ass + "\n";
    }
    ASS_Library* library = ass_library_init();
    ASSERT_NE(library, nullptr);
    ASS_Track* track = ass_new_track(library);
    ass_process_codec_private(track, header.data(), int(header.size()));
    int checked = 0;
    for (int s = 0; s < track->n_styles; ++s) {
        const ASS_Style& style = track->styles[s];
        // libass can add a default style of its own, which must not be looked up in colors.
        if (!style.Name || style.Name[0] != 'S') continue;
        const std::uint32_t expected = colors[std::stoul(style.Name + 1)];
        // libass: 0xRRGGBBTT with TT the transparency.
        const std::uint32_t read = style.PrimaryColour;
        // For 0x80FF0000 the style holds &H7F0000FF and libass gives 0xFF00007F: red from the top
        // byte, green and blue 0, and alpha 255 - 127 = 128.
        const TBGRA color{std::uint8_t(read >> 8), std::uint8_t(read >> 16),
                          std::uint8_t(read >> 24), std::uint8_t(255 - (read & 0xFF))};
        EXPECT_EQ(color.Color32(), expected) << style.Name;
        EXPECT_EQ(style.BackColour, read);
        ++checked;
    }
    // Without the count the test would pass if libass parsed no style at all.
    EXPECT_EQ(checked, int(std::size(colors)));
    ass_free_track(track);
    ass_library_done(library);
}

// RGB on a grid that reaches the corners of the cube.
template <typename Visit> void ForRgbGrid(Visit visit) {
    // 255 is 15 * 17, so both steps end exactly on 255; the grid has 18 * 16 * 18 = 5184 colours.
    for (int r = 0; r <= 255; r += 15)
        for (int g = 0; g <= 255; g += 17)
            for (int b = 0; b <= 255; b += 15)
                visit(r, g, b);
}

TEST(ColorRecords, RgbToYuvIsNearTheStandards) {
    for (const bool full : {false, true})
        for (const bool hdtv : {false, true})
            ForRgbGrid([&](int r, int g, int b) {
                SCOPED_TRACE(testing::Message() << "full " << full << " hdtv " << hdtv << " rgb "
                                                << r << "," << g << "," << b);
                double yuv[3];
                test::ReferenceRgbToYuv(hdtv ? YUVSTD_ITU_709 : YUVSTD_SMPTE_170M, full, r, g, b,
                                        yuv);
                TRGBA rgba{std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), 77};
                rgba.Convert_YUV(full, hdtv);
                ASSERT_NEAR(rgba.Y(), yuv[0], 1.0);
                // Eight-bit factors cannot bring studio BT.709 Cb within 1 of the equation
                // everywhere: its best row with a sum of 0 reaches 1.07.
                const double chromaTolerance = !full && hdtv ? 1.1 : 1.0;
                // The equation passes the byte range at the corners: full-range pure blue gives
                // 255.5.
                ASSERT_NEAR(rgba.U(), std::clamp(yuv[1], 0.0, 255.0), chromaTolerance);
                ASSERT_NEAR(rgba.V(), std::clamp(yuv[2], 0.0, 255.0), chromaTolerance);
                ASSERT_EQ(rgba.A, 77);
                TBGRA bgra{std::uint8_t(b), std::uint8_t(g), std::uint8_t(r), 77};
                bgra.Convert_to_YCrCb(full, hdtv);
                // The YCrCb form keeps no alpha: its four bytes are a zero, Y, Cr and Cb, so the
                // 77 is gone.
                ASSERT_EQ(bgra.Zero(), 0);
                ASSERT_EQ(bgra.Y(), rgba.Y());
                ASSERT_EQ(bgra.Cr(), rgba.V());
                ASSERT_EQ(bgra.Cb(), rgba.U());
                // Leaves the visitor for this colour alone. GetYUV takes no hdtv flag and is
                // compared with BT.601 only.
                if (hdtv) return;
                std::uint8_t y, u, v;
                TBGRA{std::uint8_t(b), std::uint8_t(g), std::uint8_t(r), 255}.GetYUV(y, u, v, full);
                ASSERT_NEAR(y, yuv[0], 1.0);
                ASSERT_NEAR(u, std::min(yuv[1], full ? 255.0 : 239.0), 1.0);
                ASSERT_NEAR(v, std::min(yuv[2], full ? 255.0 : 239.0), 1.0);
            });
}

TEST(ColorRecords, YuvToRgbIsNearBt601) {
    for (const bool full : {false, true})
        for (int Y = 0; Y <= 255; Y += 5)
            for (int U = 0; U <= 255; U += 15)
                for (int V = 0; V <= 255; V += 15) {
                    const bool legal =
                        Y >= 16 && Y <= 235 && U >= 16 && U <= 240 && V >= 16 && V <= 240;
                    if (!full && !legal) continue; // studio samples outside their range
                    SCOPED_TRACE(testing::Message()
                                 << "full " << full << " yuv " << Y << "," << U << "," << V);
                    double rgb[3];
                    test::ReferenceYuvToRgb(YUVSTD_SMPTE_170M, full, Y, U, V, rgb);
                    // The studio factors are kept as they are: 520 for 516.4 reaches 2.07
                    // at the chroma extremes.
                    const double tolerance = full ? 1.0 : 2.1;
                    // Zero, Y, Cr and Cb sit in the places of B, G, R and A; after the conversion
                    // the A that held Cb must be 0.
                    TBGRA dvd{0, std::uint8_t(Y), std::uint8_t(V), std::uint8_t(U)};
                    dvd.Convert_to_BGR(full, false);
                    ASSERT_NEAR(dvd.R, std::clamp(rgb[0], 0.0, 255.0), tolerance);
                    ASSERT_NEAR(dvd.G, std::clamp(rgb[1], 0.0, 255.0), tolerance);
                    ASSERT_NEAR(dvd.B, std::clamp(rgb[2], 0.0, 255.0), tolerance);
                    ASSERT_EQ(dvd.A, 0);
                    TBGRA set{};
                    set.SetYUV(std::uint8_t(Y), std::uint8_t(U), std::uint8_t(V), full);
                    // The three routes to RGB must agree to the bit, not just within the
                    // tolerance. Alpha is masked off, as only the colour is compared.
                    ASSERT_EQ(set.Color32() & 0xFFFFFF, dvd.Color32() & 0xFFFFFF);
                    TRGBA yuv{};
                    yuv.V() = std::uint8_t(V);
                    yuv.U() = std::uint8_t(U);
                    yuv.Y() = std::uint8_t(Y);
                    yuv.Convert_RGB(full, false);
                    ASSERT_EQ(yuv.R, dvd.R);
                    ASSERT_EQ(yuv.G, dvd.G);
                    ASSERT_EQ(yuv.B, dvd.B);
                }
}

TEST(ColorRecords, ValuesOfNote) {
    for (const bool full : {false, true})
        for (const bool hdtv : {false, true}) {
            TRGBA grey{200, 200, 200, 255};
            grey.Convert_YUV(full, hdtv);
            // Grey has no colour difference, so each chroma row of factors has to sum to 0; a sum
            // that is off would tint greys.
            EXPECT_EQ(grey.U(), 128) << full << hdtv;
            EXPECT_EQ(grey.V(), 128) << full << hdtv;
        }
    std::uint8_t y, u, v;
    TBGRA::FromColor32(0xFFFFFFFF).GetYUV(y, u, v, false);
    EXPECT_EQ(y, 235);
    TBGRA::FromColor32(0xFF000000).GetYUV(y, u, v, false);
    EXPECT_EQ(y, 16);
    EXPECT_EQ(u, 128);
    EXPECT_EQ(v, 128);
    TBGRA::FromColor32(0xFFFFFFFF).GetYUV(y, u, v, true);
    EXPECT_EQ(y, 255);
    TBGRA dvd{0, 235, 128, 128};
    dvd.Convert_to_BGR(false, false);
    EXPECT_EQ(dvd.Color32(), 0x00FFFFFFu);
}

TEST(ColorRecords, DistancesAndShuffles) {
    const TRGBA a{10, 20, 30, 255}, b{13, 16, 30, 51};
    // The sum of squares itself, without mean or root: 3 * 3 + 4 * 4 + 0 = 25, with the alphas
    // left out.
    EXPECT_EQ(a.RGB_RMS_diff(b), 9u + 16u);
    // Premultiplied, truncated: (663 - 2550) / 255 = -7, (816 - 5100) / 255 = -16, -24.
    EXPECT_EQ(a.RGBA_RMS_diff(b), 49u + 256u + 576u + 204u * 204u);
    TRGBA swapped = a;
    swapped.Bswap();
    // Bswap reverses the four bytes; SwapBR exchanges only the first and the third.
    EXPECT_EQ(swapped, (TRGBA{255, 30, 20, 10}));
    swapped.SwapBR();
    EXPECT_EQ(swapped, (TRGBA{20, 30, 255, 10}));

    TBGRA c = TBGRA::FromColor32(0x11223344);
    // Alpha 0x99 against 0x11 does not count here; 0x44 against 0x46 gives 2 * 2.
    EXPECT_EQ(c.BGR_distance(TBGRA::FromColor32(0x99223346)), 4u);
    EXPECT_EQ(c.BGRA_distance(TBGRA::FromColor32(0x13223344)), 4u);
    EXPECT_TRUE(c.same_BGR(TBGRA::FromColor32(0x00223344)));
    // Set_BGR tells whether the colour changed and leaves the alpha of c as it was, 0x11 after
    // both calls.
    EXPECT_FALSE(c.Set_BGR(TBGRA::FromColor32(0x00223344)));
    EXPECT_TRUE(c.Set_BGR(TBGRA::FromColor32(0x00223345)));
    EXPECT_EQ(c.Color32(), 0x11223345u);
    // One whole byte to the left: the 0x11 moves from the top to the bottom, and ror brings it
    // back.
    c.rol();
    EXPECT_EQ(c.Color32(), 0x22334511u);
    c.ror();
    EXPECT_EQ(c.Color32(), 0x11223345u);
    EXPECT_EQ(RGBAToBGRA(0x11223344).Color32(), 0x11443322u);
    SetBGRKeepAlpha(c, 0xAA998877);
    EXPECT_EQ(c.Color32(), 0x11998877u);
    // A COLORREF holds red in its lowest byte, so 0x00030201 is red 1, green 2, blue 3.
    ColorRefToBGRA(c, 0x00030201);
    EXPECT_EQ(c.Color32(), 0x11010203u);
}

} // namespace color_records_test
} // namespace pelvor
