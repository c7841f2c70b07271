/*
 * Checks how menu page items place themselves, link to each other and find their files, with no
 * disc or encoder involved. The button tests mostly put buttons into a page's collection, which
 * supplies the scaling, the neighbour links and the single default, and read the results back. The
 * block tests fit a block around its graphics and compare page positions. The source-file tests
 * use real files in a scratch folder, which the template must have as its Path before a bare name
 * can be found.
 */
#include <gtest/gtest.h>
#include <limits>

#include "dvd/menu/menu_template.h"
#include "picture/loaders/image_loaders.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace menu_items_test {

// The reference points into the page's collection, and callers go on using it after adding further
// buttons, so adding must not move the buttons already there.
TMenu_Button& AddMenuTestButton(TMenu_Scene& page, std::int32_t l, std::int32_t t,
                                std::int32_t w = 20, std::int32_t h = 20,
                                EMenuLocation location = ML_PLAY, std::int32_t param = 0) {
    TMenu_Button& b = page.buttons.Add();
    b.SetBounds(l, t, w, h);
    b.Setlocation(location);
    b.Setparam(param);
    return b;
}

TEST(MenuButtonTest, WithoutCollectionIsUnscaledAndClippedTo720x574) {
    TMenu_Button b;
    b.SetBounds(701, 561, 51, 31);
    EXPECT_EQ(b.scaled_rect(), (TMenuRect{701, 561, 752, 592}));
    EXPECT_EQ(b.Clipped_Right(), 720);
    EXPECT_EQ(b.Clipped_Bottom(), 574);
    // Outside a collection there is nothing to link to, so the button is its own neighbour instead
    // of null; only the parent scene is null.
    EXPECT_EQ(b.btn_up(), &b);
    EXPECT_EQ(b.parent_video_scene(), nullptr);
}

TEST(MenuButtonTest, ScalesIntoTheSubPictureFrameAndClips) {
    Tmenu_Template t;
    TMenu_Scene& page = t.pages.Add();
    page.SetWidth(1024);
    page.SetHeight(576);
    page.Setstt_render_width(720);
    page.Setstt_render_height(480);
    const TMenu_Button& b = AddMenuTestButton(page, 1000, 500, 40, 40);
    // 1000 x 0.703125 = 703.125, 500 x 5/6 = 416.67, 40 x 5/6 = 33.3.
    EXPECT_EQ(b.scaled_left(), 703);
    EXPECT_EQ(b.scaled_width(), 28);
    EXPECT_EQ(b.scaled_top(), 417);
    EXPECT_EQ(b.scaled_height(), 33);
    // 703 + 28 = 731 is cut to 720, while 417 + 33 = 450 lies inside the frame and stays.
    EXPECT_EQ(b.Clipped_Right(), 720);
    EXPECT_EQ(b.Clipped_Bottom(), 450);
    // Top 560 x 5/6 = 466.67 rounds to 467 and height 16 x 5/6 = 13.33 to 13, so the bottom would
    // be 480, and the limit makes it 478.
    TMenu_Button& low = AddMenuTestButton(page, 0, 560, 10, 16);
    EXPECT_EQ(low.Clipped_Bottom(), 478) << "two lines above the frame's end";

    // Halves go to the even integer.
    page.buttons.X_Scale = 0.5f;
    low.SetLeft(5);
    EXPECT_EQ(low.scaled_left(), 2);
    low.SetLeft(7);
    EXPECT_EQ(low.scaled_left(), 4);

    // A template file's extreme values stop at the 32-bit ends instead of overflowing.
    page.buttons.X_Scale = 4.0f;
    // Left x 4 and width 2^30 x 4 = 2^32 are both beyond 32 bits, and their sum must not wrap to a
    // negative right edge either.
    low.SetBounds(std::numeric_limits<std::int32_t>::max(), 0, 1 << 30, 10);
    EXPECT_EQ(low.scaled_left(), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(low.Clipped_Right(), 720);
}

TEST(MenuButtonTest, OneButtonIsItsOwnNeighbour) {
    TMenu_Scene page;
    TMenu_Button& b = AddMenuTestButton(page, 10, 10);
    page.buttons.Auto_Build_Links(true);
    EXPECT_EQ(b.btn_up(), &b);
    EXPECT_EQ(b.btn_down(), &b);
    EXPECT_EQ(b.btn_left(), &b);
    EXPECT_EQ(b.btn_right(), &b);
    EXPECT_EQ(b.link_up() * 1000 + b.link_down() * 100 + b.link_left() * 10 + b.link_right(), 1111);
}

TEST(MenuButtonTest, GridNumbersAndLinks) {
    TMenu_Scene page;
    AddMenuTestButton(page, 0, 0);
    AddMenuTestButton(page, 100, 0);
    AddMenuTestButton(page, 0, 100);
    AddMenuTestButton(page, 100, 100);
    ASSERT_TRUE(page.buttons.Auto_Build_Links(true));
    // Horizontally by Left (column by column, ties in collection order), vertically by Top.
    struct Case {
        int navh, navv, up, down, left, right;
    };
    // Links are button numbers counted from one. Left and up go to the previous place in their
    // order, right and down to the next, wrapping at the ends. The first button is place 1 in both
    // orders: up wraps to place 4, button 4; down is vertical place 2, button 2; right is
    // horizontal place 2, button 3, because both buttons with Left 0 come before those with Left
    // 100.
    const Case expected[] = {
        {1, 1, 4, 2, 4, 3},
        {3, 2, 1, 3, 3, 4},
        {2, 3, 2, 4, 1, 2},
        {4, 4, 3, 1, 2, 1},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const TMenu_Button& b = *page.buttons.Button(i);
        const Case& e = expected[i];
        EXPECT_EQ(b.navh_index(), e.navh);
        EXPECT_EQ(b.navv_index(), e.navv);
        EXPECT_EQ(b.link_up(), e.up);
        EXPECT_EQ(b.link_down(), e.down);
        EXPECT_EQ(b.link_left(), e.left);
        EXPECT_EQ(b.link_right(), e.right);
    }
}

TEST(MenuButtonTest, AutoBuildLinksKeepsNumbersAndPutsRoleButtonsFirst) {
    TMenu_Scene page;
    EXPECT_FALSE(page.buttons.Auto_Build_Links(false));
    // A navh of 0 means not numbered yet. With 3 and 5 taken, the middle button gets 6, one past
    // the highest, and not the free 1, 2 or 4.
    for (int navh : {3, 0, 5}) {
        TMenu_Button& b = AddMenuTestButton(page, 0, 0);
        b.Setnavh_index(navh);
        b.Setnavv_index(1);
    }
    ASSERT_TRUE(page.buttons.Auto_Build_Links(false));
    EXPECT_EQ(page.buttons.Button(0)->navh_index(), 3);
    EXPECT_EQ(page.buttons.Button(1)->navh_index(), 6);
    EXPECT_EQ(page.buttons.Button(2)->navh_index(), 5);

    // Position alone would number the ML_PLAY button 1 across, at Left 0, yet it comes last. The
    // chapter buttons lead, by param and not by place, then ML_SET_AUD, so both orders come out as
    // 4, 2, 3, 1.
    TMenu_Scene roles;
    AddMenuTestButton(roles, 0, 300, 20, 20, ML_PLAY);
    AddMenuTestButton(roles, 500, 200, 20, 20, ML_PLAY_CHAPTER, 1);
    AddMenuTestButton(roles, 300, 100, 20, 20, ML_SET_AUD, 0);
    AddMenuTestButton(roles, 900, 0, 20, 20, ML_PLAY_CHAPTER, 0);
    roles.buttons.Auto_Build_Links(true);
    const int expected_h[] = {4, 2, 3, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(roles.buttons.Button(i)->navh_index(), expected_h[i]) << i;
        EXPECT_EQ(roles.buttons.Button(i)->navv_index(), expected_h[i]) << i;
    }
}

TEST(MenuButtonTest, DefaultIsOnePerPage) {
    TMenu_Scene page;
    TMenu_Button& first = AddMenuTestButton(page, 0, 0);
    TMenu_Button& second = AddMenuTestButton(page, 50, 0);
    first.SetDefault(true);
    second.SetDefault(true);
    EXPECT_FALSE(first.Default());
    EXPECT_TRUE(second.Default());
}

TEST(MenuButtonTest, RelativePosition) {
    TMenu_Button self;
    self.SetBounds(100, 100, 10, 10);
    struct Case {
        std::int32_t left, top;
        ESceneItemRelativePosition expected;
    };
    // The answer says where the other button lies as seen from self. When both axes differ by the
    // same amount, as at (50, 50), the vertical one decides; a single pixel is enough, as at (101,
    // 100).
    const Case cases[] = {
        {100, 100, SIRP_EQUAL}, {0, 100, SIRP_AT_MY_LEFT},    {200, 100, SIRP_AT_MY_RIGHT},
        {100, 0, SIRP_ABOVE},   {100, 200, SIRP_BELOW},       {50, 50, SIRP_ABOVE},
        {150, 150, SIRP_BELOW}, {101, 100, SIRP_AT_MY_RIGHT},
    };
    for (const Case& c : cases) {
        TMenu_Button other;
        other.SetBounds(c.left, c.top, 10, 10);
        EXPECT_EQ(self.relative_position(other), c.expected) << c.left << "," << c.top;
    }
}

TEST(MenuItemTest, EmptyValuesAreCustomizable) {
    TMenu_Graphic g;
    TMenu_Button b;
    EXPECT_TRUE(g.customizable());
    EXPECT_TRUE(b.customizable());
    g.Setvalue("a.png");
    b.Setvalue("mask.png");
    EXPECT_FALSE(g.customizable());
    EXPECT_FALSE(b.customizable());
    g.Setcustomizable(true);
    EXPECT_TRUE(g.customizable());
}

TEST(MenuBlockTest, GraphicsUnionBecomesTheBlockAndNothingMoves) {
    TMenu_Block block;
    block.SetBounds(10, 10, 5, 5);
    block.Gfx.Add().SetBounds(5, 5, 20, 20);
    block.Gfx.Add().SetBounds(30, 40, 10, 10);
    // Read before the call, because the block's origin moves from (10, 10) to (15, 15), and the
    // graphics' relative positions have to drop by 5 for their page rectangles to stay where they
    // are.
    const TMenuRect page_a = block.Gfx.Gfx(0)->BoundRect(), page_b = block.Gfx.Gfx(1)->BoundRect();
    block.SetBoundsToGraphicsUnion();
    EXPECT_EQ(block.BoundRect(), (TMenuRect{15, 15, 50, 60}));
    EXPECT_EQ(block.Gfx.Gfx(0)->Relative_BoundRect(), (TMenuRect{0, 0, 20, 20}));
    EXPECT_EQ(block.Gfx.Gfx(0)->BoundRect(), page_a);
    EXPECT_EQ(block.Gfx.Gfx(1)->BoundRect(), page_b);
}

TEST(MenuBlockTest, ResizeToFitScalesAndMovesTheKeys) {
    TMenu_Block block;
    block.SetBounds(10, 10, 100, 100);
    block.Gfx.Add().SetBounds(10, 20, 50, 40); // page (20, 30) - (70, 70)
    TScene_Item_Animation& keyed = block.Anim.AddKey(MNUP_MAIN, 0);
    keyed.SetRect(10, 10, 100, 100);
    // This key sets no position or size. ResizeToFit has to leave those static, or a key that only
    // sets alpha would start to move the block.
    TScene_Item_Animation& held = block.Anim.AddKey(MNUP_MAIN, 1);
    held.Setalpha(7);
    block.ResizeToFit();
    EXPECT_EQ(block.BoundRect(), (TMenuRect{20, 30, 70, 70}));
    EXPECT_EQ(block.Gfx.Gfx(0)->BoundRect(), (TMenuRect{20, 30, 70, 70}));
    EXPECT_EQ(keyed.left(), 20);
    EXPECT_EQ(keyed.top(), 30);
    EXPECT_EQ(keyed.width(), 50);
    EXPECT_EQ(keyed.height(), 40);
    EXPECT_TRUE(held.static_left() && held.static_top() && held.static_width());
    EXPECT_EQ(held.alpha(), 7);
}

// A stand-in picture loader: every ".png" file is a picture.
class MenuPngNameLoader : public TZELImageLoader {
public:
    bool IsValidFormat(const std::string& filename) override { return filename.ends_with(".png"); }
};

class MenuSourceFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        menu.Path = folder.path().string();
        page = &menu.pages.Add();
        graphic = &page->blocks.Add().Gfx.Add();
    }
    // Registered loaders belong to the process and not to the fixture, so the next test would
    // still see them.
    void TearDown() override { ClearImageLoaders(); }

    test::ScratchFolder folder;
    Tmenu_Template menu;
    TMenu_Scene* page = nullptr;
    TMenu_Graphic* graphic = nullptr;
};

TEST_F(MenuSourceFileTest, LocaleVariantThenValueThenBareNameInTheTemplateFolder) {
    const std::string bg = folder.Write("bg.png", "x").string();
    const std::string bg_fr = folder.Write("bg_040C.png", "x").string();
    graphic->Setvalue(bg);
    graphic->SetLocale(1036);
    EXPECT_EQ(graphic->Getlocalized_file_name(), bg_fr);
    graphic->SetLocale(1033);
    EXPECT_EQ(graphic->Getlocalized_file_name(), bg);
    // The variant is looked up anew: the path found earlier for 1036, hexadecimal 040C, must not
    // come back once its file is gone.
    std::filesystem::remove(bg_fr);
    graphic->SetLocale(1036);
    EXPECT_EQ(graphic->Getlocalized_file_name(), bg);

    // A value whose folder is gone: its bare name in the template's folder, never in the
    // process's working folder.
    graphic->Setvalue("/nonexistent-menu-folder/bg.png");
    EXPECT_EQ(graphic->Getlocalized_file_name(), bg);
    graphic->Setvalue("/nonexistent-menu-folder/missing.png");
    EXPECT_EQ(graphic->Getlocalized_file_name(), "");

    // A page copied out of its template keeps the folder; a page of none has no folder.
    graphic->Setvalue("bg.png");
    TMenu_Scenes copies;
    copies.Assign(menu.pages);
    EXPECT_EQ(copies.Page(0)->blocks.Items(0)->Gfx.Gfx(0)->Getlocalized_file_name(), bg);
    TMenu_Scene lone;
    CopyPublishedProps(*page, lone);
    EXPECT_EQ(lone.blocks.Items(0)->Gfx.Gfx(0)->Getlocalized_file_name(), "");
}

TEST_F(MenuSourceFileTest, FixGfxTypeFollowsThePictureLoaders) {
    folder.Write("still.png", "x");
    folder.Write("clip.mpg", "x");
    RegisterImageLoader(std::make_unique<MenuPngNameLoader>());
    struct Case {
        EGraphicType type;
        const char* value;
        EGraphicType expected;
    };
    // Only an existing file's type is corrected, and only between bitmap and video, by whether a
    // loader accepts the file. Text stays text, and missing.mpg stays a bitmap because there is no
    // file to judge.
    const Case cases[] = {
        {GT_BITMAP, "still.png", GT_BITMAP}, {GT_BITMAP, "clip.mpg", GT_VIDEO},
        {GT_VIDEO, "still.png", GT_BITMAP},  {GT_VIDEO, "clip.mpg", GT_VIDEO},
        {GT_TEXT, "still.png", GT_TEXT},     {GT_BITMAP, "missing.mpg", GT_BITMAP},
    };
    for (const Case& c : cases) {
        graphic->Setgfx_type(c.type);
        graphic->Setvalue(c.value);
        EXPECT_EQ(graphic->fix_gfx_type(), c.expected) << c.value << " " << c.type;
    }
}

} // namespace menu_items_test
} // namespace pelvor
