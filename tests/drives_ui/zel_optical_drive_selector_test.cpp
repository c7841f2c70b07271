// The writer selector over virtual writers: picking, multi-select by the check box, the
// project mode, the status balloon and the poll pass while a check runs.
#include "drives/ui/zel_optical_drive_selector.h"

#include <QAbstractItemView>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "drives/writer_list/media_infos.h"
#include "foundation/ui/balloon_hint.h"
#include "foundation/ui_dispatcher.h"
#include "platform/virtual_drive/virtual_drive_config.h"
#include "tests/common/qt_test_application.h"
#include "tests/drives_ui/virtual_writers.h"

namespace pelvor {
namespace zel_optical_drive_selector_test {

const auto* const kWriters =
    ::testing::AddGlobalTestEnvironment(new test::VirtualWritersEnvironment);

// Runs posted work only when the test says so, and lets the test wait for a post.
class HeldDispatcher : public IUiDispatcher {
public:
    void Post(std::function<void()> work) override {
        {
            const std::lock_guard lock(mutex_);
            ++posts_;
        }
        queue_.Post(std::move(work));
        posted_.notify_all();
    }
    int Posts() {
        const std::lock_guard lock(mutex_);
        return posts_;
    }
    void WaitForPosts(int count) {
        std::unique_lock lock(mutex_);
        posted_.wait(lock, [&] { return posts_ >= count; });
    }
    void RunPending() { queue_.RunPending(); }

private:
    TQueuedUiDispatcher queue_;
    std::mutex mutex_;
    std::condition_variable posted_;
    int posts_ = 0;
};

// Counts how often a widget is shown.
class ShowCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        shows += event->type() == QEvent::Show;
        return false;
    }
    int shows = 0;
};

class WriterSelectorTest : public ::testing::Test {
protected:
    WriterSelectorTest() {
        test::TestApplication();
        TMediaInfosHolderEnvironment environment;
        environment.aspi.pollIntervalMs = 3'600'000; // no rescans behind the test's back
        environment.dispatcher = &ui;
        environment.processMessages = [this] { ui.RunPending(); };
        selector = std::make_unique<TZELOpticalDriveSelector>(&window, std::move(environment));
        selector->setGeometry(10, 10, 300, 26);
        selector->OnSelectionChange = [this](TZELOpticalDriveSelector&) { ++selectionChanges; };
        window.resize(400, 200);
        window.show();
    }

    // The four writers, judged for a data project.
    void Fill(std::uint8_t mode = kModeDataDisc) {
        selector->SetProjectMode(mode);
        selector->FocusedDrive(); // waits for the check
        ASSERT_EQ(selector->count(), 4);
        selectionChanges = 0;
    }
    std::shared_ptr<TMediaInfos> Entry(int index) { return selector->GetMediaInfo(index); }
    // Picks an item with a click at `x` (the control's coordinates) on its row of the list,
    // opened somewhat left of the control so that every x of the control lies over it.
    void ClickItem(int row, int x) {
        selector->showPopup();
        QAbstractItemView* view = selector->view();
        QWidget* popup = view->window();
        const int viewportLeft = view->viewport()->mapToGlobal(QPoint(0, 0)).x();
        const int selectorLeft = selector->mapToGlobal(QPoint(0, 0)).x();
        popup->move(popup->pos() + QPoint(selectorLeft - 30 - viewportLeft, 0));
        const QPoint inRow = view->visualRect(view->model()->index(row, 0)).center();
        const QPoint global = selector->mapToGlobal(QPoint(x, 0));
        const QPoint at(view->viewport()->mapFromGlobal(global).x(), inRow.y());
        ASSERT_TRUE(view->viewport()->rect().contains(at)) << at.x() << "," << at.y();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    }
    std::uint64_t DriveCommands() {
        std::uint64_t total = 0;
        for (const auto& drive : platform::ConfiguredVirtualDrives().drives)
            total += drive->CommandCount();
        return total;
    }

    HeldDispatcher ui;
    QWidget window;
    std::unique_ptr<TZELOpticalDriveSelector> selector;
    int selectionChanges = 0;
};

TEST_F(WriterSelectorTest, APickSelectsThatWriterAloneAndNotifiesOnce) {
    Fill();
    for (const int row : {2, 0}) {
        SCOPED_TRACE(row);
        selectionChanges = 0;
        selector->setCurrentIndex(row);
        emit selector->activated(row);
        EXPECT_EQ(selectionChanges, 1);
        EXPECT_EQ(selector->FocusedDrive(), Entry(row));
        EXPECT_EQ(selector->GetSelectedDrivesArray(), TSelectedDrivesArray{Entry(row)});
    }
}

TEST_F(WriterSelectorTest, MultiSelectTogglesOnlyOnTheCheckBox) {
    Fill();
    selector->SetMultiselect(true);
    const auto first = Entry(0);
    ASSERT_TRUE(first->Selected());
    const struct {
        int Row;
        int X;
        TSelectedDrivesArray Selected;
    } clicks[] = {
        {1, 1, {Entry(0), Entry(1)}},   {3, 17, {Entry(0), Entry(1), Entry(3)}},
        {1, 10, {Entry(0), Entry(3)}},  {0, 18, {Entry(0), Entry(3)}},
        {3, 200, {Entry(0), Entry(3)}},
    };
    for (const auto& click : clicks) {
        SCOPED_TRACE(testing::Message() << "row " << click.Row << " x " << click.X);
        selectionChanges = 0;
        ClickItem(click.Row, click.X);
        EXPECT_EQ(selectionChanges, 1);
        EXPECT_EQ(selector->FocusedDrive(), Entry(click.Row));
        EXPECT_EQ(selector->GetSelectedDrivesArray(), click.Selected);
    }
}

TEST_F(WriterSelectorTest, TheSameModeSelectsAgainWithoutACheck) {
    Fill();
    const std::uint64_t before = DriveCommands();
    selector->SetProjectMode(kModeDataDisc);
    EXPECT_FALSE(selector->Holder().DeviceParsing());
    EXPECT_EQ(DriveCommands(), before);
    EXPECT_EQ(selectionChanges, 1);

    selector->SetProjectMode(kModeMultisessionDisc);
    EXPECT_TRUE(selector->Holder().DeviceParsing() || DriveCommands() > before);
    selector->FocusedDrive();
    EXPECT_EQ(selector->Holder().AllowedBurnMode(), kModeMultisessionDisc);
}

TEST_F(WriterSelectorTest, TheBalloonIsNotShownAgainForTheSameText) {
    Fill();
    ShowCounter counter;
    selector->BalloonHint().installEventFilter(&counter);
    selector->setCurrentIndex(0);
    emit selector->activated(0);
    selector->ShowStatusHint();
    ASSERT_TRUE(selector->BalloonHint().isVisible());
    const auto& details = Entry(0)->MediaInsertedDetails();
    // Its lines are the status's, broken by line feeds.
    const auto shown = [](std::string text) {
        std::replace(text.begin(), text.end(), '\r', '\n');
        return text;
    };
    EXPECT_EQ(selector->BalloonHint().Title().toStdString(), shown(details.DescriptionHeader()));
    EXPECT_EQ(selector->BalloonHint().Text().toStdString(), shown(details.DescriptionBody()));
    selector->ShowStatusHint();
    EXPECT_EQ(counter.shows, 1);

    // Another writer's status (the appendable disc) replaces it.
    ASSERT_NE(Entry(2)->MediaInsertedDetails().DescriptionBody(), details.DescriptionBody());
    selector->ShowStatusHint(Entry(2));
    EXPECT_EQ(counter.shows, 2);
    EXPECT_TRUE(selector->BalloonHint().isVisible());
}

// Qt closes the list, open or not, when the control is disabled or hidden; the balloon opens
// only when the user's list closes.
TEST_F(WriterSelectorTest, TheBalloonShowsOnlyWhenAnOpenListCloses) {
    Fill();
    const std::function<void()> closedByQt[] = {
        [&] { window.setEnabled(false); }, [&] { window.setEnabled(true); },
        [&] { selector->hide(); },         [&] { selector->show(); },
        [&] { selector->hidePopup(); },
    };
    for (std::size_t i = 0; i < std::size(closedByQt); ++i) {
        closedByQt[i]();
        EXPECT_FALSE(selector->BalloonHint().isVisible()) << i;
    }
    selector->showPopup();
    EXPECT_FALSE(selector->BalloonHint().isVisible());
    selector->hidePopup();
    EXPECT_TRUE(selector->BalloonHint().isVisible());
}

TEST_F(WriterSelectorTest, TheImageListGivesTheBalloonItsPicture) {
    Fill();
    selector->ShowStatusHint(Entry(0));
    EXPECT_EQ(selector->BalloonImageIndex(), -1) << "no pictures, no picture index";
    selector->HideStatusHint();
    selector->SetImages(std::vector<QPixmap>(14, QPixmap(16, 16)));
    selector->ShowStatusHint(Entry(1));
    EXPECT_EQ(selector->BalloonImageIndex(), Entry(1)->MediaInsertedDetails().ReadyStatusID());
}

// A drive's name can be far longer than the control: the open list shows it whole, after the
// status picture and, in multi-select mode, the check box.
TEST_F(WriterSelectorTest, TheOpenListIsWideEnoughForItsLongestItem) {
    Fill();
    selector->SetImages(std::vector<QPixmap>(14, QPixmap(24, 24)));
    const QString longName =
        "[F:] VIRTUAL-DRIVE BD-RE WH16NS40 EXTERNAL WRITER WITH A RATHER LONG MODEL NAME (BD-R)";
    for (const bool multiselect : {false, true}) {
        SCOPED_TRACE(multiselect);
        selector->SetMultiselect(multiselect);
        selector->ShowItems({{"[E:] short", Entry(0)}, {longName.toStdString(), Entry(1)}}, 0);
        selector->showPopup();
        const QWidget* viewport = selector->view()->viewport();
        const int textWidth = viewport->fontMetrics().horizontalAdvance(longName);
        const int pictureAndBox = 24 + (multiselect ? TZELOpticalDriveSelector::kCheckBoxRight : 0);
        EXPECT_GT(textWidth, selector->width());
        EXPECT_GE(viewport->width(), textWidth + pictureAndBox);
        selector->hidePopup();
    }
}

TEST_F(WriterSelectorTest, APollTickDuringACheckLeavesTheDrivesAlone) {
    Fill();
    const int posts = ui.Posts();
    selector->PopulateWriterList();
    ASSERT_TRUE(selector->Holder().DeviceParsing());
    ui.WaitForPosts(posts + 1); // the check's end: its thread has done its drive commands
    const std::uint64_t before = DriveCommands();
    selector->PollTimerTick();
    EXPECT_EQ(DriveCommands(), before);
    EXPECT_TRUE(selector->PollTimer().isActive());

    selector->FocusedDrive();
    ASSERT_FALSE(selector->Holder().DeviceParsing());
    selector->PollTimerTick();
    EXPECT_GT(DriveCommands(), before) << "after the check the poll asks every drive";
}

} // namespace zel_optical_drive_selector_test
} // namespace pelvor
