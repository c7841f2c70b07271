// Texts of a menu page: placed in their box by the style's alignment, placeholders filled
// from the page.
#include <gtest/gtest.h>

#include "dvd/menu/menu_scene_renderer.h"
#include "dvd/menu/menu_template.h"
#include "dvd/menu/sample_template.h"

namespace pelvor {
namespace menu_scene_text_test {

// Renders menu pages holding texts with TMenu_Scene_Renderer and checks where the letters land, in
// the luma plane or in a button's grid. Most tests set up a TextPage, draw it with Luma() and
// reduce the result to a rectangle with Drawn(); the button tests open a renderer themselves and
// read the grids that opening builds. Luma() opens a new renderer each time, so a page must be
// fully set up before the call. Expected values come from box arithmetic or from a second page
// drawn the same way, not from stored pictures.
constexpr int kWidth = 320, kHeight = 160;
// The text box: three columns of 80 and three rows of 40.
constexpr int kBoxLeft = 40, kBoxTop = 20, kBoxWidth = 240, kBoxHeight = 120;

// A template with one page, one style and one text that names the style. The page belongs to a
// template because that is where its text styles are found.
struct TextPage {
    Tmenu_Template menu;
    // Members are initialised in declaration order, so menu must stay above the references taken
    // from it.
    TMenu_Scene& page = menu.pages.Add();
    TTypeSettingEntry& style = menu.TypeSettings.Add();
    TMenu_Graphic* text = nullptr;

    TextPage() {
        page.SetWidth(kWidth);
        page.SetHeight(kHeight);
        page.Setmain_duration(10);
        style.SetName("Label");
        // Without outline, shadow or margins, only the letters themselves are drawn and the cells
        // follow from the bare text box.
        style.SetOutlineSize(0);
        style.SetShadowOffset(0);
        style.SetLeftMargin(0);
        style.SetRightMargin(0);
        style.SetVertMargin(0);
        TMenu_Block& block = page.blocks.Add();
        // A graphic's bounds are relative to its block; with the block at 0, 0 the text box is
        // also in page coordinates.
        block.SetBounds(0, 0, kWidth, kHeight);
        text = &block.Gfx.Add();
        text->Setgfx_type(GT_TEXT);
        text->SetStyle("Label");
        text->SetBounds(kBoxLeft, kBoxTop, kBoxWidth, kBoxHeight);
    }

    std::vector<std::uint8_t> Luma() {
        TMenu_Scene_Renderer renderer(page);
        std::int32_t failed = -1;
        EXPECT_TRUE(renderer.open(failed));
        TZelPictureBase picture;
        EXPECT_TRUE(picture.alloc(kWidth, kHeight, PFMT_YUV420P, false, false));
        picture.timestamp = 1;
        renderer.Render_video(picture);
        std::vector<std::uint8_t> luma(std::size_t(kWidth) * kHeight);
        // Copied row by row, so the result is packed at kWidth bytes a row whatever the picture's
        // own row pitch.
        for (int y = 0; y < kHeight; ++y)
            std::copy_n(picture.PixelAddress(0, 0, y), kWidth, luma.begin() + y * kWidth);
        picture.free(true);
        return luma;
    }
};

// Edges are inclusive. The start values are inverted, so the first pixel found sets all four
// edges, and a box with nothing drawn keeps left > right.
struct Box {
    int left = kWidth, top = kHeight, right = -1, bottom = -1;
};

// The pixels brighter than black.
Box Drawn(const std::vector<std::uint8_t>& luma) {
    Box box;
    // Black has luma 16 here, so a threshold of 20 leaves a little tolerance.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (luma[std::size_t(y) * kWidth + x] > 20) {
                box.left = std::min(box.left, x), box.right = std::max(box.right, x);
                box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
            }
    return box;
}

TEST(MenuSceneText, EachAlignmentDrawsInItsCellOfTheBox) {
    for (int a = TOP_LEFT; a <= BOTTOM_RIGHT; ++a) {
        TextPage t;
        t.style.SetAlign(EAlignment(a));
        t.text->Setvalue("ab");
        const Box box = Drawn(t.Luma());
        ASSERT_LE(box.left, box.right) << "alignment " << a << " drew nothing";
        // Relies on the alignments being numbered from 0, row by row: 5 is column 2, row 1, so its
        // cell starts at 40 + 160 = 200 and 20 + 40 = 60.
        const int cell_left = kBoxLeft + (a % 3) * 80, cell_top = kBoxTop + (a / 3) * 40;
        EXPECT_GE(box.left, cell_left) << a;
        EXPECT_LT(box.right, cell_left + 80) << a;
        EXPECT_GE(box.top, cell_top) << a;
        EXPECT_LT(box.bottom, cell_top + 40) << a;
    }
}

TEST(MenuSceneText, PlaceholdersTakeThePagesNumbers) {
    TextPage literal;
    literal.text->Setvalue("3 of 12");
    TextPage counted;
    counted.text->Setvalue("<c> of <cc>");
    counted.text->SetLocation(ML_PLAY_CHAPTER);
    // Chapter parameters count from 0 and the text shows them from 1, so 2 is drawn as 3.
    counted.text->Setparam(2);
    // Buttons 0 to 7 go on the first page; 8 adds the second page, and 9 to 11 find it there. The
    // total of 12 therefore comes out only if the whole menu is counted.
    for (int i = 0; i < 12; ++i) {
        // Chapter buttons over two pages.
        TMenu_Scene& page = i < 8                            ? counted.page
                            : counted.menu.pages.Count() > 1 ? *counted.menu.pages.Page(1)
                                                             : counted.menu.pages.Add();
        TMenu_Button& button = page.buttons.Add();
        button.Setlocation(ML_PLAY_CHAPTER);
        button.Setparam(i);
    }
    const auto expected = literal.Luma();
    // Two blank pages would also be equal, so the reference must have drawn something.
    EXPECT_NE(Drawn(expected).right, -1);
    EXPECT_EQ(counted.Luma(), expected);
}

// A label button takes the drawn text's place and its grid from the text's pixels.
TEST(MenuSceneText, ALabelButtonFitsItsText) {
    TextPage t;
    t.style.SetAlign(MIDDLE_CENTER);
    t.style.SetTextColor(TBGRA::FromColor32(0xFFFFFFFF));
    t.style.SetBackGroundColor(TBGRA::FromColor32(0x00000000));
    // The block is off the page's origin so that a button position that left out the block's
    // offset would fail below.
    t.page.blocks.Items(0)->SetBounds(4, 6, kWidth - 4, kHeight - 6);
    t.text->SetBounds(10, 20, 300, 120);
    t.text->Setvalue("Chapter");
    t.text->SetLocation(ML_PLAY_CHAPTER);
    // The button gets no bounds: they come from the text with the same location and parameter.
    TMenu_Button& button = t.page.buttons.Add();
    button.Setvalue("TEXT");
    button.Setlocation(ML_PLAY_CHAPTER);
    t.page.Setstt_render_width(kWidth);
    t.page.Setstt_render_height(kHeight);
    TMenu_Scene_Renderer renderer(t.page);
    std::int32_t failed = -1;
    ASSERT_TRUE(renderer.open(failed));
    EXPECT_EQ(failed, 0);
    ASSERT_TRUE(button.Opened());
    const int w = button.Width();
    EXPECT_GT(w, 20);
    EXPECT_LT(w, 300);
    // For a width of 100 this gives 4 + 10 + 100 = 114.
    EXPECT_EQ(button.Left(), 4 + 10 + (300 - w) / 2) << "centred in the box, in page terms";
    EXPECT_EQ(button.Src_Colors()[1], TBGRA::FromColor32(0xFFFFFFFF));
    const TMenu_Button_Renderer& grid = *renderer.Buttons()[0];
    int pattern = 0;
    for (int y = 0; y < grid.render_height(); ++y)
        for (int x = 0; x < grid.render_width(); ++x)
            pattern += grid.Getpixel_code(x, y) == 1;
    EXPECT_GT(pattern, 20) << "the letters are pattern pixels";
}

// A text taller than its box keeps its first lines, clipped at the box's bottom, whatever the
// style's vertical alignment; a vertical margin as tall as the box and side margins that
// leave no room between them hide nothing.
TEST(MenuSceneText, ATextTallerThanItsBoxKeepsItsFirstLines) {
    constexpr int kOneLine = 50;
    TextPage first;
    first.style.SetAlign(TOP_CENTER);
    first.text->SetBounds(kBoxLeft, kBoxTop, kBoxWidth, kOneLine);
    first.text->Setvalue("ab");
    // The reference is a single line, aligned to the top in a box of the same size and without
    // margins.
    const std::vector<std::uint8_t> expected = first.Luma();
    const Box line = Drawn(expected);
    ASSERT_LE(line.top, line.bottom);
    for (int a : {TOP_CENTER, MIDDLE_CENTER, BOTTOM_CENTER}) {
        SCOPED_TRACE(a);
        TextPage t;
        t.style.SetAlign(EAlignment(a));
        // The vertical margin is 62 in a box 50 high, and the side margins of 120 each use up the
        // whole width of 240.
        t.style.SetVertMargin(kOneLine + 12);
        t.style.SetLeftMargin(kBoxWidth / 2);
        t.style.SetRightMargin(kBoxWidth / 2);
        t.text->SetBounds(kBoxLeft, kBoxTop, kBoxWidth, kOneLine);
        t.text->Setvalue("ab\\Ncd\\Nef\\Ngh");
        const std::vector<std::uint8_t> luma = t.Luma();
        const Box drawn = Drawn(luma);
        EXPECT_EQ(drawn.top, line.top);
        EXPECT_LT(drawn.bottom, kBoxTop + kOneLine);
        // Only the first line's rows are compared, over the full page width; the rows below may
        // hold parts of later lines.
        for (int y = line.top; y <= line.bottom; ++y)
            ASSERT_TRUE(std::equal(luma.begin() + y * kWidth, luma.begin() + (y + 1) * kWidth,
                                   expected.begin() + y * kWidth))
                << "row " << y << " is not the first line's";
    }
}

// Every button of the sample's pages is highlighted by its label: its grid holds the label's
// letters and lies inside the label's box.
TEST(MenuSceneText, TheSamplesLabelButtonsHoldTheirTexts) {
    const auto sample = BuildSampleMenuTemplate(false);
    for (int p = 0; p < static_cast<int>(sample->pages.Count()); ++p) {
        TMenu_Scene& page = *sample->pages.Page(p);
        TMenu_Scene_Renderer renderer(page);
        std::int32_t failed = -1;
        ASSERT_TRUE(renderer.open(failed));
        for (const auto& grid : renderer.Buttons()) {
            // The button's bounds are read after open(), which fits a label button to its text.
            const TMenu_Button& button = grid->Button();
            SCOPED_TRACE(button.name());
            ASSERT_TRUE(grid->Opened());
            TMenu_Graphic* label = nullptr;
            ASSERT_TRUE(page.findgraphic(button.location(), button.param(), GT_TEXT, label));
            const TMenu_Block& block = *label->Owner_Block();
            // The label's position is relative to its block, the button's to the page, so the
            // block's offset is added before comparing.
            const int left = block.Left() + label->Left(), top = block.Top() + label->Top();
            EXPECT_GE(button.Left(), left);
            EXPECT_GE(button.Top(), top);
            EXPECT_LE(button.Left() + button.Width(), left + label->Width());
            EXPECT_LE(button.Top() + button.Height(), top + label->Height());
            int letters = 0;
            for (int y = 0; y < grid->render_height(); ++y)
                for (int x = 0; x < grid->render_width(); ++x)
                    letters += grid->Getpixel_code(x, y) == 1;
            EXPECT_GT(letters, 50);
        }
    }
}

// A page outside a template has no text styles: its texts stay closed and are counted.
TEST(MenuSceneText, ATextWithoutAStyleStaysClosed) {
    TMenu_Scene page;
    page.SetWidth(kWidth);
    page.SetHeight(kHeight);
    TMenu_Block& block = page.blocks.Add();
    block.SetBounds(0, 0, kWidth, kHeight);
    TMenu_Graphic& text = block.Gfx.Add();
    text.Setgfx_type(GT_TEXT);
    text.Setvalue("ab");
    text.SetBounds(0, 0, 100, 40);
    TMenu_Scene_Renderer renderer(page);
    // Starts at a value other than the expected one, so the test fails if open() leaves it unset.
    // A closed text is only counted: open() still returns true.
    std::int32_t failed = 0;
    EXPECT_TRUE(renderer.open(failed));
    EXPECT_EQ(failed, 1);
    EXPECT_FALSE(text.Opened());
}

} // namespace menu_scene_text_test
} // namespace pelvor
