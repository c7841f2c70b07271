// The main window's "Check for update": a forced check shown in the update dialog, the
// "new version" sound, and "Yes" offering to save a changed project.
#include <QAction>
#include <QPushButton>
#include <gtest/gtest.h>

#include "app/ui/dialogs/frm_zel_tray_updater.h"
#include "app/ui/zel_tray_updater.h"
#include "tests/app_ui/local_web_sites.h"
#include "tests/app_ui/main_window_fixture.h"

namespace pelvor {
namespace main_window_update_test {

using test::StubWebSite;

// Runs the window's update action against a local stub web site and records what comes of it: the
// last check state, the links opened and the number of sound events. SetUp sets the site's address
// before the window opens and hooks the window's own callbacks afterwards. CheckForUpdate then
// serves a page, triggers the action and runs the event loop until the check has ended, so the
// tests can read the records directly.
class MainWindowUpdateTest : public test::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        Set("PELVOR_MAKER_SITE", site_.Address());
        settings_->OnSoundEventFinished = [this](IEventSoundPlayer&) { ++sounds_; };
        Open();
        window_->UpdateForm()->OpenLink = [this](const std::string& link) {
            opened_.push_back(link);
        };
        // The handler already in place is kept as told and called first, so the window still
        // reacts to each state. Because state_ is set after it, a waiting test goes on only once
        // that reaction is done.
        window_->Updater().OnUpddateChecking =
            [this, told = window_->Updater().OnUpddateChecking](E_LastUpdateState state) {
                told(state);
                state_ = state;
            };
    }
    void CheckForUpdate(const std::string& page) {
        site_.Answer("/update/" + RunningProduct().UpdaterFile, StubWebSite::Reply("200 OK", page));
        // Wipes the result of an earlier check, which a second call in the same test could
        // otherwise take for its own.
        state_ = LUS_NeverDone;
        window_->Action("Act_CheckForUpdate")->trigger();
        ASSERT_TRUE(window_->UpdateForm()->isVisible());
        ASSERT_TRUE(test::RunEventsUntil(
            [this] { return state_ != LUS_NeverDone && state_ != LUS_Started; }));
    }

    StubWebSite site_;
    E_LastUpdateState state_ = LUS_NeverDone;
    std::vector<std::string> opened_;
    int sounds_ = 0;
};

TEST_F(MainWindowUpdateTest, ANewVersionPlaysItsSound) {
    ASSERT_TRUE(window_->Action("Act_CheckForUpdate")->isEnabled());
    CheckForUpdate(RunningProduct().FileVersion + "\n");
    EXPECT_EQ(state_, LUS_UpToDate);
    EXPECT_EQ(sounds_, 0);
    CheckForUpdate("99.0.0.0\n");
    EXPECT_EQ(state_, LUS_UpdateAvailable);
    EXPECT_EQ(sounds_, 1);
}

TEST_F(MainWindowUpdateTest, YesOffersToSaveAChangedProject) {
    ASSERT_NE(Root().AddFile(Source("a.txt"), nullptr), nullptr);
    project_->SetUpToDate(false);
    CheckForUpdate("99.0.0.0\n");
    // The answer must be queued before the click, because the question is asked while the click is
    // handled. With No the link is still opened.
    prompt_->MessageAnswers = {mrNo};
    window_->UpdateForm()->Bt_Right->click();
    EXPECT_EQ(opened_, std::vector<std::string>{RunningProduct().ProductPageLink()});
    ASSERT_EQ(prompt_->Messages.size(), 1u);
    EXPECT_NE(prompt_->Messages.front().find("has been changed"), std::string::npos);
    // The project stays as it is, and so does the window.
    EXPECT_EQ(Root().FileCount(true), 1);
    EXPECT_FALSE(window_->UpdateForm()->isVisible());
}

} // namespace main_window_update_test
} // namespace pelvor
