// The editing handlers of the project views: removing, renaming, new folders, clearing,
// opening, the track order of an audio CD, the add actions and the double click.
#include <QSortFilterProxyModel>
#include <QTreeView>

#include <algorithm>
#include <filesystem>

#include "app/ui/folder_browser.h"
#include "app/ui/views/project_views.h"
#include "app/user_prompt.h"
#include "foundation/format.h"
#include "foundation/localise_string.h"
#include "foundation/path_names.h"
#include "foundation/pelvor_settings.h"
#include "foundation/process_helpers.h"
#include "platform/desktop_open.h"

namespace pelvor {
namespace {

bool IsFolderOnDisk(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(path, error);
}

} // namespace

void TProjectViews::DeleteEntries(QTreeView& view) {
    const std::vector<TManagerBaseEntry*> selected = SelectedEntries(view);
    const bool hasPlugin = std::any_of(selected.begin(), selected.end(),
                                       [](const auto* entry) { return entry->State & Bs_Plugins; });
    // A file of a read-only folder is the disc structure's (ReadOnly), as the folder is.
    const auto plain = [](const TManagerBaseEntry& entry) {
        return entry.State == 0 && !entry.ReadOnly();
    };
    const bool hasPlain = std::any_of(selected.begin(), selected.end(),
                                      [&](const auto* entry) { return plain(*entry); });
    const bool removePlugin = hasPlugin && UserPrompt().Ask("Dlg_RemovePlugin") == mrYes;
    const bool removePlain = hasPlain && UserPrompt().Ask("Dlg_RemoveEntry") == mrYes;
    if (!removePlugin && !removePlain) return;
    ChangeScope change(*this);
    if (removePlugin) FProject.RemoveKRUPluginFromProject();
    if (!removePlain) return;
    for (TManagerBaseEntry* entry : selected) {
        // Removing the plug-in (or a folder above) may have freed an entry already.
        if (!IsProjectEntry(FProject, entry) || !plain(*entry)) continue;
        if (PlayingFile && PlayingFile() == entry && OnStopPlaying) OnStopPlaying();
        entry->Parent()->RemoveEntry(*entry);
    }
}

void TProjectViews::AddNewFolder() {
    TManagerFolderEntry& folder = CurrentFolder(); // the views show nothing during the change
    // A name no folder here has: "New folder", then "New folder (2)", "New folder (3)"...
    const std::string base = localise_string("New folder");
    std::string name = base;
    for (int number = 2; folder.FindFolder(name, true, false); ++number)
        name = SafeFormat("%s (%d)", base, number);
    TManagerFolderEntry* made = nullptr;
    {
        ChangeScope change(*this);
        made = folder.AddFolder(name, nullptr);
    }
    // The user names it at once, in the list of the folder it was made in.
    const int row = made ? FFileModel.RowOf(*made) : -1;
    if (row < 0) return;
    const QModelIndex index = FFileProxy->mapFromSource(FFileModel.index(row, FLC_Name));
    vst_Files->setCurrentIndex(index);
    vst_Files->edit(index);
}

void TProjectViews::ClearProject() {
    // Asked as removing an entry is: a project may hold a long import's work.
    const TManagerFolderEntry& root = FProject.RootDir();
    const bool holdsEntries = root.FileCount(false) > 0 || root.FolderCount(false) > 0;
    if (holdsEntries && UserPrompt().Ask("Dlg_ClearProject") != mrYes) return;
    ChangeScope change(*this);
    FProject.Clear();
}

void TProjectViews::RenameFile() {
    const TManagerBaseEntry* entry = FocusedFileEntry();
    const int row = entry ? FFileModel.RowOf(*entry) : -1;
    if (row < 0) return;
    const QModelIndex index = FFileProxy->mapFromSource(FFileModel.index(row, FLC_Name));
    vst_Files->setCurrentIndex(index);
    vst_Files->edit(index);
}

void TProjectViews::RenameFolder() {
    const QModelIndex node = FFolderModel.IndexOf(CurrentFolder());
    vst_Folders->setCurrentIndex(node);
    vst_Folders->edit(node);
}

void TProjectViews::RenameProject() {
    vst_Folders->edit(FFolderModel.IndexOf(FProject.RootDir()));
}

void TProjectViews::OpenFile() {
    if (const TManagerBaseEntry* entry = FocusedFileEntry(); entry && !entry->IsFolder())
        platform::OpenWithDesktop(entry->OriginalPath);
}

void TProjectViews::OpenFolderInExplorer() {
    ShowInExplorer(CurrentFolder().OriginalPath);
}

void TProjectViews::MoveTracks(bool up) {
    std::vector<TManagerFileEntry*> tracks;
    for (TManagerBaseEntry* entry : SelectedEntries(*vst_Files))
        if (!entry->IsFolder() && entry->Parent() == &FProject.RootDir())
            tracks.push_back(static_cast<TManagerFileEntry*>(entry));
    if (tracks.empty()) return;
    std::sort(tracks.begin(), tracks.end(), [up](const auto* a, const auto* b) {
        return up ? a->Index() < b->Index() : a->Index() > b->Index();
    });
    TManagerFolderEntry& root = FProject.RootDir();
    {
        ChangeScope change(*this);
        // Tracks already at the end they move to stay, and so does a selected track right
        // behind them: a selected block keeps its order.
        std::int32_t blocked = up ? 0 : root.FileCount(false) - 1;
        for (TManagerFileEntry* track : tracks) {
            const std::int32_t index = track->Index();
            if (index == blocked) {
                blocked += up ? 1 : -1;
                continue;
            }
            FProject.MoveEntries(*track, root.GetFiles(up ? index - 1 : index + 1));
        }
    }
    SelectEntries({tracks.begin(), tracks.end()});
}

void TProjectViews::AddFiles() {
    TPelvorSettings& settings = FProject.Settings();
    const std::vector<std::string> files = UserPrompt().ChooseFilesToOpen(
        {localise_string("Please select the file(s) you want to import"),
         FProject.ExtensionFilterStr(), settings.Man_DefaultFileImportLocation});
    if (files.empty()) return;
    AddFilesToFolder(files, FProject.RootDir());
    settings.Man_DefaultFileImportLocation = FilePathPart(files.front(), true);
    settings.Save();
}

void TProjectViews::AddFolder() {
    TPelvorSettings& settings = FProject.Settings();
    TBrowseFolder browser;
    // The chooser says what it is for, as the action's hint does.
    browser.Title = localise_string("Add a folder to current project");
    browser.Path = FilePathPart(settings.Man_DefaultFileImportLocation, true);
    if (!browser.Execute() || !IsFolderOnDisk(browser.Path)) return;
    FProject.SkippedFiles.clear();
    {
        TManagerFolderEntry& folder = CurrentFolder(); // the views show nothing during the change
        ChangeScope change(*this);
        folder.AddEntry(browser.Path, 0);
    }
    ShowSkippedFiles();
    settings.Man_DefaultFileImportLocation = browser.Path;
    settings.Save();
}

void TProjectViews::FileDoubleClicked(const QModelIndex& proxyIndex) {
    TManagerBaseEntry* entry = TProjectEntryModel::EntryOf(proxyIndex);
    if (!entry) return;
    const std::uint8_t mode = FProject.ProjectMode();
    if (!entry->IsFolder()) {
        if ((mode == PM_AudioCD || mode == PM_MP3) && OnPlayFile)
            OnPlayFile(static_cast<TManagerFileEntry&>(*entry));
        return;
    }
    SelectFolder(static_cast<TManagerFolderEntry*>(entry));
}

} // namespace pelvor
