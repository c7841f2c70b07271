// The main window's project: applying a mode, the project actions and the project's events.
#include <QComboBox>
#include <QLabel>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>

#include "app/project_modes.h"
#include "app/project_openers.h"
#include "app/ui/controls/zel_stacked_progress_bar.h"
#include "app/ui/dialogs/frm_trigger.h"
#include "app/ui/frm_manager_main.h"
#include "app/user_prompt.h"
#include "drives/ui/zel_optical_drive_selector.h"
#include "drives/writer_list/media_infos.h"
#include "foundation/format.h"
#include "foundation/localise_string.h"
#include "foundation/mended_texts.h"
#include "foundation/path_names.h"
#include "foundation/ui/qt_form_binding.h"
#include "foundation/unicode_text.h"

namespace pelvor {
namespace {

constexpr std::int32_t kMP3Bitrates[] = {128, 192, 224, 320};

// The empty folders a new project of these modes starts with when no index was opened.
struct TSkeleton {
    std::uint8_t Mode;
    bool (*OpenIndex)(TPelvorProject&);
    const char* Folder;
    std::vector<const char*> SubFolders;
};
const TSkeleton kSkeletons[] = {
    {PM_DVDVideo, &OpenDVDIndexFile, "VIDEO_TS", {}},
    {PM_DVDVideo, nullptr, "AUDIO_TS", {}},
    {PM_BluRay, &OpenBDIndexFile, "BDMV", {"PLAYLIST", "STREAM", "CLIPINF", "AUXDATA"}},
};

} // namespace

void TFrm_ManagerMain::ApplyProjectMode(std::uint8_t mode) {
    settings_.LoadFromRegistry();
    PutToComp(settings_, *this);
    // The user's splitter positions stay; only another placement lays the panels out anew.
    if (settings_.Man_FileExplorerAlign != FBrowserAlign)
        UpdateBrowserAlign(settings_.Man_FileExplorerAlign);
    ShellBrowser->SetMeasuring(settings_.Man_UseSIC);
    FUserTargetSize = -1;
    FViews->Refresh();
    if (OnStopAudioPreview) OnStopAudioPreview();
    if (mode == PM_None) {
        mode = UserPrompt().ChooseProjectType();
        ShellBrowser->ReturnToStartFolder();
    }
    if (mode != FProject.ProjectMode()) FProject.SetProjectMode(mode);
    // A project opened from a file (at start-up, or from the chooser) keeps showing it.
    ShowProjectFile(FProject.ProjectFileLocation);
    ShowWritersFor(mode);
    // A new project takes the rate the list shows; an opened one shows its own.
    if (FProject.Empty())
        Man_MP3ConversionBitrateChange(Man_MP3ConversionBitrate->currentIndex());
    else
        ShowMP3Bitrate();
    if (FProject.Empty()) {
        if (mode == PM_BurnISO && !OpenISOFile(FProject)) {
            // Without an image there is nothing to burn: the user chooses anew.
            ApplyProjectMode(PM_None);
            return;
        }
        // An opened DVD-Video or Blu-ray folder is read-only, which counts as empty: only a
        // project holding nothing at all is asked for its index.
        if (FProject.RootDir().FolderCount(false) == 0) AddSkeletonFolders(mode);
    }
    ShowModePanels(mode);
    Lb_ProjectType->setText(QString::fromStdString(FProject.ProjectModeTitle()));
    ShellBrowser->FollowTree();
    FViews->Refresh();
    // The project is whole once its mode is shown: its capacity may be judged now.
    FProjectIncomplete = false;
    FillTargetSizeList();
    RestoreSplitterPositions();
}

void TFrm_ManagerMain::AddSkeletonFolders(std::uint8_t mode) {
    bool opened = false;
    for (const TSkeleton& skeleton : kSkeletons) {
        if (skeleton.Mode != mode) continue;
        if (skeleton.OpenIndex) opened = skeleton.OpenIndex(FProject);
        if (opened) return;
        TManagerFolderEntry& folder = FProject.RootDir().NewFolder(0, nullptr, skeleton.Folder);
        for (const char* sub : skeleton.SubFolders)
            folder.NewFolder(0, nullptr, sub);
    }
}

void TFrm_ManagerMain::ShowModePanels(std::uint8_t mode) {
    const bool audio = mode == PM_AudioCD || mode == PM_MP3;
    Pnl_AudioPlayer->setVisible(audio);
    AudioTB_Up->setVisible(mode == PM_AudioCD);
    AudioTB_Down->setVisible(mode == PM_AudioCD);
    Pnl_MP3Quality->setVisible(mode == PM_MP3);
}

void TFrm_ManagerMain::ShowProjectFile(const std::string& location) {
    StatusProjectFile->setText(QString::fromStdString(
        location.empty() ? localise_string("Not saved") : FileNamePart(location)));
    StatusProjectFile->setToolTip(QString::fromStdString(location));
}

bool TFrm_ManagerMain::SettleUnsavedChanges() {
    if (FProject.UpToDate()) return true;
    const std::string question =
        Format(localise_string("Project \"%s\" has been changed."), FProject.ProjectName()) +
        "\n\n" + localise_string("Do you want to save the changes?");
    switch (UserPrompt().ShowMessage(question, ApplicationTitle(), mtConfirmation,
                                     {mbYes, mbNo, mbCancel})) {
    case mrYes:
        return Act_SaveProjectExecute();
    case mrNo:
        return true;
    default:
        return false;
    }
}

bool TFrm_ManagerMain::NewProject() {
    if (!FProject.UpToDate()) {
        if (!SettleUnsavedChanges()) return false;
        // Yes saved the project, which stays open; No drops it.
        if (FProject.UpToDate()) return true;
    }
    FProject.Clear();
    ApplyProjectMode(PM_None);
    return true;
}

void TFrm_ManagerMain::Act_NewProjectExecute() {
    NewProject();
    FViews->Refresh();
}

void TFrm_ManagerMain::Act_OpenProjectExecute() {
    if (OpenChosenProject()) ApplyProjectMode(FProject.ProjectMode());
}

bool TFrm_ManagerMain::OpenChosenProject() {
    // Cancel, or a save that did not happen, keeps the changed project. No new project is
    // started meanwhile: the chosen file replaces this one.
    if (!SettleUnsavedChanges()) return false;
    // Whatever the command line opens, the chooser opens: the project says what it cannot.
    const std::string chosen = UserPrompt().ChooseFileToOpen(
        {localise_string("Please select the Pelvor project file you want to load"),
         OpenableFilesFilter(), settings_.Man_DefaultProjectLocation()});
    if (chosen.empty()) return false;
    settings_.SetMan_DefaultProjectLocation(FilePathPart(chosen, true));
    settings_.Save();
    return OpenProjectFile(chosen);
}

bool TFrm_ManagerMain::OpenProjectFile(const std::string& fileName) {
    FProject.SkippedFiles.clear();
    const std::uint8_t shownMode = FProject.ProjectMode();
    FProjectIncomplete = true;
    CapacityBar->SetCaption({});
    // A file without its own MP3 rate converts at the user's: the list shows the setting's
    // item, so closing the window never stores a rate the file did not carry.
    Man_MP3ConversionBitrateChange(settings_.Man_MP3ConversionBitrate());
    if (!FProject.LoadFromFile(fileName)) {
        // The file may have set its mode before it failed: the empty project left is one of
        // the mode the window shows (none before the first), never judged by another's discs.
        FProject.SetProjectMode(shownMode);
        FProjectIncomplete = false;
        DoMainProjectChanged();
        ReportLoadFailure(fileName, FProject);
        return false;
    }
    ReportSkippedFiles(FProject);
    return true;
}

bool TFrm_ManagerMain::Act_SaveProjectExecute() {
    if (FProject.Empty()) {
        UserPrompt().ShowMessage(localise_string("The project is empty: it has not been saved."),
                                 ApplicationTitle(), mtInformation, {mbOK});
        return false;
    }
    std::error_code error;
    if (!FProject.ProjectFileLocation.empty() &&
        std::filesystem::is_regular_file(FProject.ProjectFileLocation, error))
        return FProject.SaveToFile(FProject.ProjectFileLocation, false);
    return Act_SaveProjectAsExecute();
}

bool TFrm_ManagerMain::Act_SaveProjectAsExecute() {
    const std::string chosen = UserPrompt().ChooseFileToSave(
        {{}, ProjectFilesFilter(), settings_.Man_DefaultProjectLocation()},
        FProject.ProjectName() + ".qvc", ".qvc");
    if (chosen.empty()) return false;
    if (!FProject.SaveToFile(chosen, false)) {
        UserPrompt().ShowMessage(
            Format(localise_string("The project could not be saved as \"%s\"."), chosen),
            ApplicationTitle(), mtError, {mbOK});
        return false;
    }
    settings_.SetMan_DefaultProjectLocation(FilePathPart(chosen, true));
    return true;
}

void TFrm_ManagerMain::Man_MP3ConversionBitrateChange(int index) {
    const bool known = index >= 1 && index < static_cast<int>(std::size(kMP3Bitrates));
    FProject.SetMP3TargetBitrateKps(kMP3Bitrates[known ? index : 0]);
    FViews->Refresh();
}

void TFrm_ManagerMain::ShowMP3Bitrate() {
    const auto* rate =
        std::find(std::begin(kMP3Bitrates), std::end(kMP3Bitrates), FProject.MP3TargetBitrateKps());
    // A rate of no item (a project file from elsewhere) is kept and shown as the first item.
    Man_MP3ConversionBitrate->setCurrentIndex(
        rate == std::end(kMP3Bitrates) ? 0 : static_cast<int>(rate - std::begin(kMP3Bitrates)));
}

void TFrm_ManagerMain::BindProjectEvents() {
    FProject.OnFileScanProgress = [this](TManagerBaseEntry* entry, TFileScanProgressOp op,
                                         bool& flag, double progress) {
        DoScanProgress(entry, op, flag, progress);
    };
    FProject.OnStructureChanged = [this] { DoMainProjectChanged(); };
    FConflictQuestion->AnswerConflictsOf(FProject);
}

void TFrm_ManagerMain::DoScanProgress(TManagerBaseEntry* entry, TFileScanProgressOp op, bool& flag,
                                      double progress) {
    IUserPrompt& prompt = UserPrompt();
    switch (op) {
    case Sc_FileScanStart:
        // Imports nest (a list's lines each add an entry): the window shows from the
        // outermost start to its own end.
        if (FScanDepth++ > 0) break;
        FViews->setUpdatesEnabled(false);
        prompt.ShowProgress("\n" + localise_string("Scan in progress, please wait..."));
        break;
    case Sc_FileScanProgress:
        if (auto* file = dynamic_cast<TManagerFileEntry*>(entry);
            file && file->AudioStreamCount > 1 && file->AudioStreamIndex < 0)
            file->AudioStreamIndex = prompt.ChooseAudioTrack(file->OriginalPath);
        // A step outside a scan (a new folder made by hand) has no window that would end.
        if (FScanDepth == 0) break;
        // Painting the window at every file of a large project would take longer than the
        // scan itself: it is brought up to date a few times a second.
        if (const auto now = std::chrono::steady_clock::now();
            now - FProgressShownAt < std::chrono::milliseconds(100)) {
            flag = flag || prompt.ProgressCancelled();
            break;
        } else {
            FProgressShownAt = now;
        }
        prompt.ShowProgress(
            Format(localise_string("Files imported: %d"), FProject.ScannedFiles) + "\n" +
            Format(localise_string("Folders checked: %d"), FProject.ScannedFolders) + "\n" +
            Format(localise_string("Files skipped: %d"),
                   static_cast<std::int64_t>(FProject.SkippedFiles.size())));
        prompt.SetProgressPosition(progress);
        // Cancel is taken at every step, so the scan ends at the next one.
        flag = flag || prompt.ProgressCancelled();
        break;
    case Sc_FileScanDone:
        if (FScanDepth > 0 && --FScanDepth > 0) break;
        prompt.HideProgress();
        FViews->setUpdatesEnabled(true);
        DoMainProjectChanged();
        raise();
        break;
    case Sc_ProjectLoadDone:
        ShowProjectFile(FProject.ProjectFileLocation);
        ShowMP3Bitrate();
        if (const auto writer = cb_Writers->FocusedDrive())
            writer->MediaInsertedDetails().SetDefaultSpeed(FProject.DefaultWriteSpeedFloat());
        DoMainProjectChanged();
        raise();
        break;
    case Sc_ProjectSaveDone:
        ShowProjectFile(FProject.ProjectFileLocation);
        raise();
        break;
    case Sc_AskForKRU:
        flag =
            prompt.ShowMessage(
                Mended(localise_string(
                    "Some audio/video files has been detected on your project...")) +
                    "\n\n" +
                    localise_string("Do you want to include a multimedia player in your project?"),
                ApplicationTitle(), mtConfirmation, {mbYes, mbNo}) == mrYes;
        break;
    }
}

void TFrm_ManagerMain::DoMainProjectChanged() {
    // A file being opened changes the project many times over (cleared, read, its lines
    // added, done): the views let go of what it replaced each time, but the settings and the
    // project's details are taken once, when its mode is shown.
    if (FProjectIncomplete) {
        FViews->Refresh();
        return;
    }
    settings_.LoadFromRegistry();
    FViews->Refresh();
    UpdateProjectDetails();
}

} // namespace pelvor
