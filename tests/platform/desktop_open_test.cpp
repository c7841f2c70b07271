#include "platform/desktop_open.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

#include "tests/common/scratch_folder.h"

namespace pelvor::platform {
namespace desktop_open_test {

// Puts a stand-in "xdg-open" that records its argument first on PATH. The record appears
// whole (renamed into place), so a test polling for it never reads it half written.
class DesktopOpenTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        const std::filesystem::path opener = scratch_.Write(
            "bin/xdg-open",
            "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.part\" && mv \"$0.part\" \"$0.called\"\n");
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
        setenv("PATH", ((scratch_ / "bin").string() + ":" + saved_path_).c_str(), 1);
    }
    void TearDown() override { setenv("PATH", saved_path_.c_str(), 1); }

    // The argument the stand-in was called with, once it has run.
    std::string OpenedTarget() const {
        const std::filesystem::path record = scratch_ / "bin/xdg-open.called";
        for (int i = 0; i < 500 && !std::filesystem::exists(record); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream file(record);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    test::ScratchFolder scratch_;
    std::string saved_path_;
};

TEST_F(DesktopOpenTest, HandsTheTargetToTheOpener) {
    EXPECT_TRUE(OpenWithDesktop("/home/u/My Files/report.pdf"));
    EXPECT_EQ(OpenedTarget(), "/home/u/My Files/report.pdf");
}

TEST_F(DesktopOpenTest, RefusesAnEmptyTargetAndAMissingOpener) {
    EXPECT_FALSE(OpenWithDesktop(""));
    setenv("PATH", (scratch_ / "nothing-here").c_str(), 1);
    EXPECT_FALSE(OpenWithDesktop("/tmp"));
}

} // namespace desktop_open_test
} // namespace pelvor::platform
