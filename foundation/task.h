// Tasks of the task pool: one procedure run once, or split into slices that run in
// parallel and are awaited together.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/sync_event.h"
#include "foundation/wait_result.h"

namespace pelvor {

class ITask;
using ITaskPtr = std::shared_ptr<ITask>;
using TTaskArray = std::vector<ITaskPtr>;

// The work of a task: the running task, the slice index and the number of slices.
using TTaskProcRec = std::function<void(ITask& task, std::int32_t index, std::int32_t count)>;

class ITask {
public:
    virtual ~ITask() = default;
    virtual std::string getname() const = 0;
    virtual void setname(std::string name) = 0;
    // True once the work (every slice of it) has ended, normally or by a failure.
    virtual bool completed() = 0;
    virtual std::int32_t getid() const = 0;
    virtual std::int32_t getcount() const = 0;
    // Waits at most `TimeOutMs` (INFINITE_WAIT: no limit) for the work to end.
    virtual TWaitResult waitfor(std::uint32_t TimeOutMs) = 0;
    // Runs the work on the calling thread.
    virtual void execute() = 0;
    // The pieces the pool queues: the task itself, or its slices.
    virtual TTaskArray tasks() = 0;
    // The failure the work raised (the first one among slices), or null. Read it after
    // the task has completed.
    virtual std::exception_ptr failure() const = 0;
};

class TBaseTask : public ITask, public std::enable_shared_from_this<TBaseTask> {
public:
    TBaseTask(std::int32_t id, std::int32_t count, TTaskProcRec proc);

    std::string getname() const override;
    void setname(std::string name) override;
    bool completed() override { return waitfor(0) == TWaitResult::wrSignaled; }
    std::int32_t getid() const override { return Fid; }
    std::int32_t getcount() const override { return FCount; }
    TWaitResult waitfor(std::uint32_t TimeOutMs) override;
    // A failure of the procedure is kept for the waiter; the task completes either way,
    // so nobody waits for it for ever.
    void execute() override;
    TTaskArray tasks() override { return {shared_from_this()}; }
    std::exception_ptr failure() const override { return FFailure; }

private:
    const std::int32_t Fid;
    const std::int32_t FCount;
    const TTaskProcRec FProc;
    mutable std::mutex FNameLock;
    std::string Fname;
    TSyncEvent FCompleted{TEventReset::Manual};
    std::exception_ptr FFailure; // written before FCompleted is set, read after it
};

class TSlicedTask : public ITask {
public:
    TSlicedTask(std::int32_t nb_split, const TTaskProcRec& proc);

    std::string getname() const override;
    void setname(std::string name) override;
    bool completed() override { return waitfor(0) == TWaitResult::wrSignaled; }
    std::int32_t getid() const override { return 0; }
    std::int32_t getcount() const override { return std::int32_t(FSubTasks.size()); }
    // Waits until every slice has ended, all within one time-out.
    TWaitResult waitfor(std::uint32_t TimeOutMs) override;
    void execute() override;
    TTaskArray tasks() override { return FSubTasks; }
    std::exception_ptr failure() const override;

private:
    TTaskArray FSubTasks;
    mutable std::mutex FNameLock;
    std::string Fname;
};

} // namespace pelvor
