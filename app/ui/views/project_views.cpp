/*
 * Shows a project as a folder tree beside a file list and turns renames, drops and key presses in
 * them into changes of the project. The folder current in the tree decides what the file model
 * lists, and the list reaches that model through a sorting proxy, so a row on screen need not be
 * the same row in the model. Moves and imports run inside a ChangeScope, which suspends both
 * models and has them rebuilt when it ends. Entries may be freed in between, so the current folder
 * is carried over as row numbers, which must be stored before the scope closes.
 */
#include "app/ui/views/project_views.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QSortFilterProxyModel>
#include <QTreeView>

#include "app/invalid_name_characters.h"
#include "app/ui/controls/column_spread.h"
#include "app/ui/views/name_edit_delegate.h"
#include "app/ui/views/shell_drop.h"
#include "app/user_prompt.h"
#include "foundation/format.h"
#include "foundation/localise_string.h"
#include "foundation/mended_texts.h"
#include "foundation/path_names.h"
#include "storage/volume_label_room.h"

namespace pelvor {
namespace {

// What every column of the file list shows of its text at least.
constexpr int kFileListColumnCharacters = 20;
// An audio CD holds at most 99 tracks.
constexpr int kTrackNumberCharacters = 3;

} // namespace

// The count of undone imports is taken before the change begins; the destructor compares it with
// the count at the end to learn whether an import was taken back in between.
TProjectViews::ChangeScope::ChangeScope(TProjectViews& views)
    : FViews(views), FImportsUndone(views.FProject.ImportsUndone()) {
    FViews.FFolderModel.Suspend();
    FViews.FFileModel.Suspend();
}

TProjectViews::ChangeScope::~ChangeScope() {
    // The models are still suspended here, so both branches rebuild the views; the difference is
    // the notice to the project. If the count was 2 at the start and is 3 now, an import was
    // undone and listeners hear nothing.
    if (FNothingChanged || FViews.FProject.ImportsUndone() != FImportsUndone)
        FViews.Refresh();
    else
        FViews.FinishChange();
}

TProjectViews::TProjectViews(TPelvorProject& project, QWidget* parent)
    : QSplitter(Qt::Horizontal, parent), FProject(project), FFolderModel(project),
      FFileModel(project), FFileProxy(new QSortFilterProxyModel(this)), FBalloon(this) {
    setObjectName("Pnl_Project");
    BuildViews();
    BuildMenus();
    // Needs the views and the models' callbacks in place, so it comes last.
    Refresh();
}

// Without the explicit deletes the views would go as children in the base class destructor, which
// runs after the model members have been destroyed.
TProjectViews::~TProjectViews() {
    // The views go before the models they show.
    delete vst_Folders;
    delete vst_Files;
}

void TProjectViews::BuildViews() {
    vst_Folders = new QTreeView(this);
    vst_Folders->setObjectName("vst_Folders");
    vst_Folders->setModel(&FFolderModel);
    vst_Folders->setHeaderHidden(true);

    FFileProxy->setSourceModel(&FFileModel);
    FFileProxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    vst_Files = new QTreeView(this);
    vst_Files->setObjectName("vst_Files");
    vst_Files->setModel(FFileProxy);
    vst_Files->setRootIsDecorated(false);
    vst_Files->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vst_Files->header()->setSectionsClickable(true);
    vst_Files->header()->setSortIndicatorShown(true);
    // Section -1 stands for no sort column: the list keeps the model's own order until a header is
    // clicked, which then reaches the proxy through the connection below.
    vst_Files->header()->setSortIndicator(-1, Qt::AscendingOrder);
    KeepColumnsWide(*vst_Files, kFileListColumnCharacters, FLC_Number, kTrackNumberCharacters);
    // The view does not take ownership of a column delegate; being its parent is what frees it.
    vst_Files->setItemDelegateForColumn(FLC_Name, new TNameEditDelegate(vst_Files));
    connect(vst_Files->header(), &QHeaderView::sortIndicatorChanged, this,
            [this](int column, Qt::SortOrder order) { FFileProxy->sort(column, order); });

    for (QTreeView* view : {vst_Folders, vst_Files}) {
        view->setDragDropMode(QAbstractItemView::DragDrop);
        // After a drag that ends as a move, Qt's view removes the dragged rows from its model by
        // itself. Here the project moves the entries in DropOn(), so the drag is offered as a
        // copy.
        view->setDefaultDropAction(Qt::CopyAction);
        view->setDropIndicatorShown(true);
        view->setEditTriggers(QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::SelectedClicked);
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        view->installEventFilter(this);
    }
    for (TProjectEntryModel* model : {static_cast<TProjectEntryModel*>(&FFolderModel),
                                      static_cast<TProjectEntryModel*>(&FFileModel)}) {
        // These callbacks lead an edit or drop in either model back here, so both views share the
        // same name checks, balloons and drop handling.
        model->NameFilter = [this](const std::string& name) { return SanitizeName(name, true); };
        model->AcceptsProjectName = [this](const std::string& name) {
            return ProjectNameFits(name);
        };
        model->OnNameTaken = [this](const TManagerBaseEntry& sibling) { SayNameTaken(sibling); };
        model->OnRenamed = [this](TManagerBaseEntry& entry) { Renamed(entry); };
        model->OnDrop = [this](const QMimeData& data, TManagerBaseEntry* target) {
            return DropOn(data, target);
        };
    }
    // The selection model belongs to the model set above; another setModel() call would replace it
    // and leave this connection behind.
    connect(vst_Folders->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // With no current node CurrentFolder() could fall back to the root, and that would
                // overwrite the kept path. For a valid node the selection model has already stored
                // the new index when it signals, so CurrentFolder() sees it.
                if (!current.isValid()) return;
                KeepCurrentFolder(CurrentFolder());
                DisplayFolderContent();
            });
    connect(vst_Files, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { FileDoubleClicked(index); });
}

void TProjectViews::Refresh() {
    // The listed folder may have been freed by the change, so the list lets go of it before
    // anything is rebuilt.
    FFileModel.SetFolder(nullptr);
    FFileModel.Refresh();
    FFolderModel.Refresh();
    // Must precede SelectFolder(), which asks whether the tree is hidden.
    ApplyProjectMode();
    TManagerFolderEntry* folder = &FProject.RootDir();
    // Follows the kept rows down from the root and stops at the first that no longer exists. With
    // {1, 4} and only two folders left inside the root's second folder, that second folder is
    // shown.
    for (const int row : FCurrentFolderRows) {
        if (row >= folder->FolderCount(false)) break;
        folder = &folder->GetFolders(row);
    }
    vst_Folders->expand(FFolderModel.IndexOf(FProject.RootDir()));
    SelectFolder(folder);
}

void TProjectViews::ApplyProjectMode() {
    const std::uint8_t mode = FProject.ProjectMode();
    // The other methods test isHidden(), which reports this flag even before the window is on
    // screen, as isVisible() would not.
    vst_Folders->setHidden(mode == PM_AudioCD);
    for (int column = 0; column < FLC_Count; ++column)
        vst_Files->setColumnHidden(column, !TFileListModel::ColumnShown(column, mode));
}

void TProjectViews::FinishChange() {
    // Rebuilding comes first, so listeners that look at the views during the notice find them up
    // to date.
    Refresh();
    FProject.NotifyStructureChanged();
}

TManagerFolderEntry& TProjectViews::CurrentFolder() const {
    if (vst_Folders->isHidden()) return FProject.RootDir();
    QModelIndex node = vst_Folders->currentIndex();
    if (!node.isValid()) {
        const QModelIndexList selected = vst_Folders->selectionModel()->selectedIndexes();
        if (!selected.isEmpty()) node = selected.first();
    }
    // The cast relies on the tree's nodes being folders; an index without an entry falls through
    // to the root.
    if (auto* folder = static_cast<TManagerFolderEntry*>(TProjectEntryModel::EntryOf(node)))
        return *folder;
    return FProject.RootDir();
}

TManagerBaseEntry* TProjectViews::FocusedFileEntry() const {
    if (TManagerBaseEntry* entry = TProjectEntryModel::EntryOf(vst_Files->currentIndex()))
        return entry;
    const QModelIndexList selected = vst_Files->selectionModel()->selectedRows();
    if (!selected.isEmpty()) return TProjectEntryModel::EntryOf(selected.first());
    // Row 0 of the proxy is the first row as sorted on screen, not the first in the project.
    return TProjectEntryModel::EntryOf(FFileProxy->index(0, 0));
}

// Climbs from the folder to the root, which has no parent, and puts each row in front of the
// earlier ones. For the first subfolder of the root's second folder it inserts 0, then 1, giving
// {1, 0}; the root itself gives an empty path.
void TProjectViews::KeepCurrentFolder(const TManagerFolderEntry& folder) {
    FCurrentFolderRows.clear();
    for (const TManagerBaseEntry* at = &folder; at->Parent(); at = at->Parent())
        FCurrentFolderRows.insert(FCurrentFolderRows.begin(), at->Index());
}

void TProjectViews::DisplayFolderContent() {
    FFileModel.SetFolder(&CurrentFolder());
}

void TProjectViews::SelectFolder(TManagerFolderEntry* folder) {
    if (folder && !vst_Folders->isHidden()) {
        const QModelIndex node = FFolderModel.IndexOf(*folder);
        for (QModelIndex parent = node.parent(); parent.isValid(); parent = parent.parent())
            vst_Folders->expand(parent);
        vst_Folders->setCurrentIndex(node);
        KeepCurrentFolder(*folder);
    }
    // Selecting a node that is already current sends no signal, and a hidden tree is not touched
    // at all, so the list is filled here as well as in the handler.
    DisplayFolderContent();
}

std::string TProjectViews::SanitizeName(const std::string& text, bool atProjectPanel,
                                        QPoint point) {
    bool removed = false;
    std::string cleaned = RemoveInvalidNameCharacters(text, removed);
    if (!removed) return cleaned;
    FBalloon.SetIcon(TBalloonIcon::None);
    FBalloon.SetTitle(
        QString::fromStdString(localise_string("Invalid characters have been removed")));
    FBalloon.SetText(QString::fromStdString(
        localise_string("Your text name can't contain the following characters :") + "\r" +
        InvalidNameCharactersText()));
    if (atProjectPanel)
        FBalloon.ShowAt(*this);
    else
        FBalloon.ShowAt(point);
    return cleaned;
}

void TProjectViews::SayNameTaken(const TManagerBaseEntry& sibling) {
    FBalloon.SetIcon(TBalloonIcon::Warning);
    FBalloon.SetTitle(QString::fromStdString(localise_string("The name is already taken")));
    const std::string text =
        sibling.IsFolder() ? localise_string("This folder already holds a folder named \"%s\".")
                           : localise_string("This folder already holds a file named \"%s\".");
    FBalloon.SetText(QString::fromStdString(SafeFormat(text, sibling.TargetName())));
    FBalloon.ShowAt(*this);
}

// The room is asked for this very name, as it may depend on it. A name that fills it exactly still
// fits: with room for 16, a length of 16 passes and 17 is refused.
bool TProjectViews::ProjectNameFits(const std::string& name) {
    const std::size_t room = FProject.VolumeLabelRoom(name);
    const std::size_t length = VolumeLabelLength(name);
    if (length <= room) return true;
    FBalloon.SetIcon(TBalloonIcon::Warning);
    FBalloon.SetTitle(QString::fromStdString(localise_string("The disc name is too long")));
    FBalloon.SetText(QString::fromStdString(
        SafeFormat(localise_string("A disc name holds at most %d characters; this one has %d."),
                   static_cast<int>(room), static_cast<int>(length))));
    FBalloon.ShowAt(*this);
    return false;
}

void TProjectViews::Renamed(TManagerBaseEntry& entry) {
    // Renaming frees nothing: the other view only shows the new name.
    if (entry.IsFolder()) FFolderModel.FolderRenamed(static_cast<TManagerFolderEntry&>(entry));
    FFileModel.SetFolder(FFileModel.Folder());
    // Sent directly, as FinishChange() would rebuild both views first.
    FProject.NotifyStructureChanged();
}

bool TProjectViews::DropOn(const QMimeData& data, TManagerBaseEntry* target) {
    const bool internal = data.hasFormat(QString::fromLatin1(kProjectEntriesMimeType));
    const std::vector<std::string> paths =
        internal ? std::vector<std::string>{} : DroppedLocalPaths(data);
    // Neither entries of the project nor local files: the drop is refused before anything is
    // touched.
    if (!internal && paths.empty()) return false;
    TISOImageInfos& image = FProject.ISOImageInfos();
    // Dropping onto an image that is not yet patched names the file to write, so "disc.iso" leads
    // to "disc_patched.iso". An image without an original file has nothing to derive the name
    // from.
    if (FProject.ProjectMode() == PM_BurnISO && !image.ISOImagePatched() &&
        !image.OriginalFile().empty())
        image.PatchedFileName = Format("%s_patched.iso", RemoveFileExt(image.OriginalFile()));
    if (!target) target = &CurrentFolder();
    // An audio CD keeps dropped items in the root. A file as target stays, since its position
    // matters when tracks are reordered.
    if (FProject.ProjectMode() == PM_AudioCD && target->IsFolder()) target = &FProject.RootDir();
    if (internal)
        MoveDraggedEntries(data, *target);
    else
        AddFilesToFolder(paths, target->IsFolder() ? static_cast<TManagerFolderEntry&>(*target)
                                                   : *target->Parent());
    return true;
}

void TProjectViews::MoveDraggedEntries(const QMimeData& data, TManagerBaseEntry& target) {
    std::vector<TManagerBaseEntry*> entries = DraggedEntries(data, FProject);
    TManagerFolderEntry* folder =
        target.IsFolder() ? static_cast<TManagerFolderEntry*>(&target) : target.Parent();
    const TManagerBaseEntry* targetFile = target.IsFolder() ? nullptr : &target;
    ChangeScope change(*this);
    for (TManagerBaseEntry* entry : entries) {
        // A conflict answered "replace" frees an entry: each one is looked up again.
        if (!IsProjectEntry(FProject, entry)) continue;
        // A replace may also have freed the target file, so it is looked up again for every entry.
        // Only a file already in the same folder is moved relative to the target file; folders and
        // entries from elsewhere are moved into the folder.
        const bool reorder = targetFile && IsProjectEntry(FProject, targetFile) &&
                             !entry->IsFolder() && entry->Parent() == folder;
        FProject.MoveEntries(*entry,
                             reorder ? const_cast<TManagerBaseEntry&>(*targetFile) : *folder);
    }
    // Read after the moves, which can shift rows, and before the scope ends, as its rebuild
    // follows this path.
    KeepCurrentFolder(*folder);
}

void TProjectViews::AddFilesToFolder(const std::vector<std::string>& list,
                                     TManagerFolderEntry& folder) {
    {
        // The inner block makes the scope end, and with it the rebuild, before the prompt about
        // skipped files opens.
        ChangeScope change(*this);
        if (folder.AddFileList(list) == 0) change.NothingChanged();
        KeepCurrentFolder(folder);
    }
    ShowSkippedFiles();
}

void TProjectViews::ShowSkippedFiles() {
    if (FProject.SkippedFiles.empty()) return;
    UserPrompt().ShowInvalidFiles(
        FProject.SkippedFiles, localise_string("Files not added"),
        Mended(localise_string("Some files has been skipped while importing")));
}

bool TProjectViews::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        if (watched == vst_Files) {
            DeleteEntries(*vst_Files);
            return true;
        }
        // The root cannot be deleted this way; the key then goes on to the base class.
        if (watched == vst_Folders && &CurrentFolder() != &FProject.RootDir()) {
            DeleteEntries(*vst_Folders);
            return true;
        }
    }
    return QSplitter::eventFilter(watched, event);
}

std::vector<TManagerBaseEntry*> TProjectViews::SelectedEntries(const QTreeView& view) const {
    std::vector<TManagerBaseEntry*> entries;
    // selectedRows() yields one index for a row, so an entry is not collected again for its other
    // columns.
    for (const QModelIndex& index : view.selectionModel()->selectedRows())
        if (TManagerBaseEntry* entry = TProjectEntryModel::EntryOf(index)) entries.push_back(entry);
    return entries;
}

void TProjectViews::SelectEntries(const std::vector<TManagerBaseEntry*>& entries) {
    QItemSelection selection;
    for (const TManagerBaseEntry* entry : entries) {
        const int row = FFileModel.RowOf(*entry);
        // An entry that the current folder does not list has no row and is left out.
        if (row < 0) continue;
        // The view's selection speaks in proxy rows: once sorted, model row 0 may be shown as row
        // 3.
        const QModelIndex index = FFileProxy->mapFromSource(FFileModel.index(row, 0));
        selection.select(index, index);
    }
    vst_Files->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect |
                                                       QItemSelectionModel::Rows);
}

} // namespace pelvor
