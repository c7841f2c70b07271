// The memory-aware job queue: jobs run on worker threads of their own, a limited number at
// a time, in posting order (high-priority jobs first). A dispatcher thread admits jobs,
// applies the pause, resume and cancel requests through the jobs' callbacks, reports every
// change and drops finished jobs. A memory gate can hold new jobs back until the available
// memory leaves room for one more job of the measured size.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "foundation/thread_priority.h"

namespace pelvor {

enum TGenericThreadState : std::uint8_t {
    GTS_InQueue,
    GTS_Running,
    GTS_Paused,
    GTS_WaitingMemoryFreed,
    GTS_Canceled,
    GTS_Finished,
    GTS_Error,
    GTS_Idle,
};

enum TGenericThreadQueuerState : std::uint8_t {
    GTQS_Working,
    GTQS_Destroying,
    GTQS_Freed,
    GTQS_Cancelled,
    GTQS_Paused,
};

// True when done (or, for pause, resume and cancel, when the request was accepted).
using TGenericThreadProc = std::function<bool()>;
// The job's progress as a fraction from 0 to 1.
using TGenericThreadProgressProc = std::function<double()>;
// The available physical memory in MiB.
using TAvailableMemorySource = std::function<std::int64_t()>;

// A value that the worker, the dispatcher and the owner read and write at the same time,
// and that a record still copies like a plain field.
template <typename T> class TSharedField {
public:
    TSharedField(T value = T{}) : value_(value) {}
    TSharedField(const TSharedField& other) : value_(other.load()) {}
    TSharedField& operator=(const TSharedField& other) {
        value_.store(other.load());
        return *this;
    }
    TSharedField& operator=(T value) {
        value_.store(value);
        return *this;
    }
    operator T() const { return load(); }
    T load() const { return value_.load(); }

private:
    std::atomic<T> value_;
};

// What a job is: its callbacks and the source and node that identify it.
struct TGenericThreadEventRec {
    // The job keeps its own reference to Source; when false it only borrows the object.
    bool FFreeSourceOnTerminate = false;
    TSharedField<double> FTimeEstim; // days: start time while running, elapsed while paused
    TSharedField<std::int32_t> FFreeMemoryAtStart; // MiB
    TSharedField<std::int32_t> FMemoryFootPrint;   // MiB, 0 = not measured
    TGenericThreadProc FExecProc;
    TGenericThreadProc FCancelProc;
    TGenericThreadProc FPauseProc;
    TGenericThreadProc FResumeProc;
    TGenericThreadProgressProc FGetProgress;
    std::shared_ptr<void> Source;
    const void* Node = nullptr;

    void Init(std::shared_ptr<void> aSource, bool FreeSourceOnTerminate, const void* aNode,
              TGenericThreadProc ExecProc, TGenericThreadProc CancelProc = {},
              TGenericThreadProc PauseProc = {}, TGenericThreadProc ResumeProc = {},
              TGenericThreadProgressProc GetProgress = {});
    void AssignTo(TGenericThreadEventRec& Dest) const;
    // Notes the start and the memory available then, and runs the work.
    bool Execute(const TAvailableMemorySource& availableMemory);
    bool Pause();
    bool Resume();
    bool Cancel();
    double GetProgress() const;
    // Progress, remaining and elapsed time (days); the times stay 0 during the first
    // ten seconds or while nothing has progressed.
    void GetProgressWithTimeEstim(double& progress, double& remaining, double& elapsed) const;
};

class TGenericThreadContainer;
class TGenericThreadQueuerContainer;
struct TJobQueueCore;
using TGenericThreadContainerPtr = std::shared_ptr<TGenericThreadContainer>;
using TOnThreadChangeEvent = std::function<void(TGenericThreadContainer& job)>;
using TQueueNotifyEvent = std::function<void(TGenericThreadQueuerContainer& Sender)>;

// One job. Shared by the queue and the job's worker, so that a job dropped by the
// dispatcher stays valid until its worker has ended.
class TGenericThreadContainer {
public:
    TGenericThreadContainer(std::weak_ptr<TJobQueueCore> queue, const TGenericThreadEventRec& procs,
                            std::int32_t index);
    TGenericThreadContainer(const TGenericThreadContainer&) = delete;
    TGenericThreadContainer& operator=(const TGenericThreadContainer&) = delete;

    TGenericThreadState CurrentThreadState() const { return FCurrentThreadState; }
    // Sets the applied and the requested state together.
    void SetCurrentThreadState(TGenericThreadState state);
    TGenericThreadState NewThreadState() const { return FNewThreadState; }
    // Requests a state; the dispatcher applies it on its next pass.
    void SetNewThreadState(TGenericThreadState state);
    TGenericThreadEventRec& ThreadProcs() { return FThreadProcRec; }
    const TGenericThreadEventRec& ThreadProcs() const { return FThreadProcRec; }
    std::int32_t ThreadIndex() const { return FThreadIndex; }
    // The progress while running, else 0.
    double ThreadProgress() const;

private:
    friend struct TJobQueueCore;

    // The worker's side of a cancel: false when the job was cancelled before its work
    // began, so it never begins.
    bool BeginExecuting();
    // The work has returned; requests the final state it ended in.
    void EndExecuting(bool done);
    // The dispatcher's side: whether the cancel callback is still owed to running work,
    // and whether the work still runs.
    struct TCancelTaken {
        bool cancelOwed;
        bool executing;
    };
    TCancelTaken TakeCancel();

    const std::weak_ptr<TJobQueueCore> FQueuer;
    TGenericThreadEventRec FThreadProcRec;
    const std::int32_t FThreadIndex;
    std::atomic<TGenericThreadState> FCurrentThreadState{GTS_InQueue};
    std::atomic<TGenericThreadState> FNewThreadState{GTS_InQueue};
    // The worker starting its work and the dispatcher applying a cancel decide under this
    // lock, so that work never starts after its cancel nor runs without getting it.
    std::mutex FWorkLock;
    bool FExecuting = false;
    bool FCancelTaken = false;
};

class TGenericThreadQueuerContainer {
public:
    // The name is accepted for the callers' sake and not kept.
    explicit TGenericThreadQueuerContainer(std::string_view aThreadName = {});
    // Stops the dispatcher and drops the waiting jobs; jobs running on workers end on
    // their own and keep what they use alive until then.
    ~TGenericThreadQueuerContainer();
    TGenericThreadQueuerContainer(const TGenericThreadQueuerContainer&) = delete;
    TGenericThreadQueuerContainer& operator=(const TGenericThreadQueuerContainer&) = delete;

    // Null when the queue is cancelled or being destroyed.
    TGenericThreadContainerPtr Post(const TGenericThreadEventRec& FProcRec,
                                    bool aHighPriority = false);

    // Requests a state for an admitted job found by node, post index or source object.
    // False when no admitted job matches (a waiting one is not found), the running list
    // is busy at that moment, or the queue is being destroyed.
    bool SetThreadState(const void* aNode, TGenericThreadState aState);
    bool SetThreadState(std::int32_t aIndex, TGenericThreadState aState);
    bool SetThreadState(const std::shared_ptr<void>& aObject, TGenericThreadState aState);

    // Lookups among the admitted jobs; they never wait for the dispatcher and answer
    // null while it holds the running list.
    TGenericThreadContainerPtr GetThreadByID(std::int32_t aIndex) const;
    TGenericThreadContainerPtr GetThreadByNode(const void* aNode) const;
    TGenericThreadContainerPtr GetThreadByObject(const void* aObject) const;

    TGenericThreadQueuerState QueueState() const;
    void SetQueueState(TGenericThreadQueuerState state);

    // Clamped to 1 .. UsableProcessorCount.
    std::int32_t SimultaneousThreads() const;
    void SetSimultaneousThreads(std::int32_t count);
    TThreadPriority ThreadPriority() const;
    void SetThreadPriority(TThreadPriority priority);
    std::int32_t ProgressTimerInterval() const;
    void SetProgressTimerInterval(std::int32_t milliseconds);
    // MiB; 0 or below turns the memory gate off.
    std::int32_t MinimumFreeMemory() const;
    void SetMinimumFreeMemory(std::int32_t mib);
    // Where the gate learns the available memory; /proc/meminfo unless replaced.
    void SetMemorySource(TAvailableMemorySource source);

    void SetOnThreadStateChange(TOnThreadChangeEvent handler);
    void SetOnDone(TQueueNotifyEvent handler);

private:
    std::shared_ptr<TJobQueueCore> core_;
    std::thread dispatcher_;
};

} // namespace pelvor
