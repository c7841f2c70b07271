/*
 * Tests the splitting of command lines, the starting and awaiting of child processes, and their
 * lookup in the process list. The children are real programs such as sh and a copy of sleep, so
 * the results depend on what the kernel reports.
 */
#include "platform/process.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/common/scratch_folder.h"

namespace pelvor::platform {
namespace process_test {

// Blanks and tabs separate arguments, and quotes keep them together, even when they open in the
// middle of one. Inside quotes a doubled quote gives one literal quote.
TEST(ProcessTest, SplitsCommandLines) {
    const struct {
        const char* line;
        std::vector<std::string> expected;
    } cases[] = {
        {"prog a b", {"prog", "a", "b"}},
        {"  prog   a\tb  ", {"prog", "a", "b"}},
        {"\"/opt/my tools/prog\" \"two words\" x", {"/opt/my tools/prog", "two words", "x"}},
        {"prog \"\"", {"prog", ""}},
        {"prog \"say \"\"hi\"\"\"", {"prog", "say \"hi\""}},
        {"prog a\"b c\"d", {"prog", "ab cd"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(SplitCommandLine(c.line), c.expected);
    }
}

TEST(ProcessTest, RunsAndReportsExitCodes) {
    EXPECT_EQ(RunProcessAndWait({"sh", "-c", "exit 3"}), 3);
    EXPECT_EQ(RunProcessAndWait({"true"}), 0);
    // A child ended by a signal reports 128 plus the signal number, here 128 + 9 = 137.
    EXPECT_EQ(RunProcessAndWait({"sh", "-c", "kill -9 $$"}), 128 + SIGKILL);
}

TEST(ProcessTest, ChildInheritsOnlyTheStandardStreams) {
    test::ScratchFolder scratch;
    const auto held = scratch.Write("held", "x");
    const int fd = ::open(held.c_str(), O_RDONLY); // without O_CLOEXEC on purpose
    ASSERT_GE(fd, 3);
    const std::string probe = "test -e /proc/self/fd/" + std::to_string(fd);
    // "test -e" exits with 1 when the path is missing, so 1 means that the child did not get the
    // descriptor.
    EXPECT_EQ(RunProcessAndWait({"sh", "-c", probe}), 1);
    EXPECT_EQ(RunProcessAndWait({"sh", "-c", "test -e /proc/self/fd/2"}), 0);
    ::close(fd);
}

TEST(ProcessTest, FailsCleanlyForWhatCannotRun) {
    EXPECT_FALSE(StartProcess({"pelvor-no-such-program"}));
    EXPECT_FALSE(StartProcess({}));
    EXPECT_FALSE(StartProcess({""}));
    EXPECT_FALSE(WaitForProcessExit(getpid())); // not a child
    // To waitpid an id of 0 means any child in the caller's process group, so it must not pass as
    // a process.
    EXPECT_FALSE(WaitForProcessExit(0));
}

TEST(ProcessTest, FindsAStartedProcessByItsExecutable) {
    test::ScratchFolder scratch;
    // The 18 characters exceed the 15 that Linux keeps as a process's short name, so a name taken
    // from there would be cut and fail the check below.
    const std::filesystem::path probe = scratch / "pelvor-probe-sleep";
    std::filesystem::copy_file("/bin/sleep", probe);
    const std::optional<ProcessId> id = StartProcess({probe.string(), "30"});
    ASSERT_TRUE(id);

    const std::vector<RunningProcess> processes = ListRunningProcesses();
    const auto found = std::find_if(processes.begin(), processes.end(),
                                    [&](const RunningProcess& p) { return p.id == *id; });
    ASSERT_NE(found, processes.end());
    EXPECT_EQ(found->executable_name, "pelvor-probe-sleep");
    EXPECT_EQ(found->image_path, probe);
    EXPECT_EQ(ProcessImagePath(*id), probe);
    EXPECT_TRUE(std::is_sorted(processes.begin(), processes.end(),
                               [](const auto& a, const auto& b) { return a.id < b.id; }));

    // Ends the 30-second sleep early; the wait then reaps the child.
    kill(*id, SIGTERM);
    EXPECT_EQ(WaitForProcessExit(*id), 128 + SIGTERM);
}

TEST(ProcessTest, ImagePathOfAMissingProcessIsEmpty) {
    EXPECT_TRUE(ProcessImagePath(-5).empty());
}

} // namespace process_test
} // namespace pelvor::platform
