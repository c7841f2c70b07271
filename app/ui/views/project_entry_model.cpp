/*
 * Turns project entries into model data, flags, renames and drags for the concrete models, which
 * supply the name column and the drop target. A rename runs through setData(): filter, project
 * name check, sibling check, SetTargetName(), then the signals. A drag carries entry addresses
 * behind the process id, and DraggedEntries() accepts an address only if a fresh walk of the
 * project finds it. Suspend() and Refresh() bracket a change by resetting the model, so the views
 * drop their indexes before entries go away.
 */
#include "app/ui/views/project_entry_model.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QIODevice>
#include <QMimeData>

#include <algorithm>
#include <unordered_set>

#include "app/invalid_name_characters.h"
#include "foundation/format.h"
#include "foundation/localise_string.h"
#include "foundation/ui/windows_colour.h"
#include "storage/path_text.h"

namespace pelvor {
namespace {

// The three bytes are equal, so the grey is the same in RGB and BGR order.
constexpr TColor kFlaggedEntryColour = 0x3B3B3B;

// Gathers the folder itself and, recursively, everything below it, so calling it with the root
// folder covers the whole project, root included.
void CollectEntries(TManagerFolderEntry& folder, std::unordered_set<TManagerBaseEntry*>& entries) {
    entries.insert(&folder);
    for (std::int32_t i = 0; i < folder.FileCount(false); ++i)
        entries.insert(&folder.GetFiles(i));
    for (std::int32_t i = 0; i < folder.FolderCount(false); ++i)
        CollectEntries(folder.GetFolders(i), entries);
}

} // namespace

TProjectEntryModel::TProjectEntryModel(TPelvorProject& project, QObject* parent)
    : QAbstractItemModel(parent), FProject(project) {}

TManagerBaseEntry* TProjectEntryModel::EntryOf(const QModelIndex& index) {
    // Asks for the role and does not read internalPointer(), because the index of a proxy model
    // carries the proxy's own data there.
    return index.isValid() ? static_cast<TManagerBaseEntry*>(index.data(EntryRole).value<void*>())
                           : nullptr;
}

void TProjectEntryModel::Suspend() {
    beginResetModel();
    // The flag has to change between the two reset calls: views read the row counts again when the
    // reset ends, and must then find the new state.
    FSuspended = true;
    endResetModel();
}

void TProjectEntryModel::Refresh() {
    beginResetModel();
    FSuspended = false;
    endResetModel();
}

QVariant TProjectEntryModel::CommonData(const TManagerBaseEntry& entry, int role) const {
    switch (role) {
    case EntryRole:
        // Stored as a pointer to the base class, since EntryOf() casts the void pointer back to
        // exactly that type.
        return QVariant::fromValue(static_cast<void*>(const_cast<TManagerBaseEntry*>(&entry)));
    case KeptExtensionRole:
        return QString::fromStdString(entry.KeptExtension());
    case Qt::EditRole:
        // A file keeps its source's extension whatever is typed: the editor offers the stem.
        if (!entry.IsFolder() && entry.Parent() && !ExtractFileExt(entry.OriginalPath).empty())
            return QString::fromStdString(ChangeFileExt(entry.TargetName(), ""));
        return QString::fromStdString(entry.TargetName());
    case Qt::ForegroundRole:
        if (entry.State != 0) return PaintColour(kFlaggedEntryColour);
        return {};
    case Qt::ToolTipRole:
        // Only the root has a tool tip here; it concerns the disc's label.
        if (entry.Parent()) return {};
        if (FProject.ISOImageInfos().BurnedAsItIs())
            return QString::fromStdString(
                localise_string("An image burnt as it is keeps its own label"));
        return QString::fromStdString(
            SafeFormat(localise_string("The disc's name: at most %d characters"),
                       static_cast<int>(FProject.VolumeLabelRoom(entry.TargetName()))));
    default:
        return {};
    }
}

Qt::ItemFlags TProjectEntryModel::flags(const QModelIndex& index) const {
    const TManagerBaseEntry* entry = EntryOf(index);
    // The empty area of a view still takes drops; DropTarget() decides where they go.
    if (!entry) return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
    if (entry->ReadOnly()) return flags;
    // The root cannot be dragged, as it has no folder to be moved out of.
    if (entry->Parent()) flags |= Qt::ItemIsDragEnabled;
    // The root names the disc, which an image burnt as it is keeps (SetTargetName).
    const bool keepsItsLabel = !entry->Parent() && FProject.ISOImageInfos().BurnedAsItIs();
    if (index.column() == NameColumn() && !keepsItsLabel) flags |= Qt::ItemIsEditable;
    return flags;
}

bool TProjectEntryModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    TManagerBaseEntry* entry = EntryOf(index);
    if (role != Qt::EditRole || !entry || entry->ReadOnly()) return false;
    std::string name = value.toString().toStdString();
    // A NameFilter replaces the default clean-up, so it has to deal with invalid characters
    // itself.
    if (NameFilter) {
        name = NameFilter(name);
    } else {
        bool removed = false;
        name = RemoveInvalidNameCharacters(name, removed);
    }
    // The checks see the filtered name, the one that would be stored, and run before the entry is
    // touched, so a refusal leaves it as it was.
    if (!entry->Parent() && AcceptsProjectName && !AcceptsProjectName(name)) return false;
    if (const TManagerBaseEntry* sibling = entry->SiblingNamed(name)) {
        if (OnNameTaken) OnNameTaken(*sibling);
        return false;
    }
    const std::string before = entry->TargetName();
    entry->SetTargetName(name);
    // Compares what the entry holds afterwards, not what was typed: if the stored name comes out
    // the same, nothing is signalled and OnRenamed is not called.
    if (entry->TargetName() == before) return false;
    // Reports the whole row, from column 0 to the last, not just the edited cell.
    emit dataChanged(index.siblingAtColumn(0),
                     index.siblingAtColumn(columnCount(index.parent()) - 1));
    if (OnRenamed) OnRenamed(*entry);
    return true;
}

QStringList TProjectEntryModel::mimeTypes() const {
    return {QString::fromLatin1(kProjectEntriesMimeType), QStringLiteral("text/uri-list")};
}

QMimeData* TProjectEntryModel::mimeData(const QModelIndexList& indexes) const {
    QByteArray encoded;
    QDataStream stream(&encoded, QIODevice::WriteOnly);
    // Addresses mean something only inside this process, so its id goes first for DraggedEntries()
    // to check.
    stream << static_cast<qint64>(QCoreApplication::applicationPid());
    std::vector<const TManagerBaseEntry*> entries;
    // A row selected across several columns arrives as several indexes of one entry; it is written
    // once, at its first place.
    for (const QModelIndex& index : indexes)
        if (const TManagerBaseEntry* entry = EntryOf(index);
            entry && std::find(entries.begin(), entries.end(), entry) == entries.end())
            entries.push_back(entry);
    for (const TManagerBaseEntry* entry : entries)
        stream << static_cast<quint64>(reinterpret_cast<quintptr>(entry));
    auto* data = new QMimeData;
    // Only the private format is filled in; the URI list in mimeTypes() is there for drops that
    // come from elsewhere.
    data->setData(QString::fromLatin1(kProjectEntriesMimeType), encoded);
    return data;
}

std::vector<TManagerBaseEntry*> DraggedEntries(const QMimeData& data, TPelvorProject& project) {
    QByteArray encoded = data.data(QString::fromLatin1(kProjectEntriesMimeType));
    QDataStream stream(&encoded, QIODevice::ReadOnly);
    qint64 pid = 0;
    stream >> pid;
    // Data without the private format gives an empty array, so the read of the id fails and the
    // result is empty.
    if (stream.status() != QDataStream::Ok || pid != QCoreApplication::applicationPid()) return {};
    // The addresses are only compared with the project's entries, never followed, until one
    // is found among them.
    std::unordered_set<TManagerBaseEntry*> known;
    CollectEntries(project.RootDir(), known);
    std::vector<TManagerBaseEntry*> entries;
    while (!stream.atEnd()) {
        quint64 address = 0;
        stream >> address;
        // The id and each address take 8 bytes, so two entries make 24. An incomplete address at
        // the end stops the loop and keeps the entries already found.
        if (stream.status() != QDataStream::Ok) break;
        auto* candidate = reinterpret_cast<TManagerBaseEntry*>(static_cast<quintptr>(address));
        if (known.count(candidate)) entries.push_back(candidate);
    }
    return entries;
}

// Walks the whole project on each call, so the answer reflects its present state; null is never
// found.
bool IsProjectEntry(const TPelvorProject& project, const TManagerBaseEntry* entry) {
    std::unordered_set<TManagerBaseEntry*> known;
    CollectEntries(project.RootDir(), known);
    return known.count(const_cast<TManagerBaseEntry*>(entry)) != 0;
}

bool TProjectEntryModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                         const QModelIndex& parent) const {
    if (!data) return false;
    // Nothing is moved or added into a read-only folder (a disc structure's own folders).
    const TManagerBaseEntry* target = DropTarget(row, parent);
    // A drop on a file counts as one into its folder, so that folder's ReadOnly() decides. With no
    // target there is no folder to refuse it.
    const TManagerBaseEntry* folder = target && !target->IsFolder() ? target->Parent() : target;
    if (folder && folder->ReadOnly()) return false;
    return data->hasFormat(QString::fromLatin1(kProjectEntriesMimeType)) || data->hasUrls();
}

bool TProjectEntryModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row,
                                      int column, const QModelIndex& parent) {
    // Checks again rather than rely on the caller having asked canDropMimeData(). OnDrop gets the
    // unresolved target, which may be a file or null.
    if (!canDropMimeData(data, action, row, column, parent) || !OnDrop) return false;
    return OnDrop(*data, DropTarget(row, parent));
}

Qt::DropActions TProjectEntryModel::supportedDropActions() const {
    return Qt::CopyAction | Qt::MoveAction;
}

Qt::DropActions TProjectEntryModel::supportedDragActions() const {
    // The views move the entries themselves; the view must never remove the dragged rows.
    return Qt::CopyAction;
}

} // namespace pelvor
