#include "foundation/thread_priority.h"

#include <sys/resource.h>
#include <unistd.h>

namespace pelvor {

namespace {

int NiceValue(TThreadPriority priority) {
    switch (priority) {
    case TThreadPriority::tpIdle:
        return 19;
    case TThreadPriority::tpLowest:
        return 10;
    case TThreadPriority::tpLower:
        return 5;
    case TThreadPriority::tpNormal:
        return 0;
    case TThreadPriority::tpHigher:
        return -5;
    case TThreadPriority::tpHighest:
        return -10;
    case TThreadPriority::tpTimeCritical:
        return -15;
    }
    return 0;
}

} // namespace

pid_t CurrentThreadId() {
    return gettid();
}

void ApplyThreadPriority(pid_t tid, TThreadPriority priority) {
    if (tid <= 0) return;
    // On Linux the nice value belongs to the single thread named by its kernel id.
    setpriority(PRIO_PROCESS, id_t(tid), NiceValue(priority));
}

} // namespace pelvor
