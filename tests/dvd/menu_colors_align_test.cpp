/*
 * Checks how colour schemes become DVD menu button colour tables, and how alignment groups move
 * their members. Colours enter a palette as the schemes are written, until it is full; the tables
 * then hold palette indices and opacities. For alignment, a fixture builds a page with one group
 * and three buttons, a test changes the group or its members, and Realign is judged by its result
 * and by the centres it leaves. Moved items stay where they were put, so the loops over cases
 * restore or rebuild the layout before each run.
 */
#include <gtest/gtest.h>

#include "dvd/menu/menu_template.h"
#include "picture/settings/dvd_palette.h"

namespace pelvor {
namespace menu_colors_align_test {

using MenuEntryBytes = std::array<std::uint8_t, 8>;

// Slots missing from colors keep the scheme's defaults. The returned reference is to the scheme
// held by schemes, so it must not outlive that list.
TColor_Scheme&
AddMenuTestScheme(TColor_Schemes& schemes,
                  std::initializer_list<std::pair<TColor_Scheme::EColorSlot, TBGRA>> colors) {
    TColor_Scheme& s = schemes.Add();
    for (const auto& [slot, color] : colors)
        s.SetColor(slot, color);
    return s;
}

// TBGRA lists blue, green, red and then alpha. The alphas 255, 128 and 0x40 end up as the digits
// F, 8 and 4 in the expected tables, which tells the three colours apart there.
constexpr TBGRA kMenuRed{0, 0, 255, 255};
constexpr TBGRA kMenuGreen{0, 255, 0, 128};
constexpr TBGRA kMenuBlue{255, 0, 0, 0x40};
constexpr TBGRA kMenuYellow{0, 255, 255, 255};

void AddMenuCustomScheme(TColor_Schemes& schemes) {
    AddMenuTestScheme(schemes, {{TColor_Scheme::SelectionPattern, kMenuRed},
                                {TColor_Scheme::SelectionEmphasis1, kMenuGreen},
                                {TColor_Scheme::SelectionEmphasis2, kMenuBlue}});
}

TEST(MenuColorTableTest, FillColorTable) {
    // In each half of an entry two bytes hold palette indices and two hold opacities, one hex
    // digit per colour. In custom, red, green and blue became colours 1, 2 and 3, so 0x32, 0x10
    // reads blue, green, red, background. The untouched slots of the second half share the default
    // white, which arrives next as colour 4; yellow in the third scheme then becomes colour 5.
    const MenuEntryBytes defaults{0x11, 0x10, 0xFF, 0xF0, 0x11, 0x10, 0xFF, 0xF0};
    const MenuEntryBytes custom{0x32, 0x10, 0x48, 0xF0, 0x44, 0x40, 0xFF, 0xF0};
    const MenuEntryBytes default_after_custom{0x44, 0x40, 0xFF, 0xF0, 0x44, 0x40, 0xFF, 0xF0};
    const MenuEntryBytes yellow{0x44, 0x50, 0xFF, 0xF0, 0x44, 0x40, 0xFF, 0xF0};
    struct Case {
        const char* name;
        void (*fill)(TColor_Schemes&);
        // The expected result of FillColorTable: true once three schemes supply the three entries.
        // With fewer, the last scheme fills the remaining entries and the result is false.
        bool complete;
        std::array<MenuEntryBytes, 3> entries;
    };
    const Case cases[] = {
        {"no scheme: a new scheme's colours",
         [](TColor_Schemes&) {},
         false,
         {defaults, defaults, defaults}},
        {"one default scheme",
         [](TColor_Schemes& s) { s.Add(); },
         false,
         {defaults, defaults, defaults}},
        {"one scheme repeated", AddMenuCustomScheme, false, {custom, custom, custom}},
        {"three schemes",
         [](TColor_Schemes& s) {
             AddMenuCustomScheme(s);
             s.Add();
             AddMenuTestScheme(s, {{TColor_Scheme::SelectionPattern, kMenuYellow}});
         },
         true,
         {custom, default_after_custom, yellow}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TColor_Schemes schemes;
        c.fill(schemes);
        // Each case needs a new palette, because indices are given out in order of first use and
        // colours left by an earlier case would shift them.
        TDVDSub_Palette palette;
        TMenuButtonColorTable table{};
        EXPECT_EQ(schemes.FillColorTable(table, palette), c.complete);
        for (int e = 0; e < 3; ++e)
            EXPECT_EQ(table[e], c.entries[e]) << e;
    }
}

TEST(MenuColorTableTest, FullPaletteMapsToTheNearestColour) {
    TDVDPaletteTable greys;
    for (int i = 0; i < 16; ++i) {
        // Steps of 17 spread the 16 greys evenly over the whole range, as 15 * 17 = 255.
        const auto v = static_cast<std::uint8_t>(i * 17);
        greys[i] = TBGRA{v, v, v, 255};
    }
    TDVDSub_Palette palette;
    palette.load_BGRA(greys, true, false);
    ASSERT_EQ(palette.color_used(), 16);
    TColor_Schemes schemes;
    AddMenuTestScheme(schemes, {{TColor_Scheme::SelectionPattern, TBGRA{10, 10, 10, 255}}});
    TMenuButtonColorTable table{};
    // With 16 colours in use nothing can be added, so a slot takes the closest colour present. For
    // the pattern, 10 is 7 away from grey 1 (17) and 10 away from grey 0, hence index 1.
    schemes.FillColorTable(table, palette);
    EXPECT_EQ(table[0][0], 0xFF) << "white is the last grey";
    EXPECT_EQ(table[0][1], 0x10) << "10, 10, 10 is nearest to 17, 17, 17";
    EXPECT_EQ(palette.color_used(), 16);
}

TEST(MenuColorTableTest, SchemeColoursAreStoredOnlyWhenTheyDiffer) {
    TColor_Scheme scheme;
    for (const PropertyInfo& p : TColor_Scheme::Table().All())
        EXPECT_EQ(p.IsStored(scheme), p.name == "Name") << p.name;
    const PropertyInfo* pattern = TColor_Scheme::Table().Find("selection_pattern");
    // The text is parsed as red, green, blue, so it equals kMenuRed although that constant lists
    // blue first.
    pattern->Set(scheme, PropValue{std::string("#FF0000")});
    EXPECT_EQ(scheme.Color(TColor_Scheme::SelectionPattern), kMenuRed);
    EXPECT_TRUE(pattern->IsStored(scheme));
    // White is the default of this slot, so the property counts as unstored again even though it
    // was set explicitly.
    pattern->Set(scheme, PropValue{std::string("white")});
    EXPECT_FALSE(pattern->IsStored(scheme)) << "compared as a colour, not as its text";
}

// Three 20 x 20 buttons of group 0 with centres (10, 10), (50, 10), (90, 10) and params
// 0 to 2, the group's rectangle (100, 200) 400 x 100, Modulo 6.
class MenuRealignTest : public ::testing::Test {
public:
    // Members are public because the case lambdas of GroupsLeftAlone reach them through a
    // MenuRealignTest reference, which protected access from a derived test class would refuse. A
    // second call adds another page to t and points page and group at it.
    void SetUp() override {
        page = &t.pages.Add();
        group = &page->aligns.Add();
        group->SetBounds(100, 200, 400, 100);
        group->SetModulo(6);
        for (int i = 0; i < 3; ++i)
            AddButton(i * 40, i);
    }
    TMenu_Button& AddButton(std::int32_t left, std::int32_t param) {
        TMenu_Button& b = page->buttons.Add();
        b.SetBounds(left, 0, 20, 20);
        b.Setparam(param);
        b.Setalign_group(0);
        return b;
    }
    std::vector<TMenuPoint> Centres() const {
        std::vector<TMenuPoint> c;
        for (int i = 0; i < static_cast<int>(page->buttons.Count()); ++i)
            c.push_back(page->buttons.Button(i)->Center());
        return c;
    }

    Tmenu_Template t;
    TMenu_Scene* page = nullptr;
    TAlign_Group* group = nullptr;
};

TEST_F(MenuRealignTest, EachAlignment) {
    struct Case {
        EVisualItemAlignment align;
        std::vector<TMenuPoint> centres;
    };
    // The first three alignments shift the members as one body: the centres span 10 to 90, so
    // ALIGN_BOTTOMRIGHT moves 90 to the right edge, 100 + 400 = 500, and the others follow by the
    // same 410. Equal spacing puts the outer centres on the edges. With margins the step is 400 /
    // 3 and the first centre lies half a step in, 100 + 66.7, cut to 166; the middle one comes out
    // at 299, one below the exact 300.
    const Case cases[] = {
        {ALIGN_TOPLEFT, {{100, 200}, {140, 200}, {180, 200}}},
        {ALIGN_CENTER, {{260, 250}, {300, 250}, {340, 250}}},
        {ALIGN_BOTTOMRIGHT, {{420, 300}, {460, 300}, {500, 300}}},
        {ALIGN_SPACE_EQUALLY, {{100, 200}, {300, 250}, {500, 300}}},
        {ALIGN_SPACE_EQUALLY_WITH_MARGIN, {{166, 216}, {299, 249}, {433, 283}}},
    };
    for (const Case& c : cases) {
        // The previous case moved the buttons, so they go back to their starting places.
        for (int i = 0; i < 3; ++i)
            page->buttons.Button(i)->SetBounds(i * 40, 0, 20, 20);
        group->SetAlign(c.align);
        EXPECT_TRUE(page->Realign()) << c.align;
        EXPECT_EQ(Centres(), c.centres) << c.align;
    }
}

TEST_F(MenuRealignTest, OnlyAxesWithASizeMove) {
    // Without a height the group has no vertical extent to align to, so the centres keep y = 10
    // while x is still spaced.
    group->Setheight(0);
    group->SetAlign(ALIGN_SPACE_EQUALLY);
    EXPECT_TRUE(page->Realign());
    EXPECT_EQ(Centres(), (std::vector<TMenuPoint>{{100, 10}, {300, 10}, {500, 10}}));
}

TEST_F(MenuRealignTest, GroupsLeftAlone) {
    struct Case {
        const char* name;
        void (*change)(MenuRealignTest&);
    };
    const Case cases[] = {
        {"every slot used",
         [](MenuRealignTest& f) {
             for (int i = 3; i < 6; ++i)
                 f.AddButton(200 + i * 40, i);
         }},
        {"Modulo 0", [](MenuRealignTest& f) { f.group->SetModulo(0); }},
        {"Modulo below 0", [](MenuRealignTest& f) { f.group->SetModulo(-3); }},
        {"no size", [](MenuRealignTest& f) { f.group->SetBounds(100, 200, 0, 0); }},
        {"one slot used, spaced",
         [](MenuRealignTest& f) {
             for (int i = 0; i < 3; ++i)
                 f.page->buttons.Button(i)->Setparam(6);
         }},
        {"no member",
         [](MenuRealignTest& f) {
             for (int i = 0; i < 3; ++i)
                 f.page->buttons.Button(i)->Setalign_group(1);
         }},
    };
    for (const Case& c : cases) {
        // Rebuilds the page, so that one case's extra buttons, params or group settings do not
        // reach the next.
        SetUp();
        group->SetAlign(ALIGN_SPACE_EQUALLY);
        c.change(*this);
        const std::vector<TMenuPoint> start = Centres();
        EXPECT_FALSE(page->Realign()) << c.name;
        EXPECT_EQ(Centres(), start) << c.name;
    }
}

TEST_F(MenuRealignTest, BlocksCarryTheirKeysAndGraphicsFollowTheirBlock) {
    page->buttons.Clear();
    TMenu_Block& block = page->blocks.Add();
    block.SetBounds(0, 0, 20, 20);
    block.Setalign_group(0);
    block.Anim.AddKey(MNUP_MAIN, 0).SetRect(0, 0, 20, 20);
    TMenu_Block& holder = page->blocks.Add();
    holder.SetBounds(50, 50, 100, 100);
    TMenu_Graphic& g = holder.Gfx.Add();
    // The graphic's position is relative to its block: 50 + 10 + 10 = 70 and 50 + 0 + 10 = 60.
    g.SetBounds(10, 0, 20, 20); // page centre (70, 60)
    g.Setparam(1);
    g.Setalign_group(0);
    group->SetAlign(ALIGN_TOPLEFT);
    // The centres (10, 10) and (70, 60) span a box whose corner moves to (100, 200), a shift of
    // (90, 190). The animation key shifts with its block, and the graphic lands on (160, 250) by
    // moving inside its holder.
    EXPECT_TRUE(page->Realign());
    EXPECT_EQ(block.Center(), (TMenuPoint{100, 200}));
    EXPECT_EQ(block.Anim.Items(0)->left(), 90);
    EXPECT_EQ(block.Anim.Items(0)->top(), 190);
    EXPECT_EQ(g.Center(), (TMenuPoint{160, 250}));
    EXPECT_EQ(holder.Left(), 50) << "the graphic's block stays";
}

TEST_F(MenuRealignTest, AutoSetBoundsSpansTheCentres) {
    // The flags choose the axes; the axis left out comes back as 0 to 0 instead of keeping the
    // former 200 to 300.
    EXPECT_TRUE(group->auto_set_bounds(true, false));
    EXPECT_EQ(group->BoundRect(), (TMenuRect{10, 0, 90, 0}));
    EXPECT_TRUE(group->auto_set_bounds(true, true));
    EXPECT_EQ(group->BoundRect(), (TMenuRect{10, 10, 90, 10}));
    // A group outside any page has no members to span, so the call fails. Likewise the centre
    // rectangle of a location without buttons is all zeros.
    TAlign_Group lone;
    EXPECT_FALSE(lone.auto_set_bounds(true, true));
    EXPECT_EQ(page->Btn_Center_Rect({ML_BACK}), (TMenuRect{0, 0, 0, 0}));
}

} // namespace menu_colors_align_test
} // namespace pelvor
