// The background measuring of listed objects on trees made by the test: sums against find,
// each object measured once whatever the order its jobs run in, folders measuring until
// everything below is, and walks that stay out of links, FIFOs and kernel views.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/app_shell/shell_measuring_fixture.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"

namespace pelvor::test {
namespace shell_measuring_test {

namespace fs = std::filesystem;

// What find counts as a folder's files, links not followed. Asked before any job runs, so
// that no worker thread is about while the test forks.
std::int64_t FindSum(const fs::path& folder) {
    const Result found = RunPeer("find " + Quote(folder) + " -type f -printf '%s\\n'");
    EXPECT_EQ(found.Status, 0) << found.Output;
    std::int64_t sum = 0;
    std::istringstream lines(found.Output);
    for (std::int64_t size = 0; lines >> size;)
        sum += size;
    return sum;
}

class ShellObjectMeasuring : public testing::Test {
protected:
    ShellObjectMeasuring()
        : prober_(std::make_shared<ThreadSafeProber>(std::map<std::string, TMediaProbeAnswer>{
              {"song.mp3", {TMediaProbeAnswer::Measured, 200, 1}},
              {"talk.mp3", {TMediaProbeAnswer::Measured, 50, 1}},
              {"slow.mp3", {TMediaProbeAnswer::Measured, 10, 1}},
              {"silent.mp3", {TMediaProbeAnswer::Measured, 90, 0}},
          })),
          shell_(prober_) {}

    std::string Path(const std::string& relative) const { return dir_.file(relative); }
    void Write(const std::string& name, std::size_t size) {
        dir_.Write(name, std::string(size, 'x'));
    }

    // Nested folders with media files, a hidden file, a link back up, a link into /proc and
    // a FIFO.
    void MakeTree() {
        Write("a/one.bin", 100);
        Write("a/.hidden", 7);
        Write("a/song.mp3", 3000);
        Write("a/b/two.bin", 2000);
        Write("a/b/talk.mp3", 500);
        Write("a/b/c/three.bin", 30);
        Write("a/b/c/silent.mp3", 40);
        Write("d/four.bin", 400);
        fs::create_directory_symlink("..", dir_ / "a/b/loop");
        fs::create_directory_symlink("/proc", dir_ / "a/proc");
        ASSERT_EQ(mkfifo(Path("a/b/fifo").c_str(), 0600), 0);
    }

    ScratchFolder dir_;
    std::shared_ptr<ThreadSafeProber> prober_;
    ShellHolderScope shell_;
};

TEST_F(ShellObjectMeasuring, FolderSumsEqualTheFilesBelowThem) {
    MakeTree();
    std::map<std::string, std::int64_t> expected;
    for (const char* folder : {"a", "a/b", "a/b/c"})
        expected[folder] = FindSum(dir_ / folder);
    TShellObjectSizeParser& a = shell_.List(Path("a"));
    ASSERT_TRUE(shell_.WaitUntilParsed(a));

    TShellInfoHolder& holder = shell_.Holder();
    for (const char* folder : {"a", "a/b", "a/b/c"}) {
        const TShellObjectSizeParser* parser = holder.FindParser(Path(folder));
        ASSERT_NE(parser, nullptr) << folder;
        EXPECT_TRUE(parser->Parsed()) << folder;
        EXPECT_TRUE(parser->IsFolder()) << folder;
        EXPECT_EQ(parser->Size(), expected[folder]) << folder;
    }
    // Playing time of audio lasting over a second; a file without audio streams adds none.
    EXPECT_DOUBLE_EQ(a.Duration(), 250);
    EXPECT_DOUBLE_EQ(holder.FindParser(Path("a/b"))->Duration(), 50);
    EXPECT_DOUBLE_EQ(holder.FindParser(Path("a/b/c"))->Duration(), 0);

    // Links to folders and the FIFO are objects of no size, never entered or opened.
    for (const char* other : {"a/b/loop", "a/proc", "a/b/fifo"}) {
        const TShellObjectSizeParser* parser = holder.FindParser(Path(other));
        ASSERT_NE(parser, nullptr) << other;
        EXPECT_EQ(parser->Size(), 0) << other;
        EXPECT_EQ(parser->Count(), 0u) << other;
    }
    EXPECT_TRUE(holder.FindParser(Path("a/b/loop"))->IsFolder());
    EXPECT_FALSE(holder.FindParser(Path("a/b/fifo"))->IsFolder());
    // Ancestors were made for the path, "/" being the root of all.
    EXPECT_EQ(holder.FindParser("/"), &holder.Root());
    EXPECT_EQ(holder.FindParser(Path("a/b/../b/")), holder.FindParser(Path("a/b")));
    EXPECT_EQ(holder.AddShellEntry("relative/path", nullptr, true), nullptr);
}

TEST_F(ShellObjectMeasuring, FourWorkersMeasureEachObjectOnce) {
    for (const char* folder : {"w", "x", "y", "z"})
        for (const char* sub : {"", "/s1", "/s1/t", "/s2"}) {
            const std::string at = std::string("top/") + folder + sub;
            Write(at + "/song.mp3", 1000);
            Write(at + "/data.bin", 123);
        }
    std::map<std::string, std::int64_t> expected;
    for (const char* folder : {"top", "top/w", "top/x/s2", "top/z/s1"})
        expected[folder] = FindSum(dir_ / folder);
    // Rows listed deepest first, then their folders, then the whole tree: every job after
    // the first finds some of its content measured or being measured by another.
    std::vector<TShellObjectSizeParser*> listed;
    for (const char* relative : {"top/w/s1/t/song.mp3", "top/x/s2", "top/w/s1", "top/y", "top/w",
                                 "top/x", "top", "top/z", "top/z/s1/t", "top/y/s1/data.bin"})
        listed.push_back(&shell_.List(Path(relative)));
    TShellObjectSizeParser& top = *listed[6];
    ASSERT_TRUE(shell_.WaitUntil([&] {
        return std::ranges::all_of(listed, [](auto* parser) { return parser->Parsed(); });
    }));

    EXPECT_EQ(top.Size(), expected["top"]);
    EXPECT_EQ(top.Size(), 16 * 1123);
    EXPECT_DOUBLE_EQ(top.Duration(), 16 * 200.0);
    for (const char* folder : {"top/w", "top/x/s2", "top/z/s1"})
        EXPECT_EQ(shell_.Holder().FindParser(Path(folder))->Size(), expected[folder]) << folder;
    EXPECT_EQ(prober_->Calls("song.mp3"), 16);
}

TEST_F(ShellObjectMeasuring, AFolderMeasuresUntilEveryFileBelowItIsMeasured) {
    Write("a/b/slow.mp3", 60);
    Write("a/b/two.bin", 2000);
    Write("a/z.bin", 5);
    prober_->HeldName = "slow.mp3";
    TShellObjectSizeParser& a = shell_.List(Path("a"));
    ASSERT_TRUE(prober_->Entered.Wait(60000));

    // The walk of "a" is held inside "a/b"; a file listed meanwhile is measured by a job of
    // its own, and "a/b" listed now is left to the walk that holds it.
    TShellObjectSizeParser& z = shell_.List(Path("a/z.bin"));
    TShellObjectSizeParser& b = shell_.List(Path("a/b"));
    ASSERT_TRUE(shell_.WaitUntilParsed(z));
    EXPECT_EQ(z.Size(), 5);
    EXPECT_FALSE(b.Parsed());
    EXPECT_FALSE(a.Parsed());

    prober_->Release();
    ASSERT_TRUE(shell_.WaitUntilParsed(a));
    EXPECT_TRUE(b.Parsed());
    EXPECT_EQ(b.Size(), 2060);
    EXPECT_EQ(a.Size(), 2065);
    EXPECT_DOUBLE_EQ(a.Duration(), 10);
    EXPECT_EQ(prober_->Calls("slow.mp3"), 1);
    EXPECT_TRUE(shell_.WaitUntil([&] { return shell_.Updated.contains(&a); }));
}

TEST_F(ShellObjectMeasuring, AFolderMadeAsAnAncestorIsMeasuredOnceListed) {
    Write("a/b/two.bin", 2000);
    Write("a/one.bin", 100);
    TShellObjectSizeParser& two = shell_.List(Path("a/b/two.bin"));
    ASSERT_TRUE(shell_.WaitUntilParsed(two));
    TShellObjectSizeParser* a = shell_.Holder().FindParser(Path("a"));
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->Parsed()); // only part of its content is known

    EXPECT_EQ(&shell_.List(Path("a")), a);
    ASSERT_TRUE(shell_.WaitUntilParsed(*a));
    EXPECT_EQ(a->Size(), 2100);
    EXPECT_EQ(shell_.Holder().FindParser(Path("a/b"))->Size(), 2000);
}

TEST_F(ShellObjectMeasuring, KernelViewsAreNeverEntered) {
    for (const char* folder : {"/proc", "/sys", "/dev"}) {
        TShellObjectSizeParser& parser = shell_.List(folder);
        ASSERT_TRUE(shell_.WaitUntilParsed(parser)) << folder;
        EXPECT_EQ(parser.Size(), 0) << folder;
        EXPECT_EQ(parser.Count(), 0u) << folder;
    }
}

} // namespace shell_measuring_test
} // namespace pelvor::test
