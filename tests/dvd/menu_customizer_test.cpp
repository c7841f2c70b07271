/*
 * Tests how a user's choices for menu items are recorded, kept in a list and put back onto a
 * template. A list is built from the customizable items of the template's pages, the user's values
 * are set on its entries, and mapping writes an entry onto a graphic or sound and tells whether
 * that item is to be removed. When the template changes, a merge builds the list again and carries
 * matching choices over. Chapter entries hold a text and a picture with separate actions. The last
 * tests measure texts with real fonts to see whether they fit their boxes.
 */
#include <gtest/gtest.h>

#include "dvd/menu/menu_customizers.h"
#include "dvd/menu/menu_template.h"
#include "picture/text/ass_track.h"
#include "tests/picture/font_catalogue_fixtures.h"

namespace pelvor {
namespace menu_customizer_test {

// Selects the call under test: map_snap on an audio source for kSound, map_snap on a graphic for
// kGraphic, and map_chapter for the two chapter items. kChapterText also makes the template
// graphic a text instead of a bitmap.
enum MappedItem { kGraphic, kChapterText, kChapterBackground, kSound };

struct MappingCase {
    const char* name;
    MappedItem item;
    // Applied to both the picture action and the text action of the customisation, so a chapter
    // case exercises whichever its graphic's type calls for.
    Esnap_action action;
    // Whether the template item may be changed. It protects graphics, chapter pictures and sounds,
    // but a chapter's text is replaced even on a fixed item.
    bool customizable;
    const char* snap_value;
    const char* value;
    // The style expected after mapping. A chapter picture keeps the template's style, unlike a
    // plain graphic. Sounds are not checked for it, so their rows leave it empty.
    const char* style;
    // The expected return value: true asks for the item to be removed. That can go with an
    // untouched item, as for a deleted fixed graphic, and with a replacement that has no value.
    bool remove;
};

// A template item ("template.png", style "mask", or "template" for texts) meets the user's
// choice ("mine.png", style "user"; a chapter's text "Scene 1" in style "user").
const MappingCase kMappingCases[] = {
    {"replace", kGraphic, SNAPACTION_REPLACE, true, "mine.png", "mine.png", "user", false},
    {"replace with no value", kGraphic, SNAPACTION_REPLACE, true, "", "", "user", true},
    {"replace a fixed graphic", kGraphic, SNAPACTION_REPLACE, false, "mine.png", "template.png",
     "mask", false},
    {"delete", kGraphic, SNAPACTION_DELETE, true, "mine.png", "", "", true},
    {"delete a fixed graphic", kGraphic, SNAPACTION_DELETE, false, "mine.png", "template.png",
     "mask", true},
    {"no change", kGraphic, SNAPACTION_NOCHANGES, true, "mine.png", "template.png", "mask", false},
    {"chapter text", kChapterText, SNAPACTION_REPLACE, true, "", "Scene 1", "user", false},
    {"chapter text on a fixed text", kChapterText, SNAPACTION_REPLACE, false, "", "Scene 1", "user",
     false},
    {"chapter text deleted", kChapterText, SNAPACTION_DELETE, true, "", "", "", true},
    {"chapter text unchanged", kChapterText, SNAPACTION_NOCHANGES, true, "", "template", "mask",
     false},
    {"chapter picture keeps the style", kChapterBackground, SNAPACTION_REPLACE, true, "mine.png",
     "mine.png", "mask", false},
    {"chapter picture on a fixed graphic", kChapterBackground, SNAPACTION_REPLACE, false,
     "mine.png", "template.png", "mask", false},
    {"chapter picture deleted", kChapterBackground, SNAPACTION_DELETE, true, "", "", "", true},
    {"sound", kSound, SNAPACTION_REPLACE, true, "mine.wav", "mine.wav", "", false},
    {"sound deleted", kSound, SNAPACTION_DELETE, true, "", "", "", true},
    {"sound fixed", kSound, SNAPACTION_REPLACE, false, "mine.wav", "template.png", "", false},
};

TEST(MenuCustomizerTest, MappingOntoTemplateItems) {
    for (const MappingCase& c : kMappingCases) {
        TChapter_customizer snap;
        snap.Setgfx_type(GT_VIDEO);
        snap.Setvalue(c.snap_value);
        // Comes after Setvalue, because setting a value can itself turn the action into a
        // replacement and would overwrite the case's choice. Settext_action below follows
        // Settext_value for the same reason.
        snap.Setcust_action(c.action);
        snap.SetStyle("user");
        snap.SetAlpha(100);
        snap.Setsrc_stream_index(2);
        snap.Setsrc_start_time(1.5);
        snap.Setsrc_width(640);
        snap.Settext_value("Scene 1");
        snap.Settext_style("user");
        snap.Settext_action(c.action);

        if (c.item == kSound) {
            Taudio_source source;
            source.Setvalue("template.png");
            source.Setcustomizable(c.customizable);
            EXPECT_EQ(map_snap(source, snap), c.remove) << c.name;
            EXPECT_EQ(source.value(), c.value) << c.name;
            // The stream, start time and width move over together with the value, so they are
            // compared just where a replacement is allowed.
            if (c.action == SNAPACTION_REPLACE && c.customizable) {
                EXPECT_EQ((std::tuple{source.src_stream_index(), source.src_start_time(),
                                      source.src_width()}),
                          (std::tuple{2, 1.5, 640}))
                    << c.name;
            }
            continue;
        }
        TMenu_Graphic graphic;
        graphic.Setgfx_type(c.item == kChapterText ? GT_TEXT : GT_BITMAP);
        graphic.Setvalue(c.item == kChapterText ? "template" : "template.png");
        graphic.SetStyle("mask");
        graphic.Setcustomizable(c.customizable);
        const bool remove =
            c.item == kGraphic ? map_snap(graphic, snap) : map_chapter(graphic, snap);
        EXPECT_EQ(remove, c.remove) << c.name;
        EXPECT_EQ(graphic.value(), c.value) << c.name;
        EXPECT_EQ(graphic.Style(), c.style) << c.name;
        // Chapter texts are left out because they take a text and a style, not a picture's fields.
        // "replace with no value" does pass this test: its graphic is to be removed, yet it still
        // receives the type, alpha and source fields.
        if (c.item != kChapterText && c.action == SNAPACTION_REPLACE && c.customizable) {
            EXPECT_EQ(graphic.gfx_type(), GT_VIDEO) << c.name;
            // Braces turn the alpha into an int, so that it compares and prints as a number.
            EXPECT_EQ((std::tuple{int{graphic.Alpha()}, graphic.src_stream_index(),
                                  graphic.src_start_time(), graphic.src_width()}),
                      (std::tuple{100, 2, 1.5, 640}))
                << c.name;
        }
    }
}

TEST(MenuCustomizerTest, ASnapWithoutStyleKeepsTheGraphics) {
    TMenu_customizer snap;
    // The graphic is customizable and the snap has a value but no style; an absent style must not
    // wipe out the template's "mask".
    snap.Setvalue("mine.png");
    TMenu_Graphic graphic;
    graphic.SetStyle("mask");
    graphic.Setcustomizable(true);
    EXPECT_FALSE(map_snap(graphic, snap));
    EXPECT_EQ(graphic.Style(), "mask");
}

TEST(MenuCustomizerTest, ValuesTimesAndTexts) {
    TMenu_customizer snap;
    EXPECT_EQ(snap.cust_action(), SNAPACTION_NOCHANGES);
    snap.Setgfx_type(GT_BITMAP);
    // On a bitmap the text setter changes neither the value nor the action; the same call on a
    // text below does both.
    snap.Settext_value("ignored");
    EXPECT_EQ(snap.value(), "");
    EXPECT_EQ(snap.cust_action(), SNAPACTION_NOCHANGES) << "only a text takes a text value";
    snap.Setgfx_type(GT_TEXT);
    snap.Settext_value("Extras");
    EXPECT_EQ(snap.text_value(), "Extras");
    EXPECT_EQ(snap.cust_action(), SNAPACTION_REPLACE);

    TTime_Slice& slice = snap.time_slices.Add();
    slice.Setstart_time(2);
    slice.SetDuration(5);
    // Moving the source start shifts the time slices as well: the slice from 2 to 7 becomes 10 to
    // 15, its length of 5 kept.
    snap.Setsrc_start_time(10);
    EXPECT_EQ(snap.time_slices.start_time(), 10);
    EXPECT_EQ(snap.time_slices.end_time(), 15);

    TChapter_customizer chapter;
    // A chapter keeps its text apart from its picture, so a text choice leaves cust_action and
    // value as they were.
    chapter.Settext_value("Scene 2");
    EXPECT_EQ(chapter.text_action(), SNAPACTION_REPLACE);
    EXPECT_EQ(chapter.cust_action(), SNAPACTION_NOCHANGES) << "the background is apart";
    EXPECT_EQ(chapter.value(), "");
}

// A copy of a graphic customises it: its type becomes the type customised.
TEST(MenuCustomizerTest, CopiesOfGraphicsAndCustomisations) {
    TMenu_Graphic graphic;
    graphic.Setgfx_type(GT_VIDEO);
    graphic.Setvalue("clip.mpg");
    graphic.SetLocation(ML_PAGE_BACKGROUND);
    graphic.Setsrc_width(720);
    TMenu_customizer snap;
    // Copying from a plain graphic takes its type as original_type and leaves the action at no
    // change, whereas setting the same value directly would count as a choice.
    snap.Assign(graphic);
    EXPECT_EQ(snap.original_type(), GT_VIDEO);
    EXPECT_EQ(snap.value(), "clip.mpg");
    EXPECT_EQ(snap.src_width(), 720);
    EXPECT_EQ(snap.cust_action(), SNAPACTION_NOCHANGES) << "copying a value is no choice";

    snap.SetUnique_ID("id-1");
    // Makes the original type differ from the graphic type, still GT_VIDEO. The copy below must
    // take over this field and not derive it again, as happens when a plain graphic is copied.
    snap.Setoriginal_type(GT_BITMAP);
    snap.Setcust_action(SNAPACTION_DELETE);
    snap.time_slices.Add().SetDuration(3);
    TMenu_customizer copy;
    copy.Assign(snap);
    EXPECT_EQ(copy.Unique_ID(), "id-1");
    EXPECT_EQ(copy.original_type(), GT_BITMAP);
    EXPECT_EQ(copy.cust_action(), SNAPACTION_DELETE);
    EXPECT_EQ(copy.time_slices.Count(), 1u);
    EXPECT_TRUE(copy.Equal(snap));
    // Equal compares the settings of the two entries but not their slices, so clearing these keeps
    // them equal, while a different menu style does not.
    copy.time_slices.Clear();
    EXPECT_TRUE(copy.Equal(snap)) << "time slices do not count";
    copy.Setmenu_style(MNUS_CHAPTER);
    EXPECT_FALSE(copy.Equal(snap));
}

TEST(MenuCustomizerTest, ChapterTakesOverTemplateGraphics) {
    TMenu_Graphic text;
    text.Setgfx_type(GT_TEXT);
    text.Setvalue("Chapter");
    text.SetStyle("button");
    text.SetBounds(10, 20, 200, 40);
    TMenu_Graphic picture;
    picture.Setgfx_type(GT_BITMAP);
    picture.Setvalue("thumb.png");
    picture.SetStyle("frame");
    picture.SetAlpha(80);
    picture.SetBounds(1, 2, 300, 170);
    picture.Setname("thumbnail");
    picture.SetLocale(1036);
    TMenu_Graphic sound;
    sound.Setgfx_type(GT_AUDIO);
    sound.Setvalue("x.wav");

    TChapter_customizer chapter;
    // A sound sets up neither half of a chapter. A text fills the text fields, including the box
    // size, and a picture fills the value, style, place and alpha.
    chapter.Cust_Init(sound);
    EXPECT_FALSE(chapter.have_text() || chapter.have_bg());
    chapter.Cust_Init(text);
    EXPECT_TRUE(chapter.have_text());
    EXPECT_EQ((std::tuple{chapter.text_value(), chapter.text_style(), chapter.text_width(),
                          chapter.text_height()}),
              (std::tuple{std::string("Chapter"), std::string("button"), 200, 40}));
    chapter.Cust_Init(picture);
    EXPECT_TRUE(chapter.have_bg());
    EXPECT_EQ(chapter.value(), "thumb.png");
    EXPECT_EQ(chapter.cust_action(), SNAPACTION_REPLACE);
    EXPECT_EQ(chapter.Alpha(), 80);
    EXPECT_EQ((std::tuple{chapter.Left(), chapter.Top(), chapter.Width(), chapter.Height()}),
              (std::tuple{1, 2, 300, 170}));
    EXPECT_EQ(
        (std::tuple{chapter.Style(), chapter.name(), chapter.Locale(), chapter.original_type()}),
        (std::tuple{std::string("frame"), std::string("thumbnail"), 1036, GT_BITMAP}));

    // The user's own choices stay.
    TChapter_customizer chosen;
    chosen.Settext_value("My scene");
    chosen.Setvalue("mine.png");
    // Both halves already hold a choice. The template's text and picture value are therefore
    // ignored, and alpha stays at 255 instead of taking the picture's 80, but the picture's size
    // is still adopted, hence the width of 300.
    chosen.Cust_Init(text);
    chosen.Cust_Init(picture);
    EXPECT_EQ(chosen.text_value(), "My scene");
    EXPECT_EQ(chosen.value(), "mine.png");
    EXPECT_EQ(chosen.Alpha(), 255);
    EXPECT_EQ(chosen.Width(), 300);
}

TEST(MenuCustomizerTest, NoTextIsShortened) {
    TTypeSettingList styles(TSU_VIDEO);
    TTypeSettingEntry& button = styles.Add();
    button.SetName("button");
    button.Font().Setsize(28);
    TChapter_customizer chapter;
    chapter.SetStyle("button");
    chapter.Settext_style("missing");
    chapter.Settext_value("Scene 1");
    TTypeSettingEntry* used = &button;
    // Values no result would have, so the zeros expected below prove that the call wrote to both.
    double new_size = -1, old_size = -1;
    // The style looked up is the chapter's text style, not its Style, so "button" is not found.
    // The style pointer is then cleared and both sizes become 0, so a caller must test the pointer
    // before using it.
    EXPECT_FALSE(chapter.text_reduce(styles, used, new_size, old_size));
    EXPECT_EQ(used, nullptr) << "the chapter's text style: none of that name";
    EXPECT_EQ((std::pair{old_size, new_size}), (std::pair{0.0, 0.0}));

    TMenu_customizer snap;
    snap.SetStyle("button");
    snap.Setgfx_type(GT_TEXT);
    snap.Setvalue("Extras");
    // Here the style exists: the pointer leads to the list's own entry, and the new size equals
    // the old one because nothing is reduced.
    EXPECT_FALSE(snap.text_reduce(styles, used, new_size, old_size));
    EXPECT_EQ(used, &button);
    EXPECT_EQ((std::pair{old_size, new_size}), (std::pair{28.0, 28.0}));
    std::string old_text, new_text = "untouched";
    // The old text is filled in even though the result is false, while new_text is left alone; a
    // caller may read new_text just after a true result.
    EXPECT_FALSE(snap.text_truncate(styles, old_text, new_text));
    EXPECT_EQ((std::pair{old_text, new_text}),
              (std::pair{std::string("Extras"), std::string("untouched")}));
    EXPECT_FALSE(chapter.text_truncate(styles, old_text, new_text));
    EXPECT_EQ(old_text, "Scene 1");
}

// ---------------------------------------------------------------------------------------
// The list.

TMenu_customizer& AddSnap(TMenu_Customizers& list, EMenuStyle style, EMenuLocation location,
                          EGraphicType type, std::int32_t param = 0) {
    // The list creates the entry, so a ChapterCustomizers list yields a chapter here. The
    // reference belongs to the list. Both types are set alike; a test that needs them to differ
    // changes one afterwards.
    TMenu_customizer& snap = list.Add();
    snap.Setmenu_style(style);
    snap.SetLocation(location);
    snap.Setgfx_type(type);
    snap.Setoriginal_type(type);
    snap.Setparam(param);
    return snap;
}

TMenu_Graphic& AddPageGraphic(TMenu_Scene& page, EMenuLocation location, EGraphicType type,
                              const char* value, bool customizable) {
    // The page's graphics share one block, which is created with the first of them.
    if (page.blocks.Count() == 0) page.blocks.Add();
    TMenu_Graphic& g = page.blocks.First()->Gfx.Add();
    g.SetLocation(location);
    g.Setgfx_type(type);
    g.Setvalue(value);
    g.Setcustomizable(customizable);
    return g;
}

// A root page of customizable title, play text and sound, and of button graphics whose
// entries belong to the chapters and streams; a chapter page of one title.
void BuildCustomisedTemplate(Tmenu_Template& t) {
    TMenu_Scene& root = t.pages.Add();
    root.Setstyle(MNUS_ROOT);
    // The three phases add up to 1 + 5 + 1 = 7, the slice duration expected for the entries of
    // this page.
    root.Setintro_duration(1);
    root.Setmain_duration(5);
    root.Setoutro_duration(1);
    AddPageGraphic(root, ML_PAGE_TITLE, GT_TEXT, "My disc", true).Setsrc_start_time(0.5);
    AddPageGraphic(root, ML_PAGE_BACKGROUND, GT_BITMAP, "bg.png", false);
    // Not customizable, but empty: such a graphic is a place to be filled, so it is listed all the
    // same.
    AddPageGraphic(root, ML_PLAY, GT_TEXT, "", false);
    // These are customizable and yet must not be listed, since their contents come from the
    // chapters and streams.
    for (EMenuLocation entry : {ML_PLAY_EPISODE, ML_PLAY_CHAPTER, ML_SET_AUD, ML_SET_STT})
        AddPageGraphic(root, entry, GT_TEXT, "", true);
    Taudio_source& fixedSound = root.audios.Add();
    fixedSound.Setvalue("fixed.wav");
    Taudio_source& sound = root.audios.Add();
    sound.Setvalue("loop.wav");
    sound.Setcustomizable(true);
    sound.Setsrc_start_time(2);

    TMenu_Scene& chapters = t.pages.Add();
    chapters.Setstyle(MNUS_CHAPTER);
    chapters.Setmain_duration(4);
    AddPageGraphic(chapters, ML_PAGE_TITLE, GT_TEXT, "Scenes", true);
}

TEST(MenuCustomizersTest, BuiltFromTheCustomizableItems) {
    Tmenu_Template t;
    BuildCustomisedTemplate(t);
    TMenu_Customizers list;
    // The three are the title, the empty play text and the customizable sound. The filled fixed
    // background, the fixed sound and the four entry graphics are passed over.
    EXPECT_EQ(build_customizations(*t.pages.Page(0), list), 3);
    ASSERT_EQ(list.Count(), 3u);
    const TMenu_customizer& title = *list.customizers(0);
    EXPECT_EQ((std::tuple{title.Location(), title.original_type(), title.menu_style(),
                          title.cust_action(), title.value()}),
              (std::tuple{ML_PAGE_TITLE, GT_TEXT, MNUS_ROOT, SNAPACTION_NOCHANGES,
                          std::string("My disc")}));
    EXPECT_EQ(title.owner_scene(), nullptr) << "a customisation lies outside any page";
    ASSERT_EQ(title.time_slices.Count(), 1u);
    // A slice starts at the item's own source start and lasts as long as the page, 7 here,
    // whatever that start is.
    EXPECT_EQ(title.time_slices.start_time(), 0.5);
    EXPECT_EQ(title.time_slices.duration(), 7);
    EXPECT_EQ(list.customizers(1)->Location(), ML_PLAY) << "an empty graphic waits for one";
    const TMenu_customizer& sound = *list.customizers(2);
    // An audio source has no place on the page, so its entry is filed under ML_AUDIO_BULLET.
    EXPECT_EQ((std::tuple{sound.Location(), sound.gfx_type(), sound.original_type(), sound.value(),
                          sound.src_start_time()}),
              (std::tuple{ML_AUDIO_BULLET, GT_AUDIO, GT_AUDIO, std::string("loop.wav"), 2.0}));
    EXPECT_EQ(sound.time_slices.start_time(), 2);
    EXPECT_EQ(sound.time_slices.duration(), 7);

    TMenu_Customizers chapterOnly, all;
    // The mask has one bit per menu style, so this one admits the chapter page alone. A mask of 0
    // admits every style, giving 3 + 1 = 4 entries.
    EXPECT_EQ(build_global_customizations(t.pages, chapterOnly, 1u << MNUS_CHAPTER), 1);
    EXPECT_EQ(chapterOnly.customizers(0)->menu_style(), MNUS_CHAPTER);
    EXPECT_EQ(build_global_customizations(t.pages, all, 0), 4);
}

// The user's choices survive a template edited since: the list is built anew and takes
// them back where location, style, param and type still match.
TEST(MenuCustomizersTest, MergeKeepsTheUsersChoices) {
    Tmenu_Template t;
    BuildCustomisedTemplate(t);
    TMenu_Customizers list;
    build_global_customizations(t.pages, list, 0);
    // The list follows the pages: 0 is the title, 1 the play text, 2 the sound and 3 the title of
    // the chapter page. These references go into entries that the merge replaces, so they must not
    // be used after it.
    TMenu_customizer& title = *list.customizers(0);
    title.Setvalue("Holidays");
    title.SetStyle("user");
    title.Setsrc_loop(false);
    TMenu_customizer& sound = *list.customizers(2);
    sound.Setvalue("mine.wav");
    sound.SetStyle("user");
    sound.Setsrc_stream_index(1);
    list.customizers(3)->Setvalue("Chapters");
    // Takes back the choice that setting the value made. The entry then holds a changed value but
    // no action, and the action decides whether it is merged.
    list.customizers(3)->Setcust_action(SNAPACTION_NOCHANGES);

    // The template changed: the title moved, the chapter page's title left.
    TMenu_Graphic* moved = nullptr;
    ASSERT_TRUE(t.pages.Page(0)->findgraphic(ML_PAGE_TITLE, 0, GT_TEXT, moved));
    moved->SetBounds(50, 60, 400, 80);
    moved->SetStyle("new");
    // The result is the size of the rebuilt list, not the number of choices carried over, which is
    // two here.
    EXPECT_EQ(merge_global_customizations(t.pages, list, 0), 4);
    ASSERT_EQ(list.Count(), 4u);
    const TMenu_customizer& newTitle = *list.customizers(0);
    // The value and loop flag come from the user, the position from the edited template. Text
    // style comes from the template too, while the sound below keeps the user's style.
    EXPECT_EQ(
        (std::tuple{newTitle.value(), newTitle.Style(), newTitle.cust_action(), newTitle.src_loop(),
                    newTitle.Left()}),
        (std::tuple{std::string("Holidays"), std::string("new"), SNAPACTION_REPLACE, false, 50}))
        << "a text keeps the template's style";
    const TMenu_customizer& newSound = *list.customizers(2);
    EXPECT_EQ((std::tuple{newSound.value(), newSound.Style(), newSound.src_stream_index()}),
              (std::tuple{std::string("mine.wav"), std::string("user"), 1}));
    EXPECT_EQ(list.customizers(3)->value(), "Scenes") << "an unchanged entry is not merged";
}

// A list of chapters, as the chapter collection is.
class ChapterCustomizers : public TMenu_Customizers {
public:
    // The base list creates its entries through this factory, so Add returns chapters that can
    // hold the text fields.
    ChapterCustomizers()
        : TMenu_Customizers(TChapter_customizer::Table().ClassName(),
                            [] { return std::make_unique<TChapter_customizer>(); }) {}
    TChapter_customizer& Chapter(int i) {
        // A cast to a reference throws std::bad_cast when the entry is not a chapter, so a list
        // that creates the wrong type fails at once.
        return dynamic_cast<TChapter_customizer&>(*customizers(i));
    }
};

TEST(MenuCustomizersTest, MergeCarriesChapterTexts) {
    ChapterCustomizers old, fresh;
    for (ChapterCustomizers* list : {&old, &fresh}) {
        AddSnap(*list, MNUS_CHAPTER, ML_PLAY_CHAPTER, GT_VIDEO, 3);
        AddSnap(*list, MNUS_CHAPTER, ML_PLAY_CHAPTER, GT_VIDEO, 4);
    }
    old.Chapter(0).Setvalue("scene3.mpg");
    old.Chapter(0).Settext_value("Arrival");
    old.Chapter(0).Settext_style("big");
    // The two entries differ by param alone, 3 and 4. Just the first carries a choice, so the
    // merge reports one and leaves the second chapter's text empty.
    EXPECT_EQ(fresh.merge(old), 1);
    EXPECT_EQ((std::tuple{fresh.Chapter(0).value(), fresh.Chapter(0).text_value(),
                          fresh.Chapter(0).text_style(), fresh.Chapter(0).text_action()}),
              (std::tuple{std::string("scene3.mpg"), std::string("Arrival"), std::string("big"),
                          SNAPACTION_REPLACE}));
    EXPECT_EQ(fresh.Chapter(1).text_value(), "");

    // A copy of the list makes chapters too, so merging the list into itself keeps them.
    const auto copy = fresh.EmptyCopy();
    copy->Assign(fresh);
    ASSERT_NE(dynamic_cast<TChapter_customizer*>(copy->customizers(0)), nullptr);
    EXPECT_EQ(dynamic_cast<TChapter_customizer&>(*copy->customizers(0)).text_value(), "Arrival");
}

TEST(MenuCustomizersTest, CopySettingsToAllMenus) {
    TMenu_Customizers list;
    TMenu_customizer& snap = AddSnap(list, MNUS_ROOT, ML_PAGE_BACKGROUND, GT_VIDEO);
    snap.Setvalue("clip.mpg");
    snap.SetStyle("frame");
    snap.Setsrc_start_time(4);
    snap.Setsrc_stream_index(1);
    AddSnap(list, MNUS_CHAPTER, ML_PAGE_BACKGROUND, GT_VIDEO);
    AddSnap(list, MNUS_SETTINGS, ML_PAGE_BACKGROUND, GT_VIDEO);
    AddSnap(list, MNUS_SETTINGS, ML_PAGE_BACKGROUND, GT_VIDEO, 1);
    AddSnap(list, MNUS_SETTINGS, ML_PAGE_BACKGROUND, GT_BITMAP);
    // Without a source entry nothing is copied and the count is 0.
    EXPECT_EQ(list.CopySettingsToAllMenus(nullptr), 0);
    // A target must share the source's location, type and param, whatever its menu style. Entries
    // 1 and 2 qualify; entry 3 has another param and entry 4 another type. The source itself is
    // not counted.
    EXPECT_EQ(list.CopySettingsToAllMenus(&snap), 2);
    for (int i : {1, 2}) {
        const TMenu_customizer& c = *list.customizers(i);
        EXPECT_EQ((std::tuple{c.value(), c.Style(), c.src_start_time(), c.src_stream_index(),
                              c.cust_action()}),
                  (std::tuple{std::string("clip.mpg"), std::string("frame"), 4.0, 1,
                              SNAPACTION_REPLACE}));
    }
    EXPECT_EQ(list.customizers(3)->value(), "");
    EXPECT_EQ(list.customizers(4)->value(), "");
}

TEST(MenuCustomizersTest, CleanupRemovesLaterEqualEntries) {
    TMenu_Customizers list;
    AddSnap(list, MNUS_ROOT, ML_PAGE_TITLE, GT_TEXT).Setvalue("A");
    AddSnap(list, MNUS_ROOT, ML_PAGE_TITLE, GT_TEXT).Setvalue("B");
    AddSnap(list, MNUS_ROOT, ML_PAGE_TITLE, GT_TEXT).Setvalue("A");
    // Entry 2 equals entry 0 although "B" lies between them, so duplicates need not be neighbours.
    // The earlier one stays, the order is kept, and a second run finds nothing more.
    EXPECT_EQ(list.Cleanup(), 1);
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.customizers(1)->value(), "B");
    EXPECT_EQ(list.Cleanup(), 0);
}

TEST(MenuCustomizersTest, SortOrder) {
    TMenu_Customizers list;
    AddSnap(list, MNUS_ROOT, ML_PAGE_TITLE, GT_BITMAP).SetUnique_ID("bitmap");
    AddSnap(list, MNUS_CHAPTER, ML_PAGE_TITLE, GT_TEXT).SetUnique_ID("chapter text");
    AddSnap(list, MNUS_ROOT, ML_PLAY, GT_TEXT).SetUnique_ID("root play");
    AddSnap(list, MNUS_ROOT, ML_PAGE_TITLE, GT_TEXT).SetUnique_ID("root title");
    TMenu_customizer& video = AddSnap(list, MNUS_ROOT, ML_PAGE_TITLE, GT_VIDEO);
    // The video stands in for a text, and sorting goes by the original type, so it lands among the
    // texts and not with the pictures.
    video.Setoriginal_type(GT_TEXT);
    video.SetUnique_ID("video shown for a text");
    list.Sort();
    std::vector<std::string> order;
    for (int i = 0; i < static_cast<int>(list.Count()); ++i)
        order.push_back(list.customizers(i)->Unique_ID());
    // Type weighs most: the root bitmap comes last though it was added first. Menu style comes
    // next, which puts the root play text before the chapter title, and location after that, which
    // puts the title before play. The video and the root title agree in all three, and the video
    // goes first.
    EXPECT_EQ(order, (std::vector<std::string>{"video shown for a text", "root title", "root play",
                                               "chapter text", "bitmap"}));
}

TEST(MenuCustomizersTest, Lookups) {
    TMenu_Customizers list;
    AddSnap(list, MNUS_ROOT, ML_PAGE_TITLE, GT_TEXT).SetUnique_ID("a");
    AddSnap(list, MNUS_CHAPTER, ML_PAGE_TITLE, GT_TEXT, 2).SetUnique_ID("b");
    AddSnap(list, MNUS_CHAPTER, ML_PAGE_BACKGROUND, GT_BITMAP, 2).SetUnique_ID("c");
    TMenu_customizer* s = nullptr;
    // Reads s after Find has run, because the argument is evaluated before the lambda's body. It
    // holds s by reference to see the new pointer.
    const auto found = [&s](bool hit) { return hit ? s->Unique_ID() : std::string("none"); };
    // A style mask of 0 matches any menu style, so the first title in the list is found. The
    // explicit TMenuStyleMask keeps this call apart from the overloads that take a single style.
    EXPECT_EQ(found(list.Find(TMenuStyleMask{0}, ML_PAGE_TITLE, GT_TEXT, s)), "a");
    EXPECT_EQ(found(list.Find(TMenuStyleMask(1u << MNUS_CHAPTER), ML_PAGE_TITLE, GT_TEXT, s)), "b");
    EXPECT_EQ(found(list.Find(TMenuStyleMask(1u << MNUS_TITLE), ML_PAGE_TITLE, GT_TEXT, s)),
              "none");
    // A miss also clears the pointer, which still led to "b" from the lookup before.
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(found(list.Find(std::string("c"), s)), "c");
    EXPECT_EQ(found(list.Find(std::string("C"), s)), "none");
    EXPECT_EQ(found(list.Find(MNUS_CHAPTER, ML_PAGE_TITLE, GT_TEXT, 2, s)), "b");
    // The param must match exactly; 0 is not a wildcard as it is in the style mask.
    EXPECT_EQ(found(list.Find(MNUS_CHAPTER, ML_PAGE_TITLE, GT_TEXT, 0, s)), "none");
    EXPECT_EQ(found(list.Find(MNUS_CHAPTER, ML_PAGE_BACKGROUND, GT_BITMAP, s)), "c");
    // The int32_t selects the overload that takes a param, in the place where the call above
    // passes a graphic type.
    EXPECT_EQ(found(list.Find(MNUS_CHAPTER, ML_PAGE_BACKGROUND, std::int32_t{2}, s)), "c");

    // Starts with one element to show that results are added behind it: 1 + 1 + 1 = 3 in the end.
    // The call without a vector merely counts, and the one without a match adds nothing.
    std::vector<TMenu_customizer*> snaps = {nullptr};
    EXPECT_EQ(list.GetSnapList(0, ML_PAGE_TITLE, GT_TEXT), 2);
    EXPECT_EQ(list.GetSnapList(1u << MNUS_CHAPTER, ML_PAGE_TITLE, GT_TEXT, &snaps), 1);
    EXPECT_EQ(list.GetSnapList(1u << MNUS_CHAPTER, ML_PAGE_BACKGROUND, &snaps), 1);
    EXPECT_EQ(list.GetSnapList(0, ML_PAGE_BACKGROUND, GT_TEXT, &snaps), 0);
    ASSERT_EQ(snaps.size(), 3u) << "the list is appended to";
    EXPECT_EQ(snaps[1]->Unique_ID(), "b");
    EXPECT_EQ(snaps[2]->Unique_ID(), "c");
}

TEST(MenuCustomizersTest, GroupsOfTheCustomisationScreen) {
    TMenu_Customizers list;
    AddSnap(list, MNUS_ROOT, ML_PLAY, GT_TEXT).SetUnique_ID("play 1");
    AddSnap(list, MNUS_ROOT, ML_PAGE_TITLE, GT_TEXT).SetUnique_ID("title 1");
    AddSnap(list, MNUS_ROOT, ML_AUDIO_BULLET, GT_AUDIO).SetUnique_ID("sound");
    AddSnap(list, MNUS_CHAPTER, ML_PAGE_TITLE, GT_TEXT).SetUnique_ID("title 2");
    AddSnap(list, MNUS_ROOT, ML_GO_TITLE_MENU, GT_TEXT).SetUnique_ID("no group");
    AddSnap(list, MNUS_ROOT, ML_PAGE_TITLE, GT_ALL).SetUnique_ID("no group either");
    AddSnap(list, MNUS_CHAPTER, ML_PLAY, GT_TEXT).SetUnique_ID("play 2");
    AddSnap(list, MNUS_ROOT, ML_PAGE_BACKGROUND, GT_BITMAP).SetUnique_ID("background");
    ASSERT_EQ(list.nb_groups(), 5);
    // Each title forms a group of its own, while the play texts of different menus share one. The
    // order of the groups is fixed by kind, not by the order of adding, and two of the eight
    // entries belong to no group.
    const std::vector<std::vector<std::string>> expected = {
        {"title 1"}, {"title 2"}, {"play 1", "play 2"}, {"background"}, {"sound"}};
    for (int g = 0; g < 5; ++g) {
        ASSERT_EQ(list.getgroup_count(g), static_cast<int>(expected[g].size())) << g;
        for (int i = 0; i < list.getgroup_count(g); ++i)
            EXPECT_EQ(list.getgroup_item(g, i)->Unique_ID(), expected[g][i]) << g;
    }
    // Indices outside the list give 0 or a null pointer, for groups as well as for items, so a
    // caller can probe without a bounds check.
    EXPECT_EQ(list.getgroup_count(-1), 0);
    EXPECT_EQ(list.getgroup_count(5), 0);
    EXPECT_EQ(list.getgroup_item(2, 2), nullptr);
    EXPECT_EQ(list.getgroup_item(5, 0), nullptr);
    EXPECT_EQ(list.getgroup_item(0, -1), nullptr);
}

// ---------------------------------------------------------------------------------------
// Fitting texts into their boxes, measured with the DejaVu fonts.

class MenuTextFitTest : public ::testing::Test {
protected:
    MenuTextFitTest() : lib(test::GlobalAssLibOfTestFonts()) {
        TTypeSettingEntry& style = styles.Add();
        style.SetName("button");
        style.Font().Setname("DejaVu Sans");
        style.Font().Setsize(24);
    }

    // The text's size in the style rendered at a resolution.
    TPictureRect Measured(const std::string& text, std::int32_t width = 720,
                          std::int32_t height = 576) {
        TTypeSettingEntry style;
        // Works on a copy, because the render resolution set below would otherwise change the
        // style shared by the test.
        CopyPublishedProps(*styles.GetSettingOf("button"), style);
        style.SetRenderResX(width);
        style.SetRenderResY(height);
        Tass_track track(lib);
        TPictureRect box;
        // Records a failure without stopping, since a function that returns a value cannot hold a
        // fatal assertion.
        EXPECT_TRUE(track.compute_rect(text, style, box));
        return box;
    }

    Tass_lib& lib;
    TTypeSettingList styles{TSU_VIDEO};
};

TEST_F(MenuTextFitTest, TextWiderThanItsBoxOverflows) {
    const TPictureRect size = Measured("Bonus");
    // Keeps the narrowed box below clearly above zero width, because a box without width is not
    // measured at all.
    ASSERT_GT(size.Width(), 20);
    TMenu_customizer snap;
    snap.Setgfx_type(GT_TEXT);
    snap.Setoriginal_type(GT_TEXT);
    snap.SetStyle("button");
    snap.Setvalue("Bonus");
    snap.SetBounds(0, 0, size.Width() - 10, size.Height() + 10);
    // fit stores its verdict for text_overflow to report, so it has to run again after the width
    // changes. check_fit takes a text and a style and answers directly.
    snap.fit(styles);
    EXPECT_TRUE(snap.text_overflow());
    EXPECT_FALSE(snap.check_fit(styles, "Bonus", "button"));
    snap.SetWidth(size.Width() + 10);
    snap.fit(styles);
    EXPECT_FALSE(snap.text_overflow());
    EXPECT_TRUE(snap.check_fit(styles, "Bonus", "button"));

    snap.Setgfx_type(GT_BITMAP);
    EXPECT_FALSE(snap.text_overflow()) << "only a text overflows";
}

TEST_F(MenuTextFitTest, NothingToFit) {
    TMenu_customizer snap;
    snap.Setgfx_type(GT_TEXT);
    snap.Setoriginal_type(GT_TEXT);
    snap.SetStyle("button");
    // With a width of 0 there is no box to overflow, so even a long text passes both checks.
    snap.SetBounds(0, 0, 0, 30);
    snap.Setvalue("A rather long text for no box");
    snap.fit(styles);
    EXPECT_FALSE(snap.text_overflow());
    EXPECT_TRUE(snap.check_fit(styles, "A rather long text for no box", "button"));
    snap.SetWidth(5);
    // An empty text fits any box, here one 5 wide that the long text exceeds.
    EXPECT_TRUE(snap.check_fit(styles, "", "button"));
    EXPECT_FALSE(snap.check_fit(styles, "A rather long text for no box", "button"));
    snap.Setoriginal_type(GT_BITMAP);
    // The same text in the same narrow box would overflow, but the entry now stands for a bitmap,
    // so fit does not count it as a text.
    snap.fit(styles);
    EXPECT_FALSE(snap.text_overflow()) << "a picture's customisation has no text to fit";
}

// A chapter's text renders in its own text box and must fit the chapter's box.
TEST_F(MenuTextFitTest, ChapterTextInItsTextBox) {
    // Measured at the resolution of the text box set below, 300 x 60, because a chapter's text is
    // rendered there and not at the page size.
    const TPictureRect size = Measured("Scene 12", 300, 60);
    TChapter_customizer chapter;
    chapter.Settext_style("button");
    chapter.Settext_value("Scene 12");
    chapter.SetBounds(0, 0, size.Width() - 10, size.Height() + 10);
    chapter.Sethave_text(true);
    chapter.fit(styles);
    EXPECT_FALSE(chapter.text_overflow()) << "no text box: not measured";
    chapter.Settext_width(300);
    chapter.Settext_height(60);
    chapter.fit(styles);
    EXPECT_TRUE(chapter.text_overflow());
    // The last fit did find an overflow; text_overflow hides it as soon as the chapter has no
    // text, without another fit.
    chapter.Sethave_text(false);
    EXPECT_FALSE(chapter.text_overflow()) << "a chapter without text";
    chapter.SetWidth(size.Width() + 10);
    chapter.fit(styles);
    EXPECT_FALSE(chapter.text_overflow());
    EXPECT_TRUE(chapter.check_fit(styles, "Scene 12", "button"));
}

} // namespace menu_customizer_test
} // namespace pelvor
