// The generic dialog offscreen, shown by the dialog manager: layout, buttons, focus, the
// close box, the action button and the count-down (ticked by the test).
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "app/main_window_dialogs.h"
#include "app/ui/dialogs/frm_generic_dialog.h"
#include "app/user_prompt.h"
#include "tests/common/qt_test_application.h"
#include "tests/foundation/settings_environment.h"

namespace pelvor {
namespace frm_generic_dialog_test {

// Shows one definition, Dlg_Test, through a manager that displays it in form_. A test changes
// body_ before calling Show, looks at the form from inside the modal loop, and reads what was
// handed back from the answer or from body_ afterwards.
class GenericDialogTest : public test::SettingsEnvironment {
protected:
    void SetUp() override {
        SettingsEnvironment::SetUp();
        test::TestApplication();
        manager_.ApplicationRegistryPath = "\\Software\\Test\\Manager";
        body_ = &manager_.Dialogs.Add();
        body_->RegKey = "Dlg_Test";
        body_->HTMLText = {"<P align=\"center\">Go on?<BR></P>"};
        body_->Buttons = {mbYes, mbNo};
        body_->DlgCheckBox.Visible = false;
    }

    // Shows the definition; `whileShown` runs inside the modal loop and must answer.
    int Show(const std::function<void()>& whileShown) {
        // Display blocks in the modal loop, so the callback is queued beforehand and fires once
        // that loop runs. The empty button set and mbIgnore passed below do not decide what
        // appears: the tests expect the buttons and the default set in body_.
        QTimer::singleShot(0, [&] { whileShown(); });
        return manager_.Display("Dlg_Test", nullptr, "", mtCustom, {}, mbIgnore);
    }
    void Click(TMsgDlgBtn button) { form_.AnswerButton(button)->click(); }

    // Keeps the buttons that are on screen and sorts them by x, so the front one is the leftmost.
    // It works only while the dialog is shown, since isVisible() is false for the children of a
    // hidden form.
    std::vector<QPushButton*> VisibleAnswerButtons() {
        std::vector<QPushButton*> shown;
        for (std::size_t i = 0; i < kMsgDlgBtnCount; ++i) {
            QPushButton* button = form_.AnswerButton(static_cast<TMsgDlgBtn>(i));
            if (button->isVisible()) shown.push_back(button);
        }
        std::sort(shown.begin(), shown.end(),
                  [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
        return shown;
    }

    // Declared before manager_, which takes its address on construction and is destroyed before
    // it.
    TfrmGenericDialog form_;
    TZELDialogManager manager_{&form_};
    TZELDialogsBody* body_ = nullptr;
};

TEST_F(GenericDialogTest, ClientIsAtLeast400WideAndHoldsItsMessage) {
    // Sixty letters without a space offer no place to break a line, so the message needs at least
    // the width of one such word.
    const std::string longLine(60, 'w');
    const struct {
        const char* Name;
        std::vector<std::string> Lines;
        TMsgDlgButtons Buttons;
        std::string Caption;
    } cases[] = {
        {"empty", {}, {mbOK}, "Information"},
        {"short", {"Hi"}, {mbYes}, "Information"},
        {"long words", {"<B>" + longLine + " " + longLine + " " + longLine + "</B>"}, {mbOK}, "x"},
        {"every button",
         {"?"},
         TMsgDlgButtons::FromBits(0x0FFF),
         "A caption far longer than the buttons and the message would ever need to be shown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        body_->HTMLText = c.Lines;
        body_->Buttons = c.Buttons;
        body_->Caption = c.Caption;
        // Both start at values that fail the checks below, so a callback that did not run cannot
        // pass.
        int width = 0;
        bool labelInside = false;
        Show([&] {
            width = form_.width();
            const QRect label = form_.HtmlLabel()->geometry();
            // The label may sit inside nested widgets, so its right edge is mapped into the form's
            // coordinates before it is compared with the form's width.
            labelInside = form_.HtmlLabel()->mapTo(&form_, QPoint(label.width(), 0)).x() <= width;
            // The cases share no single button (the first has only OK, the second only Yes), so
            // whichever stands leftmost ends the loop.
            VisibleAnswerButtons().front()->click();
        });
        EXPECT_GE(width, 400);
        EXPECT_TRUE(labelInside);
    }
}

// A line that reads wrong keeps its key in the definition and is shown mended.
TEST_F(GenericDialogTest, LinesThatReadWrongAreShownMended) {
    body_->HTMLText = {"<P align=\"center\">Original ISO structure has been modified....<BR>"};
    QString shown;
    Show([&] {
        shown = form_.HtmlLabel()->text();
        Click(mbYes);
    });
    EXPECT_TRUE(shown.contains("The original ISO structure has been modified.<BR>"))
        << shown.toStdString();
    EXPECT_EQ(body_->HTMLText.front(),
              "<P align=\"center\">Original ISO structure has been modified....<BR>");
}

TEST_F(GenericDialogTest, AnswerButtonsStandInTheFormsOrderWithTheOverrideCaptions) {
    // Twelve bits, one for each of the twelve captions expected below.
    body_->Buttons = TMsgDlgButtons::FromBits(0x0FFF);
    body_->DlgActionBtn = {"Details", true, [] {}};
    std::vector<std::string> captions;
    int actionX = -1, firstX = -1;
    const int answer = Show([&] {
        const std::vector<QPushButton*> shown = VisibleAnswerButtons();
        // The '&' that marks the mnemonic letter is removed, so the captions compare as plain
        // text. Their order is the one on screen, because the buttons come sorted by x.
        for (QPushButton* button : shown)
            captions.push_back(button->text().remove('&').toStdString());
        actionX = form_.ActionButton()->x();
        firstX = shown.front()->x();
        form_.AnswerButton(mbNoToAll)->click();
    });
    EXPECT_EQ(captions,
              (std::vector<std::string>{"Yes", "Yes to All", "No", "No to All", "OK", "Cancel",
                                        "Abort", "Ignore", "Retry", "All", "Help", "Close"}));
    EXPECT_LT(actionX, firstX);
    EXPECT_EQ(answer, mrNoToAll);
}

// Every button of a question answers to Alt and a letter of its caption that no other button
// of the question takes: the button sets of the main window's questions, and all buttons.
TEST_F(GenericDialogTest, AltAndEachButtonsMnemonicAnswersWithThatButton) {
    // This second manager serves only to read the button sets of the main window's questions. The
    // showing itself goes through manager_ and body_, whose buttons are replaced by each set in
    // turn.
    TZELDialogManager questions{&form_};
    LoadMainWindowDialogs(questions);
    // Starts with all twelve buttons and adds each different set once, so questions that share
    // their buttons are not tried again.
    std::vector<TMsgDlgButtons> sets{TMsgDlgButtons::FromBits(0x0FFF)};
    for (std::size_t i = 0; i < questions.Dialogs.Count(); ++i) {
        const TMsgDlgButtons buttons = questions.Dialogs.Items(i).Buttons;
        if (std::find(sets.begin(), sets.end(), buttons) == sets.end()) sets.push_back(buttons);
    }
    for (const TMsgDlgButtons& set : sets) {
        body_->Buttons = set;
        // Each button of the set gets a showing of its own, because an answer closes the dialog.
        for (std::size_t i = 0; i < kMsgDlgBtnCount; ++i) {
            const auto button = static_cast<TMsgDlgBtn>(i);
            if (!set.Has(button)) continue;
            std::set<int> keys;
            std::size_t shownCount = 0;
            QKeyCombination key;
            bool stillShown = false;
            const int answer = Show([&] {
                for (QPushButton* shown : VisibleAnswerButtons()) {
                    // mnemonic() gives Alt with the letter after the '&'. Collected in a set, the
                    // keys are as many as the buttons only when no two are the same: two buttons
                    // on one letter would leave one key for two buttons.
                    keys.insert(QKeySequence::mnemonic(shown->text())[0].toCombined());
                    ++shownCount;
                }
                key = QKeySequence::mnemonic(form_.AnswerButton(button)->text())[0];
                // Shortcuts work in the active window, so the form is activated and waited for
                // before the key is sent. The key goes to the form and not to the button, which
                // leaves it to the shortcut to find the button.
                form_.activateWindow();
                EXPECT_TRUE(QTest::qWaitForWindowActive(&form_));
                QTest::keyClick(&form_, key.key(), key.keyboardModifiers());
                // A button's shortcut clicks it as a click would look: a moment later.
                stillShown = !QTest::qWaitFor([&] { return !form_.isVisible(); }, 2000);
                // Ends the modal loop by hand when the key did nothing, so that the test reports a
                // failure instead of hanging.
                if (stillShown) form_.AnswerButton(button)->click();
            });
            const std::string caption = form_.AnswerButton(button)->text().toStdString();
            EXPECT_FALSE(stillShown) << caption;
            EXPECT_EQ(answer, DialogButtonInfo(button).Answer) << caption;
            // A caption without a mnemonic would give an empty key with no modifier, so this also
            // shows that the button has one.
            EXPECT_EQ(key.keyboardModifiers(), Qt::AltModifier) << caption;
            EXPECT_EQ(keys.size(), shownCount) << caption;
        }
    }
}

TEST_F(GenericDialogTest, ADefaultOutsideTheButtonsGivesNoDefaultAndNoFocusedAnswer) {
    // The question offers Yes and No, so mbCancel is a default that is not among its buttons.
    const struct {
        TMsgDlgBtn Default;
        bool HasDefault;
    } cases[] = {{mbNo, true}, {mbCancel, false}};
    for (const auto& c : cases) {
        body_->DefaultButton = c.Default;
        std::vector<QPushButton*> defaults;
        QWidget* focused = nullptr;
        Show([&] {
            for (QPushButton* button : VisibleAnswerButtons())
                if (button->isDefault()) defaults.push_back(button);
            // focusWidget() names the child that holds the focus within the form even while the
            // window is not active, so this check needs no activation.
            focused = form_.focusWidget();
            Click(mbYes);
        });
        if (c.HasDefault) {
            EXPECT_EQ(defaults, std::vector<QPushButton*>{form_.AnswerButton(mbNo)});
            EXPECT_EQ(focused, form_.AnswerButton(mbNo));
        } else {
            EXPECT_TRUE(defaults.empty());
            // The cast gives null both when nothing has the focus and when a widget other than a
            // push button has it. Either is accepted.
            EXPECT_EQ(qobject_cast<QPushButton*>(focused), nullptr);
        }
    }
}

TEST_F(GenericDialogTest, TheCloseBoxHiddenRefusesClosingThenShownClosesWithNone) {
    body_->DisplaySystemCloseButton = false;
    bool stillShown = false;
    // Starts as the opposite of what is expected, so the false below must have been read from the
    // form.
    bool flag = true;
    int answer = Show([&] {
        flag = form_.windowFlags().testFlag(Qt::WindowCloseButtonHint);
        // With the close box hidden, neither close() nor reject() may end the loop. The click on
        // No does, and its answer shows that the two calls before it left no result behind.
        form_.close();
        form_.reject(); // Escape
        stillShown = form_.isVisible();
        Click(mbNo);
    });
    EXPECT_FALSE(flag);
    EXPECT_TRUE(stillShown);
    EXPECT_EQ(answer, mrNo);

    body_->DisplaySystemCloseButton = true;
    // Here close() alone ends the loop. No button was pressed, so the answer is mrNone.
    answer = Show([&] {
        flag = form_.windowFlags().testFlag(Qt::WindowCloseButtonHint);
        form_.close();
    });
    EXPECT_TRUE(flag);
    EXPECT_EQ(answer, mrNone);
}

// Escape is the key of Cancel wherever a question offers it, with or without a close box;
// a question without Cancel keeps waiting for an answer button.
TEST_F(GenericDialogTest, EscapeAnswersCancelWhereTheQuestionOffersIt) {
    LoadMainWindowDialogs(manager_);
    const struct {
        const char* Key;
        int Answer;
    } cases[] = {
        {"Dlg_RemoveEntry", mrCancel},
        {"Dlg_CloseMultisession", mrCancel},
        {"Dlg_PatchISO", mrCancel},
        {"Dlg_SwitchToMultisession", mrNo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Key);
        bool stillShown = false;
        QTimer::singleShot(0, [&] {
            QWidget* focused = form_.focusWidget();
            // The key goes to the focused child, as a real key press would, and to the form only
            // when no child has the focus.
            QTest::keyClick(focused ? focused : &form_, Qt::Key_Escape);
            stillShown = form_.isVisible();
            if (stillShown) Click(mbNo);
        });
        EXPECT_EQ(manager_.Display(c.Key, nullptr, "", mtCustom, {}, mbIgnore), c.Answer);
        // In this table mrNo marks the question without Cancel: Escape leaves it open, and the
        // test's own click on No gives the answer. In the other three rows Escape has already
        // closed the dialog with mrCancel.
        EXPECT_EQ(stillShown, c.Answer == mrNo);
    }
}

TEST_F(GenericDialogTest, ASecondQuestionWhileOneShowsAnswersAbort) {
    TZELDialogsBody& other = manager_.Dialogs.Add();
    other.RegKey = "Dlg_Other";
    other.Buttons = {mbOK};
    int second = -2;
    const int first = Show([&] {
        // This call runs inside the first question's loop and has to return at once. If it waited
        // for an answer of its own, the click below would not be reached and both questions would
        // hang.
        second = manager_.Display("Dlg_Other", nullptr, "", mtCustom, {}, mbIgnore);
        Click(mbYes);
    });
    EXPECT_EQ(second, mrAbort);
    EXPECT_EQ(first, mrYes);
}

TEST_F(GenericDialogTest, TheActionButtonRunsItsHandlerAndTheDialogStays) {
    int runs = 0;
    body_->DlgActionBtn = {"Details", true, [&] { ++runs; }};
    bool stillShown = false;
    const int answer = Show([&] {
        form_.ActionButton()->click();
        // Read between the two clicks, to tell the action button, which leaves the dialog open,
        // from the answer button, which closes it.
        stillShown = form_.isVisible();
        Click(mbYes);
    });
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(stillShown);
    EXPECT_EQ(answer, mrYes);
}

TEST_F(GenericDialogTest, ACountDownClosesOneTickAfterZeroWithTheDefaultsAnswer) {
    const struct {
        TMsgDlgButtons Buttons;
        TMsgDlgBtn Default;
        int Expected;
    } cases[] = {
        {{mbYes, mbNo}, mbNo, mrNo},
        {{mbYes, mbHelp}, mbHelp, mrNone}, // Help answers nothing
        {{mbYes, mbNo}, mbCancel, mrNone}, // no default button
    };
    for (const auto& c : cases) {
        body_->Buttons = c.Buttons;
        body_->DefaultButton = c.Default;
        body_->DlgCountDown = {true, "Closing in", 20};
        // Each flag starts at the value that fails its check, so the callback must have set it.
        bool runningAtStart = false, shownAfter20 = false, shownAfter21 = true;
        QString lineAt20;
        const int answer = Show([&] {
            runningAtStart = form_.CountDownRunning();
            // Ticks are called directly, so twenty of them take no waiting. They bring the count
            // from 20 to 0 with the form still up, which lets the user see the line with 0
            // seconds. Tick 21 closes it.
            for (int tick = 0; tick < 20; ++tick)
                form_.Tick();
            shownAfter20 = form_.isVisible();
            lineAt20 = form_.HtmlLabel()->text();
            form_.Tick();
            shownAfter21 = form_.isVisible();
            // Without this click a dialog that failed to close would keep the test in the modal
            // loop.
            if (shownAfter21) Click(mbYes);
        });
        EXPECT_TRUE(runningAtStart);
        EXPECT_TRUE(shownAfter20);
        EXPECT_TRUE(lineAt20.endsWith("\nClosing in 0 seconds.")) << lineAt20.toStdString();
        EXPECT_FALSE(shownAfter21);
        EXPECT_EQ(answer, c.Expected);
        // The count must stop with the dialog, or it would still be running when the next case
        // shows the form.
        EXPECT_FALSE(form_.CountDownRunning());
    }
}

TEST_F(GenericDialogTest, EditAndRadioChoicesComeBackOnAnAnswer) {
    body_->Buttons = {mbOK, mbNo};
    body_->DlgEdit = {"name", true};
    body_->DlgRadioGroup.Visible = true;
    body_->DlgRadioGroup.Lines = {"first", "second", "third"};
    body_->DlgRadioGroup.ChoiceIndex = 1;
    body_->DlgRadioGroup.Caption = "Pick";
    QString selected, title;
    bool secondChecked = false, editFocused = false;
    Show([&] {
        editFocused = form_.focusWidget() == form_.Edit();
        // The edit opens with its whole text selected, so typing replaces it.
        selected = form_.Edit()->selectedText();
        title = form_.RadioGroup()->title();
        const auto choices = form_.RadioGroup()->findChildren<QRadioButton*>();
        secondChecked = choices.at(1)->isChecked();
        // The definition preselects index 1, so a stored 2 can only come from this change.
        choices.at(2)->setChecked(true);
        form_.Edit()->setText("typed");
        Click(mbOK);
    });
    EXPECT_TRUE(editFocused);
    EXPECT_EQ(selected, "name");
    EXPECT_EQ(title, "Pick");
    EXPECT_TRUE(secondChecked);
    EXPECT_EQ(body_->DlgEdit.Text, "typed");
    EXPECT_EQ(body_->DlgRadioGroup.ChoiceIndex, 2);

    // The definition holds "typed" from the first showing. No closes the dialog as well, but the
    // edit's text is not written back, so "dropped" does not reach the definition.
    Show([&] {
        form_.Edit()->setText("dropped");
        Click(mbNo);
    });
    EXPECT_EQ(body_->DlgEdit.Text, "typed");
}

TEST_F(GenericDialogTest, CustomDialogsTakeTheirIconFromTheImageList) {
    QImage picture(24, 20, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QByteArray png;
    {
        // The image list holds encoded bytes, so the picture is written as PNG into memory. The
        // block ends the buffer's life before png is copied into the list.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
    }
    auto images = std::make_shared<TDialogImageList>();
    images->Width = 24;
    images->Height = 20;
    images->Images.emplace_back(png.begin(), png.end());
    // The manager must not keep the list alive by itself: the reset further down has to be enough
    // to free it.
    manager_.SetImages(images);
    body_->StoreDialogType(mtCustom);
    body_->ImageIndex = 0;
    bool shown = false;
    QSize size;
    Show([&] {
        shown = form_.Icon()->isVisible();
        // The size equals that of the picture in the list, so it is shown unscaled.
        size = form_.Icon()->pixmap().size();
        Click(mbYes);
    });
    EXPECT_TRUE(shown);
    EXPECT_EQ(size, QSize(24, 20));

    // A list freed by its owner is forgotten: no icon.
    images.reset();
    // ImageIndex is still 0 here. Only the list behind it is gone, and the dialog must still open
    // and take an answer.
    Show([&] {
        shown = form_.Icon()->isVisible();
        Click(mbYes);
    });
    EXPECT_FALSE(shown);
}

} // namespace frm_generic_dialog_test
} // namespace pelvor
