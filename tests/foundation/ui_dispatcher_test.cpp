#include "foundation/ui_dispatcher.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace pelvor {
namespace {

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

} // namespace
} // namespace pelvor
