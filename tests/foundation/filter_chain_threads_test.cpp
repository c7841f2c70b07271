// A chain processed on one thread while others toggle a stage and rewrite the
// configuration; run under ThreadSanitizer by `make test-tsan`.
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "filter_test_stages.h"

namespace pelvor::test {
namespace filter_chain_threads_test {

TEST(FilterChainThreadsTest, ProcessingWhileStagesAreToggledAndReconfigured) {
    TTestChain chain;
    auto& a = chain.AddStage<Tgain_filter>();
    auto& b = chain.AddStage<Tdelay_filter>();
    a.Fgain = 1;
    b.Fgain = 2;
    constexpr int kBlocks = 2000;
    std::atomic<bool> done{false};

    std::thread processor([&] {
        for (int i = 0; i < kBlocks; ++i) {
            const int block = chain.process(0);
            // a adds 1 or 3; b, when enabled, 2 or 4.
            EXPECT_TRUE(block == 1 || block == 3 || block == 5 || block == 7) << block;
        }
        done = true;
    });
    std::thread toggler([&] {
        for (bool on = false; !done; on = !on)
            b.SetEnabled(on);
    });
    std::thread configurer([&] {
        for (int i = 0; !done; ++i) {
            chain.SetConfig(i % 2 ? "filter.gain#0(gain=3);filter.delay#0(gain=4)"
                                  : "filter.gain#0(gain=1);filter.delay#0(gain=2)");
            EXPECT_EQ(chain.GetConfig().substr(0, 2), "()");
        }
    });
    processor.join();
    toggler.join();
    configurer.join();

    EXPECT_EQ(a.stats().counts[prOk], std::uint32_t(kBlocks));
    EXPECT_LE(b.stats().counts[prOk], std::uint32_t(kBlocks));
}

} // namespace filter_chain_threads_test
} // namespace pelvor::test
