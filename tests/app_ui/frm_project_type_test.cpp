// The new-project chooser offscreen.
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/project_modes.h"
#include "app/ui/dialogs/frm_project_type.h"
#include "foundation/pelvor_settings.h"
#include "tests/common/qt_test_application.h"
#include "tests/foundation/settings_environment.h"

namespace pelvor {
namespace frm_project_type_test {

class ProjectTypeTest : public test::SettingsEnvironment {
protected:
    void SetUp() override {
        SettingsEnvironment::SetUp();
        test::TestApplication();
        settings_ = std::make_unique<TPelvorSettings>();
        chooser_ = std::make_unique<TfrmProjectType>(*settings_);
    }
    std::uint8_t Execute(const std::function<void()>& whileShown) {
        QTimer::singleShot(0, [&] { whileShown(); });
        return chooser_->Execute();
    }

    std::unique_ptr<TPelvorSettings> settings_;
    std::unique_ptr<TfrmProjectType> chooser_;
};

TEST_F(ProjectTypeTest, AChoiceIsTakenAndTheCloseBoxGivesADataDisc) {
    EXPECT_EQ(Execute([&] { chooser_->ChoiceButton(PM_MP3)->click(); }), PM_MP3);
    EXPECT_EQ(settings_->Man_DefaultProjectType, PM_MP3);

    // Closed without a choice: a data disc, and the setting keeps the last chosen mode.
    EXPECT_EQ(Execute([&] { chooser_->close(); }), PM_Data);
    EXPECT_EQ(settings_->Man_DefaultProjectType, PM_MP3);
}

TEST_F(ProjectTypeTest, OpeningAnExistingProjectClosesOnlyWhenOneWasOpened) {
    std::vector<std::optional<std::uint8_t>> opened = {std::nullopt, PM_None, PM_BurnISO};
    std::size_t runs = 0;
    chooser_->OnOpenExistingProject = [&] { return opened.at(runs++); };
    std::vector<bool> stillShown;
    const std::uint8_t mode = Execute([&] {
        for (std::size_t i = 0; i < opened.size(); ++i) {
            chooser_->OpenExistingButton()->click();
            stillShown.push_back(chooser_->isVisible());
        }
    });
    EXPECT_EQ(stillShown, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(mode, PM_BurnISO);
    EXPECT_EQ(settings_->Man_DefaultProjectType, PM_BurnISO);
}

TEST_F(ProjectTypeTest, BluRayHasAPictureOfItsOwn) {
    const auto picture = [&](std::uint8_t mode) {
        return chooser_->ChoiceButton(mode)->icon().pixmap(48).toImage();
    };
    EXPECT_NE(picture(PM_BluRay), picture(PM_DVDVideo));
}

// The chooser opens over the middle of the window that owns it, not in a corner, and stays
// there when the window is placed after it showed (as a window manager places a new window).
TEST_F(ProjectTypeTest, TheChooserOpensOverItsOwner) {
    QWidget owner;
    owner.setGeometry(300, 200, 800, 600);
    owner.show();
    TfrmProjectType chooser(*settings_, &owner);
    QPoint centre, centreAfterMove;
    QTimer::singleShot(0, [&] {
        centre = chooser.frameGeometry().center();
        owner.move(350, 207);
        QApplication::processEvents();
        centreAfterMove = chooser.frameGeometry().center();
        chooser.close();
    });
    chooser.Execute();
    EXPECT_LT((centre - QPoint(700, 500)).manhattanLength(), 40);
    EXPECT_LT((centreAfterMove - owner.geometry().center()).manhattanLength(), 40);
}

// Return takes the kind that has the keyboard, whichever it is.
TEST_F(ProjectTypeTest, ReturnPicksTheFocusedKind) {
    for (const std::uint8_t mode : {PM_AudioCD, PM_BluRay}) {
        SCOPED_TRACE(static_cast<int>(mode));
        EXPECT_EQ(Execute([&] {
                      ASSERT_TRUE(QTest::qWaitForWindowActive(chooser_.get()));
                      chooser_->ChoiceButton(mode)->setFocus();
                      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                      // Without an answer the chooser would wait for ever.
                      if (chooser_->isVisible()) chooser_->reject();
                  }),
                  mode);
    }
}

// The pointer over a choice makes it bold without cutting its caption, and a choice clicked
// (the window goes before the pointer leaves it) is not bold at the next opening.
TEST_F(ProjectTypeTest, ThePointerOverAChoiceMakesItBold) {
    QPushButton* choice = chooser_->ChoiceButton(PM_AudioCD);
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(choice, &enter);
    EXPECT_TRUE(choice->font().bold());
    EXPECT_GE(choice->minimumWidth(), choice->sizeHint().width());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(choice, &leave);
    EXPECT_FALSE(choice->font().bold());

    EXPECT_EQ(Execute([&] {
                  QCoreApplication::sendEvent(choice, &enter);
                  choice->click();
              }),
              PM_AudioCD);
    EXPECT_EQ(Execute([&] {
                  EXPECT_FALSE(choice->font().bold());
                  chooser_->reject();
              }),
              PM_Data);
}

} // namespace frm_project_type_test
} // namespace pelvor
