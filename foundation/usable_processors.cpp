/*
 * Turns the calling thread's affinity mask into a capped processor list and a cached count.
 */
#include "foundation/usable_processors.h"

#include <sched.h>

#include <algorithm>

namespace pelvor {

std::vector<int> UsableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0) return {};
    std::vector<int> processors;
    for (int cpu = 0; cpu < CPU_SETSIZE && int(processors.size()) < MAX_USABLE_PROCESSORS; ++cpu)
        if (CPU_ISSET(cpu, &set)) processors.push_back(cpu);
    return processors;
}

int UsableProcessorCount() {
    // An unreadable mask gives an empty list and so counts as 1; later affinity changes go
    // unnoticed.
    static const int count = std::max<int>(1, int(UsableProcessors().size()));
    return count;
}

} // namespace pelvor
