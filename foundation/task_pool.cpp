#include "foundation/task_pool.h"

#include <pthread.h>
#include <sched.h>

#include "foundation/usable_processors.h"

namespace pelvor {

namespace {

void PinThread(std::thread& thread, int processor) {
    if (processor < 0) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(processor, &set);
    // A refused request leaves the thread on the process's processors, which is fine.
    pthread_setaffinity_np(thread.native_handle(), sizeof(set), &set);
}

} // namespace

TThreadedExecutor::TThreadedExecutor(TTaskPool& aPool, int processor)
    : FPool(aPool), FThread([this] { Run(); }) {
    PinThread(FThread, processor);
}

TThreadedExecutor::~TThreadedExecutor() {
    {
        std::lock_guard lock(FLock);
        FTerminated = true;
    }
    FStart.notify_one();
    FThread.join();
}

bool TThreadedExecutor::Exec(const ITaskPtr& Task) {
    {
        std::lock_guard lock(FLock);
        if (FTask) return false;
        FTask = Task;
    }
    FStart.notify_one();
    return true;
}

void TThreadedExecutor::Run() {
    std::unique_lock lock(FLock);
    for (;;) {
        FStart.wait(lock, [this] { return FTask || FTerminated; });
        if (!FTask) return; // terminated with an empty slot
        const ITaskPtr task = FTask;
        lock.unlock();
        task->execute(); // keeps a failure for its waiter; never raises
        lock.lock();
        // The slot is emptied before the count is given back, so a dispatcher holding a
        // count always finds an empty slot.
        FTask.reset();
        FPool.ReleaseExecutor();
    }
}

TTaskPool::TTaskPool(std::int32_t anb_thread)
    : Fnb_thread(anb_thread > 0 ? anb_thread : UsableProcessorCount()) {}

TTaskPool::~TTaskPool() {
    ClosePool();
}

void TTaskPool::set_nb_thread(std::int32_t count) {
    std::lock_guard lock(FLifecycle);
    if (!Finitialized && count > 0) Fnb_thread = count;
}

std::int32_t TTaskPool::nb_thread() const {
    std::lock_guard lock(FLifecycle);
    return Fnb_thread;
}

bool TTaskPool::DoInit() {
    std::lock_guard lock(FLifecycle);
    InitLocked();
    return true;
}

void TTaskPool::InitLocked() {
    if (Finitialized) return;
    Finitialized = true;
    FTaskRunning = std::make_unique<TCountingSemaphore>(Fnb_thread);
    const std::vector<int> processors = UsableProcessors();
    for (int index = 0; index < Fnb_thread; ++index) {
        const int processor = index < int(processors.size()) ? processors[index] : -1;
        FExecutors.push_back(std::make_unique<TThreadedExecutor>(*this, processor));
    }
    FCurrentExecutor = 0;
    FDispatcher = std::thread([this] { DispatchTasks(); });
}

void TTaskPool::ClosePool() {
    std::lock_guard lock(FLifecycle);
    if (!Finitialized) return;
    Finitialized = false;
    // Every task queued before the marker is handed to an executor before the dispatcher
    // stops; nothing can be queued after it while the lifecycle lock is held.
    FTasks.Enqueue(nullptr);
    FDispatcher.join();
    FExecutors.clear(); // each finishes its task first
    FTaskRunning.reset();
}

bool TTaskPool::AddTask(const ITaskPtr& aTask) {
    return AddTasks({aTask});
}

bool TTaskPool::AddTasks(const TTaskArray& aTasks) {
    std::lock_guard lock(FLifecycle);
    InitLocked();
    for (const ITaskPtr& task : aTasks)
        if (task) FTasks.Enqueue(task);
    return true;
}

void TTaskPool::WaitAndRaise(ITask& task) {
    task.waitfor(INFINITE_WAIT);
    if (const std::exception_ptr failed = task.failure()) std::rethrow_exception(failed);
}

ITaskPtr TTaskPool::ScheduleTask(TTaskProcRec proc, bool async) {
    const ITaskPtr task = std::make_shared<TBaseTask>(0, 1, std::move(proc));
    AddTask(task);
    if (!async) WaitAndRaise(*task);
    return task;
}

ITaskPtr TTaskPool::ScheduleSlicedTask(const TTaskProcRec& proc, std::int32_t nb_slice,
                                       bool async) {
    const ITaskPtr task =
        std::make_shared<TSlicedTask>(nb_slice > 0 ? nb_slice : nb_thread(), proc);
    AddTasks(task->tasks());
    if (!async) WaitAndRaise(*task);
    return task;
}

void TTaskPool::DispatchTasks() {
    for (;;) {
        ITaskPtr task;
        FTasks.Dequeue(task, INFINITE_WAIT);
        if (!task) return; // the stop marker
        SendTaskToExecutor(task);
    }
}

void TTaskPool::SendTaskToExecutor(const ITaskPtr& Task) {
    FTaskRunning->Acquire(); // back-pressure: wait until an executor is idle
    const auto count = std::uint32_t(FExecutors.size());
    for (;;) {
        const std::uint32_t k = ++FCurrentExecutor;
        if (FExecutors[(k - 1) % count]->Exec(Task)) return;
    }
}

ITaskPool& GlobalTaskPool() {
    static TTaskPool pool;
    return pool;
}

} // namespace pelvor
