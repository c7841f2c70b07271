#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <thread>

#include "foundation/sync_event.h"
#include "foundation/ui/qt_ui_dispatcher.h"
#include "tests/common/qt_test_application.h"

namespace pelvor::test {
namespace qt_ui_dispatcher_test {

// On the application's thread the wait runs the event loop, so work a worker posts runs
// there while the worker is waited for.
TEST(QtUiDispatcherTest, WaitOnTheApplicationThreadRunsPostedWork) {
    TestApplication();
    TQtUiDispatcher dispatcher;
    std::atomic<bool> finished{false};
    std::thread::id ran_on;
    std::thread worker([&] {
        TSyncEvent answered(TEventReset::Manual);
        dispatcher.Post([&] {
            ran_on = std::this_thread::get_id();
            answered.Set();
        });
        answered.Wait();
        finished = true;
        dispatcher.Post([] {});
    });
    dispatcher.RunPendingUntil([&] { return finished.load(); });
    worker.join();
    EXPECT_EQ(ran_on, std::this_thread::get_id());
    QCoreApplication::processEvents();
}

TEST(QtUiDispatcherTest, WaitOnAnotherThreadEndsWithThePost) {
    TestApplication();
    TQtUiDispatcher dispatcher;
    std::atomic<bool> finished{false};
    std::thread waiter([&] { dispatcher.RunPendingUntil([&] { return finished.load(); }); });
    finished = true;
    dispatcher.Post([] {});
    waiter.join();
    QCoreApplication::processEvents();
}

} // namespace qt_ui_dispatcher_test
} // namespace pelvor::test
