// The main window's first activation (the command line) and its closing.
#include <QCloseEvent>

#include <optional>
#include <string_view>

#include "app/project_modes.h"
#include "app/shell_object_measuring.h"
#include "app/ui/frm_manager_main.h"
#include "app/user_prompt.h"
#include "foundation/cmd_line.h"
#include "foundation/ui/qt_form_binding.h"
#include "foundation/unicode_text.h"

namespace pelvor {
namespace {

constexpr std::pair<std::string_view, std::uint8_t> kProjectTypeSwitches[] = {
    {"DATA", PM_Data},         {"AUDIOCD", PM_AudioCD},
    {"VIDEODVD", PM_DVDVideo}, {"VIDEOBLURAY", PM_BluRay},
    {"AUDIOMP3", PM_MP3},      {"CREATEISO", PM_CreateISO},
    {"BURNISO", PM_BurnISO},   {"MULTISESSION", PM_Multisession},
};

std::optional<std::uint8_t> ProjectTypeOfSwitch(const std::string& value) {
    const std::string upper = Utf8UpperCase(value);
    for (const auto& [name, mode] : kProjectTypeSwitches)
        if (name == upper) return mode;
    return std::nullopt;
}

} // namespace

void TFrm_ManagerMain::FirstActivation() {
    if (FActivated) return;
    FActivated = true;
    const TCmdLine commandLine(FArguments);
    const std::string projectType = commandLine.GetSwitchParam("ptype");
    if (!projectType.empty()) {
        // Applied once: a second time would ask for the index again and add a second skeleton.
        if (const auto mode = ProjectTypeOfSwitch(projectType)) {
            ApplyProjectMode(*mode);
            return;
        }
        // An unknown type is ignored: the user chooses as without one.
    } else if (FArguments.size() == 1) {
        OpenProjectFile(FArguments.front());
    } else {
        ImportFileDepot();
    }
    ApplyProjectMode(FProject.ProjectMode());
}

void TFrm_ManagerMain::CloseWithoutQuestions() {
    FClosingUnasked = true;
    close();
    FClosingUnasked = false;
}

void TFrm_ManagerMain::closeEvent(QCloseEvent* event) {
    // Only a project that was saved, or that the user chose to drop, lets the window close.
    if (!FClosingUnasked && !SettleUnsavedChanges()) {
        event->ignore();
        FViews->Refresh();
        return;
    }
    if (OnStopAudioPreview) OnStopAudioPreview();
    // No measuring job outlives the window.
    ShellBrowser->Holder().CancelJobs();
    // A scan still running stops at its next step; its window never outlives this one.
    if (FScanDepth > 0) FProject.Abort_Query = true;
    UserPrompt().HideProgress();
    GetFromComp(settings_, *this);
    settings_.Save();
    event->accept();
}

} // namespace pelvor
