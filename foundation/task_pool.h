// The process-wide pool of executor threads: one per usable processor, each pinned to it,
// fed by one dispatcher thread from a blocking task queue. Threads start with the first
// task and are reused until the pool is closed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/counting_semaphore.h"
#include "foundation/task.h"
#include "foundation/threaded_queue_linked_list.h"

namespace pelvor {

class ITaskPool {
public:
    virtual ~ITaskPool() = default;
    virtual bool DoInit() = 0;
    virtual void ClosePool() = 0;
    virtual void set_nb_thread(std::int32_t count) = 0;
    virtual std::int32_t nb_thread() const = 0;
    virtual bool AddTask(const ITaskPtr& aTask) = 0;
    virtual bool AddTasks(const TTaskArray& aTasks) = 0;
    // With async false, waits for the task and raises the failure its procedure raised.
    virtual ITaskPtr ScheduleTask(TTaskProcRec proc, bool async) = 0;
    // nb_slice 0 means one slice per executor. With async false, waits for every slice
    // and raises the first failure among them.
    virtual ITaskPtr ScheduleSlicedTask(const TTaskProcRec& proc, std::int32_t nb_slice,
                                        bool async) = 0;
};

class TTaskPool;

// One executor thread with its one-task slot.
class TThreadedExecutor {
public:
    // Starts the thread and pins it to `processor` (negative: no pinning).
    TThreadedExecutor(TTaskPool& aPool, int processor);
    ~TThreadedExecutor(); // finishes the task in the slot, then ends the thread
    TThreadedExecutor(const TThreadedExecutor&) = delete;
    TThreadedExecutor& operator=(const TThreadedExecutor&) = delete;

    // Puts the task into the slot when it is empty; false when the executor is busy.
    bool Exec(const ITaskPtr& Task);

private:
    void Run();

    TTaskPool& FPool;
    std::mutex FLock;
    std::condition_variable FStart;
    ITaskPtr FTask;
    bool FTerminated = false;
    std::thread FThread;
};

class TTaskPool : public ITaskPool {
public:
    // anb_thread 0 or below: one executor per usable processor.
    explicit TTaskPool(std::int32_t anb_thread = 0);
    ~TTaskPool() override;

    bool DoInit() override;
    void ClosePool() override;
    // Ignored once the pool runs.
    void set_nb_thread(std::int32_t count) override;
    std::int32_t nb_thread() const override;
    bool AddTask(const ITaskPtr& aTask) override;
    bool AddTasks(const TTaskArray& aTasks) override;
    ITaskPtr ScheduleTask(TTaskProcRec proc, bool async) override;
    ITaskPtr ScheduleSlicedTask(const TTaskProcRec& proc, std::int32_t nb_slice,
                                bool async) override;

    // Called by an executor when its slot has been emptied.
    void ReleaseExecutor() { FTaskRunning->Release(); }

private:
    void InitLocked();
    void DispatchTasks();
    void SendTaskToExecutor(const ITaskPtr& Task);
    static void WaitAndRaise(ITask& task);

    // Guards starting and closing, so that no task is queued into a pool being built or
    // torn down.
    mutable std::mutex FLifecycle;
    bool Finitialized = false;
    std::int32_t Fnb_thread;
    TThreadedQueueLinkedList<ITaskPtr> FTasks;        // a null task stops the dispatcher
    std::unique_ptr<TCountingSemaphore> FTaskRunning; // counts idle executors
    std::vector<std::unique_ptr<TThreadedExecutor>> FExecutors;
    std::atomic<std::uint32_t> FCurrentExecutor{0};
    std::thread FDispatcher;
};

// The process-wide pool, created on first use and closed at exit.
ITaskPool& GlobalTaskPool();

} // namespace pelvor
