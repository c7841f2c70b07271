// The main window's update check: "Check for update" checks at once, a newer version plays
// the "new version" sound, and "Yes" in the update dialog offers to save a changed project.
#include <QAction>

#include "app/ui/dialogs/frm_zel_tray_updater.h"
#include "app/ui/frm_manager_main.h"
#include "app/ui/zel_tray_updater.h"

namespace pelvor {

void TFrm_ManagerMain::BuildUpdateCheck() {
    FUpdater =
        std::make_unique<TZELTrayUpdater>(TUpdaterEnvironment{&RunningProduct(), FArguments, {}});
    FUpdateForm = new TFrm_ZELTrayUpdater(this);
    FUpdateForm->OnDownloadAccepted = [this] { SettleUnsavedChanges(); };
    FUpdater->SetUpdateForm(FUpdateForm);
    FUpdater->OnUpddateChecking = [this](E_LastUpdateState state) {
        if (state == LUS_UpdateAvailable) settings_.Play_OnNewVersion_Event();
    };
    FUpdater->Loaded();

    QAction* check = Action("Act_CheckForUpdate");
    check->setEnabled(true);
    connect(check, &QAction::triggered, this, [this] { FUpdater->CheckForUpdate(true); });
}

} // namespace pelvor
