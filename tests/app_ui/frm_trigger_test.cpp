// The file-conflict dialog answering a project's found-duplicate question offscreen.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/ui/dialogs/frm_trigger.h"
#include "tests/app/project_fixture.h"
#include "tests/common/qt_test_application.h"

namespace pelvor::test {
namespace frm_trigger_test {

namespace fs = std::filesystem;

class TriggerTest : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        TestApplication();
        project_->SetProjectMode(PM_Data);
        project_->SetFileDuplicatePolicy({FDP_Ask});
        trigger_.AnswerConflictsOf(*project_);
        existing_ = source_.Write("old/song.mp3", "old");
        newer_ = source_.Write("new/song.mp3", "newer");
        fs::last_write_time(newer_, fs::last_write_time(existing_) + std::chrono::hours(1));
        ASSERT_NE(Root().AddEntry(existing_.string(), 0), nullptr);
        project_->OnStructureChanged = nullptr;
    }

    // Adds the newer song; `whileShown` runs inside the dialog and ends it.
    bool AddNewer(const std::function<void()>& whileShown) {
        QTimer::singleShot(0, [&] { whileShown(); });
        return Root().AddEntry(newer_.string(), 0) != nullptr;
    }

    TfrmTrigger trigger_;
    fs::path existing_, newer_;
};

TEST_F(TriggerTest, ReplaceReplacesAndKeepBothAddsANumberedCopy) {
    QString description, keepBoth, box;
    EXPECT_TRUE(AddNewer([&] {
        description = trigger_.Description()->text();
        keepBoth = trigger_.ChoiceButton(TConflictChoice::KeepBoth)->text();
        box = trigger_.AlwaysBox()->text();
        trigger_.ChoiceButton(TConflictChoice::Replace)->click();
    }));
    EXPECT_EQ(trigger_.windowTitle(), "File confilct");
    EXPECT_TRUE(description.startsWith("<P align=\"center\">The file \"song.mp3\" already exist"));
    EXPECT_EQ(keepBoth, "Keep both files but rename then new as song_1.mp3");
    EXPECT_TRUE(box.startsWith("Always use this choice when the source file is newer\n(an older "
                               "one is then left out"));
    EXPECT_EQ(TargetNames(Root()), std::vector<std::string>{"song.mp3"});
    EXPECT_EQ(Root().GetFiles(0).OriginalPath, newer_.string());
    EXPECT_EQ(project_->FileDuplicatePolicy(), TFileDuplicatePolicySet{FDP_Ask});

    // The newer one is there now; the old one comes back as the newer candidate would.
    std::swap(existing_, newer_);
    fs::last_write_time(newer_, fs::last_write_time(existing_) + std::chrono::hours(2));
    EXPECT_TRUE(AddNewer([&] { trigger_.ChoiceButton(TConflictChoice::KeepBoth)->click(); }));
    EXPECT_EQ(TargetNames(Root()), (std::vector<std::string>{"song.mp3", "song_1.mp3"}));
    EXPECT_EQ(trigger_.Choice(), TConflictChoice::KeepBoth);
}

TEST_F(TriggerTest, TheCloseBoxKeepsTheExistingFile) {
    TFileDuplicatePolicySet answered;
    project_->OnFoundFileDoublon = [&](TManagerBaseEntry& existing, const std::string& suggested,
                                       TFileDuplicatePolicySet& answer, TFileCompareResult compare,
                                       TConflictChoice& choice) {
        answer = answered = trigger_.Execute(existing, suggested, compare);
        choice = trigger_.Choice();
    };
    EXPECT_FALSE(AddNewer([&] { trigger_.close(); }));
    EXPECT_EQ(trigger_.Choice(), TConflictChoice::KeepExisting);
    EXPECT_EQ(answered, (TFileDuplicatePolicySet{FDP_Ask, FDP_IfOlder}));
    EXPECT_EQ(Root().GetFiles(0).OriginalPath, existing_.string());
}

// Return answers with the one choice that loses no file, wherever the keyboard is.
TEST_F(TriggerTest, ReturnKeepsBoth) {
    EXPECT_TRUE(AddNewer([&] {
        trigger_.AlwaysBox()->setFocus();
        QTest::keyClick(&trigger_, Qt::Key_Return);
    }));
    EXPECT_EQ(trigger_.Choice(), TConflictChoice::KeepBoth);
    EXPECT_EQ(TargetNames(Root()), (std::vector<std::string>{"song.mp3", "song_1.mp3"}));
}

// The file in the project may be the disc's, from an earlier session: the question says so,
// and says nothing of the kind about a file of this computer.
TEST_F(TriggerTest, TheQuestionSaysWhichCopyIsTheDiscs) {
    for (const bool onTheDisc : {false, true}) {
        SCOPED_TRACE(onTheDisc);
        Root().GetFiles(0).State = onTheDisc ? Bs_FromPreviousSessions : 0;
        QString description;
        EXPECT_FALSE(AddNewer([&] {
            description = trigger_.Description()->text();
            trigger_.ChoiceButton(TConflictChoice::KeepExisting)->click();
        }));
        EXPECT_EQ(description.contains("on the disc already, written by an earlier session"),
                  onTheDisc)
            << description.toStdString();
    }
}

TEST_F(TriggerTest, AlwaysMakesTheChoiceTheProjectsRule) {
    EXPECT_TRUE(AddNewer([&] {
        trigger_.AlwaysBox()->setChecked(true);
        trigger_.ChoiceButton(TConflictChoice::KeepBoth)->click();
    }));
    // Normalised: a conditional choice without "ask".
    EXPECT_EQ(project_->FileDuplicatePolicy(),
              NormaliseDuplicatePolicy({FDP_Ask, FDP_Files_KeepBoth, FDP_IfNewer}));
    EXPECT_FALSE(project_->FileDuplicatePolicy().Has(FDP_Ask));
    // The box keeps its state for the next conflict.
    EXPECT_TRUE(trigger_.AlwaysBox()->isChecked());
}

} // namespace frm_trigger_test
} // namespace pelvor::test
