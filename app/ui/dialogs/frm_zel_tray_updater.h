// The update dialog: a small stay-on-top tool window over the main window with a title band
// and two stacked panels, the outcome of the check (with Yes/No when a newer version can be
// downloaded) and the choice of the poll period. It is shown without waiting and follows
// the check's state.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

class QLabel;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace pelvor {

class TSoftwareObject;

class TFrm_ZELTrayUpdater : public QDialog {
public:
    explicit TFrm_ZELTrayUpdater(QWidget* parent = nullptr);

    // Fills the texts for the software's product and shows the window; true.
    bool Execute(TSoftwareObject& aSoftware);
    // Shows the version panel for the software's current state.
    void DoUpdateStateChanged();

    // Opens a page of the maker's site (the desktop's browser unless replaced).
    std::function<void(const std::string& Link)> OpenLink;
    // Runs after "Yes" has opened the product page: the owner offers to save a changed
    // project before the user installs the new version.
    std::function<void()> OnDownloadAccepted;

    // ---- parts, for the tests ----
    QLabel* Lb_Title;
    QStackedWidget* Pnl_Pages;
    QWidget* Pnl_VersionInfo;
    QWidget* Pnl_Settings;
    QLabel* Lb_Message;
    QLabel* Lb_History;
    QLabel* Lb_Settings;
    QPushButton* Bt_No;
    QPushButton* Bt_Right;
    QLabel* Lb_SettingsHeader;
    QRadioButton* Rb_EachUse;
    QRadioButton* Rb_Weekly;
    QRadioButton* Rb_Monthly;
    QPushButton* Bt_SettingsOk;

private:
    void BuildTitleBand(QWidget& band);
    void BuildVersionPanel();
    void BuildSettingsPanel();
    void RightButtonClick();
    void ShowSettings();
    void ChoosePeriod(int Days);

    TSoftwareObject* FSoftware = nullptr;
};

} // namespace pelvor
