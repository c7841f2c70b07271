/*
 * Checks two queues shared between threads: one whose Dequeue answers at once, and one whose
 * Dequeue waits up to a time limit. Both go through the same load test, with four producers and
 * four consumers, which takes the two operations as callables and so hides the difference. The
 * remaining tests cover what each queue does when empty, and who owns the elements left in it or
 * handed out by it.
 */
#include "foundation/threaded_queue_linked_list.h"
#include "foundation/threaded_queue_no_wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace pelvor {
namespace threaded_queues_test {

// A plain record like the cached packets the media pipeline queues.
struct PacketRecord {
    // The load test uses this as a sequence number, counted from 0 for each producer.
    std::int64_t timestamp = 0;
    std::int32_t producer = 0;
    std::uint8_t payload[16] = {};
};

TEST(ThreadedQueueNoWaitTest, KeepsOrderAndNeverWaits) {
    TThreadedQueueNoWait<PacketRecord> queue;
    PacketRecord item{.timestamp = -1};
    EXPECT_FALSE(queue.Dequeue(item));
    EXPECT_EQ(item.timestamp, -1); // untouched
    EXPECT_FALSE(queue.Peek(item));

    queue.Enqueue({.timestamp = 1});
    queue.Enqueue({.timestamp = 2});
    EXPECT_EQ(queue.Getcount(), 2u);
    ASSERT_TRUE(queue.Peek(item));
    EXPECT_EQ(item.timestamp, 1);
    // Peeking twice gives the same record, since it copies the front without removing it.
    ASSERT_TRUE(queue.Peek(item));
    EXPECT_EQ(item.timestamp, 1);
    ASSERT_TRUE(queue.Dequeue(item));
    EXPECT_EQ(item.timestamp, 1);
    ASSERT_TRUE(queue.Dequeue(item));
    EXPECT_EQ(item.timestamp, 2);
    // This form takes no target; on an empty queue it answers false as well.
    EXPECT_FALSE(queue.Dequeue());

    queue.Enqueue({.timestamp = 3});
    queue.Clear();
    EXPECT_EQ(queue.Getcount(), 0u);
}

// Every producer's records arrive exactly once and in that producer's order.
template <typename Take> void CheckManyProducersAndConsumers(Take take, auto put) {
    constexpr int producers = 4;
    constexpr int consumers = 4;
    constexpr int perProducer = 2000;
    // One list per pair of consumer and producer, 16 in all. Each is written by a single consumer
    // thread, so no lock is needed: consumer 2 stores records of producer 3 in list 2 * 4 + 3 =
    // 11.
    std::vector<std::vector<std::int64_t>> seen(consumers * producers);
    std::atomic<int> received{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back([&, p] {
            for (int i = 0; i < perProducer; ++i)
                put(PacketRecord{.timestamp = i, .producer = p});
        });
    for (int c = 0; c < consumers; ++c)
        threads.emplace_back([&, c] {
            PacketRecord item;
            // Consumers stop at 8000 records in total, not at an empty queue, because a queue can
            // be empty for a moment while producers are still adding.
            while (received.load() < producers * perProducer) {
                if (!take(item)) {
                    std::this_thread::yield();
                    continue;
                }
                seen[c * producers + item.producer].push_back(item.timestamp);
                ++received;
            }
        });
    // All threads must have ended before the lists are read below.
    for (auto& thread : threads)
        thread.join();

    for (int p = 0; p < producers; ++p) {
        std::vector<std::int64_t> all;
        for (int c = 0; c < consumers; ++c) {
            const auto& mine = seen[c * producers + p];
            // One consumer may miss records that others took, but those it got from a producer
            // must be in order.
            EXPECT_TRUE(std::ranges::is_sorted(mine)) << "consumer " << c << " producer " << p;
            all.insert(all.end(), mine.begin(), mine.end());
        }
        // Merged and sorted, the numbers must be exactly 0 to 1999. A lost record shows in the
        // size, and one delivered twice shows there or in the comparison.
        std::ranges::sort(all);
        ASSERT_EQ(all.size(), std::size_t(perProducer));
        for (int i = 0; i < perProducer; ++i)
            EXPECT_EQ(all[i], i);
    }
}

TEST(ThreadedQueueNoWaitTest, ManyProducersAndConsumers) {
    TThreadedQueueNoWait<PacketRecord> queue;
    CheckManyProducersAndConsumers([&](PacketRecord& item) { return queue.Dequeue(item); },
                                   [&](const PacketRecord& item) { queue.Enqueue(item); });
}

TEST(ThreadedQueueLinkedListTest, ManyProducersAndConsumers) {
    // The 5 ms limit in the callable below matters: with an unlimited wait, a consumer could sleep
    // on after the last record and never look at the total again.
    TThreadedQueueLinkedList<PacketRecord> queue;
    CheckManyProducersAndConsumers(
        [&](PacketRecord& item) { return queue.Dequeue(item, 5) == TWaitResult::wrSignaled; },
        [&](const PacketRecord& item) { queue.Enqueue(item); });
}

TEST(ThreadedQueueLinkedListTest, TimesOutOnAnEmptyQueue) {
    TThreadedQueueLinkedList<int> queue;
    int item = 7;
    EXPECT_EQ(queue.Dequeue(item, 10), TWaitResult::wrTimeout);
    EXPECT_EQ(item, 7);
    // A limit of 0 makes the call a plain test that does not wait.
    EXPECT_EQ(queue.Dequeue(item, 0), TWaitResult::wrTimeout);
}

TEST(ThreadedQueueLinkedListTest, AnEnqueueWakesAReaderWaitingWithoutLimit) {
    TThreadedQueueLinkedList<std::shared_ptr<int>> queue;
    std::shared_ptr<int> item;
    std::thread writer([&] { queue.Enqueue(std::make_shared<int>(42)); });
    EXPECT_EQ(queue.Dequeue(item, INFINITE_WAIT), TWaitResult::wrSignaled);
    // Joined before the use count is read, because the writer's temporary pointer may still hold a
    // reference until its statement ends.
    writer.join();
    ASSERT_TRUE(item);
    EXPECT_EQ(*item, 42);
    EXPECT_EQ(item.use_count(), 1); // handed over, not shared with the queue
}

TEST(ThreadedQueueLinkedListTest, ReleasesElementsLeftAtDestruction) {
    auto element = std::make_shared<int>(1);
    {
        TThreadedQueueLinkedList<std::shared_ptr<int>> queue;
        queue.Enqueue(element);
        // One reference is held here and one by the queue; destroying the queue must release its
        // own.
        EXPECT_EQ(element.use_count(), 2);
    }
    EXPECT_EQ(element.use_count(), 1);
}

} // namespace threaded_queues_test
} // namespace pelvor
