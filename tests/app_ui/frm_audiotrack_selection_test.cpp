// The audio-track chooser over a file the prober counts three audio tracks in.
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/ui/dialogs/frm_audiotrack_selection.h"
#include "tests/app/project_fixture.h"
#include "tests/common/qt_test_application.h"

namespace pelvor::test {
namespace frm_audiotrack_selection_test {

class AudiotrackSelectionTest : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        TestApplication();
        // The answer is keyed by the bare file name, which is how the path /media/movie.mkv given
        // in Execute finds it.
        prober_->Answers["movie.mkv"] = Measured(90, 3);
    }
    std::vector<bool> Checked() {
        std::vector<bool> checked;
        for (int row = 0; row < chooser_.Tracks()->count(); ++row)
            checked.push_back(chooser_.Tracks()->item(row)->checkState() == Qt::Checked);
        return checked;
    }
    // The chooser's Execute blocks until the window closes, so the steps are queued on a zero
    // timer first and run inside its event loop. They must press a button or close the window, or
    // the call does not return.
    int Execute(const std::function<void()>& whileShown) {
        QTimer::singleShot(0, [&] { whileShown(); });
        return chooser_.Execute("/media/movie.mkv");
    }
    TFrm_AudiotrackSelection chooser_;
};

TEST_F(AudiotrackSelectionTest, ExactlyOneTrackIsCheckedAndOkOnlyThen) {
    std::vector<std::vector<bool>> states;
    std::vector<bool> okEnabled;
    QString fileName;
    const int track = Execute([&] {
        fileName = chooser_.FileLabel()->text();
        states.push_back(Checked());
        okEnabled.push_back(chooser_.OkButton()->isEnabled());
        chooser_.Tracks()->setCurrentRow(1);
        states.push_back(Checked());
        okEnabled.push_back(chooser_.OkButton()->isEnabled());
        // A click on the list picks the row under the pointer.
        QListWidget* list = chooser_.Tracks();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(2)).center());
        states.push_back(Checked());
        chooser_.OkButton()->click();
    });
    EXPECT_EQ(fileName, "/media/movie.mkv");
    // Nothing is checked at opening, then row 1 alone, then row 2 alone: choosing a row moves the
    // check mark instead of adding a second one.
    EXPECT_EQ(states, (std::vector<std::vector<bool>>{
                          {false, false, false}, {false, true, false}, {false, false, true}}));
    EXPECT_EQ(okEnabled, (std::vector<bool>{false, true}));
    EXPECT_EQ(track, 2);
}

TEST_F(AudiotrackSelectionTest, CancelAnswersTheFirstTrack) {
    // Row 2 is chosen before Cancel, so the answer 0 shows that the choice was dropped.
    EXPECT_EQ(Execute([&] {
                  chooser_.Tracks()->setCurrentRow(2);
                  chooser_.CancelButton()->click();
              }),
              0);
    // Closing the window counts as Cancel. The rows checked below belong to this second showing,
    // which no longer carries the mark on row 2 from the first.
    EXPECT_EQ(Execute([&] { chooser_.close(); }), 0);
    // A new file starts with nothing chosen.
    EXPECT_EQ(Checked(), (std::vector<bool>{false, false, false}));
}

} // namespace frm_audiotrack_selection_test
} // namespace pelvor::test
