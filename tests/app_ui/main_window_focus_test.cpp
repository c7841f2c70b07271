// The keyboard after each progress window and question of the window process: once it has
// gone, the main window has the keyboard again, so its shortcuts work without a click.
#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/ui/dialogs/qt_user_prompt.h"
#include "tests/app_ui/main_window_fixture.h"

namespace pelvor {
namespace main_window_focus_test {

// The window process's prompt, but for the two choosers a test cannot answer by keys: the
// project type is a data project, and a save question is only counted.
class CountingSavePrompt : public TQtUserPrompt {
public:
    std::string ChooseFileToSave(const TFileChoice&, const std::string&,
                                 const std::string&) override {
        ++SaveQuestions;
        return {};
    }
    std::uint8_t ChooseProjectType() override { return PM_Data; }
    int SaveQuestions = 0;
};

class MainWindowFocusTest : public test::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        qtPrompt_ = std::make_shared<CountingSavePrompt>();
        RegisterUserPrompt(qtPrompt_);
    }
    void TearDown() override {
        MainWindowFixture::TearDown();
        qtPrompt_.reset();
    }
    // Ends the modal window about to show, as a click on one of its buttons would.
    static void EndModalSoon() {
        QTimer::singleShot(0, [] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dialog->done(QDialog::Rejected);
        });
    }
    // Ctrl+S typed where the keyboard is; true when it asked where to save.
    bool CtrlSAsksWhereToSave() {
        const int before = qtPrompt_->SaveQuestions;
        QWindow* keyboard = QGuiApplication::focusWindow();
        if (!keyboard || !keyboard->isVisible()) return false;
        QTest::keyClick(keyboard, Qt::Key_S, Qt::ControlModifier);
        return qtPrompt_->SaveQuestions == before + 1;
    }

    std::shared_ptr<CountingSavePrompt> qtPrompt_;
};

TEST_F(MainWindowFocusTest, TheMainWindowHasTheKeyboardAfterEachProgressAndQuestion) {
    TFrm_ManagerMain& window = Open();
    // An empty project is not saved: Ctrl+S would only say so.
    ASSERT_NE(Root().AddFile(Source("a.txt"), nullptr), nullptr);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(CtrlSAsksWhereToSave());

    IUserPrompt& prompt = *qtPrompt_;
    const struct {
        const char* Window;
        std::function<void()> ShowAndEnd;
    } cases[] = {
        {"progress",
         [&] {
             prompt.ShowProgress("Importing previous sessions, please wait...");
             prompt.HideProgress();
         }},
        {"question",
         [&] {
             EndModalSoon();
             prompt.Ask("Dlg_ClearProject");
         }},
        {"message",
         [&] {
             EndModalSoon();
             prompt.ShowMessage("Done.", "Information", mtInformation, {mbOK});
         }},
        {"skipped files",
         [&] {
             EndModalSoon();
             prompt.ShowInvalidFiles({"a.txt (Access denied)"}, "Files not added", "Skipped");
         }},
        {"audio track",
         [&] {
             EndModalSoon();
             prompt.ChooseAudioTrack(Source("two tracks.mka"));
         }},
        {"progress then question",
         [&] {
             prompt.ShowProgress("Scanning");
             EndModalSoon();
             prompt.Ask("Dlg_ClearProject");
             prompt.HideProgress();
         }},
    };
    for (const auto& c : cases) {
        c.ShowAndEnd();
        QApplication::processEvents();
        EXPECT_EQ(QApplication::activeWindow(), &window) << c.Window;
        EXPECT_TRUE(CtrlSAsksWhereToSave()) << c.Window;
    }
}

} // namespace main_window_focus_test
} // namespace pelvor
