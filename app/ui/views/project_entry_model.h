// What the folder tree and the file list models share: entries as model rows, the colour of
// flagged entries, renaming through a name filter, drag and drop handed to the views.
// Any change of the project may free entries, so the models keep nothing across Refresh():
// the views call it after every change, before anything reads the model again.
#pragma once

#include <QAbstractItemModel>

#include <functional>
#include <string>

#include "app/pelvor_project.h"

namespace pelvor {

// The private drag format of entries moved within the project views.
inline constexpr char kProjectEntriesMimeType[] = "application/x-pelvor-project-entries";

class TProjectEntryModel : public QAbstractItemModel {
public:
    // The entry of a row, also through a proxy model.
    static constexpr int EntryRole = Qt::UserRole + 1;
    // The extension a rename keeps after the edited name (empty: none is added).
    static constexpr int KeptExtensionRole = Qt::UserRole + 2;

    explicit TProjectEntryModel(TPelvorProject& Project, QObject* parent = nullptr);
    TPelvorProject& Project() const { return FProject; }

    static TManagerBaseEntry* EntryOf(const QModelIndex& index);
    // Shows nothing until the next Refresh: for the time a change (which may ask the user,
    // and so let the views paint) leaves the project half done.
    void Suspend();
    void Refresh();
    bool Suspended() const { return FSuspended; }

    // Turns a typed name into the name to take (it may show a hint); the default only takes
    // out the invalid characters.
    std::function<std::string(const std::string&)> NameFilter;
    // Whether a project name (the disc's volume label) may be taken, after the name filter;
    // a refusal says why itself. Unset: every name is taken.
    std::function<bool(const std::string&)> AcceptsProjectName;
    // A rename refused because another entry of the folder holds the name; it says why.
    std::function<void(const TManagerBaseEntry& Sibling)> OnNameTaken;
    // After a rename.
    std::function<void(TManagerBaseEntry&)> OnRenamed;
    // A drop onto an entry (null: no row under the drop); answers whether it was taken.
    std::function<bool(const QMimeData&, TManagerBaseEntry*)> OnDrop;

    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;

protected:
    // The column holding the entry's name.
    virtual int NameColumn() const = 0;
    // Shared roles: the entry, the name's edit text and the grey of flagged entries.
    QVariant CommonData(const TManagerBaseEntry& entry, int role) const;
    // The entry a drop lands on: the row's, or for a drop between rows the parent's.
    virtual TManagerBaseEntry* DropTarget(int row, const QModelIndex& parent) const = 0;

private:
    TPelvorProject& FProject;
    bool FSuspended = false;
};

// The project's entries named in a drag of the project views. Entries that are no longer in
// the project, or a drag from another process, give none.
std::vector<TManagerBaseEntry*> DraggedEntries(const QMimeData& data, TPelvorProject& project);
// Whether an entry is still in the project (one freed by a change is not). The pointer is
// only compared, never followed.
bool IsProjectEntry(const TPelvorProject& project, const TManagerBaseEntry* entry);

} // namespace pelvor
