// Replacing a file with a step run on the new content before it takes the old one's place.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "platform/atomic_file.h"
#include "tests/common/scratch_folder.h"

namespace pelvor::platform {
namespace atomic_file_test {

TEST(AtomicFile, PrepareSeesTheNewContentBeforeTheRename) {
    test::ScratchFolder scratch;
    const auto target = scratch.Write("file", "old");
    bool prepared = false;
    // The step gets the new file's descriptor while the target's path still reads "old". prepared
    // carries those checks out of the lambda, whose return value only says whether the step
    // succeeded.
    ASSERT_TRUE(WriteFileAtomically(target, "new", 0600, [&](int fd) {
        struct stat written {};
        prepared = ::fstat(fd, &written) == 0 && written.st_size == 3 &&
                   test::FileContent(target) == "old";
        // Sets the mode after the 0600 asked for above, so 0640 at the end shows that the step's
        // choice survives the rename.
        return ::fchmod(fd, 0640) == 0;
    }));
    EXPECT_TRUE(prepared);
    EXPECT_EQ(test::FileContent(target), "new");
    EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0640));
}

TEST(AtomicFile, RefusedPreparationKeepsTheOldFile) {
    test::ScratchFolder scratch;
    const auto target = scratch.Write("file", "old");
    // Returning false from the step must make the whole write fail before the rename, so the old
    // content stays.
    EXPECT_FALSE(WriteFileAtomically(target, "new", 0644, [](int) { return false; }));
    EXPECT_EQ(test::FileContent(target), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path()),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file is left";
}

} // namespace atomic_file_test
} // namespace pelvor::platform
