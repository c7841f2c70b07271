// The update dialog offscreen: its texts and buttons for each state of a check, the period
// settings, and what Yes, No and Ok do.
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <gtest/gtest.h>

#include "app/ui/dialogs/frm_zel_tray_updater.h"
#include "app/ui/zel_tray_updater.h"
#include "platform/registry.h"
#include "tests/app_ui/local_web_sites.h"
#include "tests/common/qt_test_application.h"
#include "tests/foundation/settings_environment.h"

namespace pelvor {
namespace frm_zel_tray_updater_test {

using test::StubWebSite;

class UpdateDialogTest : public test::SettingsEnvironment {
protected:
    void SetUp() override {
        SettingsEnvironment::SetUp();
        test::TestApplication();
        Set("PELVOR_MAKER_SITE", site_.Address());
        product_ = RunningProduct();
        product_.ProductName = "Pelvor Manager";
        product_.FileVersion = "5.0.1.2";
        product_.FHistoryPage = "pelvor_history";
        // The updater gets the address of product_, so that member has to stay in place for as
        // long as the updater lives.
        updater_ =
            std::make_unique<TZELTrayUpdater>(TUpdaterEnvironment{&product_, {}, dir_.path()});
        updater_->Loaded();
        form_ = std::make_unique<TFrm_ZELTrayUpdater>();
        form_->OpenLink = [this](const std::string& link) { opened_.push_back(link); };
        form_->OnDownloadAccepted = [this] { ++downloads_; };
        updater_->SetUpdateForm(form_.get());
        updater_->OnUpddateChecking = [this](E_LastUpdateState state) { state_ = state; };
    }
    void TearDown() override {
        // The updater holds a raw pointer to the dialog, so it goes first. Left to the destructor,
        // the reverse order of declaration would destroy form_ before updater_.
        updater_.reset();
        form_.reset();
        SettingsEnvironment::TearDown();
    }

    // A forced check against a page, until its outcome.
    void CheckAgainst(const std::string& response) {
        site_.Answer("/update/" + product_.UpdaterFile, response);
        ASSERT_TRUE(updater_->CheckForUpdate(true));
        // state_ still holds the previous outcome until the callback replaces it, so this wait
        // relies on CheckForUpdate having reported LUS_Started before it returned.
        ASSERT_TRUE(test::RunEventsUntil([this] { return state_ != LUS_Started; }));
    }
    std::string Message() const { return form_->Lb_Message->text().toStdString(); }

    StubWebSite site_;
    TZelProduct product_;
    std::unique_ptr<TZELTrayUpdater> updater_;
    std::unique_ptr<TFrm_ZELTrayUpdater> form_;
    E_LastUpdateState state_ = LUS_NeverDone;
    std::vector<std::string> opened_;
    int downloads_ = 0;
};

TEST_F(UpdateDialogTest, ShowsEachStateOfTheCheck) {
    // The stub takes the request but never writes a reply, which holds the check in its waiting
    // state while the texts and buttons are read.
    site_.Answer("/update/" + product_.UpdaterFile, StubWebSite::kSilence);
    ASSERT_TRUE(updater_->CheckForUpdate(true));
    ASSERT_TRUE(form_->isVisible());
    EXPECT_EQ(form_->windowTitle().toStdString(), "Pelvor Manager 5.0.1.2");
    EXPECT_EQ(form_->Lb_Title->text().toStdString(), "ZEL updater module");
    EXPECT_EQ(form_->size(), QSize(476, 208));
    QWidget* band = form_->findChild<QWidget*>("Pnl_Title");
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->grab().toImage().pixelColor(2, 2), QColor(0, 0, 0xA8));
    EXPECT_EQ(Message(), "\n\nChecking if a new version is available... Please wait");
    EXPECT_FALSE(form_->Bt_No->isVisible());
    EXPECT_FALSE(form_->Bt_Right->isVisible());
    // The window takes the keyboard: Enter answers with the right button.
    EXPECT_TRUE(form_->Bt_Right->isDefault());

    struct Case {
        std::string Response;
        std::string Message;
        bool No;
        const char* Right;
        // Text the history label must contain; an empty string means the label itself must be
        // empty.
        const char* History;
    };
    const Case cases[] = {
        {StubWebSite::Reply("200 OK", "5.0.1.2\n"), "\n\nYou're using the last version available!",
         false, "Ok", ""},
        {StubWebSite::Reply("200 OK", "5.0.1.10\n"),
         "\nA new Pelvor Manager version is available!\n\n            Installed version: 5.0.1.2\n"
         "            Available version: 5.0.1.10\nDo you want to download it?",
         true, "Yes", "What's news?"},
        {StubWebSite::Reply("404 Not Found", "<html>gone</html>"),
         "\nThe ZEL server cannot be reached.\n\nCheck your internet connection or firewall "
         "settings.",
         false, "Ok", ""},
    };
    for (const Case& c : cases) {
        CheckAgainst(c.Response);
        EXPECT_EQ(Message(), c.Message);
        EXPECT_EQ(form_->Bt_No->isVisible(), c.No) << c.Message;
        EXPECT_TRUE(form_->Bt_Right->isVisible()) << c.Message;
        EXPECT_EQ(form_->Bt_Right->text().toStdString(), c.Right) << c.Message;
        EXPECT_EQ(form_->Lb_History->text().contains(c.History), true) << c.Message;
        // Needed beside the contains check, which any text passes when History is "".
        EXPECT_EQ(form_->Lb_History->text().isEmpty(), *c.History == 0) << c.Message;
        EXPECT_EQ(form_->Pnl_Pages->currentWidget(), form_->Pnl_VersionInfo);
    }
}

TEST_F(UpdateDialogTest, YesOpensTheProductPageAndOffersToSave) {
    CheckAgainst(StubWebSite::Reply("200 OK", "5.0.1.10\n"));
    ASSERT_TRUE(form_->isVisible());
    emit form_->Lb_History->linkActivated("#");
    EXPECT_EQ(opened_, std::vector<std::string>{product_.HistoryPage()});
    form_->Bt_Right->click();
    EXPECT_FALSE(form_->isVisible());
    // opened_ already holds the history page from the link above, so the product page is looked
    // for at the end.
    EXPECT_EQ(opened_.back(), product_.ProductPageLink());
    EXPECT_EQ(downloads_, 1);

    // No closes without anything else.
    CheckAgainst(StubWebSite::Reply("200 OK", "5.0.1.10\n"));
    form_->Bt_No->click();
    EXPECT_FALSE(form_->isVisible());
    EXPECT_EQ(downloads_, 1);

    // Ok only closes.
    CheckAgainst(StubWebSite::Reply("200 OK", "5.0.1.2\n"));
    // The earlier links are still in opened_, so the count before the click is the reference.
    const std::size_t opened = opened_.size();
    form_->Bt_Right->click();
    EXPECT_FALSE(form_->isVisible());
    EXPECT_EQ(opened_.size(), opened);
    EXPECT_EQ(downloads_, 1);
}

TEST_F(UpdateDialogTest, SettingsChooseThePollPeriod) {
    CheckAgainst(StubWebSite::Reply("200 OK", "5.0.1.2\n"));
    TSoftwareObject& software = *updater_->Software();
    const auto stored = [&] {
        // A fresh registry object for each call reads the value as stored, not the updater's copy
        // in memory.
        platform::TRegistry registry;
        EXPECT_TRUE(registry.OpenKeyReadOnly(product_.RegistryPath(false, false)));
        return registry.ReadInteger("Gen_PollPeriodDays");
    };
    const std::pair<int, QRadioButton*> ticks[] = {
        {0, form_->Rb_EachUse}, {7, form_->Rb_Weekly}, {30, form_->Rb_Monthly}};
    for (const auto& [days, button] : ticks) {
        // The period changes while the settings page is closed, so opening the page has to bring
        // the tick up to date.
        software.SetPollPeriod(days);
        emit form_->Lb_Settings->linkActivated("#");
        EXPECT_EQ(form_->Pnl_Pages->currentWidget(), form_->Pnl_Settings);
        EXPECT_TRUE(button->isChecked()) << days;
        form_->Bt_SettingsOk->click();
        EXPECT_EQ(form_->Pnl_Pages->currentWidget(), form_->Pnl_VersionInfo);
    }
    emit form_->Lb_Settings->linkActivated("#");
    // The loop left 30 days set, so this click is a real change. The value is expected in the
    // registry at once, before Ok is pressed.
    form_->Rb_Weekly->click();
    EXPECT_EQ(stored(), 7u);
    form_->Rb_EachUse->click();
    EXPECT_EQ(stored(), 0u);
    EXPECT_EQ(form_->Lb_SettingsHeader->text().toStdString(), "Select your update period:");
    EXPECT_EQ(form_->Rb_Monthly->text().toStdString(), "Once a month");
}

} // namespace frm_zel_tray_updater_test
} // namespace pelvor
