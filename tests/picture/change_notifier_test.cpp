// The change notifier that settings items tell their views with: callbacks that change the
// list while it is being told, and telling, subscribing and unsubscribing from several threads.
#include "picture/settings/change_notifier.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace pelvor {
namespace change_notifier_test {

TEST(ChangeNotifier, CallbacksMayChangeTheListWhileTold) {
    TChangeNotifier notifier;
    int closer_calls = 0, closed_calls = 0, self_calls = 0, late_calls = 0;
    std::uint64_t closed = 0, self = 0;
    // The first view closes the second one, which unsubscribes: it must not be told again.
    notifier.Subscribe([&] {
        ++closer_calls;
        notifier.Unsubscribe(closed);
        notifier.Subscribe([&] { ++late_calls; });
    });
    closed = notifier.Subscribe([&] { ++closed_calls; });
    self = notifier.Subscribe([&] {
        ++self_calls;
        notifier.Unsubscribe(self);
    });
    notifier.Notify();
    EXPECT_EQ(closer_calls, 1);
    EXPECT_EQ(closed_calls, 0);
    EXPECT_EQ(self_calls, 1);
    EXPECT_EQ(late_calls, 0); // subscribed after the telling began
    notifier.Notify();
    EXPECT_EQ(closer_calls, 2);
    EXPECT_EQ(self_calls, 1);
    EXPECT_EQ(late_calls, 1);
}

TEST(ChangeNotifierThreads, TellingAndSubscribingFromSeveralThreads) {
    TChangeNotifier notifier;
    std::atomic<int> told{0};
    notifier.Subscribe([&] { told.fetch_add(1, std::memory_order_relaxed); });
    constexpr int kThreads = 4, kRounds = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round) {
                const auto id = notifier.Subscribe([] {});
                notifier.Notify();
                notifier.Unsubscribe(id);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(told.load(), kThreads * kRounds);
}

} // namespace change_notifier_test
} // namespace pelvor
