// The shell list's model: the file system model's columns with one more, the fit state of
// each row's file or folder (last in the model, shown first by the list). Asking a row for
// its state lists the object with the shell holder, which measures it in the background;
// each update of a measurement changes that row's state.
#pragma once

#include <QIdentityProxyModel>

#include <cstdint>
#include <functional>
#include <vector>

#include "app/shell_fit_state.h"

class QFileSystemModel;

namespace pelvor {

class TPelvorProject;
class TShellInfoHolder;
class TShellObjectSizeParser;

class TShellFitStateModel : public QIdentityProxyModel {
public:
    // The state of a row's object as an int (a TShellFitState), in every column.
    static constexpr int FitStateRole = Qt::UserRole + 40;

    // `Files` is the source; the holder and the project are borrowed and outlive the model.
    TShellFitStateModel(QFileSystemModel& Files, TShellInfoHolder& Holder,
                        const TPelvorProject& Project, QObject* parent = nullptr);
    ~TShellFitStateModel() override;

    // The room the project leaves on its disc (as the capacity bar judges it): below 0 while
    // unknown.
    std::function<std::int64_t()> RoomLeft;
    // Whether rows are measured at all; off, no parser is made and every state is -1 (the
    // views showing the model repaint themselves).
    void SetMeasuring(bool On);
    bool Measuring() const { return FMeasuring; }

    int StateColumn() const;
    // The parser of a row (made and given a job on first use), or null while not measuring.
    TShellObjectSizeParser* ParserOf(const QModelIndex& ProxyIndex) const;
    TShellFitState FitState(const QModelIndex& ProxyIndex) const;
    // The file system's index of a row, in its first column.
    QModelIndex FileIndex(const QModelIndex& ProxyIndex) const;

    int columnCount(const QModelIndex& parent = {}) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& index) const override;
    QModelIndex mapToSource(const QModelIndex& ProxyIndex) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    void ShellEntryUpdated(const TShellObjectSizeParser& Sender);
    // The state column of the file's row.
    QModelIndex StateIndexOf(const QModelIndex& SourceIndex) const;
    // Layout changes (sorting) keep persistent indexes of the state column in that column:
    // through its source index alone one would come back in the name column.
    void SourceLayoutAboutToBeChanged(const QList<QPersistentModelIndex>& Parents,
                                      LayoutChangeHint Hint);
    void SourceLayoutChanged(const QList<QPersistentModelIndex>& Parents, LayoutChangeHint Hint);
    QList<QPersistentModelIndex> MapParents(const QList<QPersistentModelIndex>& Parents) const;

    struct TKeptIndex {
        QPersistentModelIndex Source;
        bool InStateColumn;
    };
    QModelIndexList FLayoutProxies;
    std::vector<TKeptIndex> FLayoutSources;

    QFileSystemModel& FFiles;
    TShellInfoHolder& FHolder;
    const TPelvorProject& FProject;
    bool FMeasuring = false;
};

// The icon of a state; null for -1.
QIcon FitStateIcon(TShellFitState State);

} // namespace pelvor
