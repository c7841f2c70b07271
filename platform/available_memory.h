// The physical memory available to new work, as the kernel estimates it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace pelvor::platform {

// "MemAvailable" of a /proc/meminfo text in KiB ("MemFree" on kernels without it); none
// when neither line can be read.
std::optional<std::uint64_t> ParseAvailableMemoryKiB(std::string_view meminfo);

// The available physical memory in MiB read from /proc/meminfo; 0 when it cannot be read.
std::int64_t AvailablePhysicalMemoryMiB();

} // namespace pelvor::platform
