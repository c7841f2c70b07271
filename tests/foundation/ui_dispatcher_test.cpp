#include "foundation/ui_dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "foundation/sync_event.h"

namespace pelvor {
namespace ui_dispatcher_test {

TEST(UiDispatcherTest, InlineByDefault) {
    bool ran = false;
    UiDispatcher().Post([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(UiDispatcherTest, QueuedWorkRunsInOrderOnTheOwningThread) {
    TQueuedUiDispatcher queued;
    SetUiDispatcher(&queued);
    std::vector<int> order;
    std::thread::id ranOn;
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i)
            UiDispatcher().Post([&, i] {
                order.push_back(i);
                ranOn = std::this_thread::get_id();
            });
    });
    worker.join();
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(queued.RunPending(), 3u);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    SetUiDispatcher(nullptr);
}

// A waiting user-interface thread runs what the thread it waits for hands over, so that the
// thread can finish; the wait ends with the post that follows the finish.
TEST(UiDispatcherTest, WaitRunsTheWorkOfTheThreadWaitedForThreads) {
    TQueuedUiDispatcher queued;
    std::atomic<bool> finished{false};
    std::atomic<bool> handed_over_ran{false};
    std::thread worker([&] {
        TSyncEvent answered(TEventReset::Manual);
        queued.Post([&] {
            handed_over_ran = true;
            answered.Set();
        });
        // Would never end if the waiting thread did not run the work.
        answered.Wait();
        finished = true;
        queued.Post([] {});
    });
    queued.RunPendingUntil([&] { return finished.load(); });
    EXPECT_TRUE(handed_over_ran);
    worker.join();
}

TEST(UiDispatcherTest, InlineWaitEndsWithThePostAfterTheFinishThreads) {
    TInlineUiDispatcher inline_dispatcher;
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        finished = true;
        inline_dispatcher.Post([] {});
    });
    inline_dispatcher.RunPendingUntil([&] { return finished.load(); });
    EXPECT_TRUE(finished);
    worker.join();
}

TEST(UiDispatcherTest, WaitForWhatIsAlreadyFinishedRunsWhatIsPending) {
    TQueuedUiDispatcher queued;
    bool ran = false;
    queued.Post([&] { ran = true; });
    queued.RunPendingUntil([] { return true; });
    EXPECT_TRUE(ran);
}

// A dispatcher that hands its work on to the installed one waits through that one.
TEST(UiDispatcherTest, AForwardingDispatcherWaitsThroughTheInstalledOne) {
    struct Forwarding : IUiDispatcher {
        void Post(std::function<void()> work) override { UiDispatcher().Post(std::move(work)); }
    } forwarding;
    TQueuedUiDispatcher queued;
    SetUiDispatcher(&queued);
    bool finished = false;
    forwarding.Post([&] { finished = true; });
    forwarding.RunPendingUntil([&] { return finished; });
    EXPECT_TRUE(finished);
    SetUiDispatcher(nullptr);
}

} // namespace ui_dispatcher_test
} // namespace pelvor
