// The file depot of the main window: imported at start-up and whenever another program
// announces it on the notification bus, then shown in the notification area.
#include <QApplication>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>

#include "app/file_depot.h"
#include "app/project_modes.h"
#include "app/ui/controls/zel_stacked_progress_bar.h"
#include "app/ui/frm_manager_main.h"
#include "foundation/format.h"

namespace pelvor {
namespace {

// Brings the file depot into the project and announces the outcome. A notice from the bus is
// queued to the window's thread, where the import adds the depot's lines to the root folder and
// then shows the project's name, mode and capacity. BuildDepotTray has to run before the first
// import, because the announcement uses the timer, icon and balloon it creates.
constexpr const char* kDepotNotice = "WM_DEPOT_FILE_HAS_CHANGED";
constexpr int kDepotBalloonMs = 10000;

} // namespace

void TFrm_ManagerMain::BuildDepotTray() {
    DepotTrayIcon = new QSystemTrayIcon(
        QApplication::style()->standardIcon(QStyle::SP_FileDialogContentsView), this);
    DepotTrayIcon->setObjectName("DepotTrayIcon");
    DepotBalloon = new TBalloonHint(this);
    DepotTrayTimer = new QTimer(this);
    DepotTrayTimer->setObjectName("DepotTrayTimer");
    DepotTrayTimer->setSingleShot(true);
    DepotTrayTimer->setInterval(kDepotBalloonMs);
    connect(DepotTrayTimer, &QTimer::timeout, this, [this] { DepotTrayIcon->hide(); });
    connect(DepotTrayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Any activation other than a double click repeats the balloon, which also
                // restarts the icon's ten seconds.
                if (reason == QSystemTrayIcon::DoubleClick) {
                    activateWindow();
                    raise();
                } else {
                    ShowDepotBalloon();
                }
            });
    // The listener's thread hands each notice to the window's thread, which drops it when
    // the window has gone.
    FDepotListener =
        std::make_unique<platform::TNotificationListener>([this](const std::string& name) {
            if (name != kDepotNotice) return;
            QMetaObject::invokeMethod(
                this, [this] { ImportFileDepot(); }, Qt::QueuedConnection);
        });
}

void TFrm_ManagerMain::ImportFileDepot() {
    // An import that starts while another is under way, such as during the question for the
    // project type, is dropped instead of nesting.
    if (!settings_.Man_UseFileDepot || FDepotPath.empty() || FImportingDepot) return;
    FImportingDepot = true;
    const auto depot = TakeFileDepot(FDepotPath);
    if (depot && !depot->Lines.empty()) {
        // The mode is settled before the lines are added: ApplyProjectMode gives starting folders
        // only to an empty project.
        if (FProject.ProjectMode() == PM_None) ApplyProjectMode(PM_None);
        FProject.RootDir().AddFileList(depot->Lines);
        FViews->Refresh();
        ShowDepotBalloon();
    }
    FImportingDepot = false;
}

void TFrm_ManagerMain::ShowDepotBalloon() {
    // Comes first because the warning and the caption below are both read from the capacity bar.
    UpdateProjectDetails();
    const bool overloaded = CapacityBar->SectionsReachMax();
    const QString title = QString::fromStdString(
        "\n" + Format("%s (%s)", FProject.ProjectName(), FProject.ProjectModeTitle()));
    const QString text = CapacityBar->Caption();
    // Starting a running timer begins its interval again: a second balloon after 6 seconds keeps
    // the icon until second 16.
    DepotTrayTimer->start();
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        DepotTrayIcon->show();
        DepotTrayIcon->showMessage(
            title, text, overloaded ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information,
            kDepotBalloonMs);
        return;
    }
    // The leading line break is meant for the tray message, so the window's own balloon drops it.
    DepotBalloon->SetTitle(title.trimmed());
    DepotBalloon->SetText(text);
    DepotBalloon->SetIcon(overloaded ? TBalloonIcon::Warning : TBalloonIcon::Information);
    DepotBalloon->ShowAt(*this, kDepotBalloonMs);
}

} // namespace pelvor
