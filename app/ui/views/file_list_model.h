// The file list of the project: the sub-folders, then the files, of one folder, in the
// columns of the file list. Which columns a project mode shows is ColumnShown's table.
#pragma once

#include <QFileIconProvider>

#include "app/ui/views/project_entry_model.h"

namespace pelvor {

enum TFileListColumn : int {
    FLC_Number,
    FLC_Name,
    FLC_Type,
    FLC_Size,
    FLC_Duration,
    FLC_Created,
    FLC_Modified,
    FLC_ConvertedSize,
    FLC_Count
};

class TFileListModel : public TProjectEntryModel {
public:
    explicit TFileListModel(TPelvorProject& Project, QObject* parent = nullptr)
        : TProjectEntryModel(Project, parent) {}

    static bool ColumnShown(int Column, std::uint8_t ProjectMode);

    // The folder shown; null shows nothing. Resets the model.
    void SetFolder(TManagerFolderEntry* Folder);
    TManagerFolderEntry* Folder() const { return FFolder; }
    TManagerBaseEntry* EntryAt(int row) const;
    int RowOf(const TManagerBaseEntry& entry) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

protected:
    int NameColumn() const override { return FLC_Name; }
    TManagerBaseEntry* DropTarget(int row, const QModelIndex& parent) const override;

private:
    QString Text(TManagerBaseEntry& entry, int row, int column) const;
    QVariant Icon(TManagerBaseEntry& entry) const;

    TManagerFolderEntry* FFolder = nullptr;
    QFileIconProvider FIcons;
};

} // namespace pelvor
