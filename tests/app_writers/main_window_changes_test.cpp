// What marks the window's opened project changed, so that closing asks about it: the writer
// and the speed, which are saved with it; not the target disc, which is not saved, nor an
// import the user cancelled. The virtual writers are those of this executable
// (main_window_writers_test.cpp registers them).
#include <QComboBox>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "drives/ui/zel_optical_drive_selector.h"
#include "tests/app_ui/main_window_fixture.h"

namespace pelvor {
namespace main_window_changes_test {

// Rows of the writer list, in the order the writers are named.
enum : int { kBlankCd, kBlankDvd };

class MainWindowChangesTest : public test::MainWindowFixture {
protected:
    void PickWriter(int row) {
        TZELOpticalDriveSelector& writers = *window_->cb_Writers;
        ASSERT_GT(writers.count(), row);
        writers.setCurrentIndex(row);
        emit writers.activated(row);
    }
    void PickSpeed(int index) {
        QComboBox& speeds = *window_->CB_WriteSpeeds;
        ASSERT_GT(speeds.count(), index);
        speeds.setCurrentIndex(index);
        window_->CB_WriteSpeedsChange(index);
    }
    void PickTarget(const char* name) {
        QComboBox& targets = *window_->CB_ProjectTargetSize;
        const int index = targets.findText(name);
        ASSERT_GE(index, 0) << name;
        targets.setCurrentIndex(index);
        window_->CB_ProjectTargetSizeChange(index);
    }
    // A data project of one file on the CD writer at its second speed, saved and opened again
    // in a new window.
    void OpenSavedProject() {
        project_->Clear();
        project_->SetProjectMode(PM_None);
        OpenInMode(PM_Data);
        PickWriter(kBlankCd);
        PickSpeed(1);
        ASSERT_NE(Root().AddEntry(Source("mine.txt", 1000), 0), nullptr);
        const std::string saved = dir_.file("saved.qvc");
        ASSERT_TRUE(project_->SaveToFile(saved, false));
        project_->Clear();
        Open({saved});
        ASSERT_EQ(project_->ProjectFileLocation, saved);
        ASSERT_TRUE(project_->UpToDate());
    }
    // Closing the window, cancelled at the question if there is one: true when it asked.
    bool ClosingAsks() {
        prompt_->Messages.clear();
        prompt_->MessageAnswers = {mrCancel};
        window_->close();
        prompt_->MessageAnswers.clear();
        return !prompt_->Messages.empty();
    }
};

TEST_F(MainWindowChangesTest, ClosingAsksExactlyWhenSavingWouldWriteSomethingElse) {
    Source("folder/a.txt");
    Source("folder/b.txt");
    const struct {
        const char* Change;
        std::function<void()> Make;
        bool Asks;
    } cases[] = {
        {"nothing", [] {}, false},
        {"writer", [&] { PickWriter(kBlankDvd); }, true},
        {"speed", [&] { PickSpeed(2); }, true},
        {"the same writer again", [&] { PickWriter(kBlankCd); }, false},
        // Like any edit, one undone by hand still counts.
        {"writer and back",
         [&] {
             PickWriter(kBlankDvd);
             PickWriter(kBlankCd);
         },
         true},
        // The target disc is the window's, not the project's: nothing of it is saved.
        {"target", [&] { PickTarget("DVD+R DL (DVD-9)"); }, false},
        {"cancelled import",
         [&] {
             prompt_->CancelAfterChecks = 0;
             window_->Views().AddFilesToFolder({(source_ / "folder").string()}, Root());
             prompt_->CancelAfterChecks = 1 << 30;
         },
         false},
        {"import", [&] { window_->Views().AddFilesToFolder({Source("c.txt")}, Root()); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Change);
        OpenSavedProject();
        c.Make();
        EXPECT_EQ(ClosingAsks(), c.Asks);
    }
}

} // namespace main_window_changes_test
} // namespace pelvor
