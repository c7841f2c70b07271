// Looking paths up from their folder gives the answers and messages of the whole path, for an
// unprivileged user too, in any order of folders; the folders kept are let go with the scope.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/host_listing.h"
#include "tests/common/scratch_folder.h"
#include "tests/common/unprivileged_child.h"

namespace pelvor::test {
namespace host_folder_lookups_test {

namespace fs = std::filesystem;

// Everything the adding operations read of a path, as one line.
std::string Answers(const std::string& path) {
    const std::optional<THostListing> listing = ListHostEntry(path);
    std::string said = path + ": ";
    if (listing)
        said += listing->Data.FileName + " attributes " + std::to_string(listing->Data.Attributes) +
                " size " + std::to_string(listing->Data.Size) + " inode " +
                std::to_string(listing->Inode);
    else
        said += "not listed";
    return said + " | file: " + UnreadableReason(path, false) +
           " | folder: " + UnreadableReason(path, true) + "\n";
}

std::string AllAnswers(const std::vector<std::string>& paths) {
    std::string said;
    for (const std::string& path : paths)
        said += Answers(path);
    return said;
}

std::string AllAnswersFromFolders(const std::vector<std::string>& paths) {
    THostFolderLookups lookups;
    return AllAnswers(paths);
}

class HostFolderLookupsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::permissions(scratch_.path(), fs::perms::all);
        scratch_.Write("a/one.txt", "1");
        scratch_.Write("a/.hidden", "22");
        scratch_.Write("b/two.txt", "333");
        scratch_.Write("sealed/inside.txt", "4");
        scratch_.Write("listless/inside.txt", "55");
        scratch_.Write("closed.txt", "6");
        fs::create_directory_symlink(scratch_ / "a", scratch_ / "link");
        mkfifo(scratch_.file("a/pipe").c_str(), 0644);
        chmod(scratch_.file("sealed").c_str(), 0700);   // not even searchable by others
        chmod(scratch_.file("listless").c_str(), 0711); // searchable, not listable
        chmod(scratch_.file("closed.txt").c_str(), 0600);
    }
    void TearDown() override {
        chmod(scratch_.file("sealed").c_str(), 0755);
        chmod(scratch_.file("listless").c_str(), 0755);
    }

    // Folders in turn, back to one left before, missing ones, links and the whole-path forms.
    std::vector<std::string> Paths() const {
        const std::string root = scratch_.path().string();
        return {
            root + "/a/one.txt",
            root + "/a/.hidden",
            root + "/a/pipe",
            root + "/a/missing.txt",
            root + "/b/two.txt",
            root + "/a/one.txt",
            root + "/link/one.txt",
            root + "/link/../b/two.txt",
            root + "/gone/one.txt",
            root + "/a/one.txt/below",
            root + "/sealed/inside.txt",
            root + "/listless/inside.txt",
            root + "/listless",
            root + "/sealed",
            root + "/closed.txt",
            root + "/a/",
            root + "//b//two.txt",
            root + "/a/.",
            "/",
            "/tmp",
            "relative-name.txt",
            "",
        };
    }

    ScratchFolder scratch_;
};

TEST_F(HostFolderLookupsTest, AnswersAreThoseOfTheWholePath) {
    const std::vector<std::string> paths = Paths();
    EXPECT_EQ(AllAnswersFromFolders(paths), AllAnswers(paths));
    const std::string unprivileged = AsAnUnprivilegedUser([&] { return AllAnswers(paths); });
    // The unprivileged user does see the sealed and closed entries as such.
    EXPECT_NE(unprivileged.find("inside.txt: not listed"), std::string::npos) << unprivileged;
    EXPECT_NE(unprivileged.find("File cannot be read: Permission denied"), std::string::npos);
    EXPECT_EQ(AsAnUnprivilegedUser([&] { return AllAnswersFromFolders(paths); }), unprivileged);
}

// Lines taking their files from more folders in turn than are kept open: each folder is
// opened again after it was let go, and one that could not be opened is still said missing.
TEST_F(HostFolderLookupsTest, FoldersTakenInTurnBeyondThoseKeptAnswerAsTheWholePath) {
    std::vector<std::string> paths;
    const std::size_t folders = THostFolderLookups::kKeptFolders + 3;
    for (int round = 0; round < 2; ++round)
        for (std::size_t i = 0; i < folders; ++i) {
            const std::string name = "turn" + std::to_string(i) + "/file.txt";
            if (round == 0 && i % 3 != 0) scratch_.Write(name, std::string(i, 'x'));
            paths.push_back(scratch_.file(name));
        }
    EXPECT_EQ(AllAnswersFromFolders(paths), AllAnswers(paths));
}

TEST_F(HostFolderLookupsTest, TheFoldersKeptAreLetGoWithTheScope) {
    const auto openDescriptors = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    const auto before = openDescriptors();
    {
        THostFolderLookups outer;
        EXPECT_TRUE(ListHostEntry(scratch_.file("a/one.txt")));
        {
            THostFolderLookups inner;
            EXPECT_TRUE(ListHostEntry(scratch_.file("b/two.txt")));
        }
        EXPECT_TRUE(ListHostEntry(scratch_.file("a/one.txt")));
        EXPECT_TRUE(ListHostEntry(scratch_.file("b/two.txt")));
    }
    EXPECT_EQ(openDescriptors(), before);
}

} // namespace host_folder_lookups_test
} // namespace pelvor::test
