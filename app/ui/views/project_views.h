// The two views of the project: the folder tree vst_Folders (hidden in an audio CD project)
// and the file list vst_Files of the folder chosen in the tree, with their editing, drag and
// drop, context menus and the add actions. They work over the project alone, so a test
// window (or the main window) only places them and tells them when the project changed.
#pragma once

#include <QSplitter>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/pelvor_project.h"
#include "app/ui/views/file_list_model.h"
#include "app/ui/views/folder_tree_model.h"
#include "foundation/ui/balloon_hint.h"

class QAction;
class QMenu;
class QSortFilterProxyModel;
class QTreeView;

namespace pelvor {

class TProjectViews : public QSplitter {
public:
    explicit TProjectViews(TPelvorProject& Project, QWidget* parent = nullptr);
    ~TProjectViews() override;

    // Rebuilds both views from the project, keeping the current folder where it can: to be
    // called after every change the views did not make themselves.
    void Refresh();

    // ---- folders and files ----
    // The tree's current folder; the root while the tree is hidden or has none.
    TManagerFolderEntry& CurrentFolder() const;
    // The list's current entry, else its first selected one, else its first row.
    TManagerBaseEntry* FocusedFileEntry() const;
    // Selects the folder's node in the tree (its parents expanded) and lists its content;
    // null only refreshes the list.
    void SelectFolder(TManagerFolderEntry* Folder);
    // Adds paths or list lines to a folder, shows it, and lists the files that were skipped.
    void AddFilesToFolder(const std::vector<std::string>& List, TManagerFolderEntry& Folder);
    // A typed name without invalid characters; when some were taken out a balloon says so,
    // below the views or at a global point.
    std::string SanitizeName(const std::string& Text, bool AtProjectPanel, QPoint Point = {});
    // Whether a project name fits the disc's volume label; when it is longer than every
    // written file system keeps, a balloon says the limit and the name is not taken.
    bool ProjectNameFits(const std::string& Name);
    // A rename refused because `Sibling` holds the name: a balloon says so.
    void SayNameTaken(const TManagerBaseEntry& Sibling);
    // A drop onto an entry of a view (null: no row under it): entries of the views are moved
    // there, local files of other programs added.
    bool DropOn(const QMimeData& Data, TManagerBaseEntry* Target);

    // ---- handlers of the menus, actions and keys ----
    // Removes the selected entries of a view after the user agreed.
    void DeleteEntries(QTreeView& View);
    void AddNewFolder();
    void ClearProject();
    void RenameFile();
    void RenameFolder();
    void RenameProject();
    void OpenFile();
    void OpenFolderInExplorer();
    // Moves the selected tracks of an audio CD one place up or down.
    void MoveTracks(bool Up);
    void AddFiles();
    void AddFolder();
    void FileDoubleClicked(const QModelIndex& ProxyIndex);
    // Shows the menu items that apply to the selection (the file list) or to a folder.
    void PrepareFilesMenu();
    void PrepareFoldersMenu(TManagerFolderEntry* Folder);

    // ---- the audio preview (placed by the main window) ----
    std::function<void(TManagerFileEntry&)> OnPlayFile;
    std::function<void()> OnStopPlaying;
    // The file being previewed, or null.
    std::function<const TManagerBaseEntry*()> PlayingFile;

    // ---- parts, for the window and the tests ----
    QTreeView* vst_Folders;
    QTreeView* vst_Files;
    TFolderTreeModel& FolderModel() { return FFolderModel; }
    TFileListModel& FileModel() { return FFileModel; }
    QSortFilterProxyModel& FileProxy() { return *FFileProxy; }
    TBalloonHint& Balloon() { return FBalloon; }
    QMenu* PM_Files;
    QMenu* PM_Folders;
    QAction *It_RenameFile, *It_RemoveFiles, *It_OpenFile, *It_PlayFile, *It_StopPlaying,
        *It_MoveUp, *It_MoveDown;
    QAction *It_RemoveFolder, *It_RenameFolder, *It_RenameProject, *It_ClearProject,
        *It_AddNewFolder, *It_OpenFolderInExplorer;
    QAction *Act_AddFiles, *Act_AddFolder;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Keeps both views empty while a change runs (it may ask the user, letting the views
    // paint over a half-changed project), then rebuilds them and announces the change,
    // unless an import it ran was cancelled and so left the project as it was, or the change
    // was found to change nothing (every file refused).
    class ChangeScope {
    public:
        explicit ChangeScope(TProjectViews& views);
        ~ChangeScope();
        ChangeScope(const ChangeScope&) = delete;
        ChangeScope& operator=(const ChangeScope&) = delete;
        void NothingChanged() { FNothingChanged = true; }

    private:
        TProjectViews& FViews;
        const std::uint64_t FImportsUndone;
        bool FNothingChanged = false;
    };

    void BuildViews();
    void BuildMenus();
    void ApplyProjectMode();
    void DisplayFolderContent();
    // The folder to show again after the next change.
    void KeepCurrentFolder(const TManagerFolderEntry& Folder);
    void Renamed(TManagerBaseEntry& Entry);
    std::vector<TManagerBaseEntry*> SelectedEntries(const QTreeView& View) const;
    void SelectEntries(const std::vector<TManagerBaseEntry*>& Entries);
    void MoveDraggedEntries(const QMimeData& Data, TManagerBaseEntry& Target);
    // The files the last import refused, with their reasons.
    void ShowSkippedFiles();
    void FinishChange();

    TPelvorProject& FProject;
    TFolderTreeModel FFolderModel;
    TFileListModel FFileModel;
    QSortFilterProxyModel* FFileProxy;
    TBalloonHint FBalloon;
    // The current folder as rows from the root: kept across changes, which may free entries.
    std::vector<int> FCurrentFolderRows;
};

} // namespace pelvor
