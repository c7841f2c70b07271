// A termination request (SIGTERM and the like) while questions are open: every question goes,
// the main window closes as the user would close it, and nothing is left showing.
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/ui/dialogs/frm_generic_dialog.h"
#include "app/ui/termination_signals.h"
#include "tests/app_ui/main_window_fixture.h"

namespace pelvor {
namespace termination_closer_test {

class TerminationCloserTest : public test::MainWindowFixture {
protected:
    // The window shown over a changed project, and a closer driven by the test's own events.
    TTerminationCloser& ShowChangedProject() {
        Open({"-ptype=data"});
        EXPECT_NE(Root().AddFile(Source("a.txt"), nullptr), nullptr);
        project_->SetUpToDate(false);
        window_->show();
        return *new TTerminationCloser(*window_, 0);
    }
    static bool AnyWindowShowing() {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible()) return true;
        return false;
    }
};

// A question without a close box (which refuses closing) is dismissed all the same; the save
// question comes after it has returned, and the window closes on its answer.
TEST_F(TerminationCloserTest, AnOpenQuestionIsDismissedAndTheWindowClosesAfterTheSaveQuestion) {
    TTerminationCloser& closer = ShowChangedProject();
    prompt_->MessageAnswers = {mrNo};
    // "Are you sure you want to remove this entry?", offering no close box.
    TfrmGenericDialog question(window_.get());
    TZELDialogManager manager(&question);
    manager.ApplicationRegistryPath = "\\Software\\Test\\Manager";
    TZELDialogsBody& body = manager.Dialogs.Add();
    body.RegKey = "Dlg_Remove";
    body.HTMLText = {"Remove?"};
    body.Buttons = {mbYes, mbNo};
    body.DlgCheckBox.Visible = false;
    body.DisplaySystemCloseButton = false;
    bool questionOpenAtSaveQuestion = true;
    prompt_->WhileShowingMessage = [&] { questionOpenAtSaveQuestion = question.isVisible(); };
    QTimer::singleShot(0, &closer, [&] { closer.Request(); });
    EXPECT_EQ(manager.Display("Dlg_Remove", nullptr, "", mtCustom, {}, mbIgnore), mrNone);

    QTRY_VERIFY(!window_->isVisible());
    EXPECT_FALSE(questionOpenAtSaveQuestion);
    EXPECT_EQ(prompt_->Messages.size(), 1u);
    EXPECT_FALSE(AnyWindowShowing());
}

// Cancel in the save question keeps the window, as it does for the user; a second request
// while that question is open closes without asking again.
TEST_F(TerminationCloserTest, CancelKeepsTheWindowAndASecondRequestDuringTheQuestionCloses) {
    TTerminationCloser& closer = ShowChangedProject();
    prompt_->MessageAnswers = {mrCancel};
    closer.Request();
    QTest::qWait(50);
    EXPECT_TRUE(window_->isVisible());
    ASSERT_EQ(prompt_->Messages.size(), 1u);

    prompt_->WhileShowingMessage = [&] { closer.Request(); };
    prompt_->MessageAnswers = {mrNone}; // what the dismissed box answers
    closer.Request();
    QTRY_VERIFY(!window_->isVisible());
    EXPECT_EQ(prompt_->Messages.size(), 2u);
    EXPECT_FALSE(AnyWindowShowing());
}

} // namespace termination_closer_test
} // namespace pelvor
