// The skipped-files list offscreen.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/ui/dialogs/frm_invalid_files.h"
#include "tests/common/qt_test_application.h"

namespace pelvor {
namespace frm_invalid_files_test {

TEST(InvalidFilesTest, ShowsTheLinesAndAnswersWhetherCloseWasPressed) {
    test::TestApplication();
    TFrm_InvalidFiles list;
    // The second line contains markup that must appear as it was typed: the memo's plain text has
    // to equal the line with its tags.
    const std::vector<std::string> files = {"a.exe (File incompatible with current project)",
                                            "<b>x</b> (Hidden file skipped regarding settings)"};
    QString memo, message;
    QTimer::singleShot(0, [&] {
        memo = list.Memo()->toPlainText();
        message = list.MessageLabel()->text();
        // The button is looked up by its object name, so renaming Bt_Close breaks this test.
        list.findChild<QPushButton*>("Bt_Close")->click();
    });
    EXPECT_TRUE(list.Execute(files, "Skipped", "2 files were skipped"));
    EXPECT_EQ(list.windowTitle(), "Skipped");
    EXPECT_EQ(message, "2 files were skipped");
    EXPECT_EQ(memo.toStdString(), files[0] + "\n" + files[1]);
    EXPECT_TRUE(list.Memo()->isReadOnly());

    // Rejecting the dialog, as Escape does, is not a press of Close and answers false. The timer
    // is queued first because Execute blocks until the dialog ends.
    QTimer::singleShot(0, [&] { list.reject(); });
    EXPECT_FALSE(list.Execute({}, "Skipped", ""));
}

} // namespace frm_invalid_files_test
} // namespace pelvor
