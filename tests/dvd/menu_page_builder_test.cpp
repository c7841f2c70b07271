// Menu pages built for a title set from a template: page series, entry numbering across
// pages, customisations, and which graphics and buttons each kind of page keeps.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "dvd/menu/menu_page_builder.h"
#include "dvd/mux/chapter_collection.h"
#include "dvd/mux/vob_mux_titleset.h"

namespace pelvor {
namespace menu_page_builder_test {

// The values are given by position in braces, so the field order matters to the tables below, and
// {ML_NEXT} alone gives param 0, a text graphic and the value x. That value is not empty, so such
// a graphic is not customizable unless a test sets the flag.
struct Item {
    EMenuLocation location;
    std::int32_t param = 0;
    EGraphicType type = GT_TEXT;
    std::string value = "x";
};

// A page holding, for every item, a graphic in a block of its own and a button.
TMenu_Scene& AddPage(Tmenu_Template& t, EMenuStyle style, const std::string& name,
                     const std::vector<Item>& items) {
    // A graphic and its button share location and param, so a test can see whether the builder
    // drops both or only one. With one graphic to a block, the number of blocks left on a built
    // page also tells how many graphics survived.
    TMenu_Scene& page = t.pages.Add();
    page.Setname(name);
    page.Setstyle(style);
    page.SetWidth(720);
    page.SetHeight(576);
    for (const Item& item : items) {
        TMenu_Graphic& g = page.blocks.Add().Gfx.Add();
        g.SetLocation(item.location);
        g.Setparam(item.param);
        g.Setgfx_type(item.type);
        g.Setvalue(item.value);
        TMenu_Button& b = page.buttons.Add();
        b.Setlocation(item.location);
        b.Setparam(item.param);
    }
    return page;
}

std::vector<Item> Entries(EMenuLocation location, int count, EGraphicType type = GT_TEXT,
                          const std::string& value = "x") {
    std::vector<Item> items;
    for (int p = 0; p < count; ++p)
        items.push_back({location, p, type, value});
    return items;
}

std::vector<Item> With(std::vector<Item> items, std::initializer_list<Item> more) {
    items.insert(items.end(), more);
    return items;
}

// Chapters are made active here because inactive ones offer no menu entry. Titles come in the same
// collection type, so the title tests use this too.
void AddChapters(TChapter_collection& chapters, int count, const std::string& value = "movie.mkv") {
    for (int i = 0; i < count; ++i) {
        // AddItem's result is cast without a check at run time, so this relies on
        // TChapter_collection making Tchapter items.
        Tchapter& c = static_cast<Tchapter&>(chapters.AddItem());
        c.Setvalue(value);
        c.SetActive(true);
    }
}

// Keeps collection order and repeated params, so a comparison also catches a wrong order or a
// doubled button; the location sets below collapse repeats.
std::vector<std::int32_t> ButtonParams(const TMenu_Scene& page, EMenuLocation location) {
    std::vector<std::int32_t> params;
    for (int i = 0; i < static_cast<int>(page.buttons.Count()); ++i)
        if (page.buttons.Items(i)->location() == location)
            params.push_back(page.buttons.Items(i)->param());
    return params;
}

std::set<int> ButtonLocations(const TMenu_Scene& page) {
    std::set<int> locations;
    for (int i = 0; i < static_cast<int>(page.buttons.Count()); ++i)
        locations.insert(page.buttons.Items(i)->location());
    return locations;
}

std::set<int> GraphicLocations(const TMenu_Scene& page) {
    std::set<int> locations;
    for (int b = 0; b < static_cast<int>(page.blocks.Count()); ++b)
        for (int g = 0; g < static_cast<int>(page.blocks.Items(b)->Gfx.Count()); ++g)
            locations.insert(page.blocks.Items(b)->Gfx.Gfx(g)->Location());
    return locations;
}

// GT_ALL accepts a graphic of whatever type, and the null result lets a test assert that an entry
// is gone. findgraphic hands the graphic out through g, which is used only when the call returns
// true.
const TMenu_Graphic* FindGraphic(const TMenu_Scene& page, EMenuLocation location, int param) {
    TMenu_Graphic* g = nullptr;
    return page.findgraphic(location, param, GT_ALL, g) ? g : nullptr;
}

const TMenu_Customizers kNoSnaps;

TEST(MenuPageBuilderTest, ChapterPagesCoverEveryChapterAndNumberTheirEntries) {
    Tmenu_Template t;
    const std::initializer_list<Item> nav = {{ML_NEXT}, {ML_PREV}};
    // The series takes the template's chapter pages in order: 12 chapters need the 6 and 4 entries
    // of the first two and 2 of the last page's 6. The empty values make the thumbnails
    // customizable, so the builder can put a video in them.
    AddPage(t, MNUS_CHAPTER, "six", With(Entries(ML_PLAY_CHAPTER, 6, GT_VIDEO, ""), nav));
    AddPage(t, MNUS_CHAPTER, "four", With(Entries(ML_PLAY_CHAPTER, 4, GT_VIDEO, ""), nav));
    AddPage(t, MNUS_CHAPTER, "six again", With(Entries(ML_PLAY_CHAPTER, 6, GT_VIDEO, ""), nav));

    // A single chapter is no choice to offer, so the call returns false and adds no page.
    TV4Menu_Encoder one;
    TChapter_collection single;
    AddChapters(single, 1);
    EXPECT_FALSE(one.BuildChapterMenu(t, kNoSnaps, single));
    EXPECT_EQ(one.Count(), 0u);

    TV4Menu_Encoder encoder;
    encoder.Setdefault_video("default.mkv");
    TChapter_collection chapters;
    AddChapters(chapters, 12);
    // Chapter 11 is to get a new thumbnail, but names no file.
    chapters.Chapter(10)->Setvalue("");
    ASSERT_TRUE(encoder.BuildChapterMenu(t, kNoSnaps, chapters));
    ASSERT_EQ(encoder.Count(), 3u);
    const TMenu_Scene& first = *encoder.Page(0);
    const TMenu_Scene& second = *encoder.Page(1);
    const TMenu_Scene& third = *encoder.Page(2);
    // The first page of the series has the menu type and the page after it 0, while kind_index
    // goes on counting from 0 within the series.
    EXPECT_EQ(first.Menu_type, 0x87);
    EXPECT_EQ(second.Menu_type, 0);
    EXPECT_EQ(third.kind_index(), 2);
    EXPECT_EQ(third.style(), MNUS_CHAPTER);
    // Template params are shifted by the number of entries on the pages before. The second page's
    // 0 to 3 become 6 to 9; the third's 0 to 5 become 10 to 15, of which 12 and above lie past the
    // last chapter and go.
    EXPECT_EQ(ButtonParams(second, ML_PLAY_CHAPTER), (std::vector<std::int32_t>{6, 7, 8, 9}));
    EXPECT_EQ(ButtonParams(third, ML_PLAY_CHAPTER), (std::vector<std::int32_t>{10, 11}));
    EXPECT_NE(FindGraphic(third, ML_PLAY_CHAPTER, 11), nullptr);
    // Entry 2 of the template page would be 12 after the shift, one past the last chapter: neither
    // its old number nor its new one may be found.
    for (const int gone : {2, 12})
        EXPECT_EQ(FindGraphic(third, ML_PLAY_CHAPTER, gone), nullptr) << gone;

    // The first page has nothing before it and the last nothing after it, so those links go, on
    // the last page the graphic as well as the button.
    EXPECT_EQ(ButtonParams(first, ML_PREV).size(), 0u);
    EXPECT_EQ(ButtonParams(first, ML_NEXT).size(), 1u);
    EXPECT_EQ(ButtonParams(second, ML_PREV).size(), 1u);
    EXPECT_EQ(ButtonParams(second, ML_NEXT).size(), 1u);
    EXPECT_EQ(ButtonParams(third, ML_NEXT).size(), 0u);
    EXPECT_FALSE(GraphicLocations(third).count(ML_NEXT));

    // Thumbnails show their chapter's source, or the default video where it names none.
    const TMenu_Graphic* thumb = FindGraphic(second, ML_PLAY_CHAPTER, 7);
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->value(), "movie.mkv");
    // Params count from 0, so chapter 11, the one without a file, is param 10.
    const TMenu_Graphic* replaced = FindGraphic(third, ML_PLAY_CHAPTER, 10);
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(replaced->value(), "default.mkv");
}

TEST(MenuPageBuilderTest, SeriesSkipsTemplatePagesWithoutTheWantedButtons) {
    Tmenu_Template t;
    // ML_GO_CHAPTER_MENU leads to a chapter menu but is no chapter entry, so this page is passed
    // over even though it comes first. The one page left serves twice: 12 chapters at 6 a page.
    AddPage(t, MNUS_ROOT, "root", {{ML_PLAY}, {ML_GO_CHAPTER_MENU}});
    AddPage(t, MNUS_CHAPTER, "chapters", Entries(ML_PLAY_CHAPTER, 6));
    TV4Menu_Encoder encoder;
    TChapter_collection chapters;
    AddChapters(chapters, 12);
    ASSERT_TRUE(encoder.BuildChapterMenu(t, kNoSnaps, chapters));
    ASSERT_EQ(encoder.Count(), 2u);
    EXPECT_EQ(encoder.Page(0)->name(), "chapters");
    EXPECT_EQ(encoder.Page(1)->name(), "chapters");
    EXPECT_EQ(encoder.Page(1)->kind_index(), 1);
}

TEST(MenuPageBuilderTest, NothingToOfferBuildsNoPageAndSaysSo) {
    Tmenu_Template t;
    AddPage(t, MNUS_TRANSITION, "fade", {});
    AddPage(t, MNUS_CHAPTER, "chapters", Entries(ML_PLAY_CHAPTER, 6));
    TV4Menu_Encoder encoder;
    ASSERT_TRUE(encoder.BuildTransition(t));
    ASSERT_EQ(encoder.Count(), 1u);
    EXPECT_EQ(encoder.Page(0)->style(), MNUS_TRANSITION);
    // Chapters that are not active offer no entry: a transition page already built does
    // not make that a built chapter menu.
    TChapter_collection chapters;
    AddChapters(chapters, 3);
    for (int i = 0; i < chapters.count(); ++i)
        chapters.Chapter(i)->SetActive(false);
    EXPECT_FALSE(encoder.BuildChapterMenu(t, kNoSnaps, chapters));
    EXPECT_EQ(encoder.Count(), 1u);
}

TEST(MenuPageBuilderTest, SettingsPagesOfferTheAudioAndSubtitleStreams) {
    Tmenu_Template t;
    TMenu_Scene& page = AddPage(
        t, MNUS_SETTINGS, "settings",
        With(Entries(ML_SET_AUD, 2, GT_TEXT, ""), {{ML_SET_STT, 0, GT_TEXT, ""}, {ML_RESET_STT}}));
    page.Setstt_render_width(720);
    const std::vector<std::string> two_audio = {"English", "French"};
    const std::vector<std::string> one_audio = {"English"};
    const std::vector<std::string> none;

    TV4Menu_Encoder quiet;
    // One audio stream and no subtitles leave nothing to choose, so no page is built.
    EXPECT_FALSE(quiet.BuildAudioSttMenu(t, kNoSnaps, &one_audio, &none, false));
    EXPECT_EQ(quiet.Count(), 0u);

    TV4Menu_Encoder encoder;
    ASSERT_TRUE(encoder.BuildAudioSttMenu(t, kNoSnaps, &two_audio, &none, true));
    ASSERT_EQ(encoder.Count(), 1u);
    const TMenu_Scene& built = *encoder.Page(0);
    EXPECT_EQ(built.Menu_type, 0x85);
    EXPECT_EQ(ButtonParams(built, ML_SET_AUD), (std::vector<std::int32_t>{0, 1}));
    // Without subtitle streams the template's ML_SET_STT and ML_RESET_STT go, both button and
    // graphic. The audio texts were empty in the template and are filled with the stream names.
    EXPECT_EQ(ButtonLocations(built), (std::set<int>{ML_SET_AUD}));
    EXPECT_EQ(GraphicLocations(built), (std::set<int>{ML_SET_AUD}));
    const TMenu_Graphic* french = FindGraphic(built, ML_SET_AUD, 1);
    ASSERT_NE(french, nullptr);
    EXPECT_EQ(french->value(), "French");

    // More subtitles than audio streams make it the sub-picture menu.
    const std::vector<std::string> subtitles = {"English", "German"};
    TV4Menu_Encoder stt;
    // The template page has one subtitle entry, so two subtitle streams take two pages. On the
    // second, subtitle param 0 becomes 1 and no audio entry is left for the single audio stream,
    // but ML_RESET_STT stays, as it belongs to no particular stream.
    ASSERT_TRUE(stt.BuildAudioSttMenu(t, kNoSnaps, &one_audio, &subtitles, false));
    ASSERT_EQ(stt.Count(), 2u);
    EXPECT_EQ(stt.Page(0)->Menu_type, 0x84);
    EXPECT_EQ(ButtonParams(*stt.Page(1), ML_SET_STT), (std::vector<std::int32_t>{1}));
    EXPECT_EQ(ButtonParams(*stt.Page(1), ML_SET_AUD).size(), 0u);
    EXPECT_EQ(ButtonParams(*stt.Page(1), ML_RESET_STT).size(), 1u);
}

TEST(MenuPageBuilderTest, RootPageLinksOnlyToBuiltMenus) {
    Tmenu_Template t;
    AddPage(t, MNUS_ROOT, "root",
            {{ML_PLAY}, {ML_GO_CHAPTER_MENU}, {ML_GO_SETTINGS_MENU}, {ML_BACK}});
    AddPage(t, MNUS_CHAPTER, "chapters", Entries(ML_PLAY_CHAPTER, 6));
    struct Case {
        bool remove_unused, no_title_menu;
        std::set<int> kept_graphics, kept_buttons;
    };
    // No settings menu is built in this test, so ML_GO_SETTINGS_MENU is the link without a target;
    // it goes only when unused entries are removed. With no_title_menu ML_BACK has no target
    // either, and its button goes whether or not unused entries are removed.
    const Case cases[] = {
        {true,
         false,
         {ML_PLAY, ML_GO_CHAPTER_MENU, ML_BACK},
         {ML_PLAY, ML_GO_CHAPTER_MENU, ML_BACK}},
        {false,
         false,
         {ML_PLAY, ML_GO_CHAPTER_MENU, ML_GO_SETTINGS_MENU, ML_BACK},
         {ML_PLAY, ML_GO_CHAPTER_MENU, ML_GO_SETTINGS_MENU, ML_BACK}},
        {true, true, {ML_PLAY, ML_GO_CHAPTER_MENU}, {ML_PLAY, ML_GO_CHAPTER_MENU}},
        // Without removing unused links the back graphic stays, its button does not.
        {false,
         true,
         {ML_PLAY, ML_GO_CHAPTER_MENU, ML_GO_SETTINGS_MENU, ML_BACK},
         {ML_PLAY, ML_GO_CHAPTER_MENU, ML_GO_SETTINGS_MENU}},
    };
    for (const Case& c : cases) {
        TV4Menu_Encoder encoder;
        encoder.SetRemove_unused_entries(c.remove_unused);
        TChapter_collection chapters;
        AddChapters(chapters, 2);
        // The chapter menu is built first, because the root page is to keep links to menus the
        // encoder already holds. The root page still ends up as page 0, in front of it.
        ASSERT_TRUE(encoder.BuildChapterMenu(t, kNoSnaps, chapters));
        ASSERT_TRUE(encoder.BuildRootMenu(t, kNoSnaps, c.no_title_menu));
        ASSERT_EQ(encoder.Count(), 2u);
        const TMenu_Scene& root = *encoder.Page(0);
        EXPECT_EQ(root.style(), MNUS_ROOT);
        EXPECT_EQ(GraphicLocations(root), c.kept_graphics) << c.remove_unused << c.no_title_menu;
        EXPECT_EQ(ButtonLocations(root), c.kept_buttons) << c.remove_unused << c.no_title_menu;
    }
}

TEST(MenuPageBuilderTest, TitleSetNumberedZeroHasNothingToResumeOrGoBackTo) {
    Tmenu_Template t;
    AddPage(t, MNUS_CHAPTER, "chapters",
            With(Entries(ML_PLAY_CHAPTER, 2), {{ML_RESUME}, {ML_BACK}}));
    AddPage(t, MNUS_SETTINGS, "settings", With(Entries(ML_SET_AUD, 2), {{ML_RESUME}, {ML_BACK}}));
    for (const int number : {0, 2}) {
        TDVDMux4_titleset mux;
        mux.SetNumber(number);
        TV4Menu_Encoder encoder;
        // The title set number reaches the encoder through the mux, so the number is set and the
        // mux attached before a page is built.
        encoder.Setmux(&mux);
        EXPECT_EQ(encoder.titleset_index(), number);
        TChapter_collection chapters;
        AddChapters(chapters, 2);
        const std::vector<std::string> audio = {"a", "b"};
        ASSERT_TRUE(encoder.BuildChapterMenu(t, kNoSnaps, chapters));
        ASSERT_TRUE(encoder.BuildAudioSttMenu(t, kNoSnaps, &audio, nullptr, true));
        ASSERT_EQ(encoder.Count(), 2u);
        for (int p = 0; p < 2; ++p) {
            const std::set<int> buttons = ButtonLocations(*encoder.Page(p));
            // A set holds a location at most once, so a sum of 2 means that both buttons are there
            // and 0 that neither is.
            EXPECT_EQ(buttons.count(ML_RESUME) + buttons.count(ML_BACK), number ? 2u : 0u)
                << "page " << p << " of title set " << number;
        }
    }
}

TEST(MenuPageBuilderTest, TitlePagesNumberTheTitles) {
    Tmenu_Template t;
    AddPage(t, MNUS_TITLE, "titles", With(Entries(ML_PLAY_EPISODE, 6), {{ML_NEXT}, {ML_PREV}}));
    TChapter_collection titles;
    AddChapters(titles, 7);
    TV4Menu_Encoder encoder;
    ASSERT_TRUE(encoder.BuildTitleMenu(t, kNoSnaps, titles));
    ASSERT_EQ(encoder.Count(), 2u);
    EXPECT_EQ(encoder.Page(1)->style(), MNUS_TITLE);
    EXPECT_EQ(ButtonParams(*encoder.Page(0), ML_PLAY_EPISODE),
              (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(ButtonParams(*encoder.Page(1), ML_PLAY_EPISODE), (std::vector<std::int32_t>{6}));
    EXPECT_EQ(ButtonLocations(*encoder.Page(1)), (std::set<int>{ML_PLAY_EPISODE, ML_PREV}));
}

// A template file's params are anything it holds: entries outside 0 .. count - 1 go.
TEST(MenuPageBuilderTest, EntriesWithParamsOutsideTheRangeGo) {
    Tmenu_Template t;
    AddPage(t, MNUS_CHAPTER, "chapters",
            {{ML_PLAY_CHAPTER, -1}, {ML_PLAY_CHAPTER, 0}, {ML_PLAY_CHAPTER, INT32_MAX}});
    TChapter_collection chapters;
    AddChapters(chapters, 2);
    TV4Menu_Encoder encoder;
    ASSERT_TRUE(encoder.BuildChapterMenu(t, kNoSnaps, chapters));
    ASSERT_EQ(encoder.Count(), 1u);
    EXPECT_EQ(ButtonParams(*encoder.Page(0), ML_PLAY_CHAPTER), (std::vector<std::int32_t>{0}));
    EXPECT_EQ(encoder.Page(0)->blocks.Count(), 1u);
}

TEST(MenuPageBuilderTest, CustomisationsReplaceOrRemoveGraphicsAndSounds) {
    Tmenu_Template t;
    TMenu_Scene& page =
        AddPage(t, MNUS_CHAPTER, "chapters",
                With(Entries(ML_PLAY_CHAPTER, 2), {{ML_PAGE_TITLE}, {ML_PAGE_INDEX}}));
    page.audios.Add().Setvalue("music.mp3");
    TMenu_Customizers snaps;
    // A customizer is matched to its item by page style and location. The three here cover a
    // replaced text, a removed graphic and a removed sound.
    TMenu_customizer& title = snaps.Add();
    title.Setmenu_style(MNUS_CHAPTER);
    title.SetLocation(ML_PAGE_TITLE);
    title.Setgfx_type(GT_TEXT);
    title.Setcust_action(SNAPACTION_REPLACE);
    title.Setvalue("Scenes");
    TMenu_customizer& index = snaps.Add();
    index.Setmenu_style(MNUS_CHAPTER);
    index.SetLocation(ML_PAGE_INDEX);
    index.Setgfx_type(GT_TEXT);
    index.Setcust_action(SNAPACTION_DELETE);
    TMenu_customizer& sound = snaps.Add();
    sound.Setmenu_style(MNUS_CHAPTER);
    sound.SetLocation(ML_AUDIO_BULLET);
    sound.Setoriginal_type(GT_AUDIO);
    sound.Setcust_action(SNAPACTION_DELETE);
    // The template's items must give way to the user's choice.
    for (int b = 0; b < static_cast<int>(page.blocks.Count()); ++b)
        page.blocks.Items(b)->Gfx.Gfx(0)->Setcustomizable(true);
    page.audios.Items(0)->Setcustomizable(true);

    TV4Menu_Encoder encoder;
    TChapter_collection chapters;
    AddChapters(chapters, 2);
    ASSERT_TRUE(encoder.BuildChapterMenu(t, snaps, chapters));
    const TMenu_Scene& built = *encoder.Page(0);
    const TMenu_Graphic* shown = FindGraphic(built, ML_PAGE_TITLE, 0);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->value(), "Scenes");
    EXPECT_EQ(FindGraphic(built, ML_PAGE_INDEX, 0), nullptr);
    EXPECT_EQ(built.audios.Count(), 0u);
    // Two chapter entries, the title and the index made four blocks on the template page.
    EXPECT_EQ(built.blocks.Count(), 3u) << "the index's emptied block goes with it";
}

// Every location on a lone page of each kind: which graphics and buttons stay.
TEST(MenuPageBuilderTest, EachKindOfPageKeepsTheItemsItHasAUseFor) {
    Tmenu_Template t;
    std::vector<Item> every;
    // The range goes one past ML_GO_TITLE_MENU, and all_but below must use the same bounds, or the
    // expected sets would not match what the template page holds.
    for (int location = ML_UNSPECIFIED; location <= ML_GO_TITLE_MENU + 1; ++location)
        every.push_back({static_cast<EMenuLocation>(location)});
    // Two chapters fill one page.
    every.push_back({ML_PLAY_CHAPTER, 1});
    // One page of unspecified style serves all four builders, which accept it for the buttons it
    // has.
    AddPage(t, MNUS_UNSPECIFIED, "all", every);
    // Listing what goes rather than what stays means that a location not named in the table is
    // expected to stay.
    const auto all_but = [](std::set<int> removed) {
        std::set<int> kept;
        for (int location = ML_UNSPECIFIED; location <= ML_GO_TITLE_MENU + 1; ++location)
            if (!removed.count(location)) kept.insert(location);
        return kept;
    };
    TChapter_collection two_chapters, one_title;
    AddChapters(two_chapters, 2);
    AddChapters(one_title, 1);
    const std::vector<std::string> one = {"one"};
    struct Case {
        const char* kind;
        std::function<bool(TV4Menu_Encoder&)> build;
        std::set<int> graphics_removed, buttons_removed;
    };
    // Graphics and buttons can part ways. On the chapter page the graphic for ML_GO_SETTINGS_MENU
    // stays while its button goes; on the settings page the same holds for ML_GO_CHAPTER_MENU too;
    // on the title page ML_GO_TITLE_MENU loses its graphic and keeps its button.
    const Case cases[] = {
        {"chapter",
         [&](TV4Menu_Encoder& e) { return e.BuildChapterMenu(t, kNoSnaps, two_chapters); },
         {ML_PLAY_EPISODE, ML_SET_AUD, ML_SET_STT, ML_RESET_STT, ML_NEXT, ML_PREV,
          ML_GO_CHAPTER_MENU},
         {ML_PLAY_EPISODE, ML_SET_AUD, ML_SET_STT, ML_RESET_STT, ML_NEXT, ML_PREV,
          ML_GO_CHAPTER_MENU, ML_GO_SETTINGS_MENU}},
        {"settings",
         [&](TV4Menu_Encoder& e) { return e.BuildAudioSttMenu(t, kNoSnaps, &one, &one, false); },
         {ML_PLAY_EPISODE, ML_PLAY_CHAPTER, ML_NEXT, ML_PREV},
         {ML_PLAY_EPISODE, ML_PLAY_CHAPTER, ML_NEXT, ML_PREV, ML_GO_CHAPTER_MENU,
          ML_GO_SETTINGS_MENU}},
        {"root",
         [&](TV4Menu_Encoder& e) { return e.BuildRootMenu(t, kNoSnaps, false); },
         {ML_PLAY_EPISODE, ML_PLAY_CHAPTER, ML_SET_AUD, ML_SET_STT, ML_RESET_STT, ML_NEXT, ML_PREV,
          ML_GO_CHAPTER_MENU, ML_GO_SETTINGS_MENU},
         {ML_PLAY_EPISODE, ML_PLAY_CHAPTER, ML_SET_AUD, ML_SET_STT, ML_RESET_STT, ML_NEXT, ML_PREV,
          ML_GO_CHAPTER_MENU, ML_GO_SETTINGS_MENU}},
        {"title",
         [&](TV4Menu_Encoder& e) { return e.BuildTitleMenu(t, kNoSnaps, one_title); },
         {ML_PLAY_CHAPTER, ML_SET_AUD, ML_SET_STT, ML_RESET_STT, ML_NEXT, ML_PREV,
          ML_GO_CHAPTER_MENU, ML_GO_SETTINGS_MENU, ML_GO_TITLE_MENU},
         {ML_PLAY_CHAPTER, ML_SET_AUD, ML_SET_STT, ML_RESET_STT, ML_NEXT, ML_PREV,
          ML_GO_CHAPTER_MENU, ML_GO_SETTINGS_MENU}},
    };
    for (const Case& c : cases) {
        // A fresh encoder for each case means that no other menu exists to link to, which is why
        // the root page loses its links to the chapter and settings menus.
        TV4Menu_Encoder encoder;
        ASSERT_TRUE(c.build(encoder)) << c.kind;
        ASSERT_EQ(encoder.Count(), 1u) << c.kind;
        EXPECT_EQ(GraphicLocations(*encoder.Page(0)), all_but(c.graphics_removed)) << c.kind;
        EXPECT_EQ(ButtonLocations(*encoder.Page(0)), all_but(c.buttons_removed)) << c.kind;
    }
}

} // namespace menu_page_builder_test
} // namespace pelvor
