/*
 * Runs posted jobs on detached worker threads under the control of one dispatcher thread per
 * queue. A posted job goes into the waiting list; the dispatcher moves it to the running list and
 * starts its worker, which passes the memory gate, runs the work and requests a final state.
 * Requests are stored in the job and followed by a signal, and the dispatcher applies them on its
 * next pass and drops jobs that have become final. The lists, settings and gate live in a core
 * shared by queue, dispatcher and workers, so a worker can outlast the queue object.
 */
#include "foundation/generic_thread_queuer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <limits>
#include <system_error>
#include <vector>

#include "foundation/log.h"
#include "foundation/sync_event.h"
#include "foundation/usable_processors.h"
#include "platform/available_memory.h"

namespace pelvor {

namespace {

constexpr double SECONDS_PER_DAY = 86400.0;
// A footprint is taken once progress exceeds 0.25 percent, so a job that reports no progress stays
// unmeasured.
constexpr double PROGRESS_BEFORE_MEASURING = 0.0025;
constexpr auto GATE_RECHECK_INTERVAL = std::chrono::milliseconds(1000);

double NowDays() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count() / SECONDS_PER_DAY;
}

// Callbacks of the queue's owner run guarded: a failure is logged and the queue goes on.
template <typename Result, typename Callback>
Result CallGuarded(const Callback& callback, Result onFailure) {
    // A missing callback gives the same answer as a failing one: false for a request, 0.0 for
    // progress.
    if (!callback) return onFailure;
    try {
        return callback();
    } catch (const std::exception& e) {
        AddLogException(e);
    } catch (...) {
    }
    return onFailure;
}

template <typename Callback> void NotifyGuarded(const Callback& callback, auto&... args) {
    if (!callback) return;
    try {
        callback(args...);
    } catch (const std::exception& e) {
        AddLogException(e);
    } catch (...) {
    }
}

// Pause, resume and cancel callbacks that are missing or fail count as refusals.
bool CallGuarded(const TGenericThreadProc& proc) {
    return CallGuarded<bool>(proc, false);
}

// Narrows without wrapping: -5 becomes 0 and 3000000000 becomes 2147483647.
std::int32_t ClampToMiB(std::int64_t mib) {
    return std::int32_t(std::clamp<std::int64_t>(mib, 0, std::numeric_limits<std::int32_t>::max()));
}

// A paused queue still takes posts and lets workers wait at the memory gate; a cancelled one turns
// both away.
bool AcceptsWork(TGenericThreadQueuerState state) {
    return state == GTQS_Working || state == GTQS_Paused;
}

bool IsFinal(TGenericThreadState state) {
    return state == GTS_Canceled || state == GTS_Finished || state == GTS_Error;
}

} // namespace

// ---- the record ----

void TGenericThreadEventRec::Init(std::shared_ptr<void> aSource, bool FreeSourceOnTerminate,
                                  const void* aNode, TGenericThreadProc ExecProc,
                                  TGenericThreadProc CancelProc, TGenericThreadProc PauseProc,
                                  TGenericThreadProc ResumeProc,
                                  TGenericThreadProgressProc GetProgress) {
    *this = TGenericThreadEventRec{};
    // The assignment above has cleared the times and footprint of an earlier use. Source.get()
    // yields the caller's pointer in both cases below, so a lookup by object also finds a borrowed
    // source, which the caller must keep alive while the job may use it.
    FFreeSourceOnTerminate = FreeSourceOnTerminate;
    // A borrowed source is held without a share in its ownership.
    Source = FreeSourceOnTerminate ? std::move(aSource)
                                   : std::shared_ptr<void>(std::shared_ptr<void>(), aSource.get());
    Node = aNode;
    FExecProc = std::move(ExecProc);
    FCancelProc = std::move(CancelProc);
    FPauseProc = std::move(PauseProc);
    FResumeProc = std::move(ResumeProc);
    FGetProgress = std::move(GetProgress);
}

// Leaves out FTimeEstim and FMemoryFootPrint, so a newly built job that receives the copy starts
// unmeasured.
void TGenericThreadEventRec::AssignTo(TGenericThreadEventRec& Dest) const {
    Dest.Source = Source;
    Dest.Node = Node;
    Dest.FExecProc = FExecProc;
    Dest.FCancelProc = FCancelProc;
    Dest.FPauseProc = FPauseProc;
    Dest.FResumeProc = FResumeProc;
    Dest.FGetProgress = FGetProgress;
    Dest.FFreeSourceOnTerminate = FFreeSourceOnTerminate;
    Dest.FFreeMemoryAtStart = FFreeMemoryAtStart;
}

bool TGenericThreadEventRec::Execute(const TAvailableMemorySource& availableMemory) {
    if (FGetProgress) FTimeEstim = NowDays();
    // This baseline must be read before the work starts allocating; MeasureFootprint later
    // subtracts the memory available then from it.
    FFreeMemoryAtStart = ClampToMiB(availableMemory ? availableMemory() : 0);
    // Exceptions pass through to RunWorker, which counts them as work not done. An empty FExecProc
    // ends the same way, because calling an empty std::function throws.
    return FExecProc();
}

bool TGenericThreadEventRec::Pause() {
    if (!CallGuarded(FPauseProc)) return false;
    // Start 100.0 paused at 100.5 stores 0.5; resuming at 102.0 stores 101.5, so the pause of 1.5
    // days is not counted as elapsed. A refused request leaves the value alone.
    FTimeEstim = NowDays() - FTimeEstim; // start time becomes elapsed time
    return true;
}

bool TGenericThreadEventRec::Resume() {
    if (!CallGuarded(FResumeProc)) return false;
    FTimeEstim = NowDays() - FTimeEstim; // elapsed time becomes a shifted start time
    return true;
}

bool TGenericThreadEventRec::Cancel() {
    // The answer is ignored, so the cancel callback runs even when resuming is refused.
    Resume();
    return CallGuarded(FCancelProc);
}

double TGenericThreadEventRec::GetProgress() const {
    return CallGuarded<double>(FGetProgress, 0.0);
}

void TGenericThreadEventRec::GetProgressWithTimeEstim(double& progress, double& remaining,
                                                      double& elapsed) const {
    progress = GetProgress();
    remaining = 0;
    elapsed = 0;
    const double sinceStart = NowDays() - FTimeEstim;
    // The progress test also protects the division below from a zero divisor.
    if (progress <= 0 || sinceStart <= 10.0 / SECONDS_PER_DAY) return;
    elapsed = sinceStart;
    // Assumes steady progress: a quarter done after 60 seconds predicts 60 / 0.25 = 240 seconds in
    // all, so 180 remain.
    remaining = elapsed / progress - elapsed;
}

// ---- the shared state of one queue ----

// Everything the dispatcher and the workers use. The queue object, the dispatcher and
// every worker share it, so a worker that outlives the queue still finds it.
struct TJobQueueCore : std::enable_shared_from_this<TJobQueueCore> {
    explicit TJobQueueCore(TGenericThreadQueuerContainer& queue) : owner(queue) {}

    TGenericThreadQueuerContainer& owner; // valid while the dispatcher runs
    std::atomic<TGenericThreadQueuerState> queueState{GTQS_Working};
    std::atomic<std::int32_t> lastIndex{0};
    std::atomic<std::int32_t> simultaneousThreads{UsableProcessorCount()};
    // Milliseconds between dispatcher passes while jobs with a progress callback are being
    // followed.
    std::atomic<std::int32_t> refreshRate{250};
    std::atomic<std::int32_t> minimumFreeMemory{0};
    // -1 not known yet, 0 a job was admitted and is being measured, above 0 measured (MiB).
    std::atomic<std::int32_t> oneThreadMemUse{-1};
    std::atomic<TThreadPriority> threadPriority{TThreadPriority::tpNormal};
    std::atomic<pid_t> dispatcherTid{0};

    // Guards the three callbacks below. They are copied out under the lock and called after it is
    // released, so a handler may itself replace a handler.
    mutable std::mutex handlersLock;
    TOnThreadChangeEvent onThreadChange;
    TQueueNotifyEvent onDone;
    TAvailableMemorySource memorySource = platform::AvailablePhysicalMemoryMiB;

    // Lock order: running list, then waiting list.
    mutable std::mutex runningLock;
    // Admitted jobs, including those still held at the memory gate, which therefore count against
    // the thread limit. The dispatcher alone changes this list; other threads just search it.
    std::vector<TGenericThreadContainerPtr> running;
    std::mutex waitingLock;
    std::deque<TGenericThreadContainerPtr> waiting;

    // A wake-up carries no detail about its cause, so a pass goes through the whole running list.
    TSyncEvent start{TEventReset::Automatic};

    // Wakes workers waiting at the memory gate when something they check has changed.
    std::mutex gateLock;
    std::condition_variable gateChanged;
    // Guarded by gateLock. It serves as an identity to compare with and is not dereferenced.
    const TGenericThreadContainer* jobBeingMeasured = nullptr;

    void Signal() { start.Set(); }
    // Taking the lock for a moment closes a gap: a worker that has just found the gate shut but is
    // not yet waiting still holds it, so the notification cannot fall between its check and its
    // wait.
    void NotifyGate() {
        { std::lock_guard lock(gateLock); }
        gateChanged.notify_all();
    }

    std::int64_t AvailableMemory() const {
        TAvailableMemorySource source;
        {
            std::lock_guard lock(handlersLock);
            source = memorySource;
        }
        return source ? source() : 0;
    }

    // Runs on the dispatcher with runningLock held, or on the caller's thread from Post. A slow
    // handler on the dispatcher delays the whole queue, and lookups from other threads answer null
    // meanwhile. Once the queue is being destroyed nothing is reported.
    void Report(TGenericThreadContainer& job) const {
        const TGenericThreadQueuerState state = queueState;
        if (state != GTQS_Working && state != GTQS_Cancelled && state != GTQS_Paused) return;
        TOnThreadChangeEvent handler;
        {
            std::lock_guard lock(handlersLock);
            handler = onThreadChange;
        }
        NotifyGuarded(handler, job);
    }

    void RaiseOnDone() {
        TQueueNotifyEvent handler;
        {
            std::lock_guard lock(handlersLock);
            handler = onDone;
        }
        NotifyGuarded(handler, owner);
    }

    void RunDispatcher();
    void ReviewRunningJobs(std::uint32_t& wait);
    void AdmitWaitingJobs();
    void DropWaitingJobs();
    void ApplyRequestedState(TGenericThreadContainer& job);
    void MeasureFootprint(TGenericThreadContainer& job);
    void ForgetJob(const TGenericThreadContainer& job);
    void JobsEnded(std::uint32_t& wait);
    void StartWorker(const TGenericThreadContainerPtr& job);

    bool GateAdmitsLocked(const TGenericThreadContainer& job);
    bool WaitForMemory(TGenericThreadContainer& job);
    static void RunWorker(std::shared_ptr<TJobQueueCore> core, TGenericThreadContainerPtr job);
};

// Sleeps without a limit until signalled; ReviewRunningJobs shortens the wait while progress has
// to be polled and restores it when the last job leaves.
void TJobQueueCore::RunDispatcher() {
    // The id is published before the priority is read, while SetThreadPriority stores the priority
    // before reading the id. Whichever side comes second sees the other's value, so a priority set
    // during startup is not lost.
    dispatcherTid = CurrentThreadId();
    ApplyThreadPriority(dispatcherTid, threadPriority);
    oneThreadMemUse = -1;
    std::uint32_t wait = INFINITE_WAIT;
    for (;;) {
        start.Wait(wait);
        const TGenericThreadQueuerState state = queueState;
        if (state == GTQS_Destroying || state == GTQS_Freed) break;
        // While paused, no job is admitted and no request or final state is applied; work already
        // running carries on. The signal sent by SetQueueState ends this phase.
        if (state == GTQS_Paused) continue;
        ReviewRunningJobs(wait);
    }
    {
        std::lock_guard lock(runningLock);
        DropWaitingJobs();
        // Admitted jobs now belong to their workers alone.
        running.clear();
    }
    queueState = GTQS_Freed;
    // Workers still waiting at the gate check the queue state again and give up.
    NotifyGate();
}

// Needs runningLock held. With 4 usable processors a setting of 8 admits 4 jobs. Lowering the
// limit stops no job; admission just pauses until enough have left.
void TJobQueueCore::AdmitWaitingJobs() {
    const auto limit =
        std::size_t(std::clamp(simultaneousThreads.load(), 1, UsableProcessorCount()));
    if (running.size() >= limit) return;
    std::lock_guard lock(waitingLock);
    while (running.size() < limit && !waiting.empty()) {
        running.push_back(std::move(waiting.front()));
        waiting.pop_front();
    }
}

// Called with the running list held.
void TJobQueueCore::DropWaitingJobs() {
    std::deque<TGenericThreadContainerPtr> dropped;
    {
        std::lock_guard lock(waitingLock);
        // The jobs are taken out first so that the reports below run without waitingLock.
        dropped.swap(waiting);
    }
    for (const TGenericThreadContainerPtr& job : dropped) {
        job->SetCurrentThreadState(GTS_Idle);
        Report(*job);
    }
}

// One pass: admit, then bring each admitted job a step further. runningLock is held throughout,
// which keeps the list stable for lookups from other threads.
void TJobQueueCore::ReviewRunningJobs(std::uint32_t& wait) {
    std::lock_guard lock(runningLock);
    AdmitWaitingJobs();
    std::size_t index = 0;
    while (index < running.size()) {
        // This copy keeps the job alive after it is erased from the list below.
        const TGenericThreadContainerPtr job = running[index];
        // Read again for each job, so a cancel that arrives during the pass reaches the jobs not
        // yet visited. Waiting jobs go back to idle, while admitted ones end as canceled.
        if (queueState == GTQS_Cancelled) {
            DropWaitingJobs();
            wait = INFINITE_WAIT;
            job->SetNewThreadState(GTS_Canceled);
            oneThreadMemUse = 0;
        }
        ApplyRequestedState(*job);
        const TGenericThreadState state = job->CurrentThreadState();
        if (state == GTS_InQueue) {
            // Timed passes are needed just for jobs whose progress can be asked; for the others
            // the worker's own signals suffice.
            if (job->ThreadProcs().FGetProgress) wait = std::uint32_t(refreshRate.load());
            StartWorker(job);
        } else if (state == GTS_Running && job->ThreadProcs().FGetProgress) {
            Report(*job); // the periodic progress report
            MeasureFootprint(*job);
        } else if (IsFinal(state)) {
            running.erase(running.begin() + std::ptrdiff_t(index));
            ForgetJob(*job);
            if (running.empty()) {
                JobsEnded(wait);
                return;
            }
            index = 0;
            continue;
        }
        ++index;
    }
    // A cancel with nothing admitted ends at once, or the queue would refuse posts for ever.
    if (running.empty() && queueState == GTQS_Cancelled) JobsEnded(wait);
}

// The last admitted job has left: the queue is done unless jobs still wait.
void TJobQueueCore::JobsEnded(std::uint32_t& wait) {
    // Another thread holding this lock is inside Post, which signals after releasing it, so giving
    // up here still leads to another pass. Once taken, the lock is held to the end, so no job can
    // slip in between the empty check and the return to working.
    std::unique_lock lock(waitingLock, std::try_to_lock);
    if (!lock.owns_lock()) return;
    if (!waiting.empty()) {
        Signal(); // another pass admits them
        return;
    }
    wait = INFINITE_WAIT;
    RaiseOnDone();
    // Forgets the measured size, so the first job of the next batch passes the gate without one
    // and is measured afresh.
    oneThreadMemUse = -1;
    NotifyGate();
    auto cancelled = GTQS_Cancelled;
    // Replaces a cancelled state alone; a pause or destruction requested meanwhile stays in force.
    queueState.compare_exchange_strong(cancelled, GTQS_Working);
}

// Runs on the dispatcher with runningLock held. Requests that need no callback, such as Finished,
// Error or the step from waiting to running, fall through to being recorded and reported.
void TJobQueueCore::ApplyRequestedState(TGenericThreadContainer& job) {
    const TGenericThreadState requested = job.NewThreadState();
    const TGenericThreadState current = job.CurrentThreadState();
    if (requested == current) return;
    TGenericThreadEventRec& procs = job.ThreadProcs();
    if (requested == GTS_Canceled) {
        // The worker may have started its work while the state still says it waits, so
        // the cancel goes by whether the work runs, not by the state.
        const auto [cancelOwed, executing] = job.TakeCancel();
        // A cancel of running work comes through here on later passes too, until the work has
        // returned. TakeCancel reports it as owed once, so the callback is not repeated.
        if (cancelOwed) {
            if (current == GTS_Paused) procs.Resume();
            procs.Cancel();
        }
        // A job is final only once its work has returned: the owner may wait for it.
        if (executing) return;
    } else if (requested == GTS_Paused && current == GTS_Running) {
        procs.Pause();
    } else if (requested == GTS_Running && current == GTS_Paused) {
        procs.Resume();
    }
    // Only the current state changes here: a request made meanwhile stays pending.
    job.FCurrentThreadState = requested;
    Report(job);
}

void TJobQueueCore::MeasureFootprint(TGenericThreadContainer& job) {
    TGenericThreadEventRec& procs = job.ThreadProcs();
    // A nonzero footprint marks the job as measured, so later progress passes stop here.
    if (minimumFreeMemory <= 0 || procs.FMemoryFootPrint != 0) return;
    if (procs.GetProgress() <= PROGRESS_BEFORE_MEASURING) return;
    // Memory that grew meanwhile would give a footprint of nothing; count at least 1 MiB
    // so the gate keeps a measure to go by.
    const std::int32_t footprint =
        std::max<std::int32_t>(1, procs.FFreeMemoryAtStart - ClampToMiB(AvailableMemory()));
    procs.FMemoryFootPrint = footprint;
    // 8000 MiB free at the start and 7400 now give 600. The value replaces the 0 that held the
    // gate shut, and the latest measurement is the one the gate goes by.
    oneThreadMemUse = footprint;
    NotifyGate();
}

// A job that ends before it has been measured must not keep the gate shut.
void TJobQueueCore::ForgetJob(const TGenericThreadContainer& job) {
    {
        std::lock_guard lock(gateLock);
        // Another job has been admitted since, and its measurement must not be disturbed.
        if (jobBeingMeasured != &job) return;
        jobBeingMeasured = nullptr;
        std::int32_t measuring = 0;
        // Changes 0 to -1 and nothing else: a size already measured survives the end of its job,
        // while an unfinished measurement lets the next job through to be measured instead.
        oneThreadMemUse.compare_exchange_strong(measuring, -1);
    }
    gateChanged.notify_all();
}

void TJobQueueCore::StartWorker(const TGenericThreadContainerPtr& job) {
    // Must come before the thread starts, since it overwrites the requested state and would
    // otherwise wipe out the worker's request to run.
    job->SetCurrentThreadState(GTS_WaitingMemoryFreed);
    Report(*job);
    try {
        // The detached thread gets its own shares of the core and the job, so nobody has to join
        // it.
        std::thread(RunWorker, shared_from_this(), job).detach();
    } catch (const std::system_error& e) {
        // No thread to be had: the job fails, the queue goes on.
        AddLogException(e);
        job->SetNewThreadState(GTS_Error);
    }
}

// Needs gateLock held, so that check and admission are one step. With a minimum of 1000 and a
// measured size of 600, 1600 MiB available refuses the job (1000 left) and 1601 admits it (1001
// left). An unknown size admits without a memory check.
bool TJobQueueCore::GateAdmitsLocked(const TGenericThreadContainer& job) {
    if (queueState == GTQS_Cancelled) return false;
    const std::int32_t minimum = minimumFreeMemory;
    if (minimum <= 0) return true;
    const std::int32_t oneJob = oneThreadMemUse;
    if (oneJob == 0) return false;
    if (oneJob > 0 && minimum >= AvailableMemory() - oneJob) return false;
    // Shuts the gate again even when a size is known, so jobs pass one by one. A job without a
    // progress callback is not measured and keeps it shut until it ends.
    oneThreadMemUse = 0;
    jobBeingMeasured = &job;
    return true;
}

// Waits until the gate admits the job; false when the queue or the job was cancelled
// meanwhile.
bool TJobQueueCore::WaitForMemory(TGenericThreadContainer& job) {
    std::unique_lock lock(gateLock);
    for (;;) {
        // Checked before the gate, so a cancelled job leaves without claiming the admission.
        if (!AcceptsWork(queueState) || job.NewThreadState() == GTS_Canceled) return false;
        if (GateAdmitsLocked(job)) return true;
        // Memory is freed by others without notice, so the gate is also asked again
        // after a while.
        gateChanged.wait_for(lock, GATE_RECHECK_INTERVAL);
    }
}

// The guarded blocks matter because an exception leaving a thread function ends the process.
// Either way the job gets a final state requested, which is how the dispatcher learns that it can
// drop it.
void TJobQueueCore::RunWorker(std::shared_ptr<TJobQueueCore> core, TGenericThreadContainerPtr job) {
    // Read once here, so a later priority change affects just the workers started after it.
    ApplyThreadPriority(CurrentThreadId(), core->threadPriority);
    try {
        if (!core->WaitForMemory(*job) || !job->BeginExecuting()) {
            // A job admitted by the gate but cancelled meanwhile must not keep it shut.
            core->ForgetJob(*job);
            job->SetNewThreadState(GTS_Canceled);
            return;
        }
    } catch (const std::exception& e) {
        AddLogException(e);
        job->SetNewThreadState(GTS_Error);
        return;
    } catch (...) {
        job->SetNewThreadState(GTS_Error);
        return;
    }
    bool done = false;
    try {
        // Capturing by reference is enough, because Execute uses the lambda before it returns.
        done = job->ThreadProcs().Execute([&core] { return core->AvailableMemory(); });
    } catch (const std::exception& e) {
        AddLogException(e);
    } catch (...) {
    }
    // Reached whether the work returned or threw; without it the job would count as executing for
    // ever and could not become final after a cancel.
    job->EndExecuting(done);
}

// ---- one job ----

TGenericThreadContainer::TGenericThreadContainer(std::weak_ptr<TJobQueueCore> queue,
                                                 const TGenericThreadEventRec& procs,
                                                 std::int32_t index)
    : FQueuer(std::move(queue)), FThreadIndex(index) {
    // The job works on its own copy, so the caller may reuse the record after posting.
    procs.AssignTo(FThreadProcRec);
}

void TGenericThreadContainer::SetCurrentThreadState(TGenericThreadState state) {
    FCurrentThreadState = state;
    FNewThreadState = state;
}

void TGenericThreadContainer::SetNewThreadState(TGenericThreadState state) {
    // Asking for the state already applied is ignored, so it does not withdraw another request
    // still pending.
    if (state == FCurrentThreadState) return;
    const std::shared_ptr<TJobQueueCore> queue = FQueuer.lock();
    if (!queue) return;
    const TGenericThreadQueuerState queueState = queue->queueState;
    // No dispatcher will apply requests any more, so the job keeps its last state.
    if (queueState == GTQS_Destroying || queueState == GTQS_Freed) return;
    FNewThreadState = state;
    // A cancel wakes the dispatcher like any other request; a job whose worker waits at
    // the memory gate must learn of it too.
    queue->Signal();
    if (state == GTS_Canceled) queue->NotifyGate();
}

bool TGenericThreadContainer::BeginExecuting() {
    std::lock_guard lock(FWorkLock);
    // The running request must not overwrite a cancel requested at the same moment.
    TGenericThreadState requested = FNewThreadState;
    do {
        // FCancelTaken covers a cancel the dispatcher has already handled, the other test one
        // still pending. If a cancel lands just before the exchange, the exchange fails, reloads
        // the request and the loop ends here.
        if (FCancelTaken || requested == GTS_Canceled) return false;
    } while (!FNewThreadState.compare_exchange_weak(requested, GTS_Running));
    FExecuting = true;
    // The request was written directly rather than through SetNewThreadState, so the dispatcher
    // has to be woken here.
    if (const std::shared_ptr<TJobQueueCore> queue = FQueuer.lock()) queue->Signal();
    return true;
}

void TGenericThreadContainer::EndExecuting(bool done) {
    bool cancelled = false;
    {
        std::lock_guard lock(FWorkLock);
        // Must be cleared before the final state is requested: a pass woken by that request would
        // otherwise find the work still executing and leave a canceled job in the list.
        FExecuting = false;
        cancelled = FCancelTaken;
    }
    // Completed work counts as finished even if a cancel came meanwhile; a cancel explains the
    // ending only when the work reports that it was not done.
    if (done)
        SetNewThreadState(GTS_Finished);
    else if (cancelled || FNewThreadState == GTS_Canceled)
        SetNewThreadState(GTS_Canceled); // wakes the dispatcher waiting for the work to return
    else
        SetNewThreadState(GTS_Error);
}

// During running work the first call gives owed and executing, later ones just executing. Before
// the work has begun both are false, and the flag set here makes BeginExecuting refuse.
TGenericThreadContainer::TCancelTaken TGenericThreadContainer::TakeCancel() {
    std::lock_guard lock(FWorkLock);
    const bool owed = FExecuting && !FCancelTaken;
    FCancelTaken = true;
    return {owed, FExecuting};
}

double TGenericThreadContainer::ThreadProgress() const {
    // A paused job therefore shows 0, not the progress it had reached.
    return FCurrentThreadState == GTS_Running ? FThreadProcRec.GetProgress() : 0;
}

// ---- the queue ----

TGenericThreadQueuerContainer::TGenericThreadQueuerContainer(std::string_view)
    : core_(std::make_shared<TJobQueueCore>(*this)) {
    // The thread captures the core rather than the queue object, and so holds a share of it.
    dispatcher_ = std::thread([core = core_] { core->RunDispatcher(); });
}

TGenericThreadQueuerContainer::~TGenericThreadQueuerContainer() {
    SetQueueState(GTQS_Destroying);
    // Still needed when destruction was requested from a handler on the dispatcher thread, where
    // SetQueueState cannot join.
    if (dispatcher_.joinable()) dispatcher_.join();
}

TGenericThreadContainerPtr
TGenericThreadQueuerContainer::Post(const TGenericThreadEventRec& FProcRec, bool aHighPriority) {
    if (!AcceptsWork(core_->queueState)) return nullptr;
    // Indexes start at 1 and follow the posting order, not the order of execution.
    const std::int32_t index = ++core_->lastIndex;
    auto job = std::make_shared<TGenericThreadContainer>(core_, FProcRec, index);
    {
        std::lock_guard lock(core_->waitingLock);
        // High-priority jobs overtake each other as well: after A and then B, B runs first.
        if (aHighPriority)
            core_->waiting.push_front(job);
        else
            core_->waiting.push_back(job);
    }
    // The job is already in the list, so a dispatcher that is awake may admit and report it at the
    // same time as this report.
    core_->Report(*job);
    core_->Signal();
    return job;
}

namespace {

template <typename Matches>
TGenericThreadContainerPtr FindAdmitted(const TJobQueueCore& core, Matches matches) {
    const TGenericThreadQueuerState state = core.queueState;
    if (state == GTQS_Destroying || state == GTQS_Freed) return nullptr;
    // Never wait for the dispatcher: its reports may be waiting for the caller's thread.
    std::unique_lock lock(core.runningLock, std::try_to_lock);
    if (!lock.owns_lock()) return nullptr;
    // The first match wins when several admitted jobs share a node or source. The returned pointer
    // keeps the job valid even after the dispatcher has dropped it.
    const auto found =
        std::ranges::find_if(core.running, [&](const auto& job) { return matches(*job); });
    return found == core.running.end() ? nullptr : *found;
}

bool RequestState(const TGenericThreadContainerPtr& job, TGenericThreadState state) {
    if (!job) return false;
    job->SetNewThreadState(state);
    // True means that a job was found, not that the state has been applied.
    return true;
}

} // namespace

TGenericThreadContainerPtr TGenericThreadQueuerContainer::GetThreadByID(std::int32_t aIndex) const {
    return FindAdmitted(*core_, [&](const auto& job) { return job.ThreadIndex() == aIndex; });
}

TGenericThreadContainerPtr TGenericThreadQueuerContainer::GetThreadByNode(const void* aNode) const {
    return FindAdmitted(*core_, [&](const auto& job) { return job.ThreadProcs().Node == aNode; });
}

TGenericThreadContainerPtr
TGenericThreadQueuerContainer::GetThreadByObject(const void* aObject) const {
    return FindAdmitted(*core_,
                        [&](const auto& job) { return job.ThreadProcs().Source.get() == aObject; });
}

bool TGenericThreadQueuerContainer::SetThreadState(const void* aNode, TGenericThreadState aState) {
    return RequestState(GetThreadByNode(aNode), aState);
}

bool TGenericThreadQueuerContainer::SetThreadState(std::int32_t aIndex,
                                                   TGenericThreadState aState) {
    return RequestState(GetThreadByID(aIndex), aState);
}

bool TGenericThreadQueuerContainer::SetThreadState(const std::shared_ptr<void>& aObject,
                                                   TGenericThreadState aState) {
    return RequestState(GetThreadByObject(aObject.get()), aState);
}

TGenericThreadQueuerState TGenericThreadQueuerContainer::QueueState() const {
    return core_->queueState;
}

void TGenericThreadQueuerContainer::SetQueueState(TGenericThreadQueuerState state) {
    TGenericThreadQueuerState current = core_->queueState;
    do {
        // Destroying and freed cannot be left again. The loop repeats this check if another thread
        // changes the state before the exchange.
        if (state == current || current == GTQS_Destroying || current == GTQS_Freed) return;
    } while (!core_->queueState.compare_exchange_weak(current, state));
    core_->Signal();
    core_->NotifyGate();
    // A handler may call this on the dispatcher thread, which cannot join itself; the destructor
    // joins it then. For other callers the dispatcher has ended on return.
    if (state == GTQS_Destroying && dispatcher_.joinable() &&
        dispatcher_.get_id() != std::this_thread::get_id())
        dispatcher_.join();
}

std::int32_t TGenericThreadQueuerContainer::SimultaneousThreads() const {
    return std::clamp(core_->simultaneousThreads.load(), 1, UsableProcessorCount());
}

void TGenericThreadQueuerContainer::SetSimultaneousThreads(std::int32_t count) {
    // Takes effect when the dispatcher makes its next pass.
    core_->simultaneousThreads = std::clamp(count, 1, UsableProcessorCount());
}

TThreadPriority TGenericThreadQueuerContainer::ThreadPriority() const {
    return core_->threadPriority;
}

void TGenericThreadQueuerContainer::SetThreadPriority(TThreadPriority priority) {
    core_->threadPriority = priority;
    ApplyThreadPriority(core_->dispatcherTid, priority);
}

std::int32_t TGenericThreadQueuerContainer::ProgressTimerInterval() const {
    return core_->refreshRate;
}

void TGenericThreadQueuerContainer::SetProgressTimerInterval(std::int32_t milliseconds) {
    // At least 1, so that the timed wait is never zero. A new value is picked up when the next job
    // with a progress callback starts.
    core_->refreshRate = std::max(1, milliseconds);
}

std::int32_t TGenericThreadQueuerContainer::MinimumFreeMemory() const {
    return core_->minimumFreeMemory;
}

void TGenericThreadQueuerContainer::SetMinimumFreeMemory(std::int32_t mib) {
    core_->minimumFreeMemory = mib;
    core_->NotifyGate();
}

void TGenericThreadQueuerContainer::SetMemorySource(TAvailableMemorySource source) {
    std::lock_guard lock(core_->handlersLock);
    // Waiting workers are not woken for this; they ask the new source at their next check, at most
    // about a second later.
    core_->memorySource = std::move(source);
}

void TGenericThreadQueuerContainer::SetOnThreadStateChange(TOnThreadChangeEvent handler) {
    std::lock_guard lock(core_->handlersLock);
    // A report that has already copied the old handler may still call it after this returns.
    core_->onThreadChange = std::move(handler);
}

void TGenericThreadQueuerContainer::SetOnDone(TQueueNotifyEvent handler) {
    std::lock_guard lock(core_->handlersLock);
    core_->onDone = std::move(handler);
}

} // namespace pelvor
