// The context menus of the project views and which of their items apply.
#include <QMenu>
#include <QTreeView>

#include <algorithm>
#include <filesystem>

#include "app/ui/views/project_views.h"

namespace pelvor {
namespace {

bool Editable(const TManagerBaseEntry& entry) {
    return !(entry.State & (BS_ReadOnly | Bs_FromPreviousSessions));
}

bool OnDisk(const std::string& path, bool folder) {
    std::error_code error;
    return !path.empty() && (folder ? std::filesystem::is_directory(path, error)
                                    : std::filesystem::is_regular_file(path, error));
}

QAction* AddItem(QMenu& menu, const char* name, const QString& caption) {
    QAction* action = menu.addAction(caption);
    action->setObjectName(name);
    return action;
}

} // namespace

void TProjectViews::BuildMenus() {
    PM_Files = new QMenu(this);
    PM_Files->setObjectName("PM_Files");
    It_PlayFile = AddItem(*PM_Files, "It_Playfile", "Play file");
    It_StopPlaying = AddItem(*PM_Files, "It_StopPlaying", "Stop playing");
    It_OpenFile = AddItem(*PM_Files, "It_OpenFile", "Open file");
    It_RenameFile = AddItem(*PM_Files, "It_RenameFile", "Rename file");
    It_RemoveFiles = AddItem(*PM_Files, "It_RemoveFiles", "Remove entrie(s)");
    It_MoveUp = AddItem(*PM_Files, "It_MoveTrackUp", "Move up");
    It_MoveDown = AddItem(*PM_Files, "It_MoveTrackDown", "Move down");

    PM_Folders = new QMenu(this);
    PM_Folders->setObjectName("PM_Folders");
    It_AddNewFolder = AddItem(*PM_Folders, "It_AddNewFolder", "Add new folder");
    It_RenameFolder = AddItem(*PM_Folders, "It_RenameFolder", "Rename folder");
    It_RenameProject = AddItem(*PM_Folders, "It_RenameProject", "Rename project");
    It_RemoveFolder = AddItem(*PM_Folders, "It_RemoveFolder", "Remove entrie(s)");
    It_ClearProject = AddItem(*PM_Folders, "It_Clearproject", "Clear project");
    It_OpenFolderInExplorer =
        AddItem(*PM_Folders, "It_OpenFolderInExplorer", "Open folder in explorer");

    Act_AddFiles = new QAction("Add file(s)", this);
    Act_AddFiles->setObjectName("Act_AddFiles");
    Act_AddFolder = new QAction("Add folder", this);
    Act_AddFolder->setObjectName("Act_AddFolder");

    const auto on = [this](QAction* action, auto handler) {
        connect(action, &QAction::triggered, this, handler);
    };
    on(It_PlayFile, [this] {
        if (TManagerBaseEntry* entry = FocusedFileEntry();
            entry && !entry->IsFolder() && OnPlayFile)
            OnPlayFile(static_cast<TManagerFileEntry&>(*entry));
    });
    on(It_StopPlaying, [this] {
        if (OnStopPlaying) OnStopPlaying();
    });
    on(It_OpenFile, [this] { OpenFile(); });
    on(It_RenameFile, [this] { RenameFile(); });
    on(It_RemoveFiles, [this] { DeleteEntries(*vst_Files); });
    on(It_MoveUp, [this] { MoveTracks(true); });
    on(It_MoveDown, [this] { MoveTracks(false); });
    on(It_AddNewFolder, [this] { AddNewFolder(); });
    on(It_RenameFolder, [this] { RenameFolder(); });
    on(It_RenameProject, [this] { RenameProject(); });
    on(It_RemoveFolder, [this] { DeleteEntries(*vst_Folders); });
    on(It_ClearProject, [this] { ClearProject(); });
    on(It_OpenFolderInExplorer, [this] { OpenFolderInExplorer(); });
    on(Act_AddFiles, [this] { AddFiles(); });
    on(Act_AddFolder, [this] { AddFolder(); });

    connect(vst_Files, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PrepareFilesMenu();
        PM_Files->popup(vst_Files->viewport()->mapToGlobal(at));
    });
    connect(vst_Folders, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex node = vst_Folders->indexAt(at);
        if (!node.isValid()) return;
        // The menu works on the folder under the pointer.
        vst_Folders->setCurrentIndex(node);
        PrepareFoldersMenu(static_cast<TManagerFolderEntry*>(TProjectEntryModel::EntryOf(node)));
        PM_Folders->popup(vst_Folders->viewport()->mapToGlobal(at));
    });
}

void TProjectViews::PrepareFilesMenu() {
    const std::vector<TManagerBaseEntry*> selected = SelectedEntries(*vst_Files);
    const bool audioCd = FProject.ProjectMode() == PM_AudioCD;
    const bool one = selected.size() == 1;
    const TManagerBaseEntry* entry = one ? selected.front() : nullptr;
    const bool allEditable =
        !selected.empty() &&
        std::all_of(selected.begin(), selected.end(), [](const auto* at) { return Editable(*at); });
    const bool playing = entry && PlayingFile && PlayingFile() == entry;
    It_RenameFile->setVisible(one && allEditable);
    It_RemoveFiles->setVisible(allEditable);
    It_OpenFile->setVisible(entry && !entry->IsFolder() && OnDisk(entry->OriginalPath, false));
    It_StopPlaying->setVisible(audioCd && playing);
    It_PlayFile->setVisible(audioCd && one && !playing);
    It_MoveUp->setVisible(audioCd);
    It_MoveDown->setVisible(audioCd);
}

void TProjectViews::PrepareFoldersMenu(TManagerFolderEntry* folder) {
    const bool root = folder && !folder->Parent();
    const bool editableFolder = folder && !root && Editable(*folder);
    It_RemoveFolder->setVisible(editableFolder);
    It_RenameFolder->setVisible(editableFolder);
    It_RenameProject->setVisible(root);
    It_ClearProject->setVisible(root);
    It_AddNewFolder->setVisible(FProject.ProjectMode() != PM_AudioCD);
    It_OpenFolderInExplorer->setVisible(folder && OnDisk(folder->OriginalPath, true));
}

} // namespace pelvor
