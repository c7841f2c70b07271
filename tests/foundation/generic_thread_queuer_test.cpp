#include "foundation/generic_thread_queuer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/usable_processors.h"

namespace pelvor {

// Job states print as their names in failure messages.
void PrintTo(TGenericThreadState state, std::ostream* out) {
    static const char* const names[] = {"InQueue",  "Running",  "Paused", "WaitingMemoryFreed",
                                        "Canceled", "Finished", "Error",  "Idle"};
    *out << (state <= GTS_Idle ? names[state] : "?");
}

namespace generic_thread_queuer_test {

using namespace std::chrono_literals;
constexpr auto PATIENCE = 20s; // only reached when the queue is stuck

// Records what the queue reports and lets a test wait for a condition on it.
class ReportLog {
public:
    struct Entry {
        std::int32_t index;
        TGenericThreadState state;
        bool operator==(const Entry&) const = default;
    };

    void Attach(TGenericThreadQueuerContainer& queue) {
        queue.SetOnThreadStateChange([this](TGenericThreadContainer& job) {
            Add({job.ThreadIndex(), job.CurrentThreadState()});
        });
        queue.SetOnDone([this](TGenericThreadQueuerContainer&) {
            std::lock_guard lock(mutex_);
            ++done_;
            changed_.notify_all();
        });
    }

    void Add(Entry entry) {
        std::lock_guard lock(mutex_);
        entries_.push_back(entry);
        changed_.notify_all();
    }

    bool WaitFor(std::int32_t index, TGenericThreadState state) {
        return WaitUntil([&] { return std::ranges::count(entries_, Entry{index, state}) > 0; });
    }
    bool WaitForDone(int times = 1) {
        return WaitUntil([&] { return done_ >= times; });
    }
    int Count(std::int32_t index, TGenericThreadState state) {
        std::lock_guard lock(mutex_);
        return int(std::ranges::count(entries_, Entry{index, state}));
    }
    // The states a job went through, each repeated report counted once.
    std::vector<TGenericThreadState> StatesOf(std::int32_t index) {
        std::lock_guard lock(mutex_);
        return StatesOfLocked(index);
    }
    bool WaitForStates(std::int32_t index, const std::vector<TGenericThreadState>& states) {
        return WaitUntil([&] { return StatesOfLocked(index) == states; });
    }

private:
    std::vector<TGenericThreadState> StatesOfLocked(std::int32_t index) {
        std::vector<TGenericThreadState> states;
        for (const Entry& entry : entries_)
            if (entry.index == index && (states.empty() || states.back() != entry.state))
                states.push_back(entry.state);
        return states;
    }

    template <typename Predicate> bool WaitUntil(Predicate ready) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, PATIENCE, ready);
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Entry> entries_;
    int done_ = 0;
};

// A job whose work waits until the test releases it or it is cancelled, and that notes
// which of its callbacks ran.
class ControlledJob : public std::enable_shared_from_this<ControlledJob> {
public:
    explicit ControlledJob(std::string name, bool blocks = true) : name_(std::move(name)) {
        released_ = !blocks;
    }

    TGenericThreadEventRec Record(bool withProgress = true) {
        auto self = shared_from_this();
        TGenericThreadEventRec rec;
        rec.Init(
            self, true, this, [self] { return self->Work(); },
            [self] { return self->Note("cancel", true); },
            [self] { return self->Note("pause", true); },
            [self] { return self->Note("resume", true); },
            withProgress ? TGenericThreadProgressProc([self] { return self->progress.load(); })
                         : TGenericThreadProgressProc());
        return rec;
    }

    void Release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    bool WaitStarted() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, PATIENCE, [this] { return started_; });
    }
    bool Started() {
        std::lock_guard lock(mutex_);
        return started_;
    }
    bool Returned() {
        std::lock_guard lock(mutex_);
        return returned_;
    }
    std::vector<std::string> Calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    std::atomic<double> progress{0};
    std::atomic<bool> result{true};
    // Notes the start order of several jobs.
    std::vector<std::string>* startOrder = nullptr;
    std::mutex* startOrderLock = nullptr;

private:
    bool Work() {
        if (startOrder) {
            std::lock_guard lock(*startOrderLock);
            startOrder->push_back(name_);
        }
        std::unique_lock lock(mutex_);
        started_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_ || cancelled_; });
        returned_ = true;
        return result && !cancelled_;
    }

    bool Note(const char* call, bool answer) {
        std::lock_guard lock(mutex_);
        calls_.push_back(call);
        if (std::string(call) == "cancel") cancelled_ = true;
        changed_.notify_all();
        return answer;
    }

    const std::string name_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
    bool started_ = false;
    bool returned_ = false;
    bool cancelled_ = false;
    std::vector<std::string> calls_;
};

template <typename Predicate> bool Eventually(Predicate holds) {
    const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
    while (!holds()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Lookups answer nothing while the dispatcher holds its list, so requests are retried.
template <typename Key>
bool RequestState(TGenericThreadQueuerContainer& queue, Key key, TGenericThreadState state) {
    return Eventually([&] { return queue.SetThreadState(key, state); });
}

TEST(GenericThreadQueuerTest, RunsJobsInPostingOrderWithHighPriorityFirst) {
    TGenericThreadQueuerContainer queue("order");
    ReportLog log;
    log.Attach(queue);
    queue.SetSimultaneousThreads(1);
    std::mutex orderLock;
    std::vector<std::string> order;
    auto make = [&](const char* name, bool blocks) {
        auto job = std::make_shared<ControlledJob>(name, blocks);
        job->startOrder = &order;
        job->startOrderLock = &orderLock;
        return job;
    };
    auto a = make("A", true), b = make("B", false), c = make("C", false), d = make("D", false);
    const auto jobA = queue.Post(a->Record());
    ASSERT_TRUE(jobA);
    EXPECT_EQ(jobA->ThreadIndex(), 1);
    ASSERT_TRUE(a->WaitStarted());
    // A request the dispatcher has not applied yet may be overtaken by the next one, so
    // the running state is awaited before the job can end.
    ASSERT_TRUE(log.WaitFor(1, GTS_Running));
    queue.Post(b->Record());
    queue.Post(c->Record());
    const auto jobD = queue.Post(d->Record(), true);
    EXPECT_EQ(jobD->ThreadIndex(), 4);
    a->Release();
    ASSERT_TRUE(log.WaitForDone());
    EXPECT_EQ(order, (std::vector<std::string>{"A", "D", "B", "C"}));
    EXPECT_EQ(log.StatesOf(1),
              (std::vector<TGenericThreadState>{GTS_InQueue, GTS_WaitingMemoryFreed, GTS_Running,
                                                GTS_Finished}));
}

TEST(GenericThreadQueuerTest, ClampsSimultaneousThreads) {
    TGenericThreadQueuerContainer queue;
    EXPECT_EQ(queue.SimultaneousThreads(), UsableProcessorCount());
    queue.SetSimultaneousThreads(0);
    EXPECT_EQ(queue.SimultaneousThreads(), 1);
    queue.SetSimultaneousThreads(1000);
    EXPECT_EQ(queue.SimultaneousThreads(), UsableProcessorCount());
}

TEST(GenericThreadQueuerTest, PausesResumesAndCancelsARunningJob) {
    ReportLog log; // outlives the queue, whose workers report into it
    TGenericThreadQueuerContainer queue;
    log.Attach(queue);
    queue.SetProgressTimerInterval(10);
    auto work = std::make_shared<ControlledJob>("work");
    const auto job = queue.Post(work->Record());
    ASSERT_TRUE(log.WaitFor(1, GTS_Running));
    EXPECT_TRUE(Eventually([&] { return queue.GetThreadByObject(work.get()) == job; }));
    EXPECT_TRUE(Eventually([&] { return queue.GetThreadByNode(work.get()) == job; }));
    EXPECT_TRUE(Eventually([&] { return queue.GetThreadByID(1) == job; }));

    std::vector<TGenericThreadState> states{GTS_InQueue, GTS_WaitingMemoryFreed, GTS_Running};
    // Each request names the job another way: node, post index, source object.
    ASSERT_TRUE(RequestState(queue, static_cast<const void*>(work.get()), GTS_Paused));
    states.push_back(GTS_Paused);
    ASSERT_TRUE(log.WaitForStates(1, states));
    ASSERT_TRUE(RequestState(queue, std::int32_t{1}, GTS_Running));
    states.push_back(GTS_Running);
    ASSERT_TRUE(log.WaitForStates(1, states));
    ASSERT_TRUE(RequestState(queue, std::shared_ptr<void>(work), GTS_Paused));
    states.push_back(GTS_Paused);
    ASSERT_TRUE(log.WaitForStates(1, states));
    ASSERT_TRUE(RequestState(queue, std::int32_t{1}, GTS_Canceled));
    states.push_back(GTS_Canceled);
    ASSERT_TRUE(log.WaitForStates(1, states));
    ASSERT_TRUE(log.WaitForDone());
    // A paused job sees its resume twice (from the queue and inside the cancel).
    EXPECT_EQ(work->Calls(),
              (std::vector<std::string>{"pause", "resume", "pause", "resume", "resume", "cancel"}));
}

TEST(GenericThreadQueuerTest, ACancelRequestWakesTheDispatcher) {
    // Without a progress callback the dispatcher sleeps until something signals it.
    ReportLog log; // outlives the queue, whose workers report into it
    TGenericThreadQueuerContainer queue;
    log.Attach(queue);
    auto work = std::make_shared<ControlledJob>("work");
    queue.Post(work->Record(false));
    ASSERT_TRUE(log.WaitFor(1, GTS_Running));
    ASSERT_TRUE(RequestState(queue, std::int32_t{1}, GTS_Canceled));
    EXPECT_TRUE(log.WaitFor(1, GTS_Canceled));
    EXPECT_TRUE(log.WaitForDone());
}

// Holds the dispatcher inside one of its reports until the test lets it go on.
class DispatcherHold {
public:
    void HoldAt(TGenericThreadQueuerContainer& queue, ReportLog& log, ReportLog::Entry at) {
        queue.SetOnThreadStateChange([this, &log, at](TGenericThreadContainer& job) {
            const ReportLog::Entry entry{job.ThreadIndex(), job.CurrentThreadState()};
            log.Add(entry);
            if (entry != at) return;
            std::unique_lock lock(mutex_);
            held_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return released_; });
        });
    }
    bool WaitHeld() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, PATIENCE, [this] { return held_; });
    }
    void Release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool released_ = false;
};

// A worker starts its work and requests the running state, which the dispatcher applies only
// on its next pass; a cancel in between must still reach the work, and the job must not be
// reported ended while its work runs.
TEST(GenericThreadQueuerTest, ACancelBeforeTheDispatcherSeesTheWorkStillReachesIt) {
    ASSERT_GE(UsableProcessorCount(), 2) << "the dispatcher is held while starting a second job";
    for (const bool cancelTheQueue : {true, false}) {
        SCOPED_TRACE(cancelTheQueue ? "the queue is cancelled" : "the job is cancelled");
        ReportLog log; // outlives the queue, whose workers report into it
        DispatcherHold hold;
        auto first = std::make_shared<ControlledJob>("first");
        auto second = std::make_shared<ControlledJob>("second", false);
        TGenericThreadQueuerContainer queue;
        log.Attach(queue);
        // The dispatcher stops while starting the second job, after the first one's worker.
        hold.HoldAt(queue, log, {2, GTS_WaitingMemoryFreed});
        queue.SetSimultaneousThreads(2);
        queue.SetQueueState(GTQS_Paused); // both jobs are admitted in one pass
        const auto firstJob = queue.Post(first->Record(false));
        queue.Post(second->Record(false));
        queue.SetQueueState(GTQS_Working);
        // No early return while the dispatcher is held: the queue could not be destroyed.
        EXPECT_TRUE(first->WaitStarted());
        EXPECT_TRUE(hold.WaitHeld());

        if (cancelTheQueue)
            queue.SetQueueState(GTQS_Cancelled);
        else
            firstJob->SetNewThreadState(GTS_Canceled);
        hold.Release();
        EXPECT_TRUE(log.WaitForDone());

        EXPECT_EQ(std::ranges::count(first->Calls(), "cancel"), 1);
        EXPECT_TRUE(first->Returned()) << "the queue was done while the work still ran";
        EXPECT_EQ(log.Count(1, GTS_Canceled), 1);
        // The second job's worker starts after the cancel of the queue: its work never begins.
        if (cancelTheQueue) {
            EXPECT_FALSE(second->Started());
        }
        first->Release(); // frees a worker left waiting for its cancel
    }
}

TEST(GenericThreadQueuerTest, AWaitingJobIsNotFound) {
    ReportLog log; // outlives the queue, whose workers report into it
    TGenericThreadQueuerContainer queue;
    log.Attach(queue);
    queue.SetSimultaneousThreads(1);
    auto first = std::make_shared<ControlledJob>("first");
    auto second = std::make_shared<ControlledJob>("second");
    queue.Post(first->Record());
    ASSERT_TRUE(first->WaitStarted());
    queue.Post(second->Record());
    EXPECT_FALSE(queue.SetThreadState(static_cast<const void*>(second.get()), GTS_Paused));
    EXPECT_FALSE(queue.GetThreadByID(2));
    first->Release();
    second->Release();
    EXPECT_TRUE(log.WaitForDone());
}

TEST(GenericThreadQueuerTest, CancellingTheQueueDropsWaitingJobsAndReturnsToWork) {
    ReportLog log; // outlives the queue, whose workers report into it
    TGenericThreadContainerPtr refusedWhileCancelled;
    int doneEvents = 0;
    TGenericThreadQueuerContainer queue;
    log.Attach(queue);
    queue.SetSimultaneousThreads(1);
    queue.SetOnDone([&](TGenericThreadQueuerContainer& sender) {
        if (doneEvents++ > 0) return; // only the cancellation's done event is examined
        EXPECT_EQ(&sender, &queue);
        EXPECT_EQ(sender.QueueState(), GTQS_Cancelled);
        auto late = std::make_shared<ControlledJob>("late", false);
        refusedWhileCancelled = sender.Post(late->Record());
        log.Add({0, GTS_Idle}); // marks the end
    });
    auto running = std::make_shared<ControlledJob>("running");
    auto waiting1 = std::make_shared<ControlledJob>("waiting1");
    auto waiting2 = std::make_shared<ControlledJob>("waiting2");
    queue.Post(running->Record());
    ASSERT_TRUE(running->WaitStarted());
    queue.Post(waiting1->Record());
    queue.Post(waiting2->Record());

    queue.SetQueueState(GTQS_Cancelled);
    ASSERT_TRUE(log.WaitFor(0, GTS_Idle));
    EXPECT_EQ(log.Count(2, GTS_Idle), 1);
    EXPECT_EQ(log.Count(3, GTS_Idle), 1);
    EXPECT_EQ(log.Count(1, GTS_Canceled), 1);
    EXPECT_FALSE(waiting1->Started());
    EXPECT_FALSE(waiting2->Started());
    EXPECT_EQ(refusedWhileCancelled, nullptr);
    // The queue returns to work once the done event has been raised.
    EXPECT_TRUE(Eventually([&] { return queue.QueueState() == GTQS_Working; }));

    auto next = std::make_shared<ControlledJob>("next", false);
    EXPECT_TRUE(queue.Post(next->Record()));
}

TEST(GenericThreadQueuerTest, CancellingAnEmptyQueueLeavesItWorking) {
    ReportLog log; // outlives the queue, whose workers report into it
    TGenericThreadQueuerContainer queue;
    log.Attach(queue);
    queue.SetQueueState(GTQS_Cancelled);
    ASSERT_TRUE(log.WaitForDone());
    ASSERT_TRUE(Eventually([&] { return queue.QueueState() == GTQS_Working; }));
    auto job = std::make_shared<ControlledJob>("job", false);
    EXPECT_TRUE(queue.Post(job->Record()));
    EXPECT_TRUE(log.WaitForDone(2));
}

TEST(GenericThreadQueuerTest, APausedQueueAcceptsJobsButStartsNone) {
    ReportLog log; // outlives the queue, whose workers report into it
    TGenericThreadQueuerContainer queue;
    log.Attach(queue);
    queue.SetQueueState(GTQS_Paused);
    auto job = std::make_shared<ControlledJob>("job", false);
    ASSERT_TRUE(queue.Post(job->Record()));
    EXPECT_TRUE(log.WaitFor(1, GTS_InQueue));
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(job->Started());
    queue.SetQueueState(GTQS_Working);
    EXPECT_TRUE(log.WaitForDone());
    EXPECT_TRUE(job->Started());
}

TEST(GenericThreadQueuerTest, AFailingJobEndsInErrorAndTheQueueGoesOn) {
    ReportLog log; // outlives the queue, whose workers report into it
    TGenericThreadQueuerContainer queue;
    log.Attach(queue);
    queue.SetSimultaneousThreads(1);
    TGenericThreadEventRec throwing;
    throwing.Init(nullptr, false, nullptr, []() -> bool { throw std::runtime_error("broken"); });
    auto refusing = std::make_shared<ControlledJob>("refusing", false);
    refusing->result = false;
    auto fine = std::make_shared<ControlledJob>("fine", false);
    queue.Post(throwing);
    queue.Post(refusing->Record());
    queue.Post(fine->Record());
    // One worker runs them in order; the queue may report done before the later ones come.
    ASSERT_TRUE(log.WaitFor(3, GTS_Finished));
    EXPECT_EQ(log.Count(1, GTS_Error), 1);
    EXPECT_EQ(log.Count(2, GTS_Error), 1);
    EXPECT_EQ(log.Count(3, GTS_Finished), 1);
}

// Notes when the last holder of a job's callbacks lets them go.
struct Sentinel {
    std::promise<void>* freed;
    ~Sentinel() { freed->set_value(); }
};

TEST(GenericThreadQueuerTest, DestroyingWhileAJobRunsKeepsTheJobValidUntilItEnds) {
    std::promise<void> freed;
    auto work = std::make_shared<ControlledJob>("work");
    {
        TGenericThreadQueuerContainer queue;
        auto sentinel = std::make_shared<Sentinel>(&freed);
        TGenericThreadEventRec rec = work->Record();
        rec.FExecProc = [sentinel, exec = rec.FExecProc] { return exec(); };
        queue.Post(rec);
        ASSERT_TRUE(work->WaitStarted());
    } // the queue is gone; the worker still runs the job
    work->Release();
    EXPECT_EQ(freed.get_future().wait_for(PATIENCE), std::future_status::ready);
}

TEST(GenericThreadQueuerTest, DestroyingWhileAJobWaitsForMemoryEndsItsWorker) {
    std::promise<void> freed;
    auto first = std::make_shared<ControlledJob>("first");
    auto second = std::make_shared<ControlledJob>("second");
    {
        ReportLog log; // outlives the queue, whose workers report into it
        TGenericThreadQueuerContainer queue;
        log.Attach(queue);
        queue.SetSimultaneousThreads(2);
        queue.SetMemorySource([] { return std::int64_t{4000}; });
        queue.SetMinimumFreeMemory(500);
        auto sentinel = std::make_shared<Sentinel>(&freed);
        TGenericThreadEventRec rec = second->Record();
        rec.FExecProc = [sentinel, exec = rec.FExecProc] { return exec(); };
        queue.Post(first->Record());
        ASSERT_TRUE(first->WaitStarted());
        queue.Post(rec);
        ASSERT_TRUE(log.WaitFor(2, GTS_WaitingMemoryFreed));
        queue.SetOnThreadStateChange({});
        queue.SetOnDone({});
    }
    EXPECT_EQ(freed.get_future().wait_for(PATIENCE), std::future_status::ready);
    EXPECT_FALSE(second->Started());
    first->Release();
}

class MemoryGateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GE(UsableProcessorCount(), 2) << "the gate needs two jobs admitted at once";
        log.Attach(queue);
        queue.SetSimultaneousThreads(2);
        queue.SetProgressTimerInterval(5);
        queue.SetMemorySource([this] { return available.load(); });
        queue.SetMinimumFreeMemory(500);
    }

    std::atomic<std::int64_t> available{2000};
    ReportLog log; // outlives the queue, whose workers report into it
    TGenericThreadQueuerContainer queue;
};

TEST_F(MemoryGateTest, SecondJobWaitsForTheFirstToBeMeasured) {
    auto first = std::make_shared<ControlledJob>("first");
    auto second = std::make_shared<ControlledJob>("second");
    const auto firstJob = queue.Post(first->Record());
    ASSERT_TRUE(first->WaitStarted()); // the gate admits the first job as it comes
    queue.Post(second->Record());
    ASSERT_TRUE(log.WaitFor(2, GTS_WaitingMemoryFreed));
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(second->Started()); // the first has not been measured yet

    available = 1800; // the first job takes 200 MiB: 1800 - 200 leaves room
    first->progress = 0.5;
    EXPECT_TRUE(second->WaitStarted());
    EXPECT_EQ(firstJob->ThreadProcs().FMemoryFootPrint.load(), 200);
    EXPECT_EQ(firstJob->ThreadProcs().FFreeMemoryAtStart.load(), 2000);
    first->Release();
    second->Release();
    EXPECT_TRUE(log.WaitForDone());
}

TEST_F(MemoryGateTest, SecondJobWaitsWhileMemoryIsShort) {
    auto first = std::make_shared<ControlledJob>("first");
    auto second = std::make_shared<ControlledJob>("second");
    queue.Post(first->Record());
    ASSERT_TRUE(first->WaitStarted());
    queue.Post(second->Record());
    available = 900; // the first job takes 1100 MiB; another would leave too little
    first->progress = 0.01;
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(second->Started());
    available = 1700; // 1700 - 1100 = 600 MiB would remain
    EXPECT_TRUE(second->WaitStarted());
    first->Release();
    second->Release();
    EXPECT_TRUE(log.WaitForDone());
}

TEST_F(MemoryGateTest, AJobThatEndsBeforeBeingMeasuredOpensTheGate) {
    auto quick = std::make_shared<ControlledJob>("quick", false);
    auto next = std::make_shared<ControlledJob>("next", false);
    queue.Post(quick->Record(false)); // no progress: it can never be measured
    queue.Post(next->Record(false));
    // The quick job may end, and the queue report done, before the next one is posted.
    EXPECT_TRUE(next->WaitStarted());
}

TEST_F(MemoryGateTest, ACancelledJobWaitingForMemoryNeverRuns) {
    auto first = std::make_shared<ControlledJob>("first");
    auto second = std::make_shared<ControlledJob>("second");
    queue.Post(first->Record());
    ASSERT_TRUE(first->WaitStarted());
    queue.Post(second->Record());
    ASSERT_TRUE(log.WaitFor(2, GTS_WaitingMemoryFreed));
    ASSERT_TRUE(RequestState(queue, std::int32_t{2}, GTS_Canceled));
    ASSERT_TRUE(log.WaitFor(2, GTS_Canceled));
    first->Release();
    ASSERT_TRUE(log.WaitForDone());
    EXPECT_FALSE(second->Started());
}

TEST(GenericThreadEventRecTest, TimeEstimateNeedsProgressAndTenSeconds) {
    TGenericThreadEventRec rec;
    double progress = 0.25;
    rec.Init(
        nullptr, false, nullptr, [] { return true; }, {}, {}, {}, [&] { return progress; });
    EXPECT_TRUE(rec.Execute([] { return std::int64_t{3000}; }));
    EXPECT_EQ(rec.FFreeMemoryAtStart, 3000);

    double got = 0, remaining = -1, elapsed = -1;
    rec.GetProgressWithTimeEstim(got, remaining, elapsed);
    EXPECT_EQ(got, 0.25);
    EXPECT_EQ(remaining, 0); // within the first ten seconds
    EXPECT_EQ(elapsed, 0);

    rec.FTimeEstim = rec.FTimeEstim - 20.0 / 86400; // started twenty seconds ago
    rec.GetProgressWithTimeEstim(got, remaining, elapsed);
    EXPECT_NEAR(elapsed * 86400, 20, 1);
    EXPECT_NEAR(remaining * 86400, 60, 3); // a quarter took 20 s, three quarters remain
}

TEST(GenericThreadEventRecTest, MissingCallbacksRefuse) {
    TGenericThreadEventRec rec;
    rec.Init(nullptr, false, nullptr, [] { return true; });
    EXPECT_FALSE(rec.Pause());
    EXPECT_FALSE(rec.Resume());
    EXPECT_FALSE(rec.Cancel());
    EXPECT_EQ(rec.GetProgress(), 0);
}

TEST(GenericThreadEventRecTest, TheSourceIsKeptOnlyWhenTheJobFreesIt) {
    auto source = std::make_shared<int>(5);
    TGenericThreadEventRec owning, borrowing;
    owning.Init(source, true, nullptr, [] { return true; });
    borrowing.Init(source, false, nullptr, [] { return true; });
    EXPECT_EQ(source.use_count(), 2);
    EXPECT_EQ(borrowing.Source.get(), source.get());
}

} // namespace generic_thread_queuer_test
} // namespace pelvor
