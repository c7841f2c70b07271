// The processors this process may run on, as the thread pools see them.
#pragma once

#include <vector>

namespace pelvor {

// The most executors a pool starts, whatever the machine offers.
inline constexpr int MAX_USABLE_PROCESSORS = 8;

// The processor numbers in the process's affinity set, lowest first, at most
// MAX_USABLE_PROCESSORS of them; empty when the set cannot be read.
std::vector<int> UsableProcessors();

// The number of usable processors (1 to MAX_USABLE_PROCESSORS), counted once per process.
int UsableProcessorCount();

} // namespace pelvor
