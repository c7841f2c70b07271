#include "app/ui/controls/shell_browser.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

#include "app/pelvor_project.h"
#include "app/project_modes.h"
#include "app/shell_object_measuring.h"
#include "app/ui/controls/column_spread.h"
#include "app/ui/controls/resize_watcher.h"

namespace pelvor {
namespace {

constexpr int kHintZoneWidth = 20;
constexpr int kStateColumnWidth = 20;
constexpr int kShellNameCharacters = 20;
// Room a tree row keeps around its icon and name.
constexpr int kTreeNameMargin = 8;

TBalloonIcon BalloonIconOf(TShellFitState state) {
    switch (state) {
    case SFS_TooBig:
        return TBalloonIcon::Error;
    case SFS_NoAudio:
        return TBalloonIcon::Warning;
    default:
        return TBalloonIcon::Information;
    }
}

QString CleanFolderPath(const QString& path) {
    return QDir::cleanPath(QDir(path).absolutePath());
}

} // namespace

TShellBrowser::TShellBrowser(const TPelvorProject& project, QWidget* parent)
    : QWidget(parent), FProject(project), FHolder(std::make_unique<TShellInfoHolder>()),
      FListModel(FFileModel, *FHolder, project), FBalloon(this) {
    ShellCombo = new QComboBox(this);
    ShellCombo->setObjectName("ShellCombo");
    ShellCombo->setEditable(true);
    ShellCombo->setInsertPolicy(QComboBox::NoInsert);
    Spl_Shell = new QSplitter(Qt::Horizontal, this);
    Spl_Shell->setObjectName("Spl_Shell");
    Spl_Shell->setChildrenCollapsible(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ShellCombo);
    layout->addWidget(Spl_Shell, 1);

    FFolderModel.setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
    FFolderModel.setRootPath("/");
    ShellTree = new QTreeView(Spl_Shell);
    ShellTree->setObjectName("ShellTree");
    ShellTree->setModel(&FFolderModel);
    ShellTree->setHeaderHidden(true);
    for (int column = 1; column < FFolderModel.columnCount(); ++column)
        ShellTree->setColumnHidden(column, true);
    // The names column is as wide as its longest shown name; a narrow pane scrolls instead of
    // cutting names.
    ShellTree->header()->setStretchLastSection(false);
    ShellTree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);

    FFileModel.setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::AllDirs);
    ShellList = new QTreeView(Spl_Shell);
    ShellList->setObjectName("ShellList");
    ShellList->setModel(&FListModel);
    ShellList->setRootIsDecorated(false);
    ShellList->setItemsExpandable(false);
    ShellList->setSortingEnabled(true);
    // The header's own first order is descending: names start A to Z.
    ShellList->sortByColumn(0, Qt::AscendingOrder);
    ShellList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ShellList->setSelectionBehavior(QAbstractItemView::SelectRows);
    ShellList->setDragEnabled(true);
    ShellList->setDragDropMode(QAbstractItemView::DragOnly);
    ShellList->setDefaultDropAction(Qt::CopyAction);
    ShellList->setMouseTracking(true);
    ShellList->header()->setStretchLastSection(false);
    ShellList->header()->setMinimumSectionSize(kStateColumnWidth);
    ShellList->header()->moveSection(FListModel.StateColumn(), 0);
    ShellList->viewport()->installEventFilter(this);
    new TResizeWatcher(*ShellList, [this] { SpreadColumns(); });
    Spl_Shell->setStretchFactor(1, 1);
    SetMeasuring(false);

    connect(ShellTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { BrowseTo(FFolderModel.filePath(current)); });
    // The folders around a jumped-to folder are read and sorted after the jump, each moving
    // it: the tree shows it again after each, until the user scrolls the tree.
    const auto showAgain = [this] {
        if (FShowCurrentPending) ShowCurrentInTree();
    };
    connect(&FFolderModel, &QFileSystemModel::layoutChanged, this, showAgain);
    connect(&FFolderModel, &QFileSystemModel::rowsInserted, this, showAgain);
    for (QScrollBar* bar : {ShellTree->verticalScrollBar(), ShellTree->horizontalScrollBar()})
        connect(bar, &QScrollBar::actionTriggered, this, [this] { FShowCurrentPending = false; });
    connect(ShellList, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        const QModelIndex file = FListModel.FileIndex(index);
        if (FFileModel.isDir(file)) BrowseTo(FFileModel.filePath(file));
    });
    connect(ShellCombo, &QComboBox::textActivated, this,
            [this](const QString& path) { BrowseTo(path); });
    // A typed path is no item of the list, so it activates nothing: Enter browses to it.
    connect(ShellCombo->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { BrowseTo(ShellCombo->lineEdit()->text()); });
    ReturnToStartFolder();
}

TShellBrowser::~TShellBrowser() = default;

void TShellBrowser::BrowseTo(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isDir()) return;
    const QString folder = CleanFolderPath(path);
    if (folder == FCurrentFolder) return;
    FCurrentFolder = folder;
    HideHint();
    ShellList->setRootIndex(FListModel.mapFromSource(FFileModel.setRootPath(folder)));
    FShowCurrentPending = true;
    ShowCurrentInTree();
    FillPathCombo();
}

void TShellBrowser::ShowCurrentInTree() {
    const QModelIndex inTree = FFolderModel.index(FCurrentFolder);
    if (ShellTree->currentIndex() != inTree) ShellTree->setCurrentIndex(inTree);
    ShellTree->scrollTo(inTree);
    // The view scrolls only up and down to it: deep in a narrow pane the folder's name would
    // lie past the pane's right edge. The pane scrolls sideways as far as its name (after its
    // icon) needs, keeping as much of the folders above in view, but never past its branch mark.
    const QRect row = ShellTree->visualRect(inTree);
    const int nameEnd = row.left() + ShellTree->style()->pixelMetric(QStyle::PM_SmallIconSize) +
                        kTreeNameMargin +
                        ShellTree->fontMetrics().horizontalAdvance(inTree.data().toString());
    const int past =
        std::min(nameEnd - ShellTree->viewport()->width(), row.left() - ShellTree->indentation());
    QScrollBar& across = *ShellTree->horizontalScrollBar();
    if (past > 0) across.setValue(across.value() + past);
}

void TShellBrowser::ReturnToStartFolder() {
    BrowseTo(QDir::homePath());
}

void TShellBrowser::FollowTree() {
    const QModelIndex current = ShellTree->currentIndex();
    if (current.isValid()) BrowseTo(FFolderModel.filePath(current));
}

void TShellBrowser::FillPathCombo() {
    const QSignalBlocker quiet(ShellCombo);
    ShellCombo->clear();
    // The folder and the folders above it, the root first.
    QStringList chain;
    for (QDir at(FCurrentFolder);;) {
        chain.prepend(at.absolutePath());
        if (at.isRoot() || !at.cdUp()) break;
    }
    ShellCombo->addItems(chain);
    ShellCombo->setCurrentIndex(int(chain.size()) - 1);
}

void TShellBrowser::SetMeasuring(bool on) {
    FListModel.SetMeasuring(on);
    ShellList->setColumnHidden(FListModel.StateColumn(), !on);
    ShellList->viewport()->update();
    SpreadColumns();
}

void TShellBrowser::SpreadColumns() {
    ShellList->setColumnWidth(FListModel.StateColumn(), kStateColumnWidth);
    SpreadColumnsToFill(*ShellList, 0);
    // A pane narrower than the other columns leaves the names readable and scrolls instead.
    const int nameWidth = ColumnWidthForCharacters(*ShellList, kShellNameCharacters);
    if (ShellList->columnWidth(0) < nameWidth) ShellList->setColumnWidth(0, nameWidth);
}

bool TShellBrowser::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ShellList->viewport()) {
        if (event->type() == QEvent::MouseMove)
            HintAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        else if (event->type() == QEvent::Leave)
            HideHint();
    }
    return QWidget::eventFilter(watched, event);
}

void TShellBrowser::HintAt(const QPoint& position) {
    const QModelIndex index = ShellList->indexAt(position);
    const int intoRow = position.x() + ShellList->horizontalScrollBar()->value();
    TShellObjectSizeParser* parser = nullptr;
    if (index.isValid() && intoRow < kHintZoneWidth && FProject.ProjectMode() != PM_None)
        parser = FListModel.ParserOf(index);
    if (!parser) {
        HideHint();
        return;
    }
    const QModelIndex row = FListModel.FileIndex(index);
    if (FHintRow == row && FBalloon.isVisible()) return; // once per row
    FHintRow = row;
    const TShellFitState state = FListModel.FitState(index);
    FBalloon.SetIcon(BalloonIconOf(state));
    FBalloon.SetTitle(FFileModel.fileName(row));
    FBalloon.SetText(QString::fromStdString(ShellFitHint(state, parser->IsFolder())));
    FBalloon.ShowAt(ShellList->viewport()->mapToGlobal(position));
}

void TShellBrowser::HideHint() {
    FHintRow = QPersistentModelIndex();
    FBalloon.hide();
}

} // namespace pelvor
