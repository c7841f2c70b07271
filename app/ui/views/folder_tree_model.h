// The folder tree of the project: one top row, the root folder (shown with the project
// name), and below every folder its sub-folders.
#pragma once

#include <QFileIconProvider>

#include "app/ui/views/project_entry_model.h"

namespace pelvor {

class TFolderTreeModel : public TProjectEntryModel {
public:
    explicit TFolderTreeModel(TPelvorProject& Project, QObject* parent = nullptr)
        : TProjectEntryModel(Project, parent) {}

    QModelIndex IndexOf(const TManagerFolderEntry& folder) const;
    // Shows a folder's new name.
    void FolderRenamed(const TManagerFolderEntry& folder);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

protected:
    int NameColumn() const override { return 0; }
    TManagerBaseEntry* DropTarget(int row, const QModelIndex& parent) const override;

private:
    static TManagerFolderEntry* FolderOf(const QModelIndex& index);
    QFileIconProvider FIcons;
};

} // namespace pelvor
