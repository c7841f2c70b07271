/*
 * Starts real programs with RunProgram, then waits for them or looks them up by name through the
 * process id it fills in. The tests need touch on the search path and /bin/sleep.
 */
#include "foundation/process_helpers.h"

#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace process_helpers_test {

TEST(ProcessHelpersTest, RunsAndWaitsForAProgram) {
    test::ScratchFolder scratch;
    // The blank in the name shows that quotes in the command line are honoured; split in two, it
    // would leave no file called "ran here".
    const std::string marker = (scratch / "ran here").string();
    TProcessInformation info;
    ASSERT_TRUE(RunProgram("touch \"" + marker + "\"", 0, true, info));
    EXPECT_NE(info.dwProcessId, 0);
    EXPECT_TRUE(WaitForProcess(info));
    EXPECT_TRUE(std::filesystem::exists(marker));
}

TEST(ProcessHelpersTest, FailedStartLeavesNoProcess) {
    // Starts from a non-zero id so that the 0 below proves the failed start reset it.
    TProcessInformation info{1234};
    EXPECT_FALSE(RunProgram("pelvor-no-such-program --x", -1, false, info));
    EXPECT_EQ(info.dwProcessId, 0);
    EXPECT_TRUE(WaitForProcess(info));
    EXPECT_FALSE(RunProgram("", 0, true, info));
}

TEST(ProcessHelpersTest, FindsAProcessByPartOfItsNameIgnoringCase) {
    test::ScratchFolder scratch;
    // The process id keeps the name apart from probes of other test runs.
    const std::string unique = "PelvorProbe" + std::to_string(getpid()) + "Tray";
    const std::filesystem::path probe = scratch / unique;
    std::filesystem::copy_file("/bin/sleep", probe);
    TProcessInformation info;
    ASSERT_TRUE(RunProgram(probe.string() + " 30", 0, true, info));

    EXPECT_EQ(FindProcessByExeName(unique), info.dwProcessId);
    EXPECT_EQ(FindProcessByExeName("pelvorprobe" + std::to_string(getpid()) + "TRAY"),
              info.dwProcessId);
    EXPECT_EQ(FindProcessByExeName("probe" + std::to_string(getpid())), info.dwProcessId);
    EXPECT_EQ(GetProcessImageName(info.dwProcessId), probe.string());

    // Without the signal the wait would last for the full 30 seconds of sleep.
    kill(info.dwProcessId, SIGTERM);
    EXPECT_TRUE(WaitForProcess(info));
    EXPECT_EQ(FindProcessByExeName(unique), -1);
    EXPECT_EQ(FindProcessByExeName("AnyDVDTray.exe"), -1);
}

} // namespace process_helpers_test
} // namespace pelvor
