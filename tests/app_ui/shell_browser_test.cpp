// The shell browser over a scratch folder: fit states read through the list's model role while
// the measuring runs behind, the hint of a hovered row, the state column following the
// setting, navigation, and rows dragged into the project's folder tree.
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <memory>

#include "app/shell_object_measuring.h"
#include "app/ui/controls/shell_browser.h"
#include "app/ui/views/project_views.h"
#include "foundation/ui/qt_ui_dispatcher.h"
#include "tests/app/project_fixture.h"
#include "tests/app_shell/shell_measuring_fixture.h"
#include "tests/common/qt_test_application.h"

namespace pelvor::test {
namespace shell_browser_test {

class ShellBrowserTest : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        TestApplication();
        Set("HOME", source_.path()); // the browser starts here, never in a real home
        RegisterMediaProber(std::make_shared<ThreadSafeProber>(
            std::map<std::string, TMediaProbeAnswer>{{"song.mp3", Measured(300, 1)}}));
        SetUiDispatcher(&dispatcher_);
        Source("music/song.mp3", 5000);
        Source("music/notes.txt", 1000);
        Source("music/more/deep.bin", 24);
        project_->SetProjectMode(PM_Data);
        browser_ = std::make_unique<TShellBrowser>(*project_);
        browser_->ListModel().RoomLeft = [this] { return free_; };
        browser_->resize(600, 300);
        browser_->show();
    }
    void TearDown() override {
        browser_.reset();
        SetUiDispatcher(nullptr);
        ProjectTest::TearDown();
    }

    // Lists a folder and waits until the file system model has read it.
    void BrowseAndWait(const std::string& folder) {
        QSignalSpy loaded(&browser_->FileModel(), &QFileSystemModel::directoryLoaded);
        browser_->BrowseTo(QString::fromStdString(folder));
        ASSERT_TRUE(loaded.count() > 0 || loaded.wait(10000));
    }
    std::string Music(const std::string& name = {}) const {
        return (name.empty() ? source_ / "music" : source_ / "music" / name).string();
    }
    // Rows move when the model sorts them: the index follows its row.
    QPersistentModelIndex Row(const std::string& path) {
        const QModelIndex file = browser_->FileModel().index(QString::fromStdString(path));
        EXPECT_TRUE(file.isValid()) << path;
        return browser_->ListModel().mapFromSource(file);
    }
    int State(const QModelIndex& row) {
        return row.data(TShellFitStateModel::FitStateRole).toInt();
    }
    // Waits for the measuring behind the row to end, as the model announces it.
    int SettledState(const QPersistentModelIndex& row) {
        QSignalSpy changed(&browser_->ListModel(), &QAbstractItemModel::dataChanged);
        while (State(row) == SFS_Measuring)
            if (!changed.wait(10000)) break;
        return State(row);
    }
    void MoveMouse(const QPoint& at) {
        QWidget* viewport = browser_->ShellList->viewport();
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    }

    TQtUiDispatcher dispatcher_;
    std::int64_t free_ = 1 << 30;
    std::unique_ptr<TShellBrowser> browser_;
};

TEST_F(ShellBrowserTest, StatesOfListedObjectsAreReadThroughTheModelRole) {
    browser_->SetMeasuring(true);
    BrowseAndWait(Music());
    const int stateColumn = browser_->ListModel().StateColumn();
    EXPECT_EQ(browser_->ShellList->header()->visualIndex(stateColumn), 0);
    EXPECT_FALSE(browser_->ShellList->isColumnHidden(stateColumn));

    const QPersistentModelIndex more = Row(Music("more"));
    EXPECT_EQ(SettledState(more), SFS_Fits);
    EXPECT_EQ(browser_->Holder().FindParser(Music("more"))->Size(), 24);
    EXPECT_EQ(SettledState(Row(Music("notes.txt"))), SFS_Fits);
    EXPECT_EQ(SettledState(Row(Music("song.mp3"))), SFS_Fits);

    // The same measurement against the room song.mp3 takes at most once added: none left
    // over is too big (the bar would be full), a byte more fits; then against a project
    // holding notes.txt.
    free_ = *browser_->Holder()
                 .FindParser(Music("song.mp3"))
                 ->DiscBytesAtMost(project_->ImageTreeOptions());
    EXPECT_EQ(State(Row(Music("song.mp3"))), SFS_TooBig);
    ++free_;
    EXPECT_EQ(State(Row(Music("song.mp3"))), SFS_Fits);
    project_->RootDir().NewFile(0, nullptr, Music("notes.txt"));
    EXPECT_EQ(State(Row(Music("notes.txt"))), SFS_Present);
    free_ = -1;
    EXPECT_EQ(State(Row(Music("notes.txt"))), SFS_Measuring);
}

TEST_F(ShellBrowserTest, WithMeasuringOffNoParserIsMadeAndTheStateColumnIsHidden) {
    BrowseAndWait(Music());
    EXPECT_EQ(State(Row(Music("song.mp3"))), SFS_NoParser);
    EXPECT_TRUE(browser_->ListModel()
                    .index(0, browser_->ListModel().StateColumn(), browser_->ShellList->rootIndex())
                    .data(Qt::DecorationRole)
                    .isNull());
    EXPECT_EQ(browser_->Holder().Root().Count(), 0u);
    EXPECT_TRUE(browser_->ShellList->isColumnHidden(browser_->ListModel().StateColumn()));
}

TEST_F(ShellBrowserTest, TheFirstPixelsOfARowShowItsHint) {
    browser_->SetMeasuring(true);
    BrowseAndWait(Music());
    const QPersistentModelIndex more = Row(Music("more"));
    ASSERT_EQ(SettledState(more), SFS_Fits);
    browser_->ShellList->doItemsLayout();
    const QRect row = browser_->ShellList->visualRect(more);
    ASSERT_FALSE(row.isEmpty());
    const int middle = row.center().y();

    MoveMouse({5, middle});
    TBalloonHint& balloon = browser_->Balloon();
    EXPECT_TRUE(balloon.isVisible());
    EXPECT_EQ(balloon.Title(), "more");
    EXPECT_EQ(balloon.Text(), "This folder can be added in current project");
    EXPECT_EQ(balloon.Icon(), TBalloonIcon::Information);

    MoveMouse({40, middle});
    EXPECT_FALSE(balloon.isVisible());

    // A project not chosen yet has no hints.
    project_->SetProjectMode(PM_None);
    MoveMouse({5, middle});
    EXPECT_FALSE(balloon.isVisible());
}

// A pane narrower than the other columns keeps the names readable (the list scrolls) instead
// of squeezing the name column to nothing.
TEST_F(ShellBrowserTest, TheNameColumnStaysReadableInANarrowPane) {
    QTreeView& list = *browser_->ShellList;
    BrowseAndWait(Music());
    const int twentyCharacters = list.fontMetrics().horizontalAdvance(QString(20, '0'));
    for (const int width : {300, 600}) {
        SCOPED_TRACE(width);
        browser_->resize(width, 300);
        QApplication::processEvents();
        EXPECT_GE(list.columnWidth(0), twentyCharacters);
    }
}

TEST_F(ShellBrowserTest, NamesAreListedFromAToZAtFirst) {
    BrowseAndWait(Music());
    QApplication::processEvents(); // the model sorts what it read a moment later
    EXPECT_EQ(browser_->ShellList->header()->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(browser_->ShellList->header()->sortIndicatorSection(), 0);
    EXPECT_LT(Row(Music("notes.txt")).row(), Row(Music("song.mp3")).row());
}

TEST_F(ShellBrowserTest, SortingKeepsTheStateColumnWhereItIs) {
    browser_->SetMeasuring(true);
    BrowseAndWait(Music());
    QTreeView& list = *browser_->ShellList;
    const int stateColumn = browser_->ListModel().StateColumn();
    const int stateWidth = list.columnWidth(stateColumn);
    const int nameWidth = list.columnWidth(0);
    const QPersistentModelIndex state =
        QModelIndex(Row(Music("notes.txt"))).siblingAtColumn(stateColumn);

    for (const Qt::SortOrder order : {Qt::DescendingOrder, Qt::AscendingOrder}) {
        list.sortByColumn(0, order);
        EXPECT_EQ(state.column(), stateColumn);
        EXPECT_EQ(state.row(), Row(Music("notes.txt")).row());
        EXPECT_EQ(list.columnWidth(stateColumn), stateWidth);
        EXPECT_EQ(list.columnWidth(0), nameWidth);
    }
}

TEST_F(ShellBrowserTest, TheListFollowsTheTreeAndThePathCombo) {
    EXPECT_EQ(browser_->CurrentFolder().toStdString(), source_.path().string());
    BrowseAndWait(Music("more"));
    EXPECT_EQ(browser_->FolderModel().filePath(browser_->ShellTree->currentIndex()).toStdString(),
              Music("more"));
    EXPECT_EQ(browser_->ShellCombo->currentText().toStdString(), Music("more"));
    EXPECT_EQ(browser_->ShellCombo->itemText(0), "/");

    // Choosing a folder above in the combo box lists it.
    const int music = browser_->ShellCombo->findText(QString::fromStdString(Music()));
    ASSERT_GE(music, 0);
    emit browser_->ShellCombo->textActivated(browser_->ShellCombo->itemText(music));
    EXPECT_EQ(browser_->CurrentFolder().toStdString(), Music());
    EXPECT_EQ(browser_->FileModel().filePath(
                  browser_->ListModel().FileIndex(browser_->ShellList->rootIndex())),
              QString::fromStdString(Music()));

    // A path typed into the box is browsed to on Enter.
    QLineEdit* typed = browser_->ShellCombo->lineEdit();
    typed->setText(QString::fromStdString(Music("more")));
    QTest::keyClick(typed, Qt::Key_Return);
    EXPECT_EQ(browser_->CurrentFolder().toStdString(), Music("more"));

    browser_->ReturnToStartFolder();
    EXPECT_EQ(browser_->CurrentFolder().toStdString(), source_.path().string());
}

// A path typed into the box is shown in the tree once its folders are read: every row in
// view carries its name, none cut, and the typed folder is in view, its name within the pane
// however deep it lies.
TEST_F(ShellBrowserTest, TheTreeShowsAJumpedToFolderWithWholeNames) {
    const std::string longName = "a folder whose name is far longer than the narrow tree pane";
    // Deep enough for the folder's row to start past a narrow pane's right edge.
    Source("music/" + longName + "/one/two/three/four/inner/x.txt");
    const std::string target = Music(longName + "/one/two/three/four/inner");
    QTreeView& tree = *browser_->ShellTree;
    browser_->resize(300, 300);
    QSignalSpy loaded(&browser_->FolderModel(), &QFileSystemModel::directoryLoaded);
    QLineEdit* typed = browser_->ShellCombo->lineEdit();
    typed->setText(QString::fromStdString(target));
    QTest::keyClick(typed, Qt::Key_Return);
    ASSERT_EQ(browser_->CurrentFolder().toStdString(), target);
    const auto current = [&] { return tree.visualRect(tree.currentIndex()); };
    // In view from top to bottom; a name wider than the pane scrolls sideways.
    const auto shown = [&] {
        return current().height() > 0 && current().top() >= 0 &&
               current().bottom() < tree.viewport()->height();
    };
    // Its name within the pane, from left to right.
    const auto shownAcross = [&] {
        return current().left() >= 0 &&
               current().left() + tree.fontMetrics().horizontalAdvance(
                                      tree.currentIndex().data().toString()) <=
                   tree.viewport()->width();
    };
    for (int reads = 0; reads < 10 && (!shown() || loaded.count() == 0); ++reads)
        loaded.wait(1000);
    QApplication::processEvents();

    EXPECT_EQ(browser_->FolderModel().filePath(tree.currentIndex()).toStdString(), target);
    EXPECT_TRUE(shown()) << "the typed folder is in view " << current().top() << " "
                         << current().height() << " " << tree.viewport()->height();
    EXPECT_TRUE(shownAcross()) << "the typed folder's name is in view " << current().left() << " "
                               << tree.viewport()->width();
    int rows = 0;
    for (QModelIndex row = tree.indexAt(QPoint(0, 0)); row.isValid(); row = tree.indexBelow(row)) {
        if (!tree.viewport()->rect().intersects(tree.visualRect(row))) break;
        ++rows;
        const QString name = row.data().toString();
        EXPECT_FALSE(name.isEmpty()) << rows;
        // Past its indentation, the row has room for its whole name.
        EXPECT_GE(tree.visualRect(row).width(), tree.fontMetrics().horizontalAdvance(name))
            << name.toStdString();
    }
    EXPECT_GT(rows, 0);
}

TEST_F(ShellBrowserTest, RowsDraggedOntoTheProjectFolderTreeAreAdded) {
    TProjectViews views(*project_);
    views.Refresh();
    BrowseAndWait(Music());
    QTreeView& list = *browser_->ShellList;
    for (const char* name : {"song.mp3", "more"})
        list.selectionModel()->select(Row(Music(name)),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);

    // Every column of a selected row is selected; the drag carries each row once.
    std::unique_ptr<QMimeData> data(
        list.model()->mimeData(list.selectionModel()->selectedIndexes()));
    ASSERT_EQ(data->urls().size(), 2);
    const QModelIndex root = views.FolderModel().IndexOf(Root());
    EXPECT_TRUE(views.FolderModel().dropMimeData(data.get(), Qt::CopyAction, -1, -1, root));
    EXPECT_EQ(TargetNames(Root()), (std::vector<std::string>{"more\\", "song.mp3"}));
    EXPECT_EQ(TargetNames(Root().GetFolders(0)), (std::vector<std::string>{"deep.bin"}));
}

} // namespace shell_browser_test
} // namespace pelvor::test
