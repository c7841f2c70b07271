// Streamed output made atomic: a partial file or folder beside the target, renamed into
// place by Commit, removed when abandoned, and cleaned up after a writer that died.
#include "platform/atomic_output.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "tests/common/scratch_folder.h"

namespace pelvor::platform {
namespace atomic_output_test {

// Directory iteration has no fixed order, so the names are sorted; expected lists must be in that
// order too, where "image.iso" comes before "image00.iso" as '.' sorts before '0'.
std::vector<std::string> Names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(AtomicOutput, FileReplacesTheTargetOnlyOnCommit) {
    test::ScratchFolder scratch;
    const auto target = scratch.Write("image.iso", "old");
    {
        AtomicOutput output(target, AtomicOutput::Shape::File);
        ASSERT_TRUE(output.Opened());
        EXPECT_EQ(output.PartialPath().filename().string(),
                  "image.iso.pelvor-partial-" + std::to_string(::getpid()));
        // The temporary stream closes at the end of this statement, so the content is in the file
        // before Commit renames it.
        std::ofstream(output.PartialPath()) << "new";
        EXPECT_EQ(test::FileContent(target), "old");
        std::string failed;
        ASSERT_TRUE(output.Commit(failed)) << failed;
    }
    EXPECT_EQ(test::FileContent(target), "new");
    EXPECT_EQ(Names(scratch.path()), std::vector<std::string>{"image.iso"});
}

TEST(AtomicOutput, AbandonedOutputLeavesNothing) {
    test::ScratchFolder scratch;
    const auto target = scratch.path() / "image.iso";
    // Each pass ends without a Commit, so the destructor has to remove the partial file, or the
    // partial folder with the file in it.
    for (const auto shape : {AtomicOutput::Shape::File, AtomicOutput::Shape::Folder}) {
        AtomicOutput output(target, shape);
        if (shape == AtomicOutput::Shape::File)
            std::ofstream(output.PartialPath()) << "half";
        else
            std::ofstream(output.PartialPath() / "image.iso") << "half";
    }
    EXPECT_TRUE(Names(scratch.path()).empty());
}

TEST(AtomicOutput, FolderMovesItsFilesBesideTheTarget) {
    test::ScratchFolder scratch;
    const auto target = scratch.path() / "image.iso";
    AtomicOutput output(target, AtomicOutput::Shape::Folder);
    ASSERT_TRUE(output.Opened());
    for (const char* name : {"image.iso", "image00.iso", "image01.iso"})
        std::ofstream(output.PartialPath() / name) << name;
    std::string failed;
    ASSERT_TRUE(output.Commit({"image.iso", "image00.iso", "image01.iso"}, failed)) << failed;
    // output is still alive here, so Commit itself must have removed the emptied partial folder.
    EXPECT_EQ(Names(scratch.path()),
              (std::vector<std::string>{"image.iso", "image00.iso", "image01.iso"}));
    EXPECT_EQ(test::FileContent(scratch.path() / "image01.iso"), "image01.iso");

    // A name the writer did not write fails the commit and leaves the target alone.
    AtomicOutput second(target, AtomicOutput::Shape::Folder);
    EXPECT_FALSE(second.Commit({"image.iso"}, failed));
    EXPECT_EQ(test::FileContent(target), "image.iso");
}

TEST(AtomicOutput, PartialsOfDeadWritersAreRemovedThoseOfLiveOnesKept) {
    test::ScratchFolder scratch;
    const auto target = scratch.path() / "image.iso";
    // The child supplies the number of a process known to have ended. It leaves by _exit so that
    // it runs none of the test program's exit handlers, and waitpid reaps it, since an unreaped
    // child still counts as existing.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const std::string dead = "image.iso.pelvor-partial-" + std::to_string(child);
    const std::string live = "image.iso.pelvor-partial-1"; // init never goes away
    const std::string other = "other.iso.pelvor-partial-" + std::to_string(child);
    // This partial is a folder with a file in it, so the cleanup has to remove more than plain
    // files.
    scratch.Write(dead + "/image.iso", "parts of a spanned image");
    for (const std::string& name : {live, other})
        scratch.Write(name, "x");
    // Constructing the output does the cleanup, and the list shows that the File shape has not yet
    // created its own partial. The file of other.iso stays although its writer is dead, because it
    // belongs to another target.
    AtomicOutput output(target, AtomicOutput::Shape::File);
    EXPECT_EQ(Names(scratch.path()), (std::vector<std::string>{live, other}));
}

} // namespace atomic_output_test
} // namespace pelvor::platform
