// The main window asks what to do when a file added through its own actions takes a name
// already in the project, whichever project it shows.
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "app/ui/dialogs/frm_trigger.h"
#include "app/ui/views/project_views.h"
#include "tests/app_ui/main_window_fixture.h"

namespace pelvor::test {
namespace main_window_conflicts_test {

namespace fs = std::filesystem;

class MainWindowConflictTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // As the progress window does, the window takes no input while a scan runs.
        prompt_->WhileProgress = [this] {
            if (window_) window_->setEnabled(prompt_->Progress.back() == "(hidden)");
        };
        older_ = Source("old/song.mp3");
        newer_ = Source("new/song.mp3", 2);
        fs::last_write_time(newer_, fs::last_write_time(older_) + std::chrono::hours(1));
    }

    // Adds `file` with the window's "Add file(s)"; the conflict question, when it shows, is
    // answered with `choice_` and `always_`. The poll goes with the add, so a question that
    // never shows leaves nothing behind.
    void AddThroughWindow(const std::string& file) {
        prompt_->ChosenFiles = {file};
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [this, &poll] {
            // By name: the dialog declares no meta-object of its own to cast by.
            auto* question = dynamic_cast<TfrmTrigger*>(window_->findChild<QWidget*>("frmTrigger"));
            if (!question || !question->isVisible()) return;
            poll.stop();
            ++asked_;
            // A question that cannot be answered would hold the scan for ever.
            EXPECT_TRUE(question->isEnabled());
            if (!question->isEnabled()) return question->reject();
            question->AlwaysBox()->setChecked(always_);
            question->ChoiceButton(choice_)->click();
        });
        poll.start();
        window_->Views().Act_AddFiles->trigger();
    }
    std::vector<std::string> OriginalPaths() {
        std::vector<std::string> paths;
        for (std::int32_t i = 0; i < Root().FileCount(false); ++i)
            paths.push_back(Root().GetFiles(i).OriginalPath);
        return paths;
    }

    std::string older_, newer_;
    TConflictChoice choice_ = TConflictChoice::KeepExisting;
    bool always_ = false;
    int asked_ = 0;
};

TEST_F(MainWindowConflictTest, EachAnswerToTheQuestionDoesWhatItSays) {
    struct Case {
        TConflictChoice Choice;
        std::vector<std::string> Names;
        std::vector<std::string> Paths;
    };
    const Case cases[] = {
        {TConflictChoice::KeepBoth, {"song.mp3", "song_1.mp3"}, {older_, newer_}},
        {TConflictChoice::Replace, {"song.mp3"}, {newer_}},
        {TConflictChoice::KeepExisting, {"song.mp3"}, {older_}},
    };
    OpenInMode(PM_Data);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Choice));
        project_->Clear();
        project_->SetFileDuplicatePolicy({FDP_Ask});
        asked_ = 0;
        choice_ = c.Choice;
        AddThroughWindow(older_);
        AddThroughWindow(newer_);
        EXPECT_EQ(asked_, 1);
        EXPECT_EQ(TargetNames(Root()), c.Names);
        EXPECT_EQ(OriginalPaths(), c.Paths);
        EXPECT_EQ(project_->FileDuplicatePolicy(), TFileDuplicatePolicySet{FDP_Ask});
    }
}

TEST_F(MainWindowConflictTest, NewAndReopenedProjectsAreAskedTooAndAlwaysKeepsTheRule) {
    OpenInMode(PM_Data);
    AddThroughWindow(older_);
    const std::string saved = (dir_ / "songs.qvc").string();
    ASSERT_TRUE(project_->SaveToFile(saved, false));

    prompt_->ProjectType = PM_Data;
    window_->Act_NewProjectExecute();
    ASSERT_TRUE(project_->Empty());
    AddThroughWindow(older_);
    AddThroughWindow(newer_);
    EXPECT_EQ(asked_, 1);
    EXPECT_EQ(OriginalPaths(), std::vector<std::string>{older_});

    prompt_->MessageAnswers = {mrNo};
    prompt_->Chosen = saved;
    window_->Act_OpenProjectExecute();
    ASSERT_EQ(OriginalPaths(), std::vector<std::string>{older_});
    choice_ = TConflictChoice::Replace;
    always_ = true;
    AddThroughWindow(newer_);
    EXPECT_EQ(asked_, 2);
    EXPECT_EQ(OriginalPaths(), std::vector<std::string>{newer_});
    const TFileDuplicatePolicySet rule = project_->FileDuplicatePolicy();
    EXPECT_FALSE(rule.Has(FDP_Ask));

    // The rule answers from now on: a newer file still of that name replaces unasked.
    const std::string newest = Source("newest/song.mp3", 3);
    fs::last_write_time(newest, fs::last_write_time(newer_) + std::chrono::hours(1));
    AddThroughWindow(newest);
    EXPECT_EQ(asked_, 2);
    EXPECT_EQ(OriginalPaths(), std::vector<std::string>{newest});
    EXPECT_EQ(project_->FileDuplicatePolicy(), rule);
}

} // namespace main_window_conflicts_test
} // namespace pelvor::test
