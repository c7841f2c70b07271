// Output names that no other file has: the name is taken by creating the file, so neither an
// existing file nor a writer choosing at the same moment gets it.
#include "media/conversion/unique_file.h"

#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <vector>

#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace unique_file_test {

TEST(UniqueFile, ExistingNamesAreExtendedPassByPass) {
    test::ScratchFolder dir;
    dir.Write("out.mp3", "keep");
    dir.Write("out_1.mp3", "keep");
    EXPECT_EQ(ClaimUniqueFile(dir / "new.mp3"), dir / "new.mp3");
    EXPECT_EQ(ClaimUniqueFile(dir / "out.mp3"), dir / "out_1_2.mp3");
    EXPECT_EQ(ClaimUniqueFile(dir / "out.mp3"), dir / "out_1_2_3.mp3");
    EXPECT_EQ(ClaimUniqueFile(dir / "archive.tar.gz"), dir / "archive.tar.gz");
    EXPECT_EQ(ClaimUniqueFile(dir / "archive.tar.gz"), dir / "archive.tar_1.gz");
    EXPECT_EQ(std::filesystem::file_size(dir / "out.mp3"), 4u);
    EXPECT_EQ(std::filesystem::file_size(dir / "out_1_2.mp3"), 0u);
}

TEST(UniqueFile, FolderThatRefusesGivesNoName) {
    test::ScratchFolder dir;
    EXPECT_EQ(ClaimUniqueFile(dir / "missing" / "a.mp3"), std::nullopt);
    EXPECT_EQ(ClaimUniqueFile(dir / (std::string(300, 'a') + ".mp3")), std::nullopt);
}

TEST(UniqueFile, ThreadsClaimingOneNameGetDifferentFiles) {
    test::ScratchFolder dir;
    constexpr int kWriters = 8;
    std::vector<std::filesystem::path> claimed(kWriters);
    {
        std::vector<std::jthread> writers;
        for (int i = 0; i < kWriters; ++i)
            writers.emplace_back([&, i] { claimed[i] = ClaimUniqueFile(dir / "a.mp3").value(); });
    }
    EXPECT_EQ(std::set(claimed.begin(), claimed.end()).size(), std::size_t{kWriters});
}

} // namespace unique_file_test
} // namespace pelvor
