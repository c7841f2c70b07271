// Every command-line tool as scripts meet it: --help succeeds with the usage on standard output,
// missing or wrong arguments exit with 2 and the usage on standard error, and a job that fails
// exits with 1 and names its input on standard error.
#ifdef PELVOR_MEDIATOOL

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace tool_exit_status_test {

namespace fs = std::filesystem;

struct ToolRun {
    int status = -1;
    std::string out, err;
};

std::string ReadWhole(const fs::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The profile selector is a Qt program; it must never need a display to answer.
ToolRun RunTool(const std::string& tool, const std::string& arguments) {
    test::ScratchFolder scratch;
    const fs::path out = scratch.path() / "out", err = scratch.path() / "err";
    const std::string command = "QT_QPA_PLATFORM=offscreen " + tool + " " + arguments + " >" +
                                test::Quote(out) + " 2>" + test::Quote(err) + " </dev/null";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadWhole(out), ReadWhole(err)};
}

struct ToolCase {
    const char* tool;
    const char* name;
    // Arguments of a job that fails on a missing input, and that input; empty when the tool
    // has no job that reads one. The profile selector opens its window without arguments.
    const char* failing_job;
    const char* missing_input;
    bool usage_without_arguments;
};

const ToolCase kTools[] = {
    {PELVOR_IMAGETOOL, "pelvor-imagetool", "list /nonexistent/pelvor.iso",
     "/nonexistent/pelvor.iso", true},
    {PELVOR_MEDIATOOL, "pelvor-mediatool", "decode /nonexistent/pelvor.mkv",
     "/nonexistent/pelvor.mkv", true},
    {PELVOR_DVDTOOL, "pelvor-dvdtool", "titles /nonexistent/VIDEO_TS", "/nonexistent/VIDEO_TS",
     true},
    {PELVOR_BDTOOL, "pelvor-bdtool", "info /nonexistent/BDMV", "/nonexistent/BDMV", true},
    {PELVOR_BD_TITLE_WRITER, "pelvor-bd-title-writer", "/nonexistent/BDMV 0 90000 0x1011 0x1100",
     "/nonexistent/BDMV", true},
    {PELVOR_PROFILE_SELECTOR, "pelvor-profile-selector", "", "", false},
};

TEST(ToolExitStatus, HelpPrintsTheUsageOnStandardOutputAndSucceeds) {
    for (const ToolCase& tool : kTools) {
        SCOPED_TRACE(tool.name);
        const ToolRun run = RunTool(tool.tool, "--help");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out.rfind(std::string("usage: ") + tool.name, 0), 0u) << run.out;
        EXPECT_EQ(run.err, "");
    }
}

TEST(ToolExitStatus, UsageErrorsExitWithTwoAndTheUsageOnStandardError) {
    for (const ToolCase& tool : kTools) {
        SCOPED_TRACE(tool.name);
        const ToolRun wrong = RunTool(tool.tool, "--no-such-option a b c d e");
        EXPECT_EQ(wrong.status, 2);
        EXPECT_NE(wrong.err.find("usage: "), std::string::npos) << wrong.err;
        EXPECT_EQ(wrong.out, "");
        if (!tool.usage_without_arguments) continue;
        const ToolRun bare = RunTool(tool.tool, "");
        EXPECT_EQ(bare.status, 2);
        EXPECT_EQ(bare.err.rfind(std::string("usage: ") + tool.name, 0), 0u) << bare.err;
    }
}

TEST(ToolExitStatus, AFailedJobExitsWithOneNamingItsInput) {
    for (const ToolCase& tool : kTools) {
        if (*tool.failing_job == '\0') continue;
        SCOPED_TRACE(tool.name);
        const ToolRun run = RunTool(tool.tool, tool.failing_job);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(tool.missing_input), std::string::npos) << run.err;
    }
}

} // namespace tool_exit_status_test
} // namespace pelvor

#endif // PELVOR_MEDIATOOL
