/*
 * Builds a small folder tree and checks which files FindFilesRecursive lists for a mask, a folder
 * filter and a visit limit. The tests that look at names go through Find, which starts a new count
 * and returns sorted names relative to the top folder. The last two tests call the function
 * directly because they check the caller's counter.
 */
#include "foundation/file_search.h"

#include <algorithm>
#include <gtest/gtest.h>

#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace file_search_test {

// top/a.iso, top/notes.txt, top/sub/b.ISO, top/sub/deeper/c.iso, top/.hidden/d.iso,
// top/BDMV/index.bdmv, top/x/BDMV/INDEX.BDMV, top/BDMV/BACKUP/index.bdmv
class FileSearchTest : public ::testing::Test {
protected:
    // Upper and lower case are mixed on purpose: b.ISO and INDEX.BDMV must still match lower-case
    // masks, while the files under .hidden must not turn up.
    void SetUp() override {
        for (const char* name :
             {"a.iso", "notes.txt", "sub/b.ISO", "sub/deeper/c.iso", ".hidden/d.iso",
              "BDMV/index.bdmv", "x/BDMV/INDEX.BDMV", "BDMV/BACKUP/index.bdmv"})
            scratch_.Write(std::string("top/") + name, "x");
        top_ = (scratch_ / "top").string();
    }

    std::vector<std::string> Find(std::string_view mask, bool recurse, int limit,
                                  std::string_view filter = "",
                                  FolderFilterMode mode = FolderFilterMode::StartsWith) {
        std::vector<std::string> list;
        int counter = 0;
        FindFilesRecursive(list, top_, mask, counter, filter, mode, recurse, limit);
        // Cuts off the scratch path, which the expected names cannot know, and then sorts, since
        // directories are read in no fixed order.
        for (std::string& name : list)
            name.erase(0, top_.size());
        std::sort(list.begin(), list.end());
        return list;
    }

    test::ScratchFolder scratch_;
    std::string top_;
};

using Names = std::vector<std::string>;

TEST_F(FileSearchTest, WalksTheTreeWithinTheLimit) {
    // A limit of 0 walks the whole tree. The visit that brings the count up to the limit lists
    // nothing: limit 2 leaves only the files of top, and limit 1 not even those.
    EXPECT_EQ(Find("*.iso", true, 0), (Names{"/a.iso", "/sub/b.ISO", "/sub/deeper/c.iso"}));
    EXPECT_EQ(Find("*.iso", true, 2), (Names{"/a.iso"}));
    EXPECT_EQ(Find("*.iso", false, 0), (Names{"/a.iso"}));
    EXPECT_EQ(Find("*.iso", true, 1), Names{});
    EXPECT_EQ(Find("*.*", false, 0), (Names{"/a.iso", "/notes.txt"}));
}

TEST_F(FileSearchTest, FiltersTheFoldersWhoseFilesAreListed) {
    // The filter may be written with backslashes. It decides whose files are listed, not where the
    // walk goes: top/x fails it, yet x/BDMV is still reached.
    EXPECT_EQ(Find("index.bdmv", true, 100, "\\BDMV\\", FolderFilterMode::EndsWith),
              (Names{"/BDMV/index.bdmv", "/x/BDMV/INDEX.BDMV"}));
    EXPECT_EQ(Find("index.bdmv", true, 100, "/BDMV/", FolderFilterMode::Contains),
              (Names{"/BDMV/BACKUP/index.bdmv", "/BDMV/index.bdmv", "/x/BDMV/INDEX.BDMV"}));
    EXPECT_EQ(Find("*", true, 100, top_ + "/sub", FolderFilterMode::StartsWith),
              (Names{"/sub/b.ISO", "/sub/deeper/c.iso"}));
    // Unlike the mask, the folder filter respects case.
    EXPECT_EQ(Find("*", true, 100, "/bdmv/", FolderFilterMode::EndsWith), Names{});
}

TEST_F(FileSearchTest, EndsWithFilterMatchesAFolderRepeatingIt) {
    // In BDMV/BDMV/ the first match of the filter is not at the end, so looking only at the first
    // match would lose this folder.
    scratch_.Write("top/BDMV/BDMV/index.bdmv", "x");
    EXPECT_EQ(Find("index.bdmv", true, 100, "/BDMV/", FolderFilterMode::EndsWith),
              (Names{"/BDMV/BDMV/index.bdmv", "/BDMV/index.bdmv", "/x/BDMV/INDEX.BDMV"}));
}

TEST_F(FileSearchTest, TakesBracketsLiterallyAndSkipsLinkedFolders) {
    scratch_.Write("top/[disc1].iso", "x");
    // The link leads back to top. Following it would list the same file again under sub/loop, and
    // with limit 0 no visit count would stop the walk.
    std::filesystem::create_directory_symlink(top_, scratch_ / "top/sub/loop");
    EXPECT_EQ(Find("[disc1].iso", true, 0), (Names{"/[disc1].iso"}));
}

TEST_F(FileSearchTest, CountsVisitsAcrossCalls) {
    std::vector<std::string> list;
    int counter = 0;
    FindFilesRecursive(list, top_, "*", counter, "", FolderFilterMode::StartsWith, true, 0);
    EXPECT_EQ(counter, 7); // top, BDMV, BACKUP, sub, deeper, x, x/BDMV
    // The counter carries on from 7, so the first visit makes it 8, past the limit, and the walk
    // ends there.
    FindFilesRecursive(list, top_, "*", counter, "", FolderFilterMode::StartsWith, true, 7);
    EXPECT_EQ(counter, 8);
}

TEST_F(FileSearchTest, MissingFolderListsNothing) {
    std::vector<std::string> list;
    int counter = 0;
    FindFilesRecursive(list, (scratch_ / "none").string(), "*", counter, "",
                       FolderFilterMode::StartsWith, true, 0);
    EXPECT_TRUE(list.empty());
    // A folder that cannot be found still counts as one visit.
    EXPECT_EQ(counter, 1);
}

} // namespace file_search_test
} // namespace pelvor
