// The progress window offscreen.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>

#include "app/ui/dialogs/frm_progress.h"
#include "tests/common/qt_test_application.h"

namespace pelvor {
namespace frm_progress_test {

TEST(ProgressTest, CancelIsSeenDuringTheWorkAndNeverHidesTheWindow) {
    test::TestApplication();
    QWidget main;
    main.show();
    Tfrm_Progress progress;
    ASSERT_TRUE(progress.StartProgress(&main));
    EXPECT_TRUE(progress.isVisible());
    EXPECT_FALSE(main.isEnabled());
    EXPECT_TRUE(progress.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(progress.isModal());
    // A start from inside the work is refused.
    EXPECT_FALSE(progress.StartProgress(nullptr));

    // The click waits in the event queue; the next step of the work lets it through.
    QTimer::singleShot(0, progress.CancelButton(), [&] { progress.CancelButton()->click(); });
    EXPECT_FALSE(progress.Cancelled());
    progress.setProgress(0.456);
    EXPECT_TRUE(progress.Cancelled());
    EXPECT_EQ(progress.Bar()->value(), 46);
    EXPECT_TRUE(progress.isVisible());

    progress.close(); // the user cannot close it
    EXPECT_TRUE(progress.isVisible());
    progress.setProgress(100.0); // the scan's end value
    EXPECT_EQ(progress.Bar()->value(), 100);
    progress.setProgress(7);
    EXPECT_EQ(progress.Bar()->value(), 7);
    progress.SetProgressMessage("Files imported: 3");
    EXPECT_EQ(progress.Message()->text(), "Files imported: 3");

    progress.EndProgress();
    EXPECT_FALSE(progress.isVisible());
    EXPECT_TRUE(main.isEnabled());

    // A new start begins afresh.
    ASSERT_TRUE(progress.StartProgress(&main));
    EXPECT_FALSE(progress.Cancelled());
    EXPECT_EQ(progress.Bar()->value(), 0);
    progress.EndProgress();
}

// Closing the window and Escape ask the work to stop as Cancel does; the window goes when
// the work ends.
TEST(ProgressTest, EscapeAndClosingAreTakenAsCancel) {
    test::TestApplication();
    QWidget main;
    Tfrm_Progress progress;
    ASSERT_TRUE(progress.StartProgress(&main));
    QTest::keyClick(&progress, Qt::Key_Escape);
    EXPECT_TRUE(progress.Cancelled());
    EXPECT_TRUE(progress.isVisible());
    progress.EndProgress();

    ASSERT_TRUE(progress.StartProgress(&main));
    EXPECT_FALSE(progress.close());
    EXPECT_TRUE(progress.Cancelled());
    progress.EndProgress();
}

// The window takes the keyboard from the window it stands over (which takes no input while
// it shows): Escape stops the work without a click first.
TEST(ProgressTest, TheKeyboardComesToTheWindowSoEscapeCancels) {
    test::TestApplication();
    QWidget main;
    auto* edit = new QLineEdit(&main);
    main.show();
    main.activateWindow();
    edit->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    Tfrm_Progress progress;
    ASSERT_TRUE(progress.StartProgress(&main));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&progress));
    QWidget* keyboard = QApplication::focusWidget();
    ASSERT_NE(keyboard, nullptr);
    QTest::keyClick(keyboard, Qt::Key_Escape);
    EXPECT_TRUE(progress.Cancelled());
    progress.EndProgress();
}

// A question the work asks while the window shows (a file conflict, a message, the save
// question of a closing window) comes above it with the keyboard; Cancel shows disabled and
// nothing stops the work until the question goes, and then Cancel works again. The window is
// not kept on top meanwhile (a window manager would keep it over the question), and is again
// once the question has gone.
TEST(ProgressTest, AQuestionAskedMeanwhileStandsAboveAndCancelWaitsForIt) {
    test::TestApplication();
    QWidget main;
    main.show();
    Tfrm_Progress progress;
    const std::function<void()> questions[] = {
        [] {
            QMessageBox box(QMessageBox::Question, "Pelvor", "Save?", QMessageBox::Yes);
            box.exec();
        },
        [] {
            QDialog plain;
            plain.exec();
        },
    };
    const auto onTop = [&progress] {
        return progress.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
    };
    for (const auto& ask : questions) {
        ASSERT_TRUE(progress.StartProgress(&main));
        EXPECT_TRUE(onTop());
        bool seen = false;
        QTimer::singleShot(0, [&] {
            EXPECT_FALSE(onTop());
            QDialog* question = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(question, nullptr);
            EXPECT_TRUE(QTest::qWaitForWindowActive(question));
            EXPECT_FALSE(progress.CancelButton()->isEnabled());
            progress.CancelButton()->click();
            QTest::keyClick(&progress, Qt::Key_Escape);
            progress.close();
            EXPECT_FALSE(progress.Cancelled());
            seen = true;
            question->done(0);
        });
        ask();
        EXPECT_TRUE(seen);
        EXPECT_TRUE(onTop());
        EXPECT_TRUE(progress.CancelButton()->isEnabled());
        progress.CancelButton()->click();
        EXPECT_TRUE(progress.Cancelled());
        progress.EndProgress();
    }
}

} // namespace frm_progress_test
} // namespace pelvor
