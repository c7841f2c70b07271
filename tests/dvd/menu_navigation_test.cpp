// Discs whose title and root menu page are the same short clip, muxed without an encode and
// played by libdvdnav from first play: the button the root menu opens on, and where the disc
// goes once a title started from the menu has played, on a disc that loops and on one that
// does not.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "dvd/authoring/menu_encoding_run.h"
#include "dvd/menu/menu_page_builder.h"
#include "dvd/mux/dvd_ifo_builder.h"
#include "storage/zel_file_stream.h"
#include "tests/common/scratch_folder.h"
#include "tests/dvd/dvdnav_walk.h"
#include "tests/dvd/muxed_menu_clip.h"

namespace pelvor::test {
namespace menu_navigation_test {

namespace fs = std::filesystem;

struct RootButton {
    EMenuLocation location = ML_PLAY_ALL;
    bool marked_default = false;
};

// Title set 1 of one title, and its root menu page holding `buttons` one below the other.
struct ClipDisc {
    std::vector<RootButton> buttons;
    bool loop = false;
};

bool MuxClipInto(TDVDMux4_titleset& domain, const TMenu_Buttons* buttons, int cell_id) {
    auto vob = TZelFileStream::Create_to_write(domain.vob_name());
    domain.SetOutput(vob.get());
    const bool muxed = MuxMenuPageClip(domain, buttons, cell_id);
    domain.SetOutput(nullptr);
    return muxed;
}

// Writes `disc` as `folder`/VIDEO_TS; the page's chains and commands are made as the menu
// encoding run makes them.
void BuildClipDisc(const fs::path& folder, const ClipDisc& disc) {
    const fs::path video_ts = folder / "VIDEO_TS";
    fs::create_directories(video_ts);
    TDVDMux4_IfoBuilder builder;
    builder.SetIFO_Path(video_ts.string());
    builder.SetLoop_Playback(disc.loop);
    ASSERT_TRUE(MuxClipInto(*builder.provide_titleset(1, false), nullptr, 0x101));

    TDVDMux4_titleset& menu = *builder.provide_titleset(1, true);
    TV4Menu_Encoder pages;
    TMenu_Scene& page = pages.Add();
    page.Setstyle(MNUS_ROOT);
    page.SetWidth(720);
    page.SetHeight(576);
    page.Setintro_duration(0);
    page.Setmain_duration(2);
    for (const RootButton& spec : disc.buttons) {
        TMenu_Button& button = page.buttons.Add();
        button.Setlocation(spec.location);
        button.SetBounds(100, 60 + 100 * static_cast<int>(page.buttons.Count()), 200, 60);
        if (spec.marked_default) button.SetDefault(true);
    }
    ASSERT_TRUE(TMenuEncodingRun(pages).prepare_encoding(&menu));
    ASSERT_TRUE(MuxClipInto(menu, &page.buttons, page.Base_VobID * 256 + 1));
    ASSERT_TRUE(builder.Build_DVD());
}

// The root menu opens with the page's default button highlighted, else its first: a remote's
// OK then does what the page offers first, also on a page of one button.
TEST(MenuNavigation, TheRootMenuOpensOnItsDefaultButtonElseTheFirst) {
    const struct {
        const char* name;
        std::vector<RootButton> buttons;
        int highlighted;
    } cases[] = {
        {"the button marked default",
         {{ML_PLAY_ALL}, {ML_GO_CHAPTER_MENU}, {ML_PLAY_ALL, true}},
         3},
        {"none marked", {{ML_PLAY_ALL}, {ML_GO_SETTINGS_MENU}, {ML_GO_CHAPTER_MENU}}, 1},
        {"one button", {{ML_PLAY_ALL}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder disc;
        BuildClipDisc(disc.path(), {c.buttons});
        if (HasFatalFailure()) return;
        const testing::DiscWalk walk = testing::WalkFromFirstPlay(disc.path(), 1);
        ASSERT_TRUE(walk.error.empty()) << walk.error;
        ASSERT_EQ(walk.cells.size(), 1u);
        EXPECT_EQ(walk.cells[0].title, 0) << "the menu plays first";
        EXPECT_EQ(walk.cells[0].button, c.highlighted);
    }
}

// Pressing the root page's one button plays the title; after it the disc returns to the root
// menu, or, authored to loop, plays the title again: Play all keeps the disc's loop.
TEST(MenuNavigation, AfterATitleStartedFromTheMenuTheDiscReturnsToItOrLoops) {
    const struct {
        const char* name;
        ClipDisc disc;
        int then_title; // 0: the menu
    } cases[] = {
        {"play all", {{{ML_PLAY_ALL}}, false}, 0},
        {"play all on a looping disc", {{{ML_PLAY_ALL}}, true}, 1},
        {"loop play all", {{{ML_LOOP_PLAY_ALL}}, false}, 1},
        {"a chapter", {{{ML_PLAY_CHAPTER}}, false}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder disc;
        BuildClipDisc(disc.path(), c.disc);
        if (HasFatalFailure()) return;
        const testing::DiscWalk walk = testing::WalkPressingButtons(disc.path(), {1}, 3);
        ASSERT_TRUE(walk.error.empty()) << walk.error;
        ASSERT_EQ(walk.cells.size(), 3u) << (walk.stopped ? "the disc stopped" : "");
        EXPECT_EQ(walk.cells[0].title, 0);
        EXPECT_EQ(walk.cells[1].title, 1);
        EXPECT_EQ(walk.cells[2].title, c.then_title);
        if (c.then_title == 0) {
            EXPECT_EQ(walk.cells[2].chain, walk.cells[0].chain) << "the root page again";
        }
    }
}

} // namespace menu_navigation_test
} // namespace pelvor::test
