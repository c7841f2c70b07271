// The shell browser: a folder tree, a details list and a path combo box over the host's file
// system, starting in the home folder. With measuring on, the list's first column shows each
// object's fit state against the project (see shell_fit_state_model.h), and the first pixels
// of a row show its hint. Rows are dragged out as local files (text/uri-list), which the
// project views add.
#pragma once

#include <QFileSystemModel>
#include <QPersistentModelIndex>
#include <QWidget>

#include <memory>

#include "app/ui/controls/shell_fit_state_model.h"
#include "foundation/ui/balloon_hint.h"

class QComboBox;
class QSplitter;
class QTreeView;

namespace pelvor {

class TPelvorProject;
class TShellInfoHolder;

class TShellBrowser : public QWidget {
public:
    // The project is borrowed and outlives the browser.
    explicit TShellBrowser(const TPelvorProject& Project, QWidget* parent = nullptr);
    ~TShellBrowser() override;

    // ---- navigation ----
    QString CurrentFolder() const { return FCurrentFolder; }
    // Lists a folder and shows it in the tree and the combo box; nothing for a folder shown
    // already or a path that is no folder.
    void BrowseTo(const QString& Path);
    void ReturnToStartFolder();
    // The list shows the tree's current folder.
    void FollowTree();

    // ---- the fit states ----
    // Shows the state column and measures the listed objects, or neither.
    void SetMeasuring(bool On);
    TShellInfoHolder& Holder() { return *FHolder; }
    TShellFitStateModel& ListModel() { return FListModel; }

    // ---- parts, for the window and the tests ----
    QComboBox* ShellCombo;
    QSplitter* Spl_Shell;
    QTreeView* ShellTree;
    QTreeView* ShellList;
    QFileSystemModel& FolderModel() { return FFolderModel; }
    QFileSystemModel& FileModel() { return FFileModel; }
    TBalloonHint& Balloon() { return FBalloon; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The hint of the row under a point of the list's viewport, over its first 20 pixels.
    void HintAt(const QPoint& Position);
    void HideHint();
    void FillPathCombo();
    // The current folder chosen and scrolled to in the tree.
    void ShowCurrentInTree();
    // The state column keeps its width; the name column fills the rest of the row.
    void SpreadColumns();

    const TPelvorProject& FProject;
    // Before the models: the list's model reports to it until the model goes.
    std::unique_ptr<TShellInfoHolder> FHolder;
    QFileSystemModel FFolderModel;
    QFileSystemModel FFileModel;
    TShellFitStateModel FListModel;
    TBalloonHint FBalloon;
    QPersistentModelIndex FHintRow;
    QString FCurrentFolder;
    // The tree is to show the current folder as its folders are read, till the user scrolls.
    bool FShowCurrentPending = false;
};

} // namespace pelvor
