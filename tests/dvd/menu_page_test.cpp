/*
 * Pins down how a menu page's time is split into intro, main and outro, how language variants are
 * chosen, and how a template looks up its pages and estimates their playing time. Templates are
 * built in memory by three helpers that append to the collections and hand back references, so a
 * case can keep adding to an element it already holds. The estimate cases share a fixture whose
 * template is rebuilt for each test. Most checks run from tables, with the failing input streamed
 * into the message.
 */
#include <gtest/gtest.h>

#include "dvd/menu/menu_template.h"

namespace pelvor {
namespace menu_page_test {

// Durations are in seconds. The reference points into the template's own page collection, and
// callers keep it while adding further pages, so pages must not move when the collection grows.
TMenu_Scene& AddMenuTestPage(Tmenu_Template& t, EMenuStyle style, std::int32_t kind, double intro,
                             double main, double outro) {
    TMenu_Scene& page = t.pages.Add();
    page.Setstyle(style);
    page.Setkind_index(kind);
    page.Setintro_duration(intro);
    page.Setmain_duration(main);
    page.Setoutro_duration(outro);
    return page;
}

// Params restart at 0 on each call: two calls on one page for different locations give both sets a
// button 0.
void AddMenuTestButtons(TMenu_Scene& page, EMenuLocation location, int count) {
    for (int i = 0; i < count; ++i) {
        TMenu_Button& b = page.buttons.Add();
        b.Setlocation(location);
        b.Setparam(i);
    }
}

TMenu_Graphic& AddMenuTestGraphic(TMenu_Block& block, EMenuLocation location, std::int32_t locale,
                                  const char* value) {
    TMenu_Graphic& g = block.Gfx.Add();
    g.SetLocation(location);
    g.SetLocale(locale);
    g.Setvalue(value);
    return g;
}

// With parts of 2, 10 and 1 s the main part begins at 2 and the outro at 12. A boundary instant
// belongs to the part it ends, so 2.0 is still intro, while 12.5 is 0.5 s into the outro. Times
// outside the page clamp: -1 gives the intro at 0, and 20 gives the outro at its full 1 s.
TEST(MenuPageTest, PartOfAPageTime) {
    TMenu_Scene page;
    page.Setintro_duration(2);
    page.Setmain_duration(10);
    page.Setoutro_duration(1);
    struct Case {
        double ts;
        EMenuPart part;
        double relative;
    };
    const Case cases[] = {
        {2.0, MNUP_INTRO, 2.0}, {2.5, MNUP_MAIN, 0.5}, {12.5, MNUP_OUTRO, 0.5},
        {20, MNUP_OUTRO, 1.0},  {-1, MNUP_INTRO, 0.0}, {0, MNUP_INTRO, 0},
    };
    for (const Case& c : cases) {
        // A start value that no case expects, so a call that leaves the output unwritten fails.
        double relative = -99;
        EXPECT_EQ(page.part(c.ts, relative), c.part) << c.ts;
        EXPECT_DOUBLE_EQ(relative, c.relative) << c.ts;
    }
    EXPECT_EQ(page.part(20.0), MNUP_NONE) << "the one-argument form does not clamp";

    // An empty intro cannot claim its boundary: time 0 now belongs to the main part, where the
    // table above gave it to the intro.
    page.Setintro_duration(0);
    double relative = -1;
    EXPECT_EQ(page.part(0, relative), MNUP_MAIN);
    EXPECT_EQ(relative, 0);
}

TEST(MenuPageTest, AdjustDurationToWholeGops) {
    TMenu_Scene page;
    page.Setintro_duration(0.5);
    page.Setmain_duration(10.001);
    page.Setoutro_duration(0);
    // Each part is rounded up to a multiple of the argument: 10.001 / 0.04 = 250.025 gives 251
    // units or 10.04 s, and 0.5 / 0.04 = 12.5 gives 13 units or 0.52 s. A part of length 0 stays
    // absent.
    page.adjust_duration(0.04);
    EXPECT_NEAR(page.main_duration(), 10.04, 1e-9);
    EXPECT_NEAR(page.intro_duration(), 0.52, 1e-9);
    EXPECT_EQ(page.outro_duration(), 0);
    // An excess this small counts as rounding noise: 250.0000025 units stay 250 instead of growing
    // to 251.
    page.Setmain_duration(10.0000001);
    page.adjust_duration(0.04);
    EXPECT_NEAR(page.main_duration(), 10.0, 1e-9);
    // A unit of 0 leaves the durations as they are.
    page.adjust_duration(0);
    EXPECT_NEAR(page.main_duration(), 10.0, 1e-9);
}

TEST(MenuPageTest, TimeStampCheck) {
    TMenu_Scene page;
    EXPECT_TRUE(page.TimeStamp_Check(-50, MNUP_OUTRO)) << "a page without duration takes any";
    page.Setintro_duration(2);
    page.Setmain_duration(10);
    page.Setoutro_duration(1);
    struct Case {
        double ts;
        EMenuPart origin;
        bool ok;
    };
    // A time is an offset from the start of its origin part: 0, 2 or 12 s here. It may reach back
    // to the page's start, so -12 from the outro is allowed, but not past the end of its own part:
    // 10.1 from the main part fails although 12.1 s still lies inside the page. With MNUP_NONE the
    // limits are those of the whole page, 0 to 13.
    const Case cases[] = {
        {13, MNUP_NONE, true},    {13.1, MNUP_NONE, false}, {-0.1, MNUP_NONE, false},
        {2, MNUP_INTRO, true},    {2.1, MNUP_INTRO, false}, {-2, MNUP_MAIN, true},
        {-2.1, MNUP_MAIN, false}, {10.1, MNUP_MAIN, false}, {-12, MNUP_OUTRO, true},
        {1.1, MNUP_OUTRO, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(page.TimeStamp_Check(c.ts, c.origin), c.ok) << c.ts << " " << c.origin;
    // The outro starts at 2 + 10 = 12, so 0.5 within it is 12.5 on the page, and the second call
    // undoes the first.
    EXPECT_DOUBLE_EQ(page.TimeStamp_Absolute(0.5, MNUP_OUTRO), 12.5);
    EXPECT_DOUBLE_EQ(page.TimeStamp_Relative(12.5, MNUP_OUTRO), 0.5);
}

TEST(MenuLocalizedNamesTest, BestName) {
    Tlocalized_names names;
    // Asking an empty list appends a blank entry and returns it, so the call always has something
    // to refer to but may change the list.
    TLocalized_name& added = names.Getbest_name(1036);
    EXPECT_EQ(names.Count(), 1u);
    EXPECT_EQ(added.template_name, "");

    names.Clear();
    names.Add().locale = 1033;
    names.Add().locale = 0;
    names.Add().locale = 1031;
    // An exact locale wins, then the entry with locale 0, wherever they stand in the list.
    EXPECT_EQ(names.Getbest_name(1036).locale, 0);
    EXPECT_EQ(names.Getbest_name(1031).locale, 1031);
    // Overwrites the locale 0 entry, leaving neither an exact match nor a neutral one.
    names.Items(1)->locale = 1040;
    EXPECT_EQ(names.Getbest_name(1036).locale, 1033) << "else the first";
}

TEST(MenuPageTest, SelectWithLocaleKeepsOneVariantPerRole) {
    struct Case {
        std::vector<std::int32_t> locales;
        std::int32_t wanted;
        std::int32_t kept;
    };
    // The order of preference is the wanted locale, then 0, then the first variant. In {1036, 0,
    // 1033} the exact 1033 wins although 0 comes before it; {1036, 1031} has neither, so 1036
    // stays.
    const Case cases[] = {
        {{1036, 1033}, 1033, 1033}, {{1036, 1033}, 1036, 1036}, {{1036, 0, 1033}, 1033, 1033},
        {{1036, 1031}, 1033, 1036}, {{1036, 0}, 1033, 0},       {{0, 1036, 1031}, 1031, 1031},
    };
    for (const Case& c : cases) {
        TMenu_Scene page;
        TMenu_Block& block = page.blocks.Add();
        for (std::int32_t locale : c.locales) {
            AddMenuTestGraphic(block, ML_PAGE_TITLE, locale, "title");
            TMenu_Button& b = page.buttons.Add();
            b.Setlocation(ML_PLAY);
            b.SetLocale(locale);
        }
        // The sole graphic of its location survives even when its locale is not the wanted one:
        // variants compete within a location, not across the block.
        AddMenuTestGraphic(block, ML_PAGE_BACKGROUND, 1036, "other role");
        page.Select_with_locale(c.wanted);
        ASSERT_EQ(block.Gfx.Count(), 2u);
        EXPECT_EQ(block.Gfx.Gfx(0)->Locale(), c.kept) << c.wanted;
        EXPECT_EQ(block.Gfx.Gfx(1)->Location(), ML_PAGE_BACKGROUND);
        ASSERT_EQ(page.buttons.Count(), 1u);
        EXPECT_EQ(page.buttons.Button(0)->Locale(), c.kept);
    }
}

TEST(MenuPageTest, NextAndPreviousPagesOfAStyle) {
    Tmenu_Template t;
    TMenu_Scene& ch0 = AddMenuTestPage(t, MNUS_CHAPTER, 0, 0, 1, 0);
    // A root page sits between the two chapter pages and shares kind index 1 with the second, so
    // neighbours and lookups must match the style as well as the index.
    TMenu_Scene& root = AddMenuTestPage(t, MNUS_ROOT, 1, 0, 1, 0);
    TMenu_Scene& ch1 = AddMenuTestPage(t, MNUS_CHAPTER, 1, 0, 1, 0);
    EXPECT_EQ(ch0.next_page(), &ch1);
    EXPECT_EQ(ch1.prev_page(), &ch0);
    EXPECT_EQ(ch1.next_page(), nullptr);
    EXPECT_EQ(ch0.prev_page(), nullptr);
    EXPECT_EQ(root.prev_page(), nullptr);
    EXPECT_EQ(t.pages.get_page(MNUS_CHAPTER, 1), &ch1);
    // Positions count from 1, which leaves 0 free to mean that no such page exists.
    EXPECT_EQ(t.pages.IndexOfPage(MNUS_CHAPTER, 1), 3);
    EXPECT_EQ(t.pages.IndexOfPage(MNUS_BONUS, 0), 0);
}

TEST(MenuTemplateTest, HasMenusFromGraphicsContent) {
    Tmenu_Template t;
    TMenu_Scene& page = AddMenuTestPage(t, MNUS_ROOT, 0, 0, 1, 0);
    TMenu_Block& block = page.blocks.Add();
    AddMenuTestButtons(page, ML_PLAY_CHAPTER, 2);
    EXPECT_FALSE(t.has_chapter_menu()) << "buttons do not count";
    AddMenuTestGraphic(block, ML_PLAY_CHAPTER, 0, "");
    AddMenuTestGraphic(block, ML_GO_CHAPTER_MENU, 0, "");
    AddMenuTestGraphic(block, ML_SET_AUD, 0, "");
    EXPECT_TRUE(t.has_chapter_menu());
    EXPECT_FALSE(t.has_main_menu());
    EXPECT_FALSE(t.has_audio_menu());
    // Two graphics are added, the second in a new block, before the main and audio menus are
    // checked again: the search covers all blocks of the page.
    AddMenuTestGraphic(block, ML_GO_SETTINGS_MENU, 0, "");
    AddMenuTestGraphic(page.blocks.Add(), ML_SET_STT, 0, "");
    EXPECT_TRUE(t.has_main_menu());
    EXPECT_TRUE(t.has_audio_menu());
    // Three graphics in the first block and one in the second plus the settings one make 5; the
    // two buttons are left out.
    EXPECT_EQ(t.cust_count(), 5);
}

// A root page of 12 s, a chapter page of 9 s with six chapter buttons, a settings page of
// 7 s with two audio and one subtitle button.
class MenuEstimateTest : public ::testing::Test {
protected:
    void SetUp() override {
        AddMenuTestPage(t, MNUS_ROOT, 0, 1, 10, 1);
        AddMenuTestButtons(AddMenuTestPage(t, MNUS_CHAPTER, 0, 1, 7, 1), ML_PLAY_CHAPTER, 6);
        TMenu_Scene& settings = AddMenuTestPage(t, MNUS_SETTINGS, 0, 1, 5, 1);
        AddMenuTestButtons(settings, ML_SET_AUD, 2);
        AddMenuTestButtons(settings, ML_SET_STT, 1);
    }
    Tmenu_Template t;
};

TEST_F(MenuEstimateTest, EstimateDuration) {
    struct Case {
        int chapters, audio, subtitles;
        double seconds;
    };
    // Items are divided by the buttons a page offers, rounding up: 7 chapters on 6 buttons need
    // two chapter pages, 12 + 9 + 9. Audio and subtitles share settings pages, so the larger need
    // counts: 2 audio and 1 subtitle fit on one page, while 2 subtitles at one button each take
    // two. A single chapter, or a single audio track without subtitles, adds no page.
    const Case cases[] = {
        {12, 2, 1, 12 + 9 + 7 + 9}, {7, 0, 0, 12 + 9 + 9}, {1, 1, 0, 12},         {0, 0, 0, 12},
        {0, 3, 0, 12 + 7 + 7},      {6, 1, 1, 12 + 9 + 7}, {1, 0, 2, 12 + 7 + 7},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(t.Estimate_duration(c.chapters, c.audio, c.subtitles), c.seconds)
            << c.chapters << " " << c.audio << " " << c.subtitles;
    Tmenu_Template empty;
    EXPECT_EQ(empty.Estimate_duration(5, 5, 5), 0);
}

TEST_F(MenuEstimateTest, VmgEstimateEndsWithoutTitlePages) {
    EXPECT_EQ(t.Estimate_VMG_menus_duration(3), 0) << "no episode button";
    AddMenuTestButtons(*t.pages.Page(0), ML_PLAY_EPISODE, 4);
    EXPECT_EQ(t.Estimate_VMG_menus_duration(3), 0) << "episodes only on a root page";
    // This page has no episode button, so repeating it would never use up the 3 titles. It is
    // counted once and the estimate stops.
    TMenu_Scene& titles = AddMenuTestPage(t, MNUS_TITLE, 0, 0, 5, 0);
    EXPECT_EQ(t.Estimate_VMG_menus_duration(3), 5) << "a title page that lowers nothing";
    AddMenuTestButtons(titles, ML_PLAY_EPISODE, 4);
    // 10 titles on 4 buttons take three pages of 5 s; 4 titles fit on one.
    EXPECT_EQ(t.Estimate_VMG_menus_duration(10), 15);
    EXPECT_EQ(t.Estimate_VMG_menus_duration(4), 5);
}

} // namespace menu_page_test
} // namespace pelvor
