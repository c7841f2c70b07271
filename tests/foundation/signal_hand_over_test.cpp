// A thread that waits for a signal often owns the object it waits on and destroys it as soon as
// the wait returns: the signalling thread must be done with the object by then. Each hand-over
// is repeated many times with the object on the waiter's stack, so that ThreadSanitizer (and
// AddressSanitizer, for a use after the end of the waiter's scope) sees a signaller still inside
// the object after the waiter has left.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "foundation/counting_semaphore.h"
#include "foundation/sync_event.h"
#include "foundation/threaded_queue_linked_list.h"
#include "foundation/ui_dispatcher.h"

namespace pelvor {
namespace signal_hand_over_test {

constexpr int kRounds = 300;

// Starts the signalling thread of a round with the signal it sends.
using TStartSignaller = std::function<void(std::function<void()>)>;

// Runs `round` kRounds times; the signalling thread is joined only after the round (and the
// object it waited on) has ended.
void RepeatHandOver(const std::function<void(const TStartSignaller&)>& round) {
    for (int i = 0; i < kRounds; ++i) {
        std::thread signaller;
        round([&](std::function<void()> signal) { signaller = std::thread(std::move(signal)); });
        signaller.join();
    }
}

TEST(SignalHandOverThreads, EventsSurviveTheirWaiterDestroyingThem) {
    for (TEventReset reset : {TEventReset::Manual, TEventReset::Automatic}) {
        RepeatHandOver([reset](const auto& start) {
            TSyncEvent done(reset);
            start([&] { done.Set(); });
            EXPECT_TRUE(done.Wait());
        });
    }
}

TEST(SignalHandOverThreads, SemaphoreSurvivesItsAcquirerDestroyingIt) {
    RepeatHandOver([](const auto& start) {
        TCountingSemaphore available(0);
        start([&] { available.Release(); });
        available.Acquire();
    });
}

TEST(SignalHandOverThreads, QueueSurvivesItsReaderDestroyingIt) {
    RepeatHandOver([](const auto& start) {
        TThreadedQueueLinkedList<int> queue;
        start([&] { queue.Enqueue(7); });
        int item = 0;
        EXPECT_EQ(queue.Dequeue(item, INFINITE_WAIT), TWaitResult::wrSignaled);
        EXPECT_EQ(item, 7);
    });
}

TEST(SignalHandOverThreads, DispatcherSurvivesTheThreadThatRanTheWorkDestroyingIt) {
    RepeatHandOver([](const auto& start) {
        TQueuedUiDispatcher dispatcher;
        bool ran = false;
        start([&] { dispatcher.Post([&] { ran = true; }); });
        dispatcher.RunPendingUntil([&] { return ran; });
    });
}

} // namespace signal_hand_over_test
} // namespace pelvor
