// "Burn!": refused for an empty project, then the chosen writers (the focused one when none
// is ticked) get their burn jobs.
#include <QComboBox>

#include <algorithm>
#include <cmath>
#include <functional>

#include "app/burn_hand_off.h"
#include "app/project_modes.h"
#include "app/ui/controls/zel_stacked_progress_bar.h"
#include "app/ui/frm_manager_main.h"
#include "app/user_prompt.h"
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

// Empty when the project fits; else why it cannot be burned, with the disc's capacity and
// the project's size (its duration on an audio CD).
std::string ProjectTooBigText(const TProjectRoom& room) {
    if (room.Fits()) return {};
    return TooBigText(room) + "\n\n" + localise_string("Disc capacity") + ": " +
           RoomAmountText(room, room.Capacity) + "\n" +
           localise_string(room.Audio ? "Project duration" : "Project size") + ": " +
           RoomAmountText(room, room.Amount);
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
    for (const auto& entry : chosen) {
        const bool suitable = entry->MediaInsertedDetails().Suitable();
        // The engine would fail at the end of the disc, after the user has waited for it.
        const std::string tooBig =
            suitable ? ProjectTooBigText(RoomOn(entry.get())) : std::string();
        std::function<void()> sayWhy = [this, entry] { ShowUnsuitableWriter(*entry); };
        if (!tooBig.empty())
            sayWhy = [this, tooBig] {
                UserPrompt().ShowMessage(tooBig, ApplicationTitle(), mtError, {mbOK});
            };
        writers.push_back(
            {entry->DosDevice(), entry->IsISO(), suitable && tooBig.empty(), std::move(sayWhy)});
    }
    BurnToWriters(FProject, writers, CB_WriteSpeeds->currentText().toStdString());
}

void TFrm_ManagerMain::ShowUnsuitableWriter(TMediaInfos& writer) {
    // A balloon may go unseen (or not show at all on some desktops): a refused burn is said
    // in a message the user answers.
    UserPrompt().ShowMessage(localise_string("The project cannot be burned with this writer now:") +
                                 "\n\n" + WriterStateText(writer.MediaInsertedDetails()),
                             ApplicationTitle(), mtWarning, {mbOK});
}

} // namespace pelvor
