#include "app/project_openers.h"

#include "app/pelvor_project.h"
#include "app/user_prompt.h"
#include "drives/writer_list/media_inserted_details.h"
#include "foundation/format.h"
#include "foundation/localise_string.h"
#include "foundation/path_names.h"
#include "foundation/pelvor_settings.h"
#include "foundation/unicode_text.h"
#include "foundation/zel_product.h"
#include "storage/cue_sheet.h"

namespace pelvor {
namespace {

// Asks for a file, opens it when `accept` takes its name, and remembers its folder. A file
// that is not of the kind (`notOfKind` says why) or cannot be opened is told to the user.
template <typename Accept>
bool OpenChosenFile(TPelvorProject& project, const TFileChoice& choice, std::string& lastFolder,
                    Accept accept, const char* notOfKind) {
    const std::string chosen = UserPrompt().ChooseFileToOpen(choice);
    if (chosen.empty()) return false;
    if (!accept(Utf8UpperCase(FileNamePart(chosen)))) {
        ReportOpenFailure(chosen, localise_string(notOfKind));
        return false;
    }
    const bool opened = project.LoadFromFile(chosen);
    if (!opened) ReportOpenFailure(chosen, project.LoadFailure);
    lastFolder = FilePathPart(chosen, true);
    project.Settings().Save();
    return opened;
}

} // namespace

void ReportOpenFailure(const std::string& fileName, const std::string& reason) {
    UserPrompt().ShowMessage(
        Format(localise_string("\"%s\" cannot be opened: %s."), fileName, reason),
        RunningProduct().ProductNameWithVersion(false), mtError, {mbOK});
}

bool OpenISOFile(TPelvorProject& project) {
    TPelvorSettings& settings = project.Settings();
    const TFileChoice choice{localise_string("Please select the ISO image file you want to load"),
                             localise_string("ISO image files") + "|*.iso;*.cue",
                             settings.Man_DefaultISOLocation};
    return OpenChosenFile(
        project, choice, settings.Man_DefaultISOLocation,
        [](const std::string& name) { return FileExtPart(name) == ".ISO" || IsCueSheetName(name); },
        "it is not an ISO image (.iso) or a CUE sheet (.cue)");
}

bool OpenDVDIndexFile(TPelvorProject& project) {
    TPelvorSettings& settings = project.Settings();
    const TFileChoice choice{
        localise_string(
            "Please select the DVD Video index file (video_ts.ifo) located in VIDEO_TS folder"),
        localise_string("DVD Video index file") + "|video_ts.ifo",
        settings.Man_DefaultDVDVideoLocation};
    return OpenChosenFile(
        project, choice, settings.Man_DefaultDVDVideoLocation,
        [](const std::string& name) { return name == "VIDEO_TS.IFO"; },
        "it is not a DVD-Video index (VIDEO_TS.IFO)");
}

bool OpenBDIndexFile(TPelvorProject& project) {
    TPelvorSettings& settings = project.Settings();
    const TFileChoice choice{
        localise_string("Please select the Blu-ray Video index file (index.bdmv/index.bdm) "
                        "located in BDMV folder"),
        localise_string("Blu-ray/AVCHD index file") + "|index.bdmv;index.bdm",
        settings.Man_DefaultBDVideoLocation};
    return OpenChosenFile(
        project, choice, settings.Man_DefaultBDVideoLocation,
        [](const std::string& name) { return name == "INDEX.BDMV" || name == "INDEX.BDM"; },
        "it is not a Blu-ray index (INDEX.BDMV or INDEX.BDM)");
}

void ApplyPreviousSessions(TPelvorProject& project, TMediaInsertedDetails& medium) {
    if (project.ProjectMode() == PM_Multisession) project.RemoveImportedSessions();
    const TMultisessionDiscStatus status = medium.MultisessionStatus();
    if (status != Ms_ImportPreviousSessions && status != Ms_AskForImport) return;

    if (project.ProjectMode() != PM_Multisession) {
        if (UserPrompt().Ask("Dlg_SwitchToMultisession") != mrYes) {
            medium.SetMultisessionStatus(Ms_SkipPreviousSession);
            medium.Populate();
            return;
        }
        medium.SetMultisessionStatus(Ms_ImportPreviousSessions);
        project.SetProjectMode(PM_Multisession);
    }
    UserPrompt().ShowProgress(localise_string("Importing previous sessions, please wait..."));
    project.GetFsFromImageTree(medium.PrevisousSessions(), Bs_FromPreviousSessions, nullptr);
    UserPrompt().HideProgress();
}

} // namespace pelvor
