// Every command-line tool as scripts meet it: --help succeeds with the usage on standard output,
// missing or wrong arguments exit with 2 and the usage on standard error, and a job that fails
// exits with 1 and names its input on standard error.
#ifdef PELVOR_MEDIATOOL

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/damaged_media.h"
#include "tests/media/demuxed_packets.h"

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

// Every media command reads a damaged file alike: damage that stops the demuxer ends each
// command's reading there and is logged, and what was read before it counts (0, as ffmpeg
// reads such a file); a file whose streams cannot be read fails everywhere (1).
TEST(ToolExitStatus, EveryMediaCommandGivesADamagedFileOneStatus) {
    const test::ScratchFolder scratch;
    const auto zeroed_middle = [](test::FileBytes& bytes) {
        const std::size_t middle = bytes.size() / 2;
        std::fill(bytes.begin() + long(middle),
                  bytes.begin() + long(std::min(bytes.size(), middle + 65536)), 0);
    };
    const struct {
        const char* name;
        std::filesystem::path file;
        std::function<void(test::FileBytes&)> damage;
        int status;
        const char* logged; // on standard error
    } cases[] = {
        {"Ogg, 64 KiB zeroed in the middle",
         test::MadeOnceByFfmpeg("tool-status-ogg-v1", "theora.ogg",
                                "-f lavfi -i testsrc=size=320x240:rate=25:duration=10 -f lavfi "
                                "-i sine=d=10 -c:v libtheora -q:v 5 -c:a libvorbis"),
         zeroed_middle, 0, "Damaged data at byte"},
        {"Matroska, 64 KiB zeroed in the middle",
         test::MadeOnceByFfmpeg("tool-status-mkv-v1", "mpeg4.mkv",
                                "-f lavfi -i testsrc=size=320x240:rate=25:duration=10 -f lavfi "
                                "-i sine=d=10 -c:v mpeg4 -q:v 5 -c:a mp2"),
         zeroed_middle, 0, ""},
        {"MP4, its sample tables zeroed",
         test::MadeOnceByFfmpeg("tool-status-mp4-v1", "mpeg4.mp4",
                                "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -f lavfi "
                                "-i sine=d=2 -c:v mpeg4 -c:a mp2"),
         [](test::FileBytes& bytes) {
             const std::string moov = "moov";
             const auto at = std::search(bytes.begin(), bytes.end(), moov.begin(), moov.end());
             std::fill(at + 100, std::min(at + 4000, bytes.end()), 0);
         },
         1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::FileBytes bytes = test::ReadFileBytes(c.file);
        c.damage(bytes);
        const fs::path damaged = scratch.path() / ("damaged" + c.file.extension().string());
        test::WriteFileBytes(damaged, bytes);
        for (const std::string command :
             {"decode", "demux", "packets", "convert 'video:codec=raw;audio:codec=raw'"}) {
            SCOPED_TRACE(command);
            const std::string output = command.rfind("convert", 0) == 0
                                           ? " " + test::Quote(scratch.path() / "copy.mkv")
                                           : "";
            const ToolRun run =
                RunTool(PELVOR_MEDIATOOL, command + " " + test::Quote(damaged) + output);
            EXPECT_EQ(run.status, c.status) << run.err;
            if (c.status == 0) {
                EXPECT_NE(run.err.find(c.logged), std::string::npos) << run.err;
            }
            if (c.status != 0) {
                EXPECT_NE(run.err.find(damaged.string()), std::string::npos) << run.err;
            }
        }
    }
}

// A command that opens its input several times (a probe reads the packets, then plays them;
// a conversion with chapters every so often probes first) says an MP4's index repair once.
TEST(ToolExitStatus, EachCommandSaysAnMp4IndexRepairOnce) {
    const test::ScratchFolder scratch;
    test::FileBytes bytes = test::ReadFileBytes(test::MadeOnceByFfmpeg(
        "tool-status-mp4-v1", "mpeg4.mp4",
        "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -f lavfi -i sine=d=2 -c:v mpeg4 "
        "-c:a mp2"));
    // The sound's third chunk lies past the file.
    const std::string sound_chunks = "stco";
    const auto video_chunks =
        std::search(bytes.begin(), bytes.end(), sound_chunks.begin(), sound_chunks.end());
    const auto chunks =
        std::search(video_chunks + 4, bytes.end(), sound_chunks.begin(), sound_chunks.end());
    ASSERT_NE(chunks, bytes.end());
    std::fill(chunks + 12 + 4 * 2, chunks + 12 + 4 * 3, 0xFF);
    const fs::path damaged = scratch.path() / "damaged.mp4";
    test::WriteFileBytes(damaged, bytes);
    const std::string copy = " " + test::Quote(scratch.path() / "copy.mkv");
    for (const std::string& command :
         {"probe " + test::Quote(damaged),
          "convert 'video:codec=raw;audio:codec=raw' " + test::Quote(damaged) + copy,
          "convert --chapters-every 1 'video:codec=raw;audio:codec=raw' " + test::Quote(damaged) +
              copy}) {
        SCOPED_TRACE(command);
        const ToolRun run = RunTool(PELVOR_MEDIATOOL, command);
        std::size_t said = 0;
        for (std::size_t at = 0;
             (at = run.err.find("past the end of the file", at)) != std::string::npos; ++at)
            ++said;
        EXPECT_EQ(said, 1u) << run.err;
    }
}

} // namespace tool_exit_status_test
} // namespace pelvor

#endif // PELVOR_MEDIATOOL
