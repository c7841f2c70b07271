/*
 * Lets the user pick an image or disc index, checks its name, has the project load it and reports
 * the outcome. The three openers differ in their texts, filter, name test and remembered folder,
 * and share one routine for the rest. Chooser filters are built from one set of file kinds, so the
 * combined filter and the single ones agree. Earlier sessions on a medium are handled separately:
 * the project may first be switched to multisession, and then the sessions are imported into it.
 */
#include "app/project_openers.h"

#include "app/pelvor_project.h"
#include "app/user_prompt.h"
#include "drives/writer_list/media_inserted_details.h"
#include "foundation/format.h"
#include "foundation/localise_string.h"
#include "foundation/mended_texts.h"
#include "foundation/path_names.h"
#include "foundation/pelvor_settings.h"
#include "foundation/unicode_text.h"
#include "foundation/zel_product.h"
#include "storage/cue_sheet.h"

namespace pelvor {
namespace {

// A kind of file the project opens, as its chooser filter names it.
struct TOpenableKind {
    const char* Description;
    const char* Masks; // "mask;mask"
};
constexpr TOpenableKind kProjectFiles{"Pelvor Manager project files", "*.qvc"};
constexpr TOpenableKind kImageFiles{"ISO image files", "*.iso;*.cue"};
constexpr TOpenableKind kDvdIndex{"DVD Video index file", "video_ts.ifo"};
constexpr TOpenableKind kBdIndex{"Blu-ray/AVCHD index file", "index.bdmv;index.bdm"};
constexpr TOpenableKind kFileList{"File list", "*filelist.kxc"};
// The order here is the order of the entries in the combined filter. A kind added to this list
// appears there twice, among the joint masks and as its own entry.
constexpr TOpenableKind kOpenableKinds[] = {kProjectFiles, kImageFiles, kDvdIndex, kBdIndex,
                                            kFileList};

// Only the description is translated; the masks must stay as they are. The untranslated image
// entry reads "ISO image files|*.iso;*.cue".
std::string FilterOf(const TOpenableKind& kind) {
    return localise_string(kind.Description) + "|" + kind.Masks;
}

// Asks for a file, opens it when `accept` takes its name, and remembers its folder. A file
// that is not of the kind (`notOfKind` says why) or cannot be opened is told to the user.
template <typename Accept>
bool OpenChosenFile(TPelvorProject& project, const TFileChoice& choice, std::string& lastFolder,
                    Accept accept, const char* notOfKind) {
    const std::string chosen = UserPrompt().ChooseFileToOpen(choice);
    // An empty name means that nothing was chosen: no message is shown and the remembered folder
    // stays as it was.
    if (chosen.empty()) return false;
    // The test sees the name without its folder and in upper case, so each `accept` must compare
    // with upper-case text: "video_ts.ifo" arrives as "VIDEO_TS.IFO". A refused file never reaches
    // the project, and its folder is not remembered.
    if (!accept(Utf8UpperCase(FileNamePart(chosen)))) {
        ReportOpenFailure(chosen, localise_string(notOfKind));
        return false;
    }
    const bool opened = project.LoadFromFile(chosen);
    if (opened)
        ReportSkippedFiles(project);
    else
        ReportLoadFailure(chosen, project);
    // `lastFolder` refers to a field of the project's settings, so it must be assigned before
    // Save() to be stored. This also happens after a failed load, so the next chooser starts where
    // the user last looked.
    lastFolder = FilePathPart(chosen, true);
    project.Settings().Save();
    return opened;
}

} // namespace

std::string ProjectFilesFilter() {
    return FilterOf(kProjectFiles);
}

std::string OpenableFilesFilter() {
    std::string masks, kinds;
    for (const TOpenableKind& kind : kOpenableKinds) {
        // The separator goes in before every mask but the first, giving
        // "*.qvc;*.iso;*.cue;video_ts.ifo" and so on as one entry.
        masks += (masks.empty() ? "" : ";") + std::string(kind.Masks);
        kinds += "|" + FilterOf(kind);
    }
    return localise_string("All supported files") + "|" + masks + kinds;
}

namespace {

// The sentence supplies the quotes and the final full stop, so `reason` should be a clause without
// one, such as "it is not an ISO image".
void SayOpenFailure(const std::string& fileName, const std::string& reason, TMsgDlgType type) {
    UserPrompt().ShowMessage(
        Format(localise_string("\"%s\" cannot be opened: %s."), fileName, reason),
        RunningProduct().ProductNameWithVersion(false), type, {mbOK});
}

} // namespace

void ReportOpenFailure(const std::string& fileName, const std::string& reason) {
    SayOpenFailure(fileName, reason, mtError);
}

// The reason and the cancel flag are read from the project as it stands, so call this straight
// after the failed load.
void ReportLoadFailure(const std::string& fileName, const TPelvorProject& project) {
    SayOpenFailure(fileName, project.LoadFailure, project.LoadCancelled ? mtInformation : mtError);
}

// Does nothing when no file was skipped, so it can follow every successful load without a check.
void ReportSkippedFiles(const TPelvorProject& project) {
    if (project.SkippedFiles.empty()) return;
    UserPrompt().ShowInvalidFiles(
        project.SkippedFiles, localise_string("Files not added"),
        Mended(localise_string("Some files has been skipped while importing")));
}

bool OpenISOFile(TPelvorProject& project) {
    TPelvorSettings& settings = project.Settings();
    const TFileChoice choice{localise_string("Please select the ISO image file you want to load"),
                             FilterOf(kImageFiles), settings.Man_DefaultISOLocation};
    // The same setting serves twice: its value is the folder the chooser starts in, and the
    // reference receives the new folder.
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
        FilterOf(kDvdIndex), settings.Man_DefaultDVDVideoLocation};
    // The whole name must match, so another .ifo file of the title set, such as VTS_01_0.IFO, is
    // refused.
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
        FilterOf(kBdIndex), settings.Man_DefaultBDVideoLocation};
    return OpenChosenFile(
        project, choice, settings.Man_DefaultBDVideoLocation,
        [](const std::string& name) { return name == "INDEX.BDMV" || name == "INDEX.BDM"; },
        "it is not a Blu-ray index (INDEX.BDMV or INDEX.BDM)");
}

void ApplyPreviousSessions(TPelvorProject& project, TMediaInsertedDetails& medium) {
    // Removal comes before the status check, so sessions of the former medium go even when the new
    // one has nothing to import, and a repeated call does not add the same sessions twice.
    if (project.ProjectMode() == PM_Multisession) project.RemoveImportedSessions();
    const TMultisessionDiscStatus status = medium.MultisessionStatus();
    if (status != Ms_ImportPreviousSessions && status != Ms_AskForImport) return;

    if (project.ProjectMode() != PM_Multisession) {
        // Any answer but Yes counts as a refusal. The skip status must be set before Populate(),
        // so that the medium is assessed again with that choice in place.
        if (UserPrompt().Ask("Dlg_SwitchToMultisession") != mrYes) {
            medium.SetMultisessionStatus(Ms_SkipPreviousSession);
            medium.Populate();
            return;
        }
        medium.SetMultisessionStatus(Ms_ImportPreviousSessions);
        // From here on the project is multisession, so a later call imports without asking again.
        project.SetProjectMode(PM_Multisession);
    }
    UserPrompt().ShowProgress(localise_string("Importing previous sessions, please wait..."));
    project.GetFsFromImageTree(medium.PrevisousSessions(), Bs_FromPreviousSessions, nullptr);
    UserPrompt().HideProgress();
}

} // namespace pelvor
