// Thread priorities in the seven steps the callers choose from, mapped to Linux nice values
// of single threads.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace pelvor {

enum class TThreadPriority : std::uint8_t {
    tpIdle,
    tpLowest,
    tpLower,
    tpNormal,
    tpHigher,
    tpHighest,
    tpTimeCritical,
};

// The kernel's id of the calling thread.
pid_t CurrentThreadId();

// Sets the priority of the thread with kernel id `tid`. Raising a priority needs rights
// an ordinary user lacks; a refused change leaves the thread as it was.
void ApplyThreadPriority(pid_t tid, TThreadPriority priority);

} // namespace pelvor
