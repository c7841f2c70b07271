// The button sub-picture of a page: pixel-code grids from masks, the rectangles of the
// normal, letterbox and pan-scan views, the palette and the highlight preview.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "dvd/menu/menu_scene_renderer.h"
#include "media/still_picture_loader.h"
#include "media/streams/av_subtitle.h"
#include "picture/core/bitmap32.h"
#include "picture/loaders/image_loaders.h"
#include "picture/settings/dvd_palette.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"
#include "tests/dvd/dvdsub_peer.h"

namespace pelvor {
namespace menu_subpicture_test {

// The position in the table is the code: 0 black, 1 red, 2 green, 3 blue. The expected codes in
// the grid and mask tests depend on this order.
const TDVDSubColorTable kReference{TBGRA::FromColor32(0xFF000000), TBGRA::FromColor32(0xFFFF0000),
                                   TBGRA::FromColor32(0xFF00FF00), TBGRA::FromColor32(0xFF0000FF)};

using CodeOf = std::function<std::uint8_t(int x, int y)>;

// A picture whose pixels are the reference colours of the codes.
TBitmap32 CodedPicture(int width, int height, const CodeOf& code) {
    // The result of `code` indexes a four-entry table without a check, so a callback must return 0
    // to 3.
    TBitmap32 picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.ScanLine(y)[x] = kReference[code(x, y)].Color32();
    return picture;
}

// A 720 x 576 page (intro 1 s, main 10 s) whose sub-picture frame has the page's size.
struct Page {
    TMenu_Scene scene;
    Page() {
        scene.SetWidth(720);
        scene.SetHeight(576);
        scene.Setstt_render_width(720);
        scene.Setstt_render_height(576);
        // These two durations give the times tested later: the sub-picture starts after the intro
        // at 1.0 and ends at 1 + 10 = 11.0.
        scene.Setintro_duration(1);
        scene.Setmain_duration(10);
    }
    // Bounds are left, top, width and height, in page pixels. The name uses the count after
    // adding, so the first button is "b1". The tests add their buttons before they construct the
    // renderer.
    TMenu_Button& AddButton(int left, int top, int width, int height) {
        TMenu_Button& button = scene.buttons.Add();
        button.SetBounds(left, top, width, height);
        button.Setname("b" + std::to_string(scene.buttons.Count()));
        return button;
    }
};

// Opens every button of the renderer with a grid of the given codes; `closed` stays shut.
void OpenWithCodes(TMenu_Scene_Renderer& renderer, const CodeOf& code, int closed = -1) {
    // This stands in for the renderer's open(), so no mask file is needed. The default of -1
    // matches no index and opens every button.
    for (std::size_t i = 0; i < renderer.Buttons().size(); ++i) {
        if (int(i) == closed) continue;
        TMenu_Button_Renderer& button = *renderer.Buttons()[i];
        const int w = button.Button().scaled_width(), h = button.Button().scaled_height();
        // The picture is made in the button's own scaled size, so each grid cell takes the code
        // that the callback gave for the same x and y.
        button.BuildGrid(CodedPicture(w, h, code), kReference, w, h);
        button.Button().SetOpened(true);
    }
}

// Owns the rectangles that Render_subtitle fills in and frees them when the test ends, including
// when an ASSERT leaves it early.
struct Subtitle {
    TAVSubtitle sub;
    ~Subtitle() { sub.free_rect(); }
    const AVSubtitleRect& rect(int i) const { return *sub.rects[i]; }
    std::uint8_t at(int i, int x, int y) const {
        const AVSubtitleRect& r = rect(i);
        EXPECT_TRUE(x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) << x << "," << y;
        // x and y are frame coordinates, so the rectangle's origin is taken off first. Rows are
        // linesize bytes apart, which may be more than the width.
        return r.data[0][(y - r.y) * r.linesize[0] + (x - r.x)];
    }
    std::uint32_t palette(int i, int entry) const {
        std::uint32_t value;
        // The palette is a byte array of four bytes per entry. Copying avoids reading a 32-bit
        // value through a byte pointer that may not be aligned; in the result, alpha is the top
        // byte.
        std::memcpy(&value, rect(i).data[1] + entry * 4, 4);
        return value;
    }
};

// With 7F0000, black is 127 away and red 128, so the code is 0; one step up, 800000 is 128 from
// black and 127 from red and gives 1. The pixel 00FF0000 still gives red, so alpha plays no part
// in the distance.
TEST(MenuButtonGrid, CodesAreTheNearestReferenceColourLowerOnTies) {
    struct Case {
        std::uint32_t pixel;
        std::uint8_t code;
    };
    // Ties: 808000 is as far from red as from green, 008080 from green and blue, 808080
    // from red, green and blue.
    for (const Case c : {Case{0xFFFF0000, 1},
                         {0x00FF0000, 1},
                         {0xFF7F0000, 0},
                         {0xFF800000, 1},
                         {0xFF00FE01, 2},
                         {0xFF0000F0, 3},
                         {0xFF808000, 1},
                         {0xFF008080, 2},
                         {0xFF808080, 1}}) {
        TBitmap32 picture(1, 1);
        picture.Bits()[0] = c.pixel;
        TMenu_Button button;
        TMenu_Button_Renderer renderer(button);
        renderer.BuildGrid(picture, kReference, 1, 1);
        EXPECT_EQ(renderer.Getpixel_code(0, 0), c.code) << std::hex << c.pixel;
    }
}

// The four probes lie one step past each edge of a 4 x 3 grid. Writing there must neither fail nor
// become readable.
TEST(MenuButtonGrid, OutsideTheGridReadsZeroAndWritesNothing) {
    TMenu_Button button;
    TMenu_Button_Renderer renderer(button);
    renderer.BuildGrid(CodedPicture(4, 3, [](int, int) { return 3; }), kReference, 4, 3);
    for (const auto& [x, y] : {std::pair{-1, 0}, {4, 0}, {0, -1}, {0, 3}}) {
        renderer.Setpixel_code(x, y, 1);
        EXPECT_EQ(renderer.Getpixel_code(x, y), 0) << x << "," << y;
    }
    // 6 is binary 110, and its low two bits are 2. The cell held 3 before, so reading 2 also
    // proves that the write took place.
    renderer.Setpixel_code(3, 2, 6);
    EXPECT_EQ(renderer.Getpixel_code(3, 2), 2) << "two bits are kept";
}

// Opening a button from a mask file needs the picture loaders, so they are registered before each
// test and cleared after it. The scratch folder holds the mask files.
class MenuButtonMaskTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterPictureLoaders(); }
    void TearDown() override { ClearImageLoaders(); }
    test::ScratchFolder scratch;
};

TEST_F(MenuButtonMaskTest, MasksMapPixelForPixelOrEverySecondPixel) {
    // Pattern red on every fourth column, black elsewhere.
    const std::string mask = scratch.file("mask.png");
    // The single quotes keep the commas of the expression from being read as filter separators,
    // and rgb24 comes first so that geq works on red, green and blue.
    const test::Result made =
        test::RunPeer("ffmpeg -nostdin -v error -f lavfi -i color=c=black:s=120x40 -vf "
                      "\"format=rgb24,geq=r='if(eq(mod(X,4),0),255,0)':g=0:b=0\" -frames:v 1 " +
                      test::Quote(mask));
    ASSERT_EQ(made.Status, 0) << made.Output;
    // The 120 x 40 button takes the mask one to one. The 60 x 20 button takes every second pixel:
    // its column 1 reads mask column 2, which is black, and its column 2 reads mask column 4,
    // which is red.
    for (const auto& [width, height] : {std::pair{120, 40}, {60, 20}}) {
        Page page;
        TMenu_Button& button = page.AddButton(100, 100, width, height);
        button.Setvalue(mask);
        // Here open() builds the grid, so the reference colours have to be on the button itself
        // instead of being passed to BuildGrid.
        for (int code = 0; code < 4; ++code)
            button.SetSrc_Color(code, kReference[code]);
        TMenu_Scene_Renderer renderer(page.scene);
        // Starting from -1 shows that open() really writes the count, since 0 is the value
        // expected.
        std::int32_t failed = -1;
        ASSERT_TRUE(renderer.open(failed));
        ASSERT_EQ(failed, 0);
        const TMenu_Button_Renderer& grid = *renderer.Buttons()[0];
        ASSERT_EQ(grid.render_width(), width);
        ASSERT_EQ(grid.render_height(), height);
        const int step = 120 / width;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(grid.Getpixel_code(x, y), (x * step) % 4 == 0 ? 1 : 0)
                    << width << ": " << x << "," << y;
    }
}

TEST_F(MenuButtonMaskTest, ButtonsWithoutAMaskOrWithALabelStayClosed) {
    // The three buttons have a file that does not exist, no value at all, and a value ending in
    // TEXT. Each adds one to the failure count, and none is left open for close() to find.
    Page page;
    page.AddButton(0, 0, 10, 10).Setvalue(scratch.file("missing.png"));
    page.AddButton(0, 0, 10, 10).Setvalue("");
    page.AddButton(0, 0, 10, 10).Setvalue("buttons/TEXT");
    TMenu_Scene_Renderer renderer(page.scene);
    std::int32_t failed = 0;
    EXPECT_TRUE(renderer.open(failed)) << "buttons that fail are counted, not fatal";
    EXPECT_EQ(failed, 3);
    EXPECT_FALSE(renderer.close()) << "no button was open";
}

// Wide and narrow share one rectangle in the frame's own geometry, while letterbox and pan-scan
// get one each. The order is normal, letterbox, pan-scan, whichever flags are combined.
TEST(MenuSubpicture, EachRequestedViewGroupGetsOneRectangleInOrder) {
    struct Case {
        SUBTITLE_DISPLAY_SET targets;
        std::vector<std::uint8_t> background_alphas;
    };
    for (const Case& c : {Case{SDS_WIDE | SDS_LETTERBOX, {0, 16}},
                          {SDS_PANSCAN, {16}},
                          {SDS_NARROW | SDS_WIDE, {0}},
                          {SDS_NARROW | SDS_LETTERBOX | SDS_PANSCAN, {0, 16, 16}}}) {
        Page page;
        page.AddButton(100, 100, 50, 40);
        TMenu_Scene_Renderer renderer(page.scene);
        OpenWithCodes(renderer, [](int, int) { return 1; });
        Subtitle s;
        ASSERT_TRUE(renderer.Render_subtitle(s.sub, c.targets));
        ASSERT_EQ(s.sub.num_rects, c.background_alphas.size()) << int(c.targets);
        EXPECT_EQ(s.sub.timestamp, 1.0);
        EXPECT_EQ(s.sub.GetEndTime(), 11.0);
        EXPECT_EQ(s.sub.render_width, 720);
        for (std::size_t i = 0; i < c.background_alphas.size(); ++i) {
            EXPECT_EQ(s.rect(int(i)).type, SUBTITLE_BITMAP);
            EXPECT_EQ(s.rect(int(i)).nb_colors, 4);
            // The alpha of entry 0 tells the views apart: 0 in the normal rectangle, 16 in the
            // letterbox and pan-scan ones. The other three entries have alpha 128 in each of them.
            EXPECT_EQ(s.palette(int(i), 0) >> 24, c.background_alphas[i]);
            for (int entry = 1; entry < 4; ++entry)
                EXPECT_EQ(s.palette(int(i), entry) >> 24, 128u);
        }
    }
}

TEST(MenuSubpicture, NormalPaletteIsTheFirstSchemesSelectionColours) {
    Page page;
    page.AddButton(0, 0, 8, 8);
    TColor_Scheme& scheme = page.scene.buttons.color_schemes.Add();
    // Each slot gets its own grey, so a palette entry taken from a wrong slot shows up. The
    // product wraps in 32 bits and disturbs the alpha byte, but the low 24 bits stay exact up to
    // 0x808080 for slot 7, and only those are compared.
    for (int slot = 0; slot < 8; ++slot)
        scheme.SetColor(TColor_Scheme::EColorSlot(slot),
                        TBGRA::FromColor32(0xFF101010u * (slot + 1)));
    // Set apart from the scheme's greys, this colour must turn up in entry 2 of the second
    // rectangle, the letterbox one.
    page.scene.buttons.Colors[2] = TBGRA::FromColor32(0xFF123456);
    TMenu_Scene_Renderer renderer(page.scene);
    OpenWithCodes(renderer, [](int, int) { return 0; });
    Subtitle s;
    ASSERT_TRUE(renderer.Render_subtitle(s.sub, SDS_WIDE | SDS_LETTERBOX));
    for (int entry = 0; entry < 4; ++entry)
        EXPECT_EQ(s.palette(0, entry) & 0xFFFFFF, (0x101010u * (entry + 1)) & 0xFFFFFF);
    EXPECT_EQ(s.palette(1, 2) & 0xFFFFFF, 0x123456u) << "the other views show the normal colours";
}

TEST(MenuSubpicture, NormalViewHoldsTheGridsAtTheirPlaces) {
    Page page;
    page.AddButton(100, 50, 20, 10);
    page.AddButton(200, 80, 30, 12);
    TMenu_Scene_Renderer renderer(page.scene);
    // The codes run from 1 to 3 only, so a 0 read from the rectangle means that no button covers
    // that place.
    OpenWithCodes(renderer, [](int x, int y) { return std::uint8_t((x + y) % 3 + 1); });
    Subtitle s;
    ASSERT_TRUE(renderer.Render_subtitle(s.sub, SDS_NARROW));
    const AVSubtitleRect& r = s.rect(0);
    // The rectangle is the union of both buttons: x from 100 to 200 + 30 = 230 gives width 130,
    // and y from 50 to 80 + 12 = 92 gives height 42.
    EXPECT_EQ((std::array{r.x, r.y, r.w, r.h}), (std::array{100, 50, 130, 42}));
    EXPECT_EQ(s.at(0, 100, 50), 1);
    // This is the first button's last pixel, at grid position 19, 9: 28 % 3 + 1 = 2.
    EXPECT_EQ(s.at(0, 119, 59), (19 + 9) % 3 + 1);
    EXPECT_EQ(s.at(0, 205, 83), (5 + 3) % 3 + 1);
    EXPECT_EQ(s.at(0, 150, 70), 0) << "between the buttons";
    EXPECT_EQ(s.at(0, 100, 91), 0);
}

TEST(MenuSubpicture, LetterboxSqueezesRowsAboutTheMiddle) {
    Page page;
    page.AddButton(100, 100, 20, 40);
    TMenu_Scene_Renderer renderer(page.scene);
    OpenWithCodes(renderer, [](int, int y) { return std::uint8_t(y % 4); });
    Subtitle s;
    ASSERT_TRUE(renderer.Render_subtitle(s.sub, SDS_LETTERBOX));
    const AVSubtitleRect& r = s.rect(0);
    // Heights shrink by 9/12 about row 288: the top goes to 288 + (100 - 288) * 9 / 12 = 147, and
    // 40 rows become 30. The columns are not touched.
    EXPECT_EQ((std::array{r.x, r.y, r.w, r.h}), (std::array{100, 147, 20, 30}));
    // Integer division picks the grid row: rows 0, 1 and 2 show themselves and row 3 shows grid
    // row 4, so one grid row in four is skipped.
    for (int e = 0; e < 30; ++e)
        ASSERT_EQ(s.at(0, 110, 147 + e), (e * 12 / 9) % 4) << "row " << e;
}

TEST(MenuSubpicture, PanScanStretchesColumnsByFourThirds) {
    Page page;
    page.AddButton(288, 10, 36, 4); // c = 360: 288 -> 264, 324 -> 312
    TMenu_Scene_Renderer renderer(page.scene);
    OpenWithCodes(renderer, [](int x, int) { return std::uint8_t(x % 4); });
    Subtitle s;
    ASSERT_TRUE(renderer.Render_subtitle(s.sub, SDS_PANSCAN));
    const AVSubtitleRect& r = s.rect(0);
    EXPECT_EQ((std::array{r.x, r.y, r.w, r.h}), (std::array{264, 10, 48, 4}));
    // Columns 0 and 1 both show grid column 0, then 2, 3 and 4 show 1, 2 and 3, so one column in
    // every group of three is doubled.
    for (int i = 0; i < 48; ++i)
        ASSERT_EQ(s.at(0, 264 + i, 12), (i * 9 / 12) % 4) << "column " << i;
}

TEST(MenuSubpicture, AClosedButtonLeavesZeroAndTheLaterOnesAreDrawn) {
    Page page;
    for (int left : {10, 100, 200})
        page.AddButton(left, 20, 10, 10);
    TMenu_Scene_Renderer renderer(page.scene);
    // Index 1 is the button at x 100. It lies inside the common rectangle, so its area must read
    // as 0 while the button after it still appears.
    OpenWithCodes(
        renderer, [](int, int) { return 2; }, 1);
    Subtitle s;
    ASSERT_TRUE(renderer.Render_subtitle(s.sub, SDS_WIDE | SDS_LETTERBOX | SDS_PANSCAN));
    ASSERT_EQ(s.sub.num_rects, 3u);
    EXPECT_EQ(s.at(0, 15, 25), 2);
    EXPECT_EQ(s.at(0, 105, 25), 0);
    EXPECT_EQ(s.at(0, 205, 25), 2);
    // In the letterbox rectangle, row 25 moves to 288 - 197 = 91; the column stays at 205.
    EXPECT_EQ(s.at(1, 205, 288 + (25 - 288) * 9 / 12), 2);
}

// Buttons half off the frame on each side: only the part inside is written, each grid
// pixel where the view places it.
TEST(MenuSubpicture, ButtonsOffTheFrameAreClippedWithTheirGridOffset) {
    struct Case {
        int left, top;
        SUBTITLE_DISPLAY_SET view;
    };
    // In the two pan-scan cases the stretch carries the button past the edge altogether: left -20
    // goes to 360 - 506 = -146, and 40 columns become about 53. Any pixel in the rectangle must
    // then be 0, which is also what Getpixel_code gives outside the grid.
    for (const Case& c : {Case{-20, 100, SDS_WIDE},
                          {100, -10, SDS_WIDE},
                          {700, 100, SDS_WIDE},
                          {100, 560, SDS_WIDE},
                          {-20, -10, SDS_LETTERBOX},
                          {-20, 100, SDS_PANSCAN},
                          {700, 570, SDS_PANSCAN}}) {
        Page page;
        page.AddButton(c.left, c.top, 40, 20);
        TMenu_Scene_Renderer renderer(page.scene);
        OpenWithCodes(renderer, [](int x, int y) { return std::uint8_t((x / 3 + y) % 4); });
        Subtitle s;
        ASSERT_TRUE(renderer.Render_subtitle(s.sub, c.view));
        const AVSubtitleRect& r = s.rect(0);
        EXPECT_GE(r.x, 0);
        EXPECT_GE(r.y, 0);
        EXPECT_LE(r.x + r.w, 720);
        EXPECT_LE(r.y + r.h, 576);
        const TMenu_Button_Renderer& grid = *renderer.Buttons()[0];
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x) {
                // The expected code comes from mapping the frame pixel back into the grid. With
                // left -20 in the wide view, x 0 is grid column 20, so clipping must skip the
                // hidden columns rather than start again at column 0.
                int gx = x - c.left, gy = y - c.top;
                if (c.view == SDS_PANSCAN) gx = (x - (360 + (c.left - 360) * 12 / 9)) * 9 / 12;
                // The button's edge is scaled first and the distance from it is scaled back
                // afterwards. Rounding once over the whole expression could select a neighbouring
                // row.
                if (c.view == SDS_LETTERBOX) gy = (y - (288 + (c.top - 288) * 9 / 12)) * 12 / 9;
                ASSERT_EQ(s.at(0, x, y), grid.Getpixel_code(gx, gy))
                    << c.left << "," << c.top << " view " << int(c.view) << " at " << x << "," << y;
            }
    }
}

TEST(MenuSubpicture, APageWithoutButtonsGivesNoSubpicture) {
    Page page;
    TMenu_Scene_Renderer renderer(page.scene);
    Subtitle s;
    EXPECT_FALSE(renderer.Render_subtitle(s.sub, SDS_WIDE));
    EXPECT_EQ(s.sub.num_rects, 0u);
}

TEST(MenuSubpicture, ThePaletteTakesEverySchemesColoursOnce) {
    Page page;
    page.AddButton(0, 0, 4, 4);
    TColor_Scheme& first = page.scene.buttons.color_schemes.Add();
    TColor_Scheme& second = page.scene.buttons.color_schemes.Add();
    second.SetColor(TColor_Scheme::ActionPattern, TBGRA::FromColor32(0xFF00FF00));
    (void)first;
    TMenu_Scene_Renderer renderer(page.scene);
    // The return value is the number of distinct colours: the two that both schemes share count
    // once, and the green makes three. The renderer keeps the palette it was handed, so palette()
    // returns that same object.
    auto palette = CreateDVDPalette();
    // Default schemes: transparent black and opaque white; the second adds green.
    EXPECT_EQ(renderer.build_palette(palette), 3);
    EXPECT_EQ(renderer.palette(), palette);
    EXPECT_GE(palette->getcolor_index(0xFF00FF00), 0);
}

// Two buttons, overlapping at x 140-149: each is selected at its own even second and
// activated one second later; the overlap shows red.
TEST(MenuHighlightPreview, ButtonsCycleThroughSelectionAndAction) {
    Page page;
    page.AddButton(100, 100, 50, 20);
    page.AddButton(140, 100, 50, 20);
    TColor_Scheme& scheme = page.scene.buttons.color_schemes.Add();
    scheme.SetColor(TColor_Scheme::SelectionPattern, TBGRA::FromColor32(0xFF0000AA));
    scheme.SetColor(TColor_Scheme::ActionPattern, TBGRA::FromColor32(0xFF00AA00));
    page.scene.buttons.Colors[0] = TBGRA::FromColor32(0xFF202020);
    page.scene.buttons.Colors[1] = TBGRA::FromColor32(0xFF777777);
    TMenu_Scene_Renderer renderer(page.scene);
    // Code 1 everywhere means that a selected button shows the scheme's SelectionPattern, an
    // activated one its ActionPattern, and a resting one Colors[1].
    OpenWithCodes(renderer, [](int, int) { return 1; });
    struct Case {
        double time;
        std::uint32_t first, second;
    };
    // Two buttons with two seconds each make a cycle of 4 s, so time 4 looks like time 0 again. At
    // 3.4 the second button is still in its action second.
    for (const Case& c : {Case{0, 0xFF0000AA, 0xFF777777},
                          {1, 0xFF00AA00, 0xFF777777},
                          {2, 0xFF777777, 0xFF0000AA},
                          {3.4, 0xFF777777, 0xFF00AA00},
                          {4, 0xFF0000AA, 0xFF777777}}) {
        TBitmap32 preview(720, 576);
        renderer.Render_buttons(preview, c.time);
        // Row 110 crosses both buttons: x 110 is only in the first, 180 only in the second and 145
        // in the overlap. The point at 50, 50 is outside both and shows Colors[0].
        EXPECT_EQ(preview.ScanLine(110)[110], c.first) << c.time;
        EXPECT_EQ(preview.ScanLine(110)[180], c.second) << c.time;
        EXPECT_EQ(preview.ScanLine(110)[145], 0xFFFF0000) << c.time;
        EXPECT_EQ(preview.ScanLine(50)[50], 0xFF202020) << c.time;
    }
}

TEST(MenuHighlightPreview, ButtonsOffTheBitmapAreClipped) {
    Page page;
    page.AddButton(-30, -10, 60, 30);
    page.AddButton(700, 560, 60, 30);
    page.scene.buttons.Colors[3] = TBGRA::FromColor32(0xFF3030C0);
    TMenu_Scene_Renderer renderer(page.scene);
    OpenWithCodes(renderer, [](int, int) { return 3; });
    TBitmap32 preview(720, 576);
    renderer.Render_buttons(preview, 0);
    // At time 0 the first button is the selected one, so it does not show Colors[3]; its pixels
    // are compared with each other instead. Its visible part is columns 0 to 29 and rows 0 to 19,
    // which makes 30, 20 the first point outside.
    EXPECT_EQ(preview.ScanLine(0)[0], preview.ScanLine(19)[29]);
    EXPECT_NE(preview.ScanLine(0)[0], preview.ScanLine(20)[30]);
    // The second button is not selected and shows Colors[3], in columns 700 to 719 and rows 560 to
    // 575.
    EXPECT_EQ(preview.ScanLine(575)[719], 0xFF3030C0u);
    EXPECT_EQ(preview.ScanLine(560)[700], 0xFF3030C0u);
    EXPECT_NE(preview.ScanLine(559)[700], 0xFF3030C0u);
}

// Each direction's arrows from the first button to the second: the disc at the start and the
// second dash in the direction's colour at 200/255 over the black page, the gap between the
// first two dashes and pixels away from the lines untouched.
TEST(MenuNavPreview, ArrowsAreDashedInTheirDirectionsColour) {
    Page page;
    page.AddButton(100, 100, 60, 20);
    page.AddButton(400, 300, 60, 20).Setnavh_index(1);
    page.scene.buttons.Button(1)->Setnavv_index(1);
    struct Case {
        Enav_direction direction;
        int from_x, from_y, to_x, to_y;
        int r, g, b;
    };
    // An arrow leaves the middle of the edge facing its direction and ends at the middle of the
    // opposite edge of the target. Right, for example, runs from 160, 110 on the first button's
    // right edge to 400, 310 on the second's left edge.
    const Case cases[] = {
        {NAVDIR_LEFT, 100, 110, 460, 310, 255, 0, 255},
        {NAVDIR_UP, 130, 100, 430, 320, 0, 255, 0},
        {NAVDIR_RIGHT, 160, 110, 400, 310, 255, 0, 0},
        {NAVDIR_DOWN, 130, 120, 430, 300, 0, 0, 255},
    };
    for (const Case& c : cases) {
        TMenu_Scene_Renderer renderer(page.scene);
        std::int32_t failed = -1;
        // The buttons have no masks, so only the return value is checked and not the failure
        // count.
        ASSERT_TRUE(renderer.open(failed));
        // The preview is a bit set, and one bit limits the drawing to the direction under test.
        renderer.nav_preview = Enav_directions(1u << c.direction);
        TZelPictureBase picture;
        ASSERT_TRUE(picture.alloc(720, 576, PFMT_YUV420P, false, false));
        ASSERT_TRUE(renderer.Render_video(picture));
        // Reads the luma plane at a distance in pixels from the arrow's start, rounded to the
        // nearest pixel.
        const auto luma = [&](double along) {
            const double length = std::hypot(c.to_x - c.from_x, c.to_y - c.from_y);
            const int x = int(std::lround(c.from_x + (c.to_x - c.from_x) * along / length));
            const int y = int(std::lround(c.from_y + (c.to_y - c.from_y) * along / length));
            return int(*picture.PixelAddress(0, x, y));
        };
        // One factor is the opacity 200/255, the other brings the 0-255 colour parts to 0-1. The
        // weights are those of BT.601 with black at 16, so red gives 16 + 65.481 * 200 / 255,
        // about 67.4. The tolerance of 2 leaves room for rounding.
        const double scale = 200.0 / 255.0 / 255.0;
        const double over_black = 16 + (65.481 * c.r + 128.553 * c.g + 24.966 * c.b) * scale;
        EXPECT_NEAR(luma(0), over_black, 2) << c.direction << ": the disc";
        EXPECT_NEAR(luma(20), over_black, 2) << c.direction << ": the second dash";
        EXPECT_EQ(luma(12.5), 16) << c.direction << ": the gap";
        for (const auto& [x, y] : {std::pair{700, 20}, {20, 560}, {300, 60}})
            EXPECT_EQ(*picture.PixelAddress(0, x, y), 16) << c.direction << " at " << x;
        picture.free(true);
    }
}

// FFmpeg's encoder and spuunmux read the normal view's codes where the grids put them.
TEST(MenuSubpicturePeer, SpuunmuxReadsTheGridsCodes) {
    Page page;
    page.AddButton(100, 60, 40, 20);
    page.AddButton(300, 200, 64, 30);
    TColor_Scheme& scheme = page.scene.buttons.color_schemes.Add();
    // The four selection colours differ clearly, so that the codes remain distinguishable after
    // the trip through the other programs.
    for (const auto& [slot, color] : {std::pair{TColor_Scheme::SelectionBackground, 0xFF000000u},
                                      {TColor_Scheme::SelectionPattern, 0xFFFFFFFFu},
                                      {TColor_Scheme::SelectionEmphasis1, 0xFFFF0000u},
                                      {TColor_Scheme::SelectionEmphasis2, 0xFF0000FFu}})
        scheme.SetColor(slot, TBGRA::FromColor32(color));
    TMenu_Scene_Renderer renderer(page.scene);
    const CodeOf code = [](int x, int y) { return std::uint8_t((x / 4 + y / 3) % 4); };
    OpenWithCodes(renderer, code);
    Subtitle s;
    ASSERT_TRUE(renderer.Render_subtitle(s.sub, SDS_WIDE));
    test::ScratchFolder scratch;
    const test::PeerCodes peer = test::ReadBackThroughSpuunmux(s.rect(0), scratch.text());
    ASSERT_TRUE(peer.error.empty()) << peer.error;
    ASSERT_EQ(peer.width, 720);
    ASSERT_EQ(peer.height, 576);
    for (int y = 0; y < 576; ++y)
        for (int x = 0; x < 720; ++x) {
            // The peer returns the whole frame, so pixels outside both buttons are checked too and
            // must be 0. At 105, 64 the first button's grid position is 5, 4, which gives 1 + 1 =
            // 2.
            std::uint8_t expected = 0;
            for (const auto& button : renderer.Buttons()) {
                const TMenuRect r = button->Button().scaled_rect();
                if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom)
                    expected = code(x - r.Left, y - r.Top);
            }
            ASSERT_EQ(peer.at(x, y), expected) << x << "," << y;
        }
}

} // namespace menu_subpicture_test
} // namespace pelvor
