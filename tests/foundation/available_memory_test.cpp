/*
 * Feeds sample /proc/meminfo texts to ParseAvailableMemoryKiB, then asks the running machine for
 * its own figure in MiB.
 */
#include "platform/available_memory.h"

#include <gtest/gtest.h>

namespace pelvor::platform {
namespace available_memory_test {

TEST(AvailableMemoryTest, ReadsMemAvailableElseMemFree) {
    struct Case {
        const char* meminfo;
        std::optional<std::uint64_t> kib;
    };
    // MemAvailable wins over MemFree when both are there; a key without a number, or no key at
    // all, gives nullopt rather than 0.
    const Case cases[] = {
        {"MemTotal:       16318480 kB\nMemFree:         1234567 kB\n"
         "MemAvailable:    9876543 kB\nBuffers:          100 kB\n",
         9876543},
        {"MemTotal:       16318480 kB\nMemFree:         1234567 kB\n", 1234567},
        {"MemAvailableX:  5 kB\nMemFree: 7 kB", 7}, // a longer key is another line
        {"MemAvailable:\nMemFree: x kB\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseAvailableMemoryKiB(c.meminfo), c.kib) << c.meminfo;
}

TEST(AvailableMemoryTest, ThisMachineHasSome) {
    EXPECT_GT(AvailablePhysicalMemoryMiB(), 0);
}

} // namespace available_memory_test
} // namespace pelvor::platform
