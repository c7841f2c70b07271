// Fit states of measured objects against projects of each kind, with the fake prober.
#include <gtest/gtest.h>

#include "app/shell_fit_state.h"
#include "storage/entry_table_room.h"
#include "tests/app/project_fixture.h"
#include "tests/app_shell/shell_measuring_fixture.h"

namespace pelvor::test {
namespace shell_fit_state_test {

constexpr std::int64_t kEightyMinutes = 80 * 60;

class ShellFitState : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        shell_ = std::make_unique<ShellHolderScope>(std::make_shared<ThreadSafeProber>(
            std::map<std::string, TMediaProbeAnswer>{{"song.mp3", Measured(300, 1)}}));
        song_ = Source("music/song.mp3", 5000);
        text_ = Source("music/notes.txt", 1000);
    }
    void TearDown() override {
        shell_.reset();
        ProjectTest::TearDown();
    }

    const TShellObjectSizeParser* Measure(const std::string& path) {
        TShellObjectSizeParser& parser = shell_->List(path);
        EXPECT_TRUE(shell_->WaitUntilParsed(parser));
        return &parser;
    }

    std::unique_ptr<ShellHolderScope> shell_;
    std::string song_, text_;
};

TEST_F(ShellFitState, StatesFollowTheProjectAndTheRoomItLeaves) {
    const std::string folder = (source_ / "music").string();
    struct Case {
        const char* What;
        std::uint8_t Mode;
        const std::string& Object;
        std::int64_t Free;
        std::function<void(TPelvorProject&)> Fill;
        TShellFitState Expected;
    };
    const std::function<void(TPelvorProject&)> nothing = [](TPelvorProject&) {};
    // notes.txt (1,000 bytes) in one sector; song.mp3 (5,000 bytes) in three.
    // Their entries take what the image layout's rule gives names of their length.
    const std::int64_t kFileOnDisc = 2048 + FileTableBytesAtMost(std::string("notes.txt").size());
    const std::int64_t kFolderOnDisc = 4 * 2048 +
                                       FileTableBytesAtMost(std::string("song.mp3").size()) +
                                       FileTableBytesAtMost(std::string("notes.txt").size()) +
                                       FolderTableBytesAtMost(std::string("music").size());
    const Case cases[] = {
        {"audio file already in the project", PM_AudioCD, song_, kEightyMinutes,
         [this](TPelvorProject& p) { p.RootDir().NewFile(0, nullptr, song_).Duration = 300; },
         SFS_Present},
        {"audio file, fresh audio CD", PM_AudioCD, song_, kEightyMinutes, nothing, SFS_Fits},
        {"exactly the time left", PM_AudioCD, song_, 300, nothing, SFS_Fits},
        {"more than the time left", PM_AudioCD, song_, 299, nothing, SFS_TooBig},
        {"text file, audio CD", PM_AudioCD, text_, kEightyMinutes, nothing, SFS_NoAudio},
        {"folder with audio, audio CD", PM_AudioCD, folder, kEightyMinutes, nothing, SFS_Fits},
        {"text file, MP3 project", PM_MP3, text_, 1 << 30, nothing, SFS_NoAudio},
        {"audio file, full MP3 project", PM_MP3, song_, 100, nothing, SFS_TooBig},
        {"capacity not known yet", PM_AudioCD, song_, -1, nothing, SFS_Measuring},
        // A file takes whole sectors on a disc, and room for its entries; a folder, its
        // files and its own entries.
        {"data file in the room left", PM_Data, text_, kFileOnDisc, nothing, SFS_Fits},
        {"data file one byte more than the room left", PM_Data, text_, kFileOnDisc - 1, nothing,
         SFS_TooBig},
        {"data folder in the room left", PM_Data, folder, kFolderOnDisc, nothing, SFS_Fits},
        {"data folder one byte more than the room left", PM_Data, folder, kFolderOnDisc - 1,
         nothing, SFS_TooBig},
        {"folder already in the project", PM_Data, folder, 1 << 30,
         [&folder](TPelvorProject& p) { p.RootDir().NewFolder(0, nullptr, folder); }, SFS_Present},
    };
    for (const Case& c : cases) {
        project_->Clear();
        project_->SetProjectMode(c.Mode);
        c.Fill(*project_);
        EXPECT_EQ(ComputeFitState(Measure(c.Object), c.Free, *project_), c.Expected) << c.What;
    }
    EXPECT_EQ(ComputeFitState(nullptr, kEightyMinutes, *project_), SFS_NoParser);
}

TEST_F(ShellFitState, AnObjectStillMeasuringReadsMeasuring) {
    project_->SetProjectMode(PM_Data);
    // Made as the ancestor of a listed file, the folder has no job until it is listed.
    Measure(song_);
    const TShellObjectSizeParser* folder =
        shell_->Holder().FindParser((source_ / "music").string());
    EXPECT_EQ(ComputeFitState(folder, 1 << 30, *project_), SFS_Measuring);
}

TEST(ShellFitHints, FoldersAndFilesAreWordedApart) {
    EXPECT_EQ(ShellFitHint(SFS_TooBig, true),
              "This folder (including subfolders) is too big to fit in current project");
    EXPECT_EQ(ShellFitHint(SFS_TooBig, false), "This file is too big to fit in current project");
    EXPECT_EQ(ShellFitHint(SFS_Present, true), ShellFitHint(SFS_Present, false));
}

} // namespace shell_fit_state_test
} // namespace pelvor::test
