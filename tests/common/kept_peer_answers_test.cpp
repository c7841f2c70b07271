// A kept peer answer stands only for the same question about the same bytes: other bytes, another
// question or what is not a regular file run the peer again, and a failing run keeps nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "tests/common/kept_peer_answers.h"
#include "tests/common/kept_peer_run.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"

namespace pelvor::test {
namespace kept_peer_answers_test {

namespace fs = std::filesystem;

// Asks `question` about `input` through a peer that answers with its run count.
class CountingPeer {
public:
    std::string Ask(const std::string& question, const fs::path& input) {
        const std::string command =
            "question " + tag_ + " " + question + " '" + input.string() + "'";
        return KeptPeerAnswer("sh", command, {input}, [this] {
            return Result{0, "answer " + std::to_string(++runs_)};
        });
    }
    int runs() const { return runs_; }

private:
    // Keys of other test runs in the same tree stay apart.
    std::string tag_ = std::to_string(getpid()) + "-" + std::to_string(std::random_device()()) +
                       "-" + std::to_string(std::random_device()());
    int runs_ = 0;
};

TEST(KeptPeerAnswers, SameQuestionOfSameBytesRunsThePeerOnce) {
    ScratchFolder folder;
    const fs::path first = folder.Write("a/clip.bin", "bytes");
    const fs::path copy = folder.Write("b/clip.bin", "bytes");
    const fs::path other = folder.Write("c/clip.bin", "other bytes");
    CountingPeer peer;
    const std::string answer = peer.Ask("streams", first);
    struct Row {
        const char* name;
        std::string question;
        fs::path input;
        bool runs;
    };
    const Row rows[] = {
        {"asked again", "streams", first, false},
        {"same bytes elsewhere", "streams", copy, false},
        {"other bytes", "streams", other, true},
        {"other question", "frames", first, true},
        {"a folder", "streams", folder.path() / "a", true},
        {"a folder again", "streams", folder.path() / "a", true},
        {"a text too long for a file name", "streams", std::string(5000, 'x'), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int before = peer.runs();
        const std::string got = peer.Ask(row.question, row.input);
        EXPECT_EQ(peer.runs() - before, row.runs ? 1 : 0);
        if (!row.runs) {
            EXPECT_EQ(got, answer);
        }
    }
}

TEST(KeptPeerAnswers, ChangedBytesAtTheSamePathRunThePeerAgain) {
    ScratchFolder folder;
    const fs::path file = folder.Write("clip.bin", "before");
    CountingPeer peer;
    const std::string before = peer.Ask("streams", file);
    folder.Write("clip.bin", "after");
    EXPECT_NE(peer.Ask("streams", file), before);
    EXPECT_EQ(peer.runs(), 2);
}

TEST(KeptPeerAnswers, FailingRunKeepsNothing) {
    ScratchFolder folder;
    const fs::path file = folder.Write("clip.bin", "bytes");
    const std::string command =
        "question failing " + std::to_string(getpid()) + " '" + file.string() + "'";
    int runs = 0;
    const auto failing = [&runs] { return Result{1, "failed " + std::to_string(++runs)}; };
    const auto raising = [&runs]() -> Result {
        ++runs;
        throw std::runtime_error("peer failed");
    };
    EXPECT_EQ(KeptPeerAnswer("sh", command, {file}, failing), "failed 1");
    EXPECT_THROW(KeptPeerAnswer("sh", command, {file}, raising), std::runtime_error);
    EXPECT_EQ(KeptPeerAnswer("sh", command, {file}, failing), "failed 3");
}

// A run kept through `KeptPeerRun` comes back with its status: a failing one with the peer's
// own (and runs again when asked again), a kept answer with 0.
TEST(KeptPeerAnswers, KeptRunsCarryTheirStatus) {
    ScratchFolder folder;
    const fs::path input = folder.Write("clip.bin", "bytes");
    const std::string runs = folder.file("runs"); // a line for each run of the peer
    struct Row {
        const char* name;
        int exit;
        int runs;
    };
    const Row rows[] = {
        {"failing", 3, 1},
        {"failing again", 3, 2},
        {"succeeding", 0, 3},
        {"succeeding again", 0, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Result result = KeptPeerRun("sh",
                                          "echo run >> '" + runs + "'; cat '" + input.string() +
                                              "'; exit " + std::to_string(row.exit),
                                          {input});
        EXPECT_EQ(result.Status, row.exit);
        EXPECT_EQ(result.Output, "bytes");
        const std::string ran = FileContent(runs);
        EXPECT_EQ(std::count(ran.begin(), ran.end(), '\n'), row.runs);
    }
}

} // namespace kept_peer_answers_test
} // namespace pelvor::test
