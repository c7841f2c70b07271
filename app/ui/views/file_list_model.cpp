/*
 * Presents one project folder as a flat table, its subfolders first and its files after them.
 * EntryAt and RowOf translate between rows and entries, and the cell, icon and drop functions
 * build on EntryAt. The model does not own the folder; with none set, or while suspended, it has
 * no rows. Which columns make sense for a project mode is answered separately by ColumnShown, from
 * a table of mode bits.
 */
#include "app/ui/views/file_list_model.h"

#include <QDateTime>
#include <QLocale>

#include <array>

#include "app/ui/views/desktop_file_types.h"
#include "bluray/database/hd_texts.h"
#include "foundation/date_time.h"
#include "foundation/localise_string.h"
#include "foundation/size_texts.h"

namespace pelvor {
namespace {

constexpr std::uint32_t ModeBit(std::uint8_t mode) {
    // Shifting a 32-bit value by 32 or more is undefined, so such a mode gets no bit and belongs
    // to no set.
    return mode < 32 ? 1u << mode : 0;
}

constexpr std::uint32_t kAudioModes = ModeBit(PM_AudioCD) | ModeBit(PM_MP3);

struct TColumnModes {
    std::uint32_t Modes; // the modes the column depends on
    bool OnlyInModes;    // shown only in them, else hidden in them
};

// Indexed by column number, so the rows must keep the order of the FLC_ constants.
constexpr std::array<TColumnModes, FLC_Count> kColumnModes = {{
    {ModeBit(PM_AudioCD), true}, // #
    {0, false},                  // name
    {0, false},                  // type
    {kAudioModes, false},        // size
    {kAudioModes, true},         // duration
    {kAudioModes, false},        // date created
    {kAudioModes, false},        // date modified
    {ModeBit(PM_MP3), true},     // size converted
}};

std::array<std::string, FLC_Count> ColumnCaptions() {
    // Looked up on each call, in the same column order as kColumnModes.
    return {localise_string("#"),
            localise_string("Name"),
            localise_string("Type"),
            localise_string("Size"),
            localise_string("Duration"),
            localise_string("Date created"),
            localise_string("Date modified"),
            localise_string("Size converted")};
}

QString DateText(TDateTime value) {
    // 0 is no time at all: a folder without a source (made by hand, by a project's skeleton
    // or from a list line) has none to show.
    if (value == 0) return {};
    const TDateParts parts = DecodeDateTime(value);
    const QDateTime time(QDate(parts.Year, parts.Month, parts.Day),
                         QTime(parts.Hour, parts.Minute, parts.Second));
    return QLocale::system().toString(time, QLocale::ShortFormat);
}

} // namespace

bool TFileListModel::ColumnShown(int column, std::uint8_t projectMode) {
    if (column < 0 || column >= FLC_Count) return false;
    const TColumnModes& info = kColumnModes[column];
    const bool listed = (info.Modes & ModeBit(projectMode)) != 0;
    // Size has OnlyInModes false, so in PM_MP3, where listed is true, it is hidden, while Duration
    // is shown. A column with no modes is never listed and, with OnlyInModes false, shows in every
    // mode.
    return info.OnlyInModes == listed;
}

void TFileListModel::SetFolder(TManagerFolderEntry* folder) {
    // The reset makes views drop their indexes, which carry pointers to entries of the old folder.
    beginResetModel();
    FFolder = folder;
    endResetModel();
}

TManagerBaseEntry* TFileListModel::EntryAt(int row) const {
    if (!FFolder || row < 0 || Suspended()) return nullptr;
    const int folders = FFolder->FolderCount(false);
    // Folders take the first rows: with 2 folders, row 1 is folder 1 and row 3 is file 1.
    if (row < folders) return &FFolder->GetFolders(row);
    if (row - folders < FFolder->FileCount(false)) return &FFolder->GetFiles(row - folders);
    return nullptr;
}

int TFileListModel::RowOf(const TManagerBaseEntry& entry) const {
    if (!FFolder || entry.Parent() != FFolder) return -1;
    // The reverse of EntryAt: with 2 folders, file 1 is in row 3. An entry from another folder,
    // even a subfolder of this one, gives -1.
    return entry.IsFolder() ? entry.Index() : FFolder->FolderCount(false) + entry.Index();
}

QModelIndex TFileListModel::index(int row, int column, const QModelIndex& parent) const {
    // hasIndex checks against rowCount and columnCount, so an index is made only for a row that
    // exists now.
    if (!hasIndex(row, column, parent)) return {};
    return createIndex(row, column, EntryAt(row));
}

QModelIndex TFileListModel::parent(const QModelIndex&) const {
    return {};
}

int TFileListModel::rowCount(const QModelIndex& parent) const {
    // Rows have no children, so a valid parent has none. The suspension check matches EntryAt, so
    // no row is announced that it would refuse.
    if (parent.isValid() || !FFolder || Suspended()) return 0;
    return FFolder->FolderCount(false) + FFolder->FileCount(false);
}

int TFileListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FLC_Count;
}

QString TFileListModel::Text(TManagerBaseEntry& entry, int row, int column) const {
    // Null for a folder; the cases below use this to tell the two kinds apart before reading
    // file-only values.
    auto* file = entry.IsFolder() ? nullptr : static_cast<TManagerFileEntry*>(&entry);
    switch (column) {
    case FLC_Number:
        return QString::number(row + 1);
    case FLC_Name:
        return QString::fromStdString(entry.TargetName());
    case FLC_Type:
        return QString::fromStdString(file ? file->FileDescription()
                                           : localise_string("File folder"));
    case FLC_Size:
        // A folder shows the total of its contents, a file its own size.
        return QString::fromStdString(
            SizeToText(file ? file->Size : static_cast<TManagerFolderEntry&>(entry).TotalSize()));
    case FLC_Duration:
        return file ? QString::fromStdString(HdDurationToString(static_cast<float>(file->Duration)))
                    : QString();
    case FLC_Created:
        return DateText(entry.CreationTime);
    case FLC_Modified:
        return DateText(entry.ModificationTime);
    case FLC_ConvertedSize:
        return file ? QString::fromStdString(SizeToText(file->MP3ConvertedSize())) : QString();
    default:
        return {};
    }
}

QVariant TFileListModel::Icon(TManagerBaseEntry& entry) const {
    if (entry.IsFolder()) return FIcons.icon(QFileIconProvider::Folder);
    // The number comes from the shared DesktopFileTypes instance, the one that can translate it
    // back.
    const QIcon icon =
        DesktopFileTypes()->Icon(static_cast<TManagerFileEntry&>(entry).ShellIconIndex());
    // A null icon becomes an empty value, so the view draws no decoration.
    return icon.isNull() ? QVariant() : QVariant(icon);
}

QVariant TFileListModel::data(const QModelIndex& index, int role) const {
    // The entry is looked up by row again instead of taken from the index's pointer, so an index
    // kept while the model is suspended or after the list has shrunk yields nothing.
    TManagerBaseEntry* entry = index.isValid() ? EntryAt(index.row()) : nullptr;
    if (!entry) return {};
    switch (role) {
    case Qt::DisplayRole:
        return Text(*entry, index.row(), index.column());
    case Qt::DecorationRole:
        return index.column() == FLC_Name ? Icon(*entry) : QVariant();
    default:
        return CommonData(*entry, role);
    }
}

QVariant TFileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // The range check also protects the array access below.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= FLC_Count)
        return {};
    return QString::fromStdString(ColumnCaptions()[section]);
}

TManagerBaseEntry* TFileListModel::DropTarget(int, const QModelIndex& parent) const {
    // Onto a row: its entry; between rows or below the last: the folder shown.
    if (parent.isValid()) return EntryAt(parent.row());
    return FFolder;
}

} // namespace pelvor
