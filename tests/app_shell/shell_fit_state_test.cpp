// Fit states of measured objects against projects of each kind, with the fake prober.
#include <gtest/gtest.h>

#include "app/shell_fit_state.h"
#include "foundation/pelvor_settings.h"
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
    // notes.txt (1,000 bytes) in one sector; song.mp3 (5,000 bytes) in three. What their
    // entries add is judged against the layout in ShellFitStateFollowsTheLayout.
    const std::int64_t kFileData = 2048, kFolderData = 4 * 2048;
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
        // A file takes whole sectors on a disc; a folder, its files' and its own tables'.
        {"data file in the room left", PM_Data, text_, 1 << 20, nothing, SFS_Fits},
        {"data file, a byte less than its data", PM_Data, text_, kFileData - 1, nothing,
         SFS_TooBig},
        {"data folder in the room left", PM_Data, folder, 1 << 20, nothing, SFS_Fits},
        {"data folder, a byte less than its data", PM_Data, folder, kFolderData - 1, nothing,
         SFS_TooBig},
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

// The state follows what the image layout gives the object in the file systems the project
// writes, as the capacity bar measures it: never "too big" for what fits in the room it takes
// once added (the bar's figure), and "too big" for a room a few hundredths smaller (a bound
// counting data alone would be far off).
TEST_F(ShellFitState, ShellFitStateFollowsTheLayout) {
    for (int i = 0; i < 300; ++i)
        Source("many/f" + std::to_string(10000 + i) + ".txt", 100);
    for (int i = 0; i < 40; ++i)
        Source("many/sub/a rather long name of a file number " + std::to_string(i) + ".txt", 3000);
    const std::string many = (source_ / "many").string();
    const struct {
        const char* Name;
        const std::string& Object;
        bool Iso, Joliet, Udf;
    } cases[] = {
        {"folder, ISO 9660 and Joliet", many, true, true, false},
        {"folder, ISO 9660, Joliet and UDF", many, true, true, true},
        {"folder, ISO 9660 alone", many, true, false, false},
        {"folder, ISO 9660 and UDF", many, true, false, true},
        {"file, ISO 9660, Joliet and UDF", text_, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        project_->Clear();
        project_->SetProjectMode(PM_Data);
        TPelvorSettings& settings = project_->Settings();
        settings.Be_IncludeIsoFs = c.Iso;
        settings.Be_IncludeJolietFs = c.Joliet;
        settings.Be_IncludeUdfFs = c.Udf;
        Root().AddEntry(Source("already/there.txt", 5000), 0);
        const TShellObjectSizeParser* parser = Measure(c.Object);
        // The least room the state calls enough.
        std::int64_t tooBig = 0, fits = std::int64_t{1} << 32;
        while (fits - tooBig > 1) {
            const std::int64_t middle = (tooBig + fits) / 2;
            (ComputeFitState(parser, middle, *project_) == SFS_Fits ? fits : tooBig) = middle;
        }
        const std::int64_t before = project_->DiscBytesNeeded();
        ASSERT_NE(Root().AddEntry(c.Object, 0), nullptr);
        const std::int64_t taken = project_->DiscBytesNeeded() - before;
        EXPECT_LE(fits, taken);
        // Within a few hundredths, and the sixteen sectors a layout may grow by at once.
        EXPECT_GE(fits + 16 * 2048, taken - taken / 25) << "takes " << taken;
    }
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
