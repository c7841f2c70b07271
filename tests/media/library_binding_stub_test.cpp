// The optional library's binding holds nothing, and the counter frequency is the monotonic
// clock's rate in nanoseconds.
#include <gtest/gtest.h>

#include "media/counter_frequency.h"
#include "media/library_binding_stub.h"

namespace pelvor {
namespace library_binding_stub_test {

TEST(LibraryBindingStubTest, NothingIsLoadedAndUnloadingSucceeds) {
    EXPECT_FALSE(library_loaded());
    EXPECT_TRUE(unload_library());
    EXPECT_TRUE(unload_library());
    EXPECT_FALSE(library_loaded());
}

TEST(CounterFrequencyTest, TheMonotonicClockCountsNanoseconds) {
    EXPECT_EQ(PerformanceCounterFrequency(), 1'000'000'000);
}

} // namespace library_binding_stub_test
} // namespace pelvor
