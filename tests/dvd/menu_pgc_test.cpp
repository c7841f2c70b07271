/*
 * Checks how a page's list of program chains creates, numbers and reuses them. A request names a
 * part, an action and a link target, and passes a counter by reference; a newly listed chain takes
 * the counter's value and moves it on by one. Which cells a chain plays follows from the parts its
 * page has, so the durations must be set before the chains are requested. The remaining cases
 * cover command counts and copying a page with its chains.
 */
#include <gtest/gtest.h>

#include "dvd/menu/menu_scene.h"

namespace pelvor {
namespace menu_pgc_test {

using Cells = std::vector<TVobCellrecord>;

// Base_VobID becomes the first number of each cell record, which is why the expected cells below
// read {3, n}.
TMenu_Scene& AddChainTestPage(TMenu_Scenes& pages, double intro, double main, double outro) {
    TMenu_Scene& page = pages.Add();
    page.Setintro_duration(intro);
    page.Setmain_duration(main);
    page.Setoutro_duration(outro);
    page.Base_VobID = 3;
    return page;
}

// The cells of the page's VOB are numbered intro, main, outro, counting only parts it has.
TEST(MenuPgcTest, ChainsPlayTheirPartsCells) {
    struct Case {
        double intro;
        Cells intro_cells, main_cells, outro_cells;
    };
    // The intro chain runs on into the main cell, so it lists both. Without an intro the numbering
    // closes up: the main cell becomes 1 and the outro cell 2.
    const Case cases[] = {
        {2, {{3, 1}, {3, 2}}, {{3, 2}}, {{3, 3}}},
        {0, {}, {{3, 1}}, {{3, 2}}},
    };
    for (const Case& c : cases) {
        TMenu_Scenes pages;
        TMenu_Scene& page = AddChainTestPage(pages, c.intro, 10, 1);
        std::uint16_t cur = 5;
        const TInternal_PGC* intro = page.PGC_List.Get_Link_PGC(MNUP_INTRO, PGCA_LINKPGC, 6, cur);
        const TInternal_PGC* main = page.PGC_List.Get_Link_PGC(MNUP_MAIN, PGCA_LINKPGC, 0, cur);
        const TInternal_PGC* outro = page.PGC_List.Get_Link_PGC(MNUP_OUTRO, PGCA_LINKTITLE, 1, cur);
        // This holds for the page without an intro too: that request answers a chain with no
        // cells, not null.
        ASSERT_TRUE(intro && main && outro);
        EXPECT_EQ(intro->Cell_List(), c.intro_cells) << c.intro;
        EXPECT_EQ(main->Cell_List(), c.main_cells) << c.intro;
        EXPECT_EQ(outro->Cell_List(), c.outro_cells) << c.intro;
        EXPECT_EQ(outro->Linked_PGC_Number(), 1);
        EXPECT_EQ(outro->Menu_Part(), MNUP_OUTRO);
        EXPECT_EQ(outro->Action(), PGCA_LINKTITLE);
    }
}

TEST(MenuPgcTest, NumbersAreHandedOutOncePerRequest) {
    TMenu_Scenes pages;
    TMenu_Scene& page = AddChainTestPage(pages, 2, 10, 0);
    std::uint16_t cur = 5;
    TInternal_PGCS& chains = page.PGC_List;
    // The main chain takes 5 and is found again by its part alone. Outro chains are told apart by
    // action and link target as well, so the three different outro requests take 6, 7 and 8, and
    // the repeated one gets 6 again.
    EXPECT_EQ(chains.Get_Link_PGC(MNUP_MAIN, PGCA_LINKPGC, 0, cur)->PGC_Number(), 5);
    EXPECT_EQ(chains.Get_Link_PGC(MNUP_MAIN, PGCA_LINKTITLE, 9, cur)->PGC_Number(), 5)
        << "a part's chain is found whatever its action";
    EXPECT_EQ(chains.Get_Link_PGC(MNUP_OUTRO, PGCA_LINKTITLE, 1, cur)->PGC_Number(), 6);
    EXPECT_EQ(chains.Get_Link_PGC(MNUP_OUTRO, PGCA_LINKTITLE, 1, cur)->PGC_Number(), 6);
    EXPECT_EQ(chains.Get_Link_PGC(MNUP_OUTRO, PGCA_LINKTITLE, 2, cur)->PGC_Number(), 7);
    EXPECT_EQ(chains.Get_Link_PGC(MNUP_OUTRO, PGCA_LINKCHAPTER, 2, cur)->PGC_Number(), 8);
    // A chain for no part carries commands alone: it takes a number but plays no cell.
    const TInternal_PGC* link = chains.Get_Link_PGC(MNUP_NONE, PGCA_PLAYALL, 0, cur);
    EXPECT_EQ(link->PGC_Number(), 9);
    EXPECT_TRUE(link->Cell_List().empty());
    // Index 1 is the chain numbered 6. An outro request is listed and numbered even when the page
    // has no outro, unlike an absent intro or main part.
    EXPECT_TRUE(chains.PGC(1)->Cell_List().empty()) << "an outro chain of a page without outro";
    // Five chains were listed, numbers 5 to 9, so the next free number is 10.
    EXPECT_EQ(cur, 10);
    EXPECT_EQ(page.PGC_Count(), 5);
}

// A part the page does not have answers the spare chain: never listed, no number used.
TEST(MenuPgcTest, AbsentPartsAnswerTheSpareChain) {
    TMenu_Scenes pages;
    TMenu_Scene& page = AddChainTestPage(pages, 0, 0, 1);
    std::uint16_t cur = 5;
    for (EMenuPart part : {MNUP_INTRO, MNUP_MAIN}) {
        // The target passed in, 42, comes back as the chain's number, so a caller that links to
        // the result skips the absent part and lands on what follows it.
        const TInternal_PGC* spare = page.PGC_List.Get_Link_PGC(part, PGCA_LINKPGC, 42, cur);
        ASSERT_NE(spare, nullptr);
        EXPECT_EQ(spare->PGC_Number(), 42);
    }
    EXPECT_EQ(cur, 5);
    EXPECT_EQ(page.PGC_Count(), 0);
    // With nothing listed there is no first chain to fall back on, and the answer is 0.
    EXPECT_EQ(page.PGC_List.Get_PGC_Number(MNUP_INTRO), 0);
}

TEST(MenuPgcTest, NoChainWithoutAPageOrAboveTheLinkRange) {
    // A list that belongs to no page has no parts to take cells from, so it answers null and
    // leaves the counter alone.
    TInternal_PGCS loose;
    std::uint16_t cur = 5;
    EXPECT_EQ(loose.Get_Link_PGC(MNUP_MAIN, PGCA_LINKPGC, 0, cur), nullptr);
    EXPECT_EQ(cur, 5);

    TMenu_Scenes pages;
    TMenu_Scene& page = AddChainTestPage(pages, 2, 10, 1);
    // The limit itself may still be handed out. That moves the counter to 32768, and from there
    // new chains are refused without being listed or counted.
    cur = TInternal_PGCS::kMaxPGC_Number;
    const TInternal_PGC* last = page.PGC_List.Get_Link_PGC(MNUP_MAIN, PGCA_LINKPGC, 0, cur);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->PGC_Number(), 32767);
    EXPECT_EQ(page.PGC_List.Get_Link_PGC(MNUP_OUTRO, PGCA_LINKPGC, 1, cur), nullptr);
    EXPECT_EQ(page.PGC_List.Get_Link_PGC(MNUP_NONE, PGCA_LINKPGC, 1, cur), nullptr);
    EXPECT_EQ(cur, 32768) << "the counter never wraps to 0";
    EXPECT_EQ(page.PGC_Count(), 1);
}

TEST(MenuPgcTest, NumberOfAPart) {
    TMenu_Scenes pages;
    TMenu_Scene& page = AddChainTestPage(pages, 2, 10, 1);
    EXPECT_EQ(page.PGC_List.Get_PGC_Number(MNUP_MAIN), 0);
    std::uint16_t cur = 5;
    // The outro is requested before the main part, so the list order differs from the playing
    // order: the outro holds 5 and the main part 6. The intro has no chain and gets the first
    // listed one, which is the outro's.
    page.PGC_List.Get_Link_PGC(MNUP_OUTRO, PGCA_LINKPGC, 1, cur);
    page.PGC_List.Get_Link_PGC(MNUP_MAIN, PGCA_LINKPGC, 1, cur);
    EXPECT_EQ(page.PGC_List.Get_PGC_Number(MNUP_MAIN), 6);
    EXPECT_EQ(page.PGC_List.Get_PGC_Number(MNUP_INTRO), 5) << "else the first chain's";
}

TEST(MenuPgcTest, CommandCountByPartAndAction) {
    struct Case {
        EMenuPart part;
        EPGCAction action;
        int count;
    };
    // The count depends on the pair, not on the action alone: PGCA_PLAYALL gives 4 without a part
    // but 1 on an outro, while PGCA_LINKTITLE gives 6 in both. An action value outside the known
    // ones gives 0.
    const Case cases[] = {
        {MNUP_NONE, PGCA_JUMPTOROOT, 1},    {MNUP_NONE, PGCA_JUMPTOTITLEMENU, 2},
        {MNUP_NONE, PGCA_LINKPGC, 1},       {MNUP_NONE, PGCA_LINKTITLE, 6},
        {MNUP_NONE, PGCA_LINKCHAPTER, 1},   {MNUP_NONE, PGCA_PLAYALL, 4},
        {MNUP_NONE, PGCA_LOOP_PLAY_ALL, 5}, {MNUP_NONE, static_cast<EPGCAction>(7), 0},
        {MNUP_INTRO, PGCA_LINKTITLE, 3},    {MNUP_MAIN, PGCA_LINKPGC, 3},
        {MNUP_OUTRO, PGCA_LINKTITLE, 6},    {MNUP_OUTRO, PGCA_LINKPGC, 1},
        {MNUP_OUTRO, PGCA_PLAYALL, 1},
    };
    for (const Case& c : cases) {
        TInternal_PGC chain;
        chain.SetMenu_Part(c.part);
        chain.SetAction(c.action);
        EXPECT_EQ(chain.Command_count(), c.count) << c.part << " " << c.action;
    }
}

TEST(MenuPgcTest, CellsAddAndTravelWithThePage) {
    TMenu_Scenes pages;
    TMenu_Scene& page = AddChainTestPage(pages, 2, 10, 1);
    TInternal_PGC& chain = page.PGC_List.Add();
    // Adding returns the new number of cells, 1 here and 3 after the next two, not the index of
    // the added cell.
    EXPECT_EQ(chain.AddCell(4, 1), 1);
    const TVobCellrecord more[] = {{4, 2}, {5, 1}};
    EXPECT_EQ(chain.AddCells(more), 3);
    chain.SetPGC_Number(12);

    TMenu_Scenes copies;
    TMenu_Scene& copy = copies.Add();
    copy.Assign(page);
    ASSERT_EQ(copy.PGC_Count(), 1);
    EXPECT_EQ(copy.PGC_List.PGC(0)->PGC_Number(), 12);
    EXPECT_EQ(copy.PGC_List.PGC(0)->Cell_List(), (Cells{{4, 1}, {4, 2}, {5, 1}}));
    std::uint16_t cur = 30;
    const TInternal_PGC* outro = copy.PGC_List.Get_Link_PGC(MNUP_OUTRO, PGCA_LINKPGC, 1, cur);
    ASSERT_NE(outro, nullptr);
    // Cell 3 shows that the copied durations count, with intro and main before the outro. VOB 0
    // shows that the chain asks the copy, which does not have the source page's number 3.
    EXPECT_EQ(outro->Cell_List(), (Cells{{0, 3}})) << "the copy's chains are its own";
}

} // namespace menu_pgc_test
} // namespace pelvor
