#include "app/project_openers.h"

#include "app/pelvor_project.h"
#include "app/user_prompt.h"
#include "drives/writer_list/media_inserted_details.h"
#include "foundation/localise_string.h"
#include "foundation/path_names.h"
#include "foundation/pelvor_settings.h"
#include "foundation/unicode_text.h"

namespace pelvor {
namespace {

// Asks for a file, opens it when `accept` takes its name, and remembers its folder.
template <typename Accept>
bool OpenChosenFile(TPelvorProject& project, const TFileChoice& choice, std::string& lastFolder,
                    Accept accept) {
    const std::string chosen = UserPrompt().ChooseFileToOpen(choice);
    if (chosen.empty() || !accept(Utf8UpperCase(FileNamePart(chosen)))) return false;
    const bool opened = project.LoadFromFile(chosen);
    lastFolder = FilePathPart(chosen, true);
    project.Settings().Save();
    return opened;
}

} // namespace

bool OpenISOFile(TPelvorProject& project) {
    TPelvorSettings& settings = project.Settings();
    const TFileChoice choice{localise_string("Please select the ISO image file you want to load"),
                             localise_string("ISO image files") + "|*.iso",
                             settings.Man_DefaultISOLocation};
    return OpenChosenFile(project, choice, settings.Man_DefaultISOLocation,
                          [](const std::string& name) { return FileExtPart(name) == ".ISO"; });
}

bool OpenDVDIndexFile(TPelvorProject& project) {
    TPelvorSettings& settings = project.Settings();
    const TFileChoice choice{
        localise_string(
            "Please select the DVD Video index file (video_ts.ifo) located in VIDEO_TS folder"),
        localise_string("DVD Video index file") + "|video_ts.ifo",
        settings.Man_DefaultDVDVideoLocation};
    return OpenChosenFile(project, choice, settings.Man_DefaultDVDVideoLocation,
                          [](const std::string& name) { return name == "VIDEO_TS.IFO"; });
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
        [](const std::string& name) { return name == "INDEX.BDMV" || name == "INDEX.BDM"; });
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
