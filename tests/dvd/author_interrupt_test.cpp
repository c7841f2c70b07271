// pelvor-dvdtool author stopped by Ctrl-C or SIGTERM once its first VOB holds bytes: the
// output folder is left exactly as it was (a disc authored before stays, a folder the run
// made goes) and the command exits 128 + the signal's number.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

#include "platform/process.h"
#include "tests/common/scratch_folder.h"
#include "tests/dvd/ffmpeg_made_media.h"

namespace pelvor::test {
namespace author_interrupt_test {

#ifdef PELVOR_DVDTOOL
// An 8 s PAL clip with stereo AC-3: long enough to be stopped while it is encoded.
fs::path Clip() {
    static const fs::path root = MakeMediaOnce("author_interrupt_v1", [](const fs::path& f) {
        return std::vector<std::string>{
            "ffmpeg -nostdin -y -v error -f lavfi -i "
            "'testsrc2=size=720x576:rate=25:duration=8,noise=alls=12:allf=t' -f lavfi -i "
            "sine=sample_rate=48000:duration=8 -ac 2 -c:v mpeg4 -q:v 2 -c:a ac3 " +
            Quote(f / "clip.mkv")};
    });
    return root / "clip.mkv";
}

// Every file and folder under `folder`, relative to it, with each file's bytes.
std::map<std::string, std::string> Tree(const fs::path& folder) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        tree[fs::relative(entry.path(), folder).string()] =
            entry.is_directory() ? "folder" : std::string(std::istreambuf_iterator<char>(in), {});
    }
    return tree;
}

// True once a VTS_01_1.VOB under `folder` holds bytes; false when none did within a minute.
bool WaitForVobBytes(const fs::path& folder) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < give_up) {
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(folder, error))
            if (entry.path().filename() == "VTS_01_1.VOB" && fs::file_size(entry.path(), error) > 0)
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST(AuthorInterrupt, TheSignalLeavesTheOutputFolderAsItWasAndSetsTheExitStatus) {
    const struct {
        const char* name;
        int signal;
        bool disc_before; // OUT_DIR holds a VIDEO_TS folder; else OUT_DIR is missing
    } cases[] = {{"Ctrl-C over an earlier disc", SIGINT, true},
                 {"SIGTERM into a new folder", SIGTERM, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        const fs::path out = scratch / "out";
        if (c.disc_before) {
            fs::create_directories(out / "VIDEO_TS");
            std::ofstream(out / "VIDEO_TS" / "VIDEO_TS.IFO") << "the disc authored before";
        }
        const std::map<std::string, std::string> before = Tree(scratch.path());
        const fs::path log =
            scratch.path().parent_path() / (scratch.path().filename().string() + ".author.log");
        const std::optional<platform::ProcessId> author = platform::StartProcess(
            {"sh", "-c",
             "exec " + std::string(PELVOR_DVDTOOL) + " author " + Quote(out) + " " + Quote(Clip()) +
                 " >" + Quote(log) + " 2>&1"});
        ASSERT_TRUE(author);
        EXPECT_TRUE(WaitForVobBytes(scratch.path()));
        ASSERT_EQ(::kill(*author, c.signal), 0);
        EXPECT_EQ(platform::WaitForProcessExit(*author), 128 + c.signal);
        std::ifstream in(log);
        const std::string output{std::istreambuf_iterator<char>(in), {}};
        fs::remove(log);
        EXPECT_NE(output.find("was not authored: interrupted"), std::string::npos) << output;
        EXPECT_EQ(Tree(scratch.path()), before);
    }
}
#endif

} // namespace author_interrupt_test
} // namespace pelvor::test
