// Our tools' commands answered in the test process (tests/common/tools_in_process.h) give what
// the tool's own process gives: the same status and the same output, standard output and error
// together, over a table of each tool's commands; and they leave the process's registrations,
// log level, signal mask and threads as they found them.
#if defined(PELVOR_MEDIATOOL) && defined(PELVOR_DVDTOOL) && defined(PELVOR_IMAGETOOL)

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "media/conversion/video_converter.h"
#include "media/demux/dvd_input_format.h"
#include "media/still_picture_loader.h"
#include "media/streams/multimedia_interfaces.h"
#include "picture/loaders/image_loaders.h"
#include "tests/common/peer_tools.h"
#include "tests/common/recording_log.h"
#include "tests/common/scratch_folder.h"
#include "tests/common/tools_in_process.h"
#include "tests/media/media_fixtures.h"

extern "C" {
#include <libavutil/log.h>
}

namespace pelvor {
namespace tools_in_process_test {

namespace fs = std::filesystem;

std::string Command(const char* tool, const std::string& arguments) {
    return std::string(tool) + " " + arguments;
}

int ThreadCount() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    return -1;
}

// The first half of `from`: its demuxer meets the end of the data in the middle of a stream.
fs::path CutCopy(const fs::path& from, const fs::path& to) {
    std::ifstream in(from, std::ios::binary);
    std::vector<char> bytes(fs::file_size(from) / 2);
    in.read(bytes.data(), std::streamsize(bytes.size()));
    std::ofstream(to, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return to;
}

// FFmpeg names the object a line comes from by its address, which no two processes share.
std::string WithoutAddresses(const std::string& output) {
    static const std::regex address(" @ 0x[0-9a-f]+\\]");
    return std::regex_replace(output, address, " @ address]");
}

TEST(ToolsInProcess, AnswerAsTheToolsOwnProcess) {
    const test::MediaFixtures& media = test::Fixtures();
    const test::ScratchFolder scratch;
    const std::string cut = test::Quote(CutCopy(media.mkv, scratch / "cut.mkv"));
    scratch.Write("source/a.txt", "first file\n");
    scratch.Write("source/folder/b.txt", std::string(5000, 'b'));
    const std::string vob = test::Quote(scratch / "menu.vob");
    const std::string iso = test::Quote(scratch / "source.iso");
    const fs::path converted = scratch / "out.wav";
    // In order: a row may read what one before it wrote. A conversion names its output anew
    // where the file is there already, so the file it writes goes before each run.
    const struct {
        std::string command;
        fs::path written;
    } rows[] = {
        {Command(PELVOR_MEDIATOOL, "--help"), {}},
        {Command(PELVOR_MEDIATOOL, "probe"), {}}, // usage error
        {Command(PELVOR_MEDIATOOL, "probe " + test::Quote(media.mkv)), {}},
        {Command(PELVOR_MEDIATOOL, "packets " + test::Quote(media.mkv)), {}}, // much output
        {Command(PELVOR_MEDIATOOL, "decode " + cut), {}},                     // both streams
        {Command(PELVOR_MEDIATOOL, "decode '/nonexistent/pelvor.mkv'"), {}},  // failing
        // RunPeer's own 2>&1 follows the shell's 2>/dev/null: the error still reaches the output
        {Command(PELVOR_MEDIATOOL, "decode '/nonexistent/pelvor.mkv' 2>/dev/null"), {}},
        {Command(PELVOR_MEDIATOOL, "convert \"ar=22050,codec=pcm_s16le\" " +
                                       test::Quote(media.wav) + " " + test::Quote(converted)),
         converted},
        {Command(PELVOR_DVDTOOL, "menu sample"), {}},
        {Command(PELVOR_DVDTOOL, "empty-vob pal " + vob), {}},
        {Command(PELVOR_DVDTOOL, "nav " + vob), {}},
        {Command(PELVOR_DVDTOOL, "titles '/nonexistent/VIDEO_TS'"), {}},
        {Command(PELVOR_DVDTOOL, "plan " + test::Quote(media.mkv)), {}},
        {Command(PELVOR_IMAGETOOL, "write " + iso + " " + test::Quote(scratch / "source")), {}},
        {Command(PELVOR_IMAGETOOL, "list " + iso), {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command);
        fs::remove(row.written);
        const test::Result process = test::RunPeerProcess(row.command);
        const int started = test::ToolRuns().Started;
        const int answered = test::ToolRuns().InProcess;
        fs::remove(row.written);
        const test::Result in_process = test::RunPeer(row.command);
        EXPECT_EQ(test::ToolRuns().Started, started);
        EXPECT_EQ(test::ToolRuns().InProcess, answered + 1);
        EXPECT_EQ(in_process.Status, process.Status);
        EXPECT_EQ(WithoutAddresses(in_process.Output), WithoutAddresses(process.Output));
    }
}

TEST(ToolsInProcess, LeaveTheProcessAsTheyFoundIt) {
    const test::MediaFixtures& media = test::Fixtures();
    const test::ScratchFolder scratch;
    const test::RecordingLog log;
    RegisterPictureLoaders();
    std::vector<const TZELImageLoader*> loaders;
    for (const auto& loader : ImageLoaders())
        loaders.push_back(loader.get());
    const int level = av_log_get_level();
    av_log_set_level(AV_LOG_WARNING);
    const auto adapter = InputFileAdapter();
    const auto authoring = ConverterAuthoring();
    const TDvdDemuxerImplementation demuxer = DvdDemuxerImplementation();
    sigset_t mask_before, mask_after;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask_before);
    const int threads = ThreadCount();

    for (const std::string& command : {
             Command(PELVOR_MEDIATOOL, "decode " + test::Quote(media.mkv)),
             Command(PELVOR_MEDIATOOL, "convert codec=pcm_s16le " + test::Quote(media.wav) + " " +
                                           test::Quote(scratch / "out.wav")),
             Command(PELVOR_DVDTOOL, "plan " + test::Quote(media.mkv)),
             Command(PELVOR_DVDTOOL, "encode --target-mb 1 " + test::Quote(scratch / "out.vob") +
                                         " " + test::Quote(media.mkv)),
         })
        EXPECT_EQ(test::RunPeer(command).Status, 0) << command;

    EXPECT_EQ(GlobalLogTarget(), &log);
    EXPECT_TRUE(log.Lines().empty());
    std::vector<const TZELImageLoader*> loaders_after;
    for (const auto& loader : ImageLoaders())
        loaders_after.push_back(loader.get());
    EXPECT_EQ(loaders_after, loaders);
    EXPECT_EQ(av_log_get_level(), AV_LOG_WARNING);
    EXPECT_EQ(InputFileAdapter(), adapter);
    EXPECT_EQ(ConverterAuthoring(), authoring);
    EXPECT_EQ(DvdDemuxerImplementation().probe, demuxer.probe);
    EXPECT_EQ(DvdDemuxerImplementation().create, demuxer.create);
    pthread_sigmask(SIG_SETMASK, nullptr, &mask_after);
    EXPECT_EQ(sigismember(&mask_after, SIGINT), sigismember(&mask_before, SIGINT));
    EXPECT_EQ(sigismember(&mask_after, SIGTERM), sigismember(&mask_before, SIGTERM));
    EXPECT_EQ(ThreadCount(), threads);
    av_log_set_level(level);
    ClearImageLoaders();
}

// What a shell would do more with than hand over its words starts a process; so does every
// command of a tool while PELVOR_TOOLS_IN_PROCESS is "0".
TEST(ToolsInProcess, StartAProcessWhereTheShellIsNeeded) {
    const std::string usage = Command(PELVOR_MEDIATOOL, "--help");
    for (const std::string& command :
         {usage + " 2>&1", "exec " + usage, "LC_ALL=C " + usage, usage + " | head -1"}) {
        const int started = test::ToolRuns().Started;
        const int answered = test::ToolRuns().InProcess;
        EXPECT_EQ(test::RunPeer(command).Status, 0) << command;
        EXPECT_EQ(test::ToolRuns().Started, started + 1) << command;
        EXPECT_EQ(test::ToolRuns().InProcess, answered) << command;
    }
    const test::ScopedEnvironmentValue as_processes("PELVOR_TOOLS_IN_PROCESS", "0");
    const int started = test::ToolRuns().Started;
    EXPECT_EQ(test::RunPeer(usage).Status, 0);
    EXPECT_EQ(test::ToolRuns().Started, started + 1);
}

TEST(ToolsInProcess, TakeOnlyWordsTheShellHandsOverAsWritten) {
    using Words = std::vector<std::string>;
    const struct {
        const char* command;
        std::optional<Words> words;
    } cases[] = {
        {"tool a 'b c'  d", Words{"tool", "a", "b c", "d"}},
        {"tool 'a'b'' '' x=1,2:3", Words{"tool", "ab", "", "x=1,2:3"}},
        {"tool 'it''s'", Words{"tool", "its"}},
        {"tool 'unclosed", std::nullopt},
        {"tool \"a;b c\" d\"e\"", Words{"tool", "a;b c", "de"}},
        {"tool a 2>/dev/null", Words{"tool", "a"}},
        {"tool \"$HOME\"", std::nullopt},
        {"tool \"a`b`\"", std::nullopt},
        {"tool \"a\\b\"", std::nullopt},
        {"tool \"unclosed", std::nullopt},
        {"tool 2>/dev/null a", std::nullopt},
        {"tool a\\ b", std::nullopt},
        {"tool $HOME", std::nullopt},
        {"tool *.vob", std::nullopt},
        {"tool a >out", std::nullopt},
        {"tool a; rm b", std::nullopt},
        {"tool a && b", std::nullopt},
        {"tool ~/a", std::nullopt},
        {"tool a #comment", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(test::PlainShellWords(c.command), c.words) << c.command;
}

} // namespace tools_in_process_test
} // namespace pelvor

#endif
