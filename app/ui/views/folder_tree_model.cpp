/*
 * Presents the project's folders to Qt as a one-column tree. Each index carries its folder's
 * address as internal pointer, and parent() and data() start from that address, so an index is
 * usable only as long as its folder lives. While the model is suspended the top level has no rows,
 * and index(), which checks against rowCount() through hasIndex(), then gives no top node.
 */
#include "app/ui/views/folder_tree_model.h"

namespace pelvor {

TManagerFolderEntry* TFolderTreeModel::FolderOf(const QModelIndex& index) {
    return index.isValid() ? static_cast<TManagerFolderEntry*>(index.internalPointer()) : nullptr;
}

QModelIndex TFolderTreeModel::IndexOf(const TManagerFolderEntry& folder) const {
    // The root has no parent to be counted in, so it is row 0; any other folder's row is its
    // Index(), which has to agree with the GetFolders() order that index() reads.
    if (!folder.Parent()) return createIndex(0, 0, const_cast<TManagerFolderEntry*>(&folder));
    return createIndex(folder.Index(), 0, const_cast<TManagerFolderEntry*>(&folder));
}

void TFolderTreeModel::FolderRenamed(const TManagerFolderEntry& folder) {
    // A suspended model has told the views that it is empty, so no row may be reported as changed;
    // the reset in Refresh() makes them read the new name.
    if (Suspended()) return;
    const QModelIndex node = IndexOf(folder);
    emit dataChanged(node, node);
}

QModelIndex TFolderTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (!hasIndex(row, column, parent)) return {};
    if (!parent.isValid()) return IndexOf(Project().RootDir());
    return IndexOf(FolderOf(parent)->GetFolders(row));
}

QModelIndex TFolderTreeModel::parent(const QModelIndex& child) const {
    const TManagerFolderEntry* folder = FolderOf(child);
    if (!folder || !folder->Parent()) return {};
    return IndexOf(*folder->Parent());
}

int TFolderTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return Suspended() ? 0 : 1;
    // By Qt's convention only column 0 has children.
    if (parent.column() != 0) return 0;
    return FolderOf(parent)->FolderCount(false);
}

int TFolderTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

bool TFolderTreeModel::hasChildren(const QModelIndex& parent) const {
    return rowCount(parent) > 0;
}

QVariant TFolderTreeModel::data(const QModelIndex& index, int role) const {
    const TManagerFolderEntry* folder = FolderOf(index);
    if (!folder) return {};
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(folder->TargetName());
    case Qt::DecorationRole:
        return FIcons.icon(folder->Parent() ? QFileIconProvider::Folder : QFileIconProvider::Drive);
    default:
        return CommonData(*folder, role);
    }
}

TManagerBaseEntry* TFolderTreeModel::DropTarget(int, const QModelIndex& parent) const {
    // A drop between two folders goes into their parent.
    return FolderOf(parent);
}

} // namespace pelvor
