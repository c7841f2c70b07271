// Fit states of measured objects against projects of each kind, with the fake prober.
#include <gtest/gtest.h>

#include "app/shell_fit_state.h"
#include "app/shell_object_layout.h"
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

    TShellObjectSizeParser* Measure(const std::string& path) {
        TShellObjectSizeParser& parser = shell_->List(path);
        EXPECT_TRUE(shell_->WaitUntilParsed(parser));
        return &parser;
    }
    // The state once the object's layout with the project's settings is done, as the row
    // shows it when told.
    TShellFitState Judged(TShellObjectSizeParser* parser, std::int64_t free) {
        TShellFitState state = SFS_Measuring;
        EXPECT_TRUE(shell_->WaitUntil([&] {
            state = ComputeFitState(parser, free, *project_);
            return state != SFS_Measuring || free < 0;
        }));
        return state;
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
        EXPECT_EQ(Judged(Measure(c.Object), c.Free), c.Expected) << c.What;
    }
    EXPECT_EQ(ComputeFitState(nullptr, kEightyMinutes, *project_), SFS_NoParser);
}

// A check mark means that adding the object leaves the capacity bar green: the least room
// the state calls enough is more than what the bar's layout adds for it. Folders of many
// small files and of many folders are where a bound on tables alone erred; the state stays
// within a few tables and the image's rounding of the bar's figure. Asking again lays out
// nothing: only new settings make a layout.
TEST_F(ShellFitState, ACheckMarkLeavesTheBarGreen) {
    for (int i = 0; i < 300; ++i)
        Source("many/f" + std::to_string(10000 + i) + ".txt", 100);
    for (int i = 0; i < 40; ++i)
        Source("many/sub/a rather long name of a file number " + std::to_string(i) + ".txt", 3000);
    for (int i = 0; i < 3000; ++i)
        Source("small/file number " + std::to_string(i) + ".dat", 100);
    for (int i = 0; i < 600; ++i)
        Source("folders/folder " + std::to_string(i) + "/data.bin", 1000);
    const auto path = [this](const char* name) { return (source_ / name).string(); };
    const struct {
        const char* Name;
        std::string Object;
        bool Iso, Joliet, Udf;
    } cases[] = {
        {"many small files, ISO 9660 and Joliet", path("small"), true, true, false},
        {"many small files, ISO 9660, Joliet and UDF", path("small"), true, true, true},
        {"many folders, ISO 9660 and Joliet", path("folders"), true, true, false},
        {"many folders, ISO 9660, Joliet and UDF", path("folders"), true, true, true},
        {"many folders, ISO 9660 alone", path("folders"), true, false, false},
        {"folder with a subfolder, ISO 9660 and UDF", path("many"), true, false, true},
        {"file, ISO 9660, Joliet and UDF", text_, true, true, true},
    };
    constexpr std::int64_t kJoiningBytesAtMost = 64 * 2048;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        project_->Clear();
        project_->SetProjectMode(PM_Data);
        TPelvorSettings& settings = project_->Settings();
        settings.Be_IncludeIsoFs = c.Iso;
        settings.Be_IncludeJolietFs = c.Joliet;
        settings.Be_IncludeUdfFs = c.Udf;
        Root().AddEntry(Source("already/there.txt", 5000), 0);
        TShellObjectSizeParser* parser = Measure(c.Object);
        const std::int64_t layoutsBefore = parser->LayoutsMade();
        // The least room the state calls enough.
        std::int64_t tooBig = 0, fits = std::int64_t{1} << 32;
        while (fits - tooBig > 1) {
            const std::int64_t middle = (tooBig + fits) / 2;
            (Judged(parser, middle) == SFS_Fits ? fits : tooBig) = middle;
        }
        EXPECT_EQ(parser->LayoutsMade(), layoutsBefore + 1);
        const std::int64_t before = project_->DiscBytesNeeded();
        ASSERT_NE(Root().AddEntry(c.Object, 0), nullptr);
        const std::int64_t needed = project_->DiscBytesNeeded();
        const std::int64_t taken = needed - before;
        // The bar is green while the project needs less than the disc holds: a disc of the
        // least room with a check mark stays green, and one the object just fills (red) gets
        // no check mark.
        EXPECT_GT(fits, taken);
        EXPECT_LE(fits, taken + kJoiningBytesAtMost) << "takes " << taken;
    }
}

// An object of more entries than are laid out is bounded by its own figures: its data, each
// entry's records as long as its longest name's, its folders' tables. The bound holds what the
// image writer lays out for a real folder and stays near it, so that a folder of 100,000 small
// files that an empty CD-R holds is not marked as too big.
TEST_F(ShellFitState, AnObjectOfVeryManyEntriesIsBoundedByItsOwnFigures) {
    constexpr std::size_t kLongestName = 20; // "file number 1999.dat"
    for (int i = 0; i < 2000; ++i)
        Source("tally/sub" + std::to_string(i % 10) + "/file number " + std::to_string(i) + ".dat",
               100);
    project_->SetProjectMode(PM_Data);
    TPelvorSettings& settings = project_->Settings();
    TShellObjectSizeParser* parser = Measure((source_ / "tally").string());
    for (const bool udf : {false, true}) {
        SCOPED_TRACE(udf ? "ISO 9660, Joliet and UDF" : "ISO 9660 and Joliet");
        settings.Be_IncludeUdfFs = udf;
        const TImageTreeOptions options = project_->ImageTreeOptions();
        const std::int64_t laidOut = ObjectDiscBytesAtMost(*parser, options);
        const std::int64_t bounded =
            TalliedDiscBytesAtMost(parser->Tally(), kLongestName, parser->Path(), options);
        EXPECT_GE(bounded, laidOut);
        EXPECT_LE(bounded, laidOut + laidOut / 4);
    }
    // 405 MB in 100,000 files of 14-character names: 702 MB free on an empty CD-R.
    constexpr std::int64_t kFreeOnCdR = 359'847LL * 2048;
    const TShellEntryTally many{.DataBytes = 100'000LL * 4096, .Files = 100'000, .Folders = 1};
    EXPECT_LT(TalliedDiscBytesAtMost(many, 14, parser->Path(), project_->ImageTreeOptions()),
              kFreeOnCdR);
}

TEST_F(ShellFitState, AnObjectStillMeasuringReadsMeasuring) {
    project_->SetProjectMode(PM_Data);
    // Made as the ancestor of a listed file, the folder has no job until it is listed.
    Measure(song_);
    TShellObjectSizeParser* folder = shell_->Holder().FindParser((source_ / "music").string());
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
