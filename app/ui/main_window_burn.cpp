// "Burn!": refused for an empty project, then the chosen writers (the focused one when none
// is ticked) get their burn jobs.
#include <QComboBox>

#include <algorithm>
#include <cmath>

#include "app/burn_hand_off.h"
#include "app/burn_sources.h"
#include "app/project_modes.h"
#include "app/ui/controls/zel_stacked_progress_bar.h"
#include "app/ui/frm_manager_main.h"
#include "app/user_prompt.h"
#include "drives/device/write_speed_text.h"
#include "drives/ui/zel_optical_drive_selector.h"
#include "drives/writer_list/media_infos.h"
#include "foundation/format.h"
#include "foundation/localise_string.h"
#include "foundation/mended_texts.h"
#include "foundation/size_texts.h"

namespace pelvor {
namespace {

// The writer's state as its hint words it, line breaks made plain and outer ones dropped.
std::string WriterStateText(const TMediaInsertedDetails& details) {
    std::string text = details.DescriptionHeader() + "\n" + details.DescriptionBody();
    std::replace(text.begin(), text.end(), '\r', '\n');
    const std::size_t first = text.find_first_not_of('\n');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of('\n') - first + 1);
}

} // namespace

void TFrm_ManagerMain::ShowEmptyProjectBalloon() {
    ProjectBalloon->SetTitle(QString::fromStdString(localise_string("Project is empty")));
    ProjectBalloon->SetText(QString::fromStdString(
        "\n\n" + Mended(localise_string("You project is empty, burn can't start")) + "\n\n\n\n"));
    ProjectBalloon->SetIcon(TBalloonIcon::Warning);
    ProjectBalloon->ShowAt(*CapacityBar);
}

void TFrm_ManagerMain::Act_StartWriteExecute() {
    if (OnStopAudioPreview) OnStopAudioPreview();
    if (FProject.Empty()) {
        ShowEmptyProjectBalloon();
        return;
    }
    TSelectedDrivesArray chosen = cb_Writers->GetSelectedDrivesArray();
    if (chosen.empty()) {
        if (const auto focused = cb_Writers->FocusedDrive()) {
            focused->SetSelected(true);
            chosen = cb_Writers->GetSelectedDrivesArray();
        }
    }
    if (chosen.empty()) {
        cb_Writers->ShowStatusHint();
        return;
    }
    std::vector<TBurnWriter> writers;
    for (const auto& entry : chosen)
        writers.push_back({entry->DosDevice(), entry->IsISO(), WriterCaption(*entry),
                           WriterSpeed(*entry), BurnRefusal(*entry), entry.get(),
                           UserTargetSize()});
    // The files as a job finds them now are shown before any question about them.
    BurnToWriters(FProject, writers, [this](const TBurnSources& sources) { ShowSources(sources); });
    // The MP3 conversion measured the files it converted anew: the list and the bar show
    // their sizes.
    if (FProject.ProjectMode() == PM_MP3) {
        FViews->Refresh();
        UpdateProjectDetails();
    }
}

void TFrm_ManagerMain::ShowSourcesAsTheyAreNow() {
    ShowSources(MeasureBurnSources(FProject));
}

void TFrm_ManagerMain::ShowSources(const TBurnSources& sources) {
    if (!sources.Changed) return;
    FViews->Refresh();
    UpdateProjectDetails();
}

std::string TFrm_ManagerMain::BurnRefusal(TMediaInfos& writer) {
    if (writer.MediaInsertedDetails().Suitable()) return {};
    return localise_string("The project cannot be burned with this writer now:") + "\n\n" +
           WriterStateText(writer.MediaInsertedDetails());
}

std::string TFrm_ManagerMain::WriterCaption(const TMediaInfos& writer) const {
    for (int row = 0; row < cb_Writers->count(); ++row)
        if (cb_Writers->GetMediaInfo(row).get() == &writer)
            return cb_Writers->itemText(row).toStdString();
    return {};
}

std::string TFrm_ManagerMain::WriterSpeed(TMediaInfos& writer) {
    if (writer.IsISO()) return {};
    // The speed list shows the focused writer's speeds; every other writer burns at the
    // speed chosen for it, from its own list.
    if (cb_Writers->FocusedDrive().get() == &writer)
        return CB_WriteSpeeds->currentText().toStdString();
    // Its line as the speed list shows it when the writer is focused.
    const TMediaInsertedDetails& details = writer.MediaInsertedDetails();
    const QStringList speeds =
        QString::fromStdString(details.Speeds()).split("\r\n", Qt::SkipEmptyParts);
    const int row = WriteSpeedIndex(details.Speeds(), details.DefaultSpeed());
    return row >= 0 && row < speeds.size() ? speeds[row].toStdString() : std::string();
}

} // namespace pelvor
