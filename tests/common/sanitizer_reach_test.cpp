// The test code builds with fewer sanitizer checks than the system's code
// (pelvor_test_definitions): its own loads and stores go unchecked, and the undefined-behaviour
// sanitizer leaves it out. Its stack variables keep their red zones and scopes. The faults the
// tests hunt lie in the system's code, and these tests show they are still caught where that
// code reaches the test's memory.
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "tests/common/sanitizer_probe.h"

namespace pelvor::test {
namespace sanitizer_reach_test {

TEST(SanitizerReach, SystemCodeWritingPastATestsStackArrayIsCaught) {
    EXPECT_DEATH(
        {
            unsigned char bytes[8];
            FillBytes(bytes, 9, 1);
        },
        "stack-buffer-overflow");
}

TEST(SanitizerReach, SystemCodeWritingPastATestsHeapBlockIsCaught) {
    auto bytes = std::make_unique<unsigned char[]>(8);
    EXPECT_DEATH(FillBytes(bytes.get(), 9, 1), "heap-buffer-overflow");
}

TEST(SanitizerReach, SystemCodeUsingATestsVariableAfterItsScopeIsCaught) {
    EXPECT_DEATH(
        {
            unsigned char* kept = nullptr;
            {
                unsigned char bytes[8];
                kept = bytes;
            }
            FillBytes(kept, 1, 1);
        },
        "stack-use-after-scope");
}

TEST(SanitizerReach, SystemCodeOverflowingASignedNumberIsCaught) {
    EXPECT_DEATH(AddNumbers(std::numeric_limits<int>::max(), 1), "signed integer overflow");
}

} // namespace sanitizer_reach_test
} // namespace pelvor::test
