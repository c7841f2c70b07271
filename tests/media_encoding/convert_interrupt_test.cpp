// pelvor-mediatool convert stopped by Ctrl-C or SIGTERM once its output holds bytes: the
// output's folder is left as it was (no partial file, no spill file, no claimed name) and the
// command exits 128 + the signal's number.
#ifdef PELVOR_MEDIATOOL

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

#include "platform/process.h"
#include "tests/common/made_once.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"
#include "tests/media/media_fixtures.h"

namespace pelvor::test {
namespace convert_interrupt_test {

namespace fs = std::filesystem;

// 30 s of noisy pictures with sound: long enough to be stopped while it is encoded.
fs::path Clip() {
    const fs::path root = fs::path(PELVOR_BINARY_DIR) / "tests" / "convert-interrupt-v1";
    MakeOnceUnderLock(root, [](const fs::path& where) {
        fs::create_directories(where);
        PeerOutput("ffmpeg -nostdin -y -v error -f lavfi -i "
                   "'testsrc2=size=640x480:rate=25:duration=30,noise=alls=12:allf=t' -f lavfi "
                   "-i sine=sample_rate=48000:duration=30 -c:v mpeg4 -q:v 2 -c:a ac3 " +
                   Quote(where / "clip.mkv"));
        std::ofstream(where / "complete") << "convert interrupt\n";
    });
    return root / "clip.mkv";
}

// True once a file in `folder` holds bytes; false when none did within a minute.
bool WaitForWrittenBytes(const fs::path& folder) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < give_up) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error))
            if (fs::file_size(entry.path(), error) > 0 && !error) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST(ConvertInterrupt, TheSignalRemovesWhatTheJobWroteAndSetsTheExitStatus) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        ScratchFolder scratch;
        const fs::path out = scratch / "out";
        fs::create_directories(out);
        const fs::path log = scratch / "convert.log";
        const std::optional<platform::ProcessId> convert = platform::StartProcess(
            {"sh", "-c",
             "exec " + std::string(PELVOR_MEDIATOOL) +
                 " convert 'video:codec=mpeg4,b=4000000;audio:codec=ac3' " + Quote(Clip()) + " " +
                 Quote(out / "converted.mkv") + " >" + Quote(log) + " 2>&1"});
        ASSERT_TRUE(convert);
        EXPECT_TRUE(WaitForWrittenBytes(out));
        ASSERT_EQ(::kill(*convert, signal), 0);
        EXPECT_EQ(platform::WaitForProcessExit(*convert), 128 + signal);
        std::ifstream in(log);
        const std::string output{std::istreambuf_iterator<char>(in), {}};
        EXPECT_NE(output.find("was not converted: interrupted"), std::string::npos) << output;
        EXPECT_TRUE(fs::is_empty(out));
    }
}

} // namespace convert_interrupt_test
} // namespace pelvor::test

#endif
