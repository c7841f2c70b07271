/*
 * Adds one computed column behind those of a file system model and fills it from measurements that
 * arrive later. A request for a state goes through data, FitState and ParserOf to the holder; when
 * the holder reports news, ShellEntryUpdated marks the row as changed so that views ask again. A
 * state cell maps to its file's first column, so mapping there and back loses the column, and the
 * layout handlers have to remember it.
 */
#include "app/ui/controls/shell_fit_state_model.h"

#include <QApplication>
#include <QFileSystemModel>
#include <QStyle>

#include "app/shell_object_measuring.h"

namespace pelvor {

QIcon FitStateIcon(TShellFitState state) {
    static constexpr std::pair<TShellFitState, QStyle::StandardPixmap> kIcons[] = {
        {SFS_Fits, QStyle::SP_DialogApplyButton},
        {SFS_Present, QStyle::SP_MessageBoxInformation},
        {SFS_TooBig, QStyle::SP_MessageBoxCritical},
        {SFS_NoAudio, QStyle::SP_MessageBoxWarning},
        {SFS_Measuring, QStyle::SP_BrowserReload},
    };
    for (const auto& [known, pixmap] : kIcons)
        if (known == state) return QApplication::style()->standardIcon(pixmap);
    return {};
}

TShellFitStateModel::TShellFitStateModel(QFileSystemModel& files, TShellInfoHolder& holder,
                                         const TPelvorProject& project, QObject* parent)
    : QIdentityProxyModel(parent), FFiles(files), FHolder(holder), FProject(project) {
    setSourceModel(&files);
    // setSourceModel has just connected the base's own layout handlers, so these calls must follow
    // it. Left connected, they would bring state cells back in the name column.
    disconnect(&files, &QAbstractItemModel::layoutAboutToBeChanged, this, nullptr);
    disconnect(&files, &QAbstractItemModel::layoutChanged, this, nullptr);
    connect(&files, &QAbstractItemModel::layoutAboutToBeChanged, this,
            &TShellFitStateModel::SourceLayoutAboutToBeChanged);
    connect(&files, &QAbstractItemModel::layoutChanged, this,
            &TShellFitStateModel::SourceLayoutChanged);
    // The callback captures this model, so the destructor has to clear it. Assigning it replaces
    // an earlier one: a holder reports to one model at a time.
    FHolder.OnShellEntryUpdated = [this](TShellObjectSizeParser& sender) {
        ShellEntryUpdated(sender);
    };
}

TShellFitStateModel::~TShellFitStateModel() {
    FHolder.OnShellEntryUpdated = nullptr;
}

void TShellFitStateModel::SetMeasuring(bool on) {
    FMeasuring = on;
}

int TShellFitStateModel::StateColumn() const {
    return FFiles.columnCount();
}

QModelIndex TShellFitStateModel::FileIndex(const QModelIndex& proxyIndex) const {
    return proxyIndex.isValid() ? mapToSource(proxyIndex).siblingAtColumn(0) : QModelIndex();
}

// Although const, this can add an entry to the holder, so merely painting a state cell lists its
// file. The measuring test comes first to leave the holder untouched while off.
TShellObjectSizeParser* TShellFitStateModel::ParserOf(const QModelIndex& proxyIndex) const {
    const QModelIndex file = FileIndex(proxyIndex);
    if (!FMeasuring || !file.isValid()) return nullptr;
    return FHolder.AddShellEntry(FFiles.filePath(file).toStdString(), file.internalPointer(), true);
}

TShellFitState TShellFitStateModel::FitState(const QModelIndex& proxyIndex) const {
    return ComputeFitState(ParserOf(proxyIndex), RoomLeft ? RoomLeft() : -1, FProject);
}

void TShellFitStateModel::ShellEntryUpdated(const TShellObjectSizeParser& sender) {
    const QModelIndex file = FFiles.index(QString::fromStdString(sender.Path()));
    if (!file.isValid()) return;
    // The range spans the whole row because FitStateRole answers in every column.
    emit dataChanged(mapFromSource(file), StateIndexOf(file), {FitStateRole, Qt::DecorationRole});
}

QModelIndex TShellFitStateModel::StateIndexOf(const QModelIndex& sourceIndex) const {
    if (!sourceIndex.isValid()) return {};
    return index(sourceIndex.row(), StateColumn(), mapFromSource(sourceIndex.parent()));
}

QList<QPersistentModelIndex>
TShellFitStateModel::MapParents(const QList<QPersistentModelIndex>& parents) const {
    QList<QPersistentModelIndex> mapped;
    for (const QPersistentModelIndex& parent : parents)
        mapped << QPersistentModelIndex(mapFromSource(parent));
    return mapped;
}

void TShellFitStateModel::SourceLayoutAboutToBeChanged(const QList<QPersistentModelIndex>& parents,
                                                       LayoutChangeHint hint) {
    // Listeners may create persistent indexes in answer to this signal, so the list is read only
    // afterwards.
    emit layoutAboutToBeChanged(MapParents(parents), hint);
    FLayoutProxies = persistentIndexList();
    FLayoutSources.clear();
    // The kept source indexes are persistent, so the source moves them as it sorts. The flag is
    // needed because name and state cells both map to column 0: with four source columns, a state
    // cell at row 5 is kept as row 5, column 0, and returns as row 2, column 4 if its file moves
    // to row 2.
    for (const QModelIndex& proxy : FLayoutProxies)
        FLayoutSources.push_back(
            {QPersistentModelIndex(mapToSource(proxy)), proxy.column() == StateColumn()});
}

void TShellFitStateModel::SourceLayoutChanged(const QList<QPersistentModelIndex>& parents,
                                              LayoutChangeHint hint) {
    QModelIndexList moved;
    for (const TKeptIndex& kept : FLayoutSources)
        moved << (kept.InStateColumn ? StateIndexOf(kept.Source) : mapFromSource(kept.Source));
    // Both lists run in the same order, and a file that is gone gives an invalid index. Views must
    // find their indexes moved before layoutChanged reaches them.
    changePersistentIndexList(FLayoutProxies, moved);
    FLayoutProxies.clear();
    FLayoutSources.clear();
    emit layoutChanged(MapParents(parents), hint);
}

int TShellFitStateModel::columnCount(const QModelIndex& parent) const {
    return QIdentityProxyModel::columnCount(parent) + 1;
}

// The source has no state column, so its cells are made here with the internal pointer of the
// row's file, from which mapToSource rebuilds the source index. A row out of range gives an
// invalid index.
QModelIndex TShellFitStateModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != StateColumn()) return QIdentityProxyModel::index(row, column, parent);
    const QModelIndex file = FFiles.index(row, 0, mapToSource(parent));
    return file.isValid() ? createIndex(row, column, file.internalPointer()) : QModelIndex();
}

QModelIndex TShellFitStateModel::sibling(int row, int column, const QModelIndex& index) const {
    return this->index(row, column, parent(index));
}

QModelIndex TShellFitStateModel::mapToSource(const QModelIndex& proxyIndex) const {
    // The state column stands for its row's file.
    if (proxyIndex.isValid() && proxyIndex.column() == StateColumn())
        return createSourceIndex(proxyIndex.row(), 0, proxyIndex.internalPointer());
    return QIdentityProxyModel::mapToSource(proxyIndex);
}

QVariant TShellFitStateModel::data(const QModelIndex& index, int role) const {
    if (role == FitStateRole) return int(FitState(index));
    // Without this test the base would map a state cell to the file's first column and repeat the
    // name there.
    if (index.column() != StateColumn()) return QIdentityProxyModel::data(index, role);
    if (role == Qt::DecorationRole && FMeasuring) return FitStateIcon(FitState(index));
    return {};
}

QVariant TShellFitStateModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && section == StateColumn()) return {};
    return QIdentityProxyModel::headerData(section, orientation, role);
}

Qt::ItemFlags TShellFitStateModel::flags(const QModelIndex& index) const {
    if (index.column() != StateColumn()) return QIdentityProxyModel::flags(index);
    return FFiles.flags(FileIndex(index)) & ~Qt::ItemIsEditable;
}

QMimeData* TShellFitStateModel::mimeData(const QModelIndexList& indexes) const {
    // One file per row, whichever of its columns are selected.
    QModelIndexList files;
    // A selected row arrives as several indexes; folding each to column 0 and skipping repeats
    // turns two rows of five cells into two files.
    for (const QModelIndex& index : indexes)
        if (const QModelIndex file = FileIndex(index); file.isValid() && !files.contains(file))
            files.push_back(file);
    return FFiles.mimeData(files);
}

void TShellFitStateModel::sort(int column, Qt::SortOrder order) {
    if (column != StateColumn()) QIdentityProxyModel::sort(column, order);
}

} // namespace pelvor
