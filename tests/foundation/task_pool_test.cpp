/*
 * Checks the pool of worker threads and the processor list it is sized and pinned by. A task is
 * scheduled whole or in slices, and the last argument chooses between returning at once and
 * blocking until it is done. The executors start on first use, ClosePool finishes the queued work
 * and stops them, and the next schedule starts them again. Several tests hold tasks open with a
 * counter or a promise; that gate must open, or the waiting calls never return.
 */
#include "foundation/task_pool.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "foundation/usable_processors.h"

namespace pelvor {
namespace task_pool_test {

TEST(UsableProcessorsTest, CountsTheAffinitySetUpToEight) {
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
    // A machine with more processors is capped, so the expected number is the smaller of the
    // affinity count and the limit.
    const int expected = std::min(CPU_COUNT(&set), MAX_USABLE_PROCESSORS);
    EXPECT_EQ(UsableProcessorCount(), expected);
    const auto processors = UsableProcessors();
    ASSERT_EQ(int(processors.size()), expected);
    for (int cpu : processors)
        EXPECT_TRUE(CPU_ISSET(cpu, &set));
}

TEST(TaskPoolTest, SlicedTaskRunsEverySliceOnItsOwnExecutor) {
    TTaskPool pool(4);
    std::mutex lock;
    std::set<std::int32_t> indexes;
    std::set<std::thread::id> threads;
    std::atomic<int> arrived{0};
    // A slice count of 0 asks for one slice per executor, here 4; false makes the call return only
    // when all of them are done.
    const auto task = pool.ScheduleSlicedTask(
        [&](ITask&, std::int32_t index, std::int32_t count) {
            EXPECT_EQ(count, 4);
            {
                // Slices run at the same time and std::set has no locking of its own.
                std::lock_guard guard(lock);
                indexes.insert(index);
                threads.insert(std::this_thread::get_id());
            }
            // Every slice waits for the others, so they can only finish when all four
            // run at once on four executors.
            ++arrived;
            while (arrived.load() < 4)
                std::this_thread::yield();
        },
        0, false);
    EXPECT_TRUE(task->completed());
    EXPECT_EQ(task->getcount(), 4);
    EXPECT_EQ(indexes, (std::set<std::int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(threads.size(), 4u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u); // never on the caller's thread
}

TEST(TaskPoolTest, ExecutorsArePinnedToTheUsableProcessors) {
    const auto processors = UsableProcessors();
    TTaskPool pool(std::int32_t(processors.size()));
    std::mutex lock;
    std::set<int> pinnedTo;
    std::atomic<int> arrived{0};
    const int count = int(processors.size());
    pool.ScheduleSlicedTask(
        [&](ITask&, std::int32_t, std::int32_t) {
            // Process id 0 means the calling thread, so this reads the mask of the executor that
            // runs the slice.
            cpu_set_t set;
            CPU_ZERO(&set);
            ASSERT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
            // One processor per executor, while the final check demands that together they cover
            // the whole usable set.
            EXPECT_EQ(CPU_COUNT(&set), 1);
            {
                std::lock_guard guard(lock);
                for (int cpu : processors)
                    if (CPU_ISSET(cpu, &set)) pinnedTo.insert(cpu);
            }
            ++arrived;
            // Holds each executor on its slice until all have arrived. Otherwise a quick one could
            // take two slices and a processor would be missing from the set.
            while (arrived.load() < count)
                std::this_thread::yield();
        },
        0, false);
    EXPECT_EQ(pinnedTo, std::set<int>(processors.begin(), processors.end()));
}

TEST(TaskPoolTest, AsyncTaskReturnsAtOnceAndCompletesLater) {
    TTaskPool pool(2);
    // Keeps the task running until the test opens it, so the unfinished state can be observed
    // without relying on timing.
    std::promise<void> release;
    auto released = release.get_future().share();
    const auto task = pool.ScheduleTask(
        [released](ITask&, std::int32_t, std::int32_t) { released.wait(); }, true);
    EXPECT_FALSE(task->completed());
    EXPECT_EQ(task->waitfor(10), TWaitResult::wrTimeout);
    // Must come before the unlimited wait, which would otherwise never end.
    release.set_value();
    EXPECT_EQ(task->waitfor(INFINITE_WAIT), TWaitResult::wrSignaled);
    EXPECT_TRUE(task->completed());
}

TEST(TaskPoolTest, AThrowingTaskCompletesAndThePoolGoesOn) {
    TTaskPool pool(2);
    // A blocking call passes the task's exception on to the caller.
    EXPECT_THROW(
        pool.ScheduleTask(
            [](ITask&, std::int32_t, std::int32_t) { throw std::runtime_error("bad"); }, false),
        std::runtime_error);

    const auto sliced = pool.ScheduleSlicedTask(
        [](ITask&, std::int32_t index, std::int32_t) {
            if (index == 1) throw std::runtime_error("slice");
        },
        3, true);
    // Without blocking there is no caller to throw to: the task still counts as finished, and the
    // exception is kept in failure().
    EXPECT_EQ(sliced->waitfor(INFINITE_WAIT), TWaitResult::wrSignaled);
    EXPECT_TRUE(sliced->failure());

    std::atomic<int> runs{0};
    // Eight slices on two executors all have to run, which shows that the earlier exceptions did
    // not end the threads.
    pool.ScheduleSlicedTask([&](ITask&, std::int32_t, std::int32_t) { ++runs; }, 8, false);
    EXPECT_EQ(runs.load(), 8);
}

TEST(TaskPoolTest, BackPressureKeepsTasksQueuedWhileExecutorsAreBusy) {
    TTaskPool pool(2);
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<int> started{0};
    auto blocking = [&, released](ITask&, std::int32_t, std::int32_t) {
        ++started;
        released.wait();
    };
    // Two slices occupy both executors, so the next task has to stay in the queue.
    const auto first = pool.ScheduleSlicedTask(blocking, 2, true);
    const auto waiting = pool.ScheduleTask(blocking, true);
    EXPECT_EQ(waiting->waitfor(50), TWaitResult::wrTimeout);
    // An upper bound only, since a slow start may leave fewer than two running. After the release
    // the total is exactly 3.
    EXPECT_LE(started.load(), 2);
    release.set_value();
    EXPECT_EQ(first->waitfor(INFINITE_WAIT), TWaitResult::wrSignaled);
    EXPECT_EQ(waiting->waitfor(INFINITE_WAIT), TWaitResult::wrSignaled);
    EXPECT_EQ(started.load(), 3);
}

TEST(TaskPoolTest, ClosingAndReopening) {
    TTaskPool pool(2);
    pool.ClosePool(); // never ran: nothing to do
    // The size can change only while the pool is not running, as here before first use.
    pool.set_nb_thread(3);
    EXPECT_EQ(pool.nb_thread(), 3);

    std::atomic<int> runs{0};
    pool.ScheduleSlicedTask([&](ITask&, std::int32_t, std::int32_t) { ++runs; }, 0, false);
    EXPECT_EQ(runs.load(), 3);
    pool.set_nb_thread(5); // ignored while running
    EXPECT_EQ(pool.nb_thread(), 3);

    // Tasks queued before closing still run.
    const auto queued =
        pool.ScheduleSlicedTask([&](ITask&, std::int32_t, std::int32_t) { ++runs; }, 6, true);
    // Closing waits for the six queued slices: 3 + 6 = 9.
    pool.ClosePool();
    EXPECT_TRUE(queued->completed());
    EXPECT_EQ(runs.load(), 9);

    // Scheduling on a closed pool starts it again, which brings the total to 10.
    pool.ScheduleTask([&](ITask&, std::int32_t, std::int32_t) { ++runs; }, false);
    EXPECT_EQ(runs.load(), 10);
}

TEST(TaskPoolTest, ConcurrentFirstUseBuildsThePoolOnce) {
    TTaskPool pool(3);
    std::atomic<int> runs{0};
    std::vector<std::thread> callers;
    // Six callers race to start the pool. Each gets one slice per executor, so 6 * 3 = 18 runs.
    for (int c = 0; c < 6; ++c)
        callers.emplace_back([&] {
            pool.ScheduleSlicedTask([&](ITask&, std::int32_t, std::int32_t) { ++runs; }, 0, false);
        });
    for (auto& caller : callers)
        caller.join();
    EXPECT_EQ(runs.load(), 18);
}

TEST(TaskPoolTest, GlobalPoolHasOneExecutorPerUsableProcessor) {
    EXPECT_EQ(GlobalTaskPool().nb_thread(), UsableProcessorCount());
}

} // namespace task_pool_test
} // namespace pelvor
