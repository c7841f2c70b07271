// The window process's user prompt: registered at start-up, asking through the generic
// dialog and message boxes, the progress window, and the main window's questions translated
// with the window.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/ui/dialogs/qt_user_prompt.h"
#include "app/ui/frm_manager_main.h"
#include "app/ui/startup_registrations.h"
#include "foundation/localisation_text.h"
#include "foundation/unicode_ini_file.h"
#include "platform/registry.h"
#include "tests/common/qt_test_application.h"
#include "tests/foundation/settings_environment.h"

namespace pelvor {
namespace qt_user_prompt_test {

// Checks the window process's prompt from both sides: questions are asked through UserPrompt(), as
// the core asks them, while prompt_ gives access to the dialog and the progress window that
// result. Questions and message boxes block until answered, so whatever presses their button must
// be queued with a zero timer before the call. SetUp points the program directory at a scratch
// folder before it makes the registrations, and TearDown lets go of the prompt before them.
class QtUserPromptTest : public test::SettingsEnvironment {
protected:
    void SetUp() override {
        SettingsEnvironment::SetUp();
        test::TestApplication();
        Set("PELVOR_EXE_DIR", dir_ / "exe");
        std::filesystem::create_directories(dir_ / "exe" / "lang");
        registrations_ = std::make_unique<TStartupRegistrations>();
        prompt_ = RegisteredQtUserPrompt();
        // A fatal failure here makes the test framework skip the test's body, so the tests can use
        // prompt_ without checking it.
        ASSERT_NE(prompt_, nullptr);
    }
    void TearDown() override {
        prompt_.reset();
        registrations_.reset();
        SettingsEnvironment::TearDown();
    }
    // Presses the button with `text` of the message box that is about to show.
    static void PressInMessageBox(const QString& text) {
        // The timer fires once an event loop runs, which is the one the message box starts, so
        // this must be called before ShowMessage. The text is captured by value because the
        // function has returned by then.
        QTimer::singleShot(0, [text] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            // Button texts can carry an & marking their shortcut key, so it is removed before
            // comparing: "&No" matches "No".
            for (QAbstractButton* button : box->buttons())
                if (button->text().remove('&') == text) return button->click();
            // With no such button the box is dismissed anyway; the test then fails on the answer
            // instead of waiting for ever.
            box->reject();
        });
    }

    std::unique_ptr<TStartupRegistrations> registrations_;
    std::shared_ptr<TQtUserPrompt> prompt_;
};

TEST_F(QtUserPromptTest, QuestionsOfTheCoreShowTheMainWindowsDefinitions) {
    TfrmGenericDialog& form = prompt_->GenericDialog();
    QString title;
    // Both start as the opposite of what is expected, so a timer that never ran would fail the
    // checks. They are read while the dialog is open, since the buttons are no longer visible
    // after it closes.
    bool closeBox = true, noVisible = false;
    QTimer::singleShot(0, [&] {
        title = form.windowTitle();
        closeBox = form.windowFlags().testFlag(Qt::WindowCloseButtonHint);
        noVisible = form.AnswerButton(mbNo)->isVisible();
        form.AnswerButton(mbYes)->click();
    });
    EXPECT_EQ(UserPrompt().Ask("Dlg_SwitchToMultisession"), mrYes);
    EXPECT_EQ(title, "Confirmation");
    EXPECT_FALSE(closeBox);
    EXPECT_TRUE(noVisible);
    // A key nobody defined asks nothing.
    EXPECT_EQ(UserPrompt().Ask("Dlg_Unknown"), mrNone);
}

TEST_F(QtUserPromptTest, MessageBoxesAnswerWithTheButtonPressed) {
    PressInMessageBox("No");
    EXPECT_EQ(
        UserPrompt().ShowMessage("Keep it?", "Question", mtConfirmation, {mbYes, mbNo, mbCancel}),
        mrNo);
    PressInMessageBox("All");
    EXPECT_EQ(UserPrompt().ShowMessage("All of them?", "Question", mtWarning, {mbAll, mbCancel}),
              mrAll);
    // An empty set of buttons still gives a box with OK.
    PressInMessageBox("OK");
    EXPECT_EQ(UserPrompt().ShowMessage("Done.", "Information", mtInformation, {}), mrOk);
}

// Return presses the question's default button where it names one of the box's.
TEST_F(QtUserPromptTest, ReturnAnswersTheDefaultButton) {
    // Cancel is not among the box's Yes and No, so the default asked for in the third case is
    // passed over and Return answers Yes.
    const struct {
        const char* Name;
        std::uint8_t Default;
        int Expected;
    } cases[] = {
        {"No", mbNo, mrNo}, {"Yes", mbYes, mrYes}, {"not a button of the box", mbCancel, mrYes}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QTimer::singleShot(0, [] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            QTest::keyClick(box, Qt::Key_Return);
        });
        EXPECT_EQ(
            UserPrompt().ShowMessage("Burn?", "Question", mtWarning, {mbYes, mbNo}, c.Default),
            c.Expected);
    }
}

TEST_F(QtUserPromptTest, TheProgressWindowFollowsTheCore) {
    UserPrompt().ShowProgress("Importing previous sessions, please wait...");
    EXPECT_TRUE(prompt_->Progress().isVisible());
    // A second call while the window is up changes its text in place, with no HideProgress
    // between.
    UserPrompt().ShowProgress("Still importing");
    EXPECT_EQ(prompt_->Progress().Message()->text(), "Still importing");
    UserPrompt().HideProgress();
    EXPECT_FALSE(prompt_->Progress().isVisible());
}

TEST_F(QtUserPromptTest, TheMainWindowsQuestionsAreTranslatedWithTheWindow) {
    // Builds a language file with one translated entry, for the dialog at index 4. Its locale text
    // holds two properties parted by a bar, which must arrive as the separate Caption and HTMLText
    // below.
    TUnicodeIniFile french;
    french.WriteString("Locale", "Ident", "Zel Unicode localisation file");
    french.WriteInteger("Locale", "version", 1);
    french.WriteInteger("Locale", "lang_code", 1036);
    french.WriteInteger("Global", "Tin_comp_string_count", 1);
    french.WriteString("0000_INCOMP", "control", "Frm_ManagerMain.ZELDialogManager1.Dialogs.4");
    french.WriteString("0000_INCOMP", "original", quote_literal("x"));
    french.WriteInteger("0000_INCOMP", "revision", 158);
    french.WriteString("0000_INCOMP", "locale",
                       quote_literal("Caption=Greffon|HTMLText=<B>Le retirer ?</B>"));
    french.WriteInteger("0000_INCOMP", "locale_rev", 158);
    ASSERT_TRUE(french.SaveToFile(dir_ / "exe" / "lang" / "Manager_Francais.ini"));
    {
        // The choice of language file has to be in the registry before the main window is built,
        // and its name must match the file just saved.
        platform::TRegistry registry;
        ASSERT_TRUE(registry.OpenKey("\\Software\\Zel\\Pelvor\\5.0\\Manager", true));
        registry.WriteString("locale_file", "Manager_Francais.ini");
        ASSERT_TRUE(registry.CloseKey());
    }
    TPelvorSettings settings;
    TPelvorProject project(settings);
    TFrm_ManagerMain window(settings, project, {});
    window.Localiser().Beep = [] {};
    QApplication::processEvents();

    for (int index = 0; index < 5; ++index)
        EXPECT_NE(window.Localiser().in_comps().Find("Frm_ManagerMain.ZELDialogManager1.Dialogs." +
                                                     std::to_string(index)),
                  nullptr)
            << index;
    // Read from the prompt's own dialog manager and not from the window, which shows that the
    // translation reaches the definitions the questions are asked from.
    const TZELDialogsBody& plugin =
        *prompt_->DialogManager().Dialogs.GetItemByRegKey("Dlg_RemovePlugin");
    EXPECT_EQ(plugin.Caption, "Greffon");
    EXPECT_EQ(plugin.HTMLText, std::vector<std::string>{"<B>Le retirer ?</B>"});
}

} // namespace qt_user_prompt_test
} // namespace pelvor
