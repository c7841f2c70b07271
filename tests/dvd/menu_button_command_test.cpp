/*
 * Checks the eight command bytes that SetCommand gives a menu button, and how far it moves the
 * counter of free chain numbers. Most of the work is table-driven: a row names the button, its
 * transition and the other pages of the menu, BuildCommandMenu builds that menu, and the bytes and
 * the counter are compared after one SetCommand call. Further tests build their menus by hand for
 * page reference counts, shared outro chains, an exhausted counter and a button outside a page.
 * Pages and chain numbers must be in place before SetCommand runs, because it looks up its targets
 * among them.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "dvd/menu/menu_scene.h"

namespace pelvor {
namespace menu_button_command_test {

// The pages a case's menu holds besides the page under test (always the first).
enum CommandMenuPages : unsigned {
    // The values are separate bits, so a row joins them with | and BuildCommandMenu tests each one
    // alone. A new entry needs the next free power of two.
    kRoot = 1,
    // Has an effect only together with kRoot, since the root page is not added without that bit.
    kRootResume = 2, // the root page's second button resumes
    kChapter = 4,
    kSettings = 8,
    kTransition = 16,
    kNextPage = 32,         // a second page of the tested page's style, kind 1
    kNumbered = 64,         // every page but the transition has its intro and main chains
    kSettingsNumbers = 128, // audio settings chain 6, subtitle settings chain 7
};

// Lies above the fixed numbers 1, 2, 6 and 7 that the expected commands also link to, so a link to
// hex 14 or higher is one numbered from the counter.
constexpr std::uint16_t kFirstPgc = 20;
// What a button holds before: a command left alone stays this.
constexpr TVmCommand kUnset = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Appends a page whose buttons all start as kUnset. Callers keep the returned reference while they
// add further pages, so the page list must not move its pages when it grows.
TMenu_Scene& AddCommandPage(TMenu_Scenes& pages, EMenuStyle style, std::int32_t kind,
                            std::vector<EMenuLocation> buttons) {
    TMenu_Scene& page = pages.Add();
    page.Setstyle(style);
    page.Setkind_index(kind);
    page.Setintro_duration(1);
    page.Setmain_duration(5);
    page.Setoutro_duration(1);
    for (EMenuLocation location : buttons) {
        TMenu_Button& b = page.buttons.Add();
        b.Setlocation(location);
        // Without this fill, a command that SetCommand skipped could not be told from one it
        // wrote.
        b.Command = kUnset;
    }
    return page;
}

// One row of the table: the menu to build, the button to run and the result expected from it.
struct ButtonCommandCase {
    // Printed when a check fails; the loop over the table has no other way to tell which row it
    // was.
    const char* name;
    EMenuStyle style;
    // Order matters, because the bytes hold a button's position counted from 1 and multiplied by
    // 4: with ML_RESUME third, the audio row expects 3 * 4 = hex 0C.
    std::vector<EMenuLocation> buttons;
    // Index into buttons, counted from 0. It must name an existing entry, as the button found with
    // it is used without a null check.
    int tested;
    // Counted from 0, while chapters in the command count from 1: param 4 gives 00 05, and 299
    // gives 300, which is 01 2C over two bytes. Streams keep the count from 0, so audio 1 appears
    // as hex 81.
    std::int32_t param;
    // TX_CUSTOM needs kTransition in pages to find its transition page; rows without that bit
    // check the fallback. The fallback can differ from TX_NONE: back to the root then starts with
    // 71 and highlights no button, where TX_NONE gives 56 with the resume button.
    EMenuTransition tx;
    unsigned pages;
    // Eight pairs of upper-case hex digits with single spaces between them and none at the end;
    // the comparison adds the last space itself.
    std::string bytes; // "unset" for a command left alone
    // Starts from 20, plus 2 for each page numbered beforehand, plus 1 for each chain SetCommand
    // adds. Loop play all through the outro adds two chains, 20 and 21, so its row expects 22 and
    // a link to hex 15.
    std::uint16_t cur_after;
};

// A call has to pass all nine values, whereas a braced row would silently zero any left off its
// end.
ButtonCommandCase CommandRow(const char* name, EMenuStyle style, std::vector<EMenuLocation> buttons,
                             int tested, std::int32_t param, EMenuTransition tx, unsigned pages,
                             const char* bytes, std::uint16_t cur_after) {
    return {name, style, std::move(buttons), tested, param, tx, pages, bytes, cur_after};
}

// The menu of a case; answers the button under test.
TMenu_Button& BuildCommandMenu(TMenu_Scenes& pages, const ButtonCommandCase& c,
                               std::uint16_t& cur) {
    // Added first so that it is page 0 and, in a numbered menu, owns chains 20 and 21 whatever
    // other pages the row asks for.
    TMenu_Scene& P = AddCommandPage(pages, c.style, 0, c.buttons);
    if (c.pages & kRoot)
        AddCommandPage(pages, MNUS_ROOT, 0,
                       c.pages & kRootResume ? std::vector{ML_PLAY, ML_RESUME}
                                             : std::vector{ML_PLAY});
    if (c.pages & kChapter) AddCommandPage(pages, MNUS_CHAPTER, 0, {ML_PLAY_CHAPTER});
    if (c.pages & kSettings) AddCommandPage(pages, MNUS_SETTINGS, 0, {ML_SET_AUD});
    // ML_BACK comes first so that the first chapter button is the second on the page. The
    // highlight byte is then 2 * 4 = 08, which shows that the chapter button was looked for and
    // not just button 1.
    if (c.pages & kNextPage) AddCommandPage(pages, c.style, 1, {ML_BACK, ML_PLAY_CHAPTER});
    // Its kind 0 matches the Settx_index(0) given to the button under test.
    if (c.pages & kTransition) AddCommandPage(pages, MNUS_TRANSITION, 0, {});
    if (c.pages & kSettingsNumbers) {
        // Only the numbers are set, no chains are made for them, so cur does not move and a row
        // can use them without kSettings.
        pages.aud_settings_PGC = 6;
        pages.stt_settings_PGC = 7;
    }
    cur = kFirstPgc;
    // Runs zero times without kNumbered, which leaves cur at 20 and the pages without chains.
    for (int i = 0; (c.pages & kNumbered) && i < static_cast<int>(pages.Count()); ++i) {
        TInternal_PGCS& chains = pages.Page(i)->PGC_List;
        if (pages.Page(i)->style() == MNUS_TRANSITION) continue;
        // The intro has to come first: it takes number cur and links to cur + 1, the number the
        // main chain gets next. For the tested page, chain 20 links to 21.
        chains.Get_Link_PGC(MNUP_INTRO, PGCA_LINKPGC, cur + 1, cur);
        // By now cur is the main chain's own number, so the chain links to itself: 21 links to 21.
        chains.Get_Link_PGC(MNUP_MAIN, PGCA_LINKPGC, cur, cur);
    }
    TMenu_Button& b = *P.buttons.Button(c.tested);
    b.Setparam(c.param);
    b.Settx_type(c.tx);
    b.Settx_index(0);
    return b;
}

// Leaves a space after every byte, the last one too, so expected text compared with it must end in
// a space.
std::string HexOf(const TVmCommand& command) {
    std::string text;
    for (std::uint8_t byte : command) {
        // Exactly enough for two digits, the space and the terminating zero; a byte never needs
        // more than two hex digits.
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X ", byte);
        text += hex;
    }
    return text;
}

// Each role with each transition, with and without the pages it looks for. Numbers: the
// counter starts at 20 (hex 14); numbered menus give the tested page 20 and 21, the next page in
// the list 22 and 23, and so on.
const std::vector<ButtonCommandCase> kButtonCommandCases = {
    CommandRow("chapter param 4", MNUS_CHAPTER, {ML_PLAY_CHAPTER}, 0, 4, TX_NONE, 0,
               "30 05 00 05 00 01 00 00", 20),
    CommandRow("chapter 300 is not cut to 8 bits", MNUS_CHAPTER, {ML_PLAY_CHAPTER}, 0, 299, TX_NONE,
               0, "30 05 01 2C 00 01 00 00", 20),
    CommandRow("chapter through the outro", MNUS_CHAPTER, {ML_PLAY_CHAPTER}, 0, 0, TX_SCENE_OUTRO,
               0, "71 04 00 06 00 01 00 14", 21),
    CommandRow("chapter through a transition", MNUS_CHAPTER, {ML_PLAY_CHAPTER}, 0, 0, TX_CUSTOM,
               kTransition, "71 04 00 06 00 01 00 14", 21),
    CommandRow("chapter without its transition page", MNUS_CHAPTER, {ML_PLAY_CHAPTER}, 0, 0,
               TX_CUSTOM, 0, "30 05 00 01 00 01 00 00", 20),
    CommandRow("episode links its title chain", MNUS_TITLE, {ML_PLAY_EPISODE}, 0, 2, TX_NONE, 0,
               "71 04 00 06 00 01 00 14", 21),
    CommandRow("episode through the outro", MNUS_TITLE, {ML_PLAY_EPISODE}, 0, 2, TX_SCENE_OUTRO, 0,
               "71 04 00 06 00 01 00 14", 21),
    CommandRow("episode through a transition", MNUS_TITLE, {ML_PLAY_EPISODE}, 0, 2, TX_CUSTOM,
               kTransition | kNumbered, "71 04 00 06 00 01 00 16", 23),
    CommandRow("episode without its transition page starts its title", MNUS_TITLE,
               {ML_PLAY_EPISODE}, 0, 2, TX_CUSTOM, 0, "71 04 00 06 00 01 00 14", 21),
    CommandRow("audio 1 returns to the resume button", MNUS_SETTINGS,
               {ML_SET_AUD, ML_SET_AUD, ML_RESUME}, 1, 1, TX_NONE, 0, "51 01 00 81 00 00 0C 0D",
               20),
    CommandRow("audio leads on to the subtitle menu", MNUS_SETTINGS, {ML_SET_AUD}, 0, 1, TX_NONE,
               kSettingsNumbers, "51 04 00 81 00 00 00 07", 20),
    CommandRow("audio through the outro back to its page", MNUS_SETTINGS, {ML_SET_AUD}, 0, 0,
               TX_SCENE_OUTRO, kNumbered, "51 04 00 80 00 00 00 16", 23),
    CommandRow("audio through a transition to the subtitle menu", MNUS_SETTINGS, {ML_SET_AUD}, 0, 0,
               TX_CUSTOM, kTransition | kSettingsNumbers, "51 04 00 80 00 00 00 14", 21),
    CommandRow("audio without its transition page", MNUS_SETTINGS, {ML_SET_AUD}, 0, 0, TX_CUSTOM,
               kSettingsNumbers, "51 01 00 80 00 00 00 0D", 20),
    CommandRow("subtitle 0 returns to the back button", MNUS_SETTINGS, {ML_SET_STT, ML_BACK}, 0, 0,
               TX_NONE, 0, "51 01 00 00 C0 00 08 0D", 20),
    CommandRow("subtitles off", MNUS_SETTINGS, {ML_RESET_STT, ML_BACK}, 0, 0, TX_NONE, 0,
               "51 01 00 00 BE 00 08 0D", 20),
    CommandRow("subtitle through the outro", MNUS_SETTINGS, {ML_SET_STT}, 0, 0, TX_SCENE_OUTRO,
               kNumbered, "51 04 00 00 C0 00 00 16", 23),
    CommandRow("subtitle through a transition", MNUS_SETTINGS, {ML_SET_STT}, 0, 1, TX_CUSTOM,
               kTransition | kNumbered, "51 04 00 00 C1 00 00 16", 23),
    CommandRow("subtitle without its transition page", MNUS_SETTINGS, {ML_SET_STT}, 0, 0, TX_CUSTOM,
               0, "51 01 00 00 C0 00 00 0D", 20),
    CommandRow("resume", MNUS_ROOT, {ML_RESUME}, 0, 0, TX_NONE, 0, "71 04 00 06 00 01 00 02", 20),
    CommandRow("resume through the outro", MNUS_ROOT, {ML_RESUME}, 0, 0, TX_SCENE_OUTRO, 0,
               "71 04 00 06 00 01 00 14", 21),
    CommandRow("resume through a transition", MNUS_ROOT, {ML_RESUME}, 0, 0, TX_CUSTOM, kTransition,
               "71 04 00 06 00 01 00 14", 21),
    CommandRow("resume without its transition page", MNUS_ROOT, {ML_RESUME}, 0, 0, TX_CUSTOM, 0,
               "71 04 00 06 00 01 00 02", 20),
    CommandRow("back from a chapter page of a menu without root", MNUS_CHAPTER, {ML_BACK}, 0, 0,
               TX_NONE, 0, "56 04 00 00 04 00 00 01", 20),
    CommandRow("back from the root page jumps to the title menu", MNUS_ROOT, {ML_BACK}, 0, 0,
               TX_NONE, 0, "71 04 00 06 00 01 00 14", 21),
    CommandRow("back from a title page without chains exits", MNUS_TITLE, {ML_BACK}, 0, 0, TX_NONE,
               0, "30 01 00 00 00 00 00 00", 20),
    CommandRow("back to the root's resume button", MNUS_CHAPTER, {ML_BACK}, 0, 0, TX_NONE,
               kRoot | kRootResume | kNumbered, "56 04 00 00 08 00 00 17", 24),
    CommandRow("back to the root through the outro", MNUS_CHAPTER, {ML_BACK}, 0, 0, TX_SCENE_OUTRO,
               kRoot | kRootResume | kNumbered, "56 04 00 00 08 00 00 18", 25),
    CommandRow("back to a root without resume through the outro", MNUS_CHAPTER, {ML_BACK}, 0, 0,
               TX_SCENE_OUTRO, kRoot | kNumbered, "71 04 00 06 00 01 00 18", 25),
    CommandRow("back through a transition", MNUS_CHAPTER, {ML_BACK}, 0, 0, TX_CUSTOM,
               kRoot | kRootResume | kNumbered | kTransition, "71 04 00 06 00 01 00 18", 25),
    CommandRow("back without its transition page", MNUS_CHAPTER, {ML_BACK}, 0, 0, TX_CUSTOM,
               kRoot | kRootResume | kNumbered, "71 04 00 06 00 01 00 17", 24),
    CommandRow("back from a title page without chains nor transition", MNUS_TITLE, {ML_BACK}, 0, 0,
               TX_CUSTOM, 0, "30 01 00 00 00 00 00 00", 20),
    CommandRow("next page highlights its first chapter", MNUS_CHAPTER, {ML_NEXT}, 0, 0, TX_NONE,
               kNextPage | kNumbered, "56 04 00 00 08 00 00 17", 24),
    CommandRow("next page through the outro", MNUS_CHAPTER, {ML_NEXT}, 0, 0, TX_SCENE_OUTRO,
               kNextPage | kNumbered, "56 04 00 00 08 00 00 18", 25),
    CommandRow("next page through a transition", MNUS_CHAPTER, {ML_NEXT}, 0, 0, TX_CUSTOM,
               kNextPage | kNumbered | kTransition, "56 04 00 00 08 00 00 18", 25),
    CommandRow("no previous page: nothing", MNUS_CHAPTER, {ML_PREV}, 0, 0, TX_NONE, kNextPage,
               "unset", 20),
    CommandRow("chapter menu of a menu without one", MNUS_ROOT, {ML_GO_CHAPTER_MENU}, 0, 0, TX_NONE,
               0, "71 04 00 06 00 01 00 01", 20),
    CommandRow("chapter menu starts with its intro", MNUS_ROOT, {ML_GO_CHAPTER_MENU}, 0, 0, TX_NONE,
               kChapter | kNumbered, "71 04 00 06 00 01 00 16", 24),
    CommandRow("chapter menu through the outro", MNUS_ROOT, {ML_GO_CHAPTER_MENU}, 0, 0,
               TX_SCENE_OUTRO, kChapter | kNumbered, "71 04 00 06 00 01 00 18", 25),
    CommandRow("chapter menu through a transition", MNUS_ROOT, {ML_GO_CHAPTER_MENU}, 0, 0,
               TX_CUSTOM, kChapter | kNumbered | kTransition, "71 04 00 06 00 01 00 18", 25),
    CommandRow("settings menu by the audio settings chain", MNUS_ROOT, {ML_GO_SETTINGS_MENU}, 0, 0,
               TX_NONE, kSettings | kNumbered | kSettingsNumbers, "71 04 00 06 00 01 00 06", 24),
    CommandRow("settings menu by its page", MNUS_ROOT, {ML_GO_SETTINGS_MENU}, 0, 0, TX_NONE,
               kSettings | kNumbered, "71 04 00 06 00 01 00 16", 24),
    CommandRow("settings menu of a menu without one", MNUS_ROOT, {ML_GO_SETTINGS_MENU}, 0, 0,
               TX_NONE, 0, "71 04 00 06 00 01 00 01", 20),
    CommandRow("play all", MNUS_ROOT, {ML_PLAY_ALL}, 0, 0, TX_NONE, 0, "71 04 00 06 00 01 00 14",
               21),
    CommandRow("loop play all through the outro", MNUS_ROOT, {ML_LOOP_PLAY_ALL}, 0, 0,
               TX_SCENE_OUTRO, 0, "71 04 00 06 00 01 00 15", 22),
    CommandRow("play all without its transition page", MNUS_ROOT, {ML_PLAY_ALL}, 0, 0, TX_CUSTOM, 0,
               "71 04 00 06 00 01 00 14", 21),
    CommandRow("title menu from a title page without chain", MNUS_TITLE, {ML_GO_TITLE_MENU}, 0, 0,
               TX_NONE, 0, "30 06 00 00 00 42 00 00", 20),
    CommandRow("title menu from a title page's main chain", MNUS_TITLE, {ML_GO_TITLE_MENU}, 0, 0,
               TX_NONE, kNumbered, "71 04 00 06 00 01 00 15", 22),
    CommandRow("title menu from the root page", MNUS_ROOT, {ML_GO_TITLE_MENU}, 0, 0, TX_NONE, 0,
               "71 04 00 06 00 01 00 14", 21),
    CommandRow("title menu without transition page nor chain exits", MNUS_TITLE, {ML_GO_TITLE_MENU},
               0, 0, TX_CUSTOM, 0, "30 01 00 00 00 00 00 00", 20),
    CommandRow("a page item has no command", MNUS_ROOT, {ML_PLAY}, 0, 0, TX_NONE, 0, "unset", 20),
    CommandRow("an unknown transition: nothing", MNUS_ROOT, {ML_RESUME}, 0, 0,
               static_cast<EMenuTransition>(3), 0, "unset", 20),
};

TEST(MenuButtonCommandTest, EachRoleAndTransition) {
    // Every row gets a fresh menu and counter, and the checks are EXPECT, so a failing row neither
    // affects nor stops the rows after it.
    for (const ButtonCommandCase& c : kButtonCommandCases) {
        TMenu_Scenes pages;
        std::uint16_t cur = 0;
        TMenu_Button& b = BuildCommandMenu(pages, c, cur);
        // Both results come from this call: the bytes go into b.Command, and cur is raised when
        // chains are added.
        b.SetCommand(cur);
        EXPECT_EQ(HexOf(b.Command), c.bytes == "unset" ? HexOf(kUnset) : c.bytes + " ") << c.name;
        EXPECT_EQ(cur, c.cur_after) << c.name;
    }
}

// The pages a command passes through or leads to count it.
TEST(MenuButtonCommandTest, ReferencesThePagesItReaches) {
    TMenu_Scenes pages;
    // P is the chapter page of kind 0, which the root's chapter menu button should reach; the
    // chapter page of kind 1 is there for ML_NEXT.
    TMenu_Scene& P =
        AddCommandPage(pages, MNUS_CHAPTER, 0, {ML_BACK, ML_NEXT, ML_PLAY_CHAPTER, ML_RESUME});
    TMenu_Scene& root = AddCommandPage(pages, MNUS_ROOT, 0, {ML_GO_CHAPTER_MENU});
    TMenu_Scene& next = AddCommandPage(pages, MNUS_CHAPTER, 1, {});
    TMenu_Scene& transition = AddCommandPage(pages, MNUS_TRANSITION, 0, {});
    AddCommandPage(pages, MNUS_TRANSITION, 1, {});
    std::uint16_t cur = kFirstPgc;
    for (int i = 0; i < 4; ++i) {
        // The resume button goes directly and so counts no page. The other three pass through the
        // transition page, which makes its expected count 3.
        P.buttons.Button(i)->Settx_type(i == 3 ? TX_NONE : TX_CUSTOM);
        P.buttons.Button(i)->Settx_index(0);
        P.buttons.Button(i)->SetCommand(cur);
    }
    root.buttons.Button(0)->SetCommand(cur);
    EXPECT_EQ(root.Ref_count, 1);
    EXPECT_EQ(next.Ref_count, 1);
    EXPECT_EQ(P.Ref_count, 1) << "the chapter menu button";
    EXPECT_EQ(transition.Ref_count, 3);
    EXPECT_EQ(pages.Page(4)->Ref_count, 0) << "reached by no button";
}

// One outro chain per target: the second button for a title reuses the first one's chain.
TEST(MenuButtonCommandTest, OutroChainsOncePerTarget) {
    TMenu_Scenes pages;
    TMenu_Scene& P =
        AddCommandPage(pages, MNUS_TITLE, 0, {ML_PLAY_EPISODE, ML_PLAY_EPISODE, ML_PLAY_EPISODE});
    // Two buttons for the first title, then one for the second: chain 20 is made, found again, and
    // then 21 is made, so cur ends at 22 rather than 23.
    const std::int32_t params[] = {0, 0, 1};
    const std::uint16_t chains[] = {20, 20, 21};
    std::uint16_t cur = kFirstPgc;
    for (int i = 0; i < 3; ++i) {
        TMenu_Button& b = *P.buttons.Button(i);
        b.Setparam(params[i]);
        b.Settx_type(TX_SCENE_OUTRO);
        b.SetCommand(cur);
        // The last byte is enough to compare here, as 20 and 21 both fit in one byte.
        EXPECT_EQ(b.Command[7], chains[i]) << i;
    }
    EXPECT_EQ(cur, 22);
    // Must stop the test on failure, because PGC(1) is dereferenced right after.
    ASSERT_EQ(P.PGC_Count(), 2);
    // The second chain belongs to the button with param 1, and titles count from 1, hence 2.
    EXPECT_EQ(P.PGC_List.PGC(1)->Linked_PGC_Number(), 2);
    EXPECT_EQ(P.PGC_List.PGC(1)->Action(), PGCA_LINKTITLE);
    EXPECT_EQ(P.PGC_List.PGC(1)->Command_count(), 6);
}

// With no chain number left, a transition falls back to the direct command.
TEST(MenuButtonCommandTest, NoChainNumberLeft) {
    TMenu_Scenes pages;
    TMenu_Scene& P = AddCommandPage(pages, MNUS_CHAPTER, 0, {ML_PLAY_CHAPTER, ML_RESUME});
    // One past the highest number a chain may have, so the outro chain both buttons ask for cannot
    // be numbered.
    std::uint16_t cur = TInternal_PGCS::kMaxPGC_Number + 1;
    for (int i = 0; i < 2; ++i) {
        P.buttons.Button(i)->Settx_type(TX_SCENE_OUTRO);
        P.buttons.Button(i)->SetCommand(cur);
    }
    // The same bytes the table expects when these roles have no transition to go through; param
    // was never set, and the command names chapter 1.
    EXPECT_EQ(HexOf(P.buttons.Button(0)->Command), "30 05 00 01 00 01 00 00 ");
    EXPECT_EQ(HexOf(P.buttons.Button(1)->Command), "71 04 00 06 00 01 00 02 ");
    // A failed attempt must neither use up a number nor, as the next check shows, leave a chain
    // behind on the page.
    EXPECT_EQ(cur, TInternal_PGCS::kMaxPGC_Number + 1);
    EXPECT_EQ(P.PGC_Count(), 0);
}

// A button that belongs to no page has no menu to search, so SetCommand must leave its command as
// it was.
TEST(MenuButtonCommandTest, NothingOutsideAPage) {
    TMenu_Button loose;
    // On a page, this role gets a command even with no other pages present, so the unchanged bytes
    // come from the missing page and not from the role.
    loose.Setlocation(ML_RESUME);
    loose.Command = kUnset;
    std::uint16_t cur = kFirstPgc;
    loose.SetCommand(cur);
    EXPECT_EQ(loose.Command, kUnset);
}

} // namespace menu_button_command_test
} // namespace pelvor
