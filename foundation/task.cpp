/*
 * Runs a task's procedure and lets other threads wait for its end and collect its failure. A
 * sliced task keeps no completion state of its own: waiting, completion and failure are derived
 * from its slices, one base task per index.
 */
#include "foundation/task.h"

#include <algorithm>
#include <chrono>

namespace pelvor {

TBaseTask::TBaseTask(std::int32_t id, std::int32_t count, TTaskProcRec proc)
    : Fid(id), FCount(count), FProc(std::move(proc)) {}

std::string TBaseTask::getname() const {
    std::lock_guard lock(FNameLock);
    return Fname;
}

void TBaseTask::setname(std::string name) {
    std::lock_guard lock(FNameLock);
    Fname = std::move(name);
}

TWaitResult TBaseTask::waitfor(std::uint32_t TimeOutMs) {
    return FCompleted.Wait(TimeOutMs) ? TWaitResult::wrSignaled : TWaitResult::wrTimeout;
}

void TBaseTask::execute() {
    try {
        FProc(*this, Fid, getcount());
    } catch (...) {
        FFailure = std::current_exception();
    }
    // Must come after the failure is stored: the event's mutex makes that write visible to a
    // thread whose wait has returned.
    FCompleted.Set();
}

TSlicedTask::TSlicedTask(std::int32_t nb_split, const TTaskProcRec& proc) {
    FSubTasks.reserve(std::size_t(nb_split));
    for (std::int32_t id = 0; id < nb_split; ++id)
        FSubTasks.push_back(std::make_shared<TBaseTask>(id, nb_split, proc));
}

std::string TSlicedTask::getname() const {
    std::lock_guard lock(FNameLock);
    return Fname;
}

void TSlicedTask::setname(std::string name) {
    std::lock_guard lock(FNameLock);
    Fname = std::move(name);
}

TWaitResult TSlicedTask::waitfor(std::uint32_t TimeOutMs) {
    using Clock = std::chrono::steady_clock;
    // The slices share one deadline: with 100 ms, if the first takes 70, the second gets at most
    // 30.
    const auto deadline = Clock::now() + std::chrono::milliseconds(TimeOutMs);
    for (const ITaskPtr& slice : FSubTasks) {
        std::uint32_t remaining = INFINITE_WAIT;
        if (TimeOutMs != INFINITE_WAIT) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // Past the deadline this polls with 0, so slices already finished still count; a
            // negative value would wrap to a huge wait.
            remaining = std::uint32_t(std::max<std::int64_t>(0, left.count()));
        }
        const TWaitResult result = slice->waitfor(remaining);
        if (result != TWaitResult::wrSignaled) return result;
    }
    return TWaitResult::wrSignaled;
}

void TSlicedTask::execute() {
    for (const ITaskPtr& slice : FSubTasks)
        slice->execute();
}

std::exception_ptr TSlicedTask::failure() const {
    // Goes by slice index, not by which failed earliest.
    for (const ITaskPtr& slice : FSubTasks)
        if (auto failed = slice->failure()) return failed;
    return nullptr;
}

} // namespace pelvor
