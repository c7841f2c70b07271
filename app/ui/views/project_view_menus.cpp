// The context menus of the project views and which of their items apply.
#include <QMenu>
#include <QTreeView>

#include <algorithm>
#include <filesystem>

#include "app/ui/views/project_views.h"

namespace pelvor {
namespace {

// Other state bits do not matter here: an entry with Bs_Plugins can still be offered for removal,
// and DeleteEntries() asks about it separately.
bool Editable(const TManagerBaseEntry& entry) {
    return !(entry.State & Bs_FromPreviousSessions) && !entry.ReadOnly();
}

// The overloads taking an error code do not throw; a path that can't be examined counts as not on
// disk, which merely hides the menu item.
bool OnDisk(const std::string& path, bool folder) {
    std::error_code error;
    return !path.empty() && (folder ? std::filesystem::is_directory(path, error)
                                    : std::filesystem::is_regular_file(path, error));
}

void PlayFocusedFile(TProjectViews& views) {
    TManagerBaseEntry* entry = views.FocusedFileEntry();
    if (entry && !entry->IsFolder() && views.OnPlayFile)
        views.OnPlayFile(static_cast<TManagerFileEntry&>(*entry));
}

void StopPlaying(TProjectViews& views) {
    if (views.OnStopPlaying) views.OnStopPlaying();
}

// One row describes one action: the TProjectViews member that receives it, its object name, its
// caption and what it runs. Run is a plain function pointer, so the lambdas in the tables can't
// capture anything and get the views as their argument.
struct TMenuItem {
    QAction* TProjectViews::*Field;
    const char* Name;
    const char* Caption;
    void (*Run)(TProjectViews&);
};

// The order of the rows is the order in the menu.
const TMenuItem kFileItems[] = {
    {&TProjectViews::It_PlayFile, "It_Playfile", "Play file", PlayFocusedFile},
    {&TProjectViews::It_StopPlaying, "It_StopPlaying", "Stop playing", StopPlaying},
    {&TProjectViews::It_OpenFile, "It_OpenFile", "Open file",
     [](TProjectViews& v) { v.OpenFile(); }},
    {&TProjectViews::It_RenameFile, "It_RenameFile", "Rename file",
     [](TProjectViews& v) { v.RenameFile(); }},
    {&TProjectViews::It_RemoveFiles, "It_RemoveFiles", "Remove entries",
     [](TProjectViews& v) { v.DeleteEntries(*v.vst_Files); }},
    {&TProjectViews::It_MoveUp, "It_MoveTrackUp", "Move up",
     [](TProjectViews& v) { v.MoveTracks(true); }},
    {&TProjectViews::It_MoveDown, "It_MoveTrackDown", "Move down",
     [](TProjectViews& v) { v.MoveTracks(false); }},
};

// Removal shares DeleteEntries() with the file menu; the view passed in decides whose selection is
// removed.
const TMenuItem kFolderItems[] = {
    {&TProjectViews::It_AddNewFolder, "It_AddNewFolder", "Add new folder",
     [](TProjectViews& v) { v.AddNewFolder(); }},
    {&TProjectViews::It_RenameFolder, "It_RenameFolder", "Rename folder",
     [](TProjectViews& v) { v.RenameFolder(); }},
    {&TProjectViews::It_RenameProject, "It_RenameProject", "Rename project",
     [](TProjectViews& v) { v.RenameProject(); }},
    {&TProjectViews::It_RemoveFolder, "It_RemoveFolder", "Remove entries",
     [](TProjectViews& v) { v.DeleteEntries(*v.vst_Folders); }},
    {&TProjectViews::It_ClearProject, "It_Clearproject", "Clear project",
     [](TProjectViews& v) { v.ClearProject(); }},
    {&TProjectViews::It_OpenFolderInExplorer, "It_OpenFolderInExplorer", "Open folder in explorer",
     [](TProjectViews& v) { v.OpenFolderInExplorer(); }},
};

const TMenuItem kProjectViewActions[] = {
    {&TProjectViews::Act_AddFiles, "Act_AddFiles", "Add file(s)",
     [](TProjectViews& v) { v.AddFiles(); }},
    {&TProjectViews::Act_AddFolder, "Act_AddFolder", "Add folder",
     [](TProjectViews& v) { v.AddFolder(); }},
};

} // namespace

// Creates the actions and menus from the tables. It must run before either Prepare method, since
// those use the It_ members set here, and after the two views exist, since it connects to their
// signals.
void TProjectViews::BuildMenus() {
    // Items of a menu, or (without one) actions the window places in its menus and tool bars.
    const auto add = [this](QMenu* menu, const TMenuItem& item) {
        // The parent owns the action: its menu, or this object for an action without one.
        auto* action =
            new QAction(QString::fromUtf8(item.Caption), menu ? static_cast<QObject*>(menu) : this);
        action->setObjectName(item.Name);
        if (menu) menu->addAction(action);
        this->*item.Field = action;
        // Copies the function pointer out of the row, so the connection doesn't depend on the item
        // reference, which ends with this call.
        connect(action, &QAction::triggered, this, [this, run = item.Run] { run(*this); });
    };
    PM_Files = new QMenu(this);
    PM_Files->setObjectName("PM_Files");
    for (const TMenuItem& item : kFileItems)
        add(PM_Files, item);
    PM_Folders = new QMenu(this);
    PM_Folders->setObjectName("PM_Folders");
    for (const TMenuItem& item : kFolderItems)
        add(PM_Folders, item);
    for (const TMenuItem& item : kProjectViewActions)
        add(nullptr, item);

    // Qt emits this signal only under the custom context menu policy, and for a scroll area the
    // point is relative to the viewport, hence the mapping through viewport(). The items are
    // prepared at each opening because selection and playback change in between.
    connect(vst_Files, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PrepareFilesMenu();
        PM_Files->popup(vst_Files->viewport()->mapToGlobal(at));
    });
    connect(vst_Folders, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex node = vst_Folders->indexAt(at);
        // Unlike the file list, the tree shows no menu over its empty area.
        if (!node.isValid()) return;
        // The menu works on the folder under the pointer.
        vst_Folders->setCurrentIndex(node);
        // Each node of the tree is a folder, which makes the downcast valid.
        PrepareFoldersMenu(static_cast<TManagerFolderEntry*>(TProjectEntryModel::EntryOf(node)));
        PM_Folders->popup(vst_Folders->viewport()->mapToGlobal(at));
    });
}

void TProjectViews::PrepareFilesMenu() {
    const std::vector<TManagerBaseEntry*> selected = SelectedEntries(*vst_Files);
    const bool audioCd = FProject.ProjectMode() == PM_AudioCD;
    const bool one = selected.size() == 1;
    // Stays null unless exactly one entry is selected, so the items tested through it disappear
    // for a multiple selection.
    const TManagerBaseEntry* entry = one ? selected.front() : nullptr;
    // all_of() is true for an empty selection, so emptiness is tested first.
    const bool allEditable =
        !selected.empty() &&
        std::all_of(selected.begin(), selected.end(), [](const auto* at) { return Editable(*at); });
    const bool playing = entry && PlayingFile && PlayingFile() == entry;
    It_RenameFile->setVisible(one && allEditable);
    It_RemoveFiles->setVisible(allEditable);
    It_OpenFile->setVisible(entry && !entry->IsFolder() && OnDisk(entry->OriginalPath, false));
    It_StopPlaying->setVisible(audioCd && playing);
    // Play and stop exclude each other: on an audio CD, one selected entry shows stop if it is
    // playing and play otherwise, while two selected entries show neither.
    It_PlayFile->setVisible(audioCd && one && !playing);
    // Depends on the mode alone; MoveTracks() does nothing when no file of the root folder is
    // selected.
    It_MoveUp->setVisible(audioCd);
    It_MoveDown->setVisible(audioCd);
}

// Sets the items for the folder clicked. A null folder counts neither as root nor as editable, so
// everything but the new folder item is hidden.
void TProjectViews::PrepareFoldersMenu(TManagerFolderEntry* folder) {
    const bool root = folder && !folder->Parent();
    // The root is left out because it has its own items for renaming and clearing the project.
    const bool editableFolder = folder && !root && Editable(*folder);
    It_RemoveFolder->setVisible(editableFolder);
    It_RenameFolder->setVisible(editableFolder);
    // The disc's name, where the project gives it (an image burnt as it is keeps its own).
    It_RenameProject->setVisible(
        root && (FFolderModel.flags(FFolderModel.IndexOf(*folder)) & Qt::ItemIsEditable));
    It_ClearProject->setVisible(root);
    It_AddNewFolder->setVisible(FProject.ProjectMode() != PM_AudioCD);
    It_OpenFolderInExplorer->setVisible(folder && OnDisk(folder->OriginalPath, true));
}

} // namespace pelvor
