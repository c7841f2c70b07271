/*
 * Builds CPU feature sets by hand and checks the level number GetCPUInstructionLevel derives from
 * each, then checks that CPUInstructionLevel() agrees with that same function applied to the
 * running machine's CpuInfo().
 */
#include <gtest/gtest.h>

#include "picture/core/cpu_instruction_level.h"

namespace pelvor {
namespace cpu_instruction_level_test {

TEST(CpuInstructionLevel, TheHighestFeatureReportedDecides) {
    // The rows with 3DNow! extensions climb as features are added: 3 alone, 4 with SSE, 8 with
    // SSE4A, 11 once XOP is set too.
    const struct {
        const char* what;
        bool mmx, amd3dnow, amd3dnowExt, xop;
        std::uint16_t simd;
        std::uint8_t level;
    } cases[] = {
        {"nothing", false, false, false, false, 0, 0},
        {"SSE4.2", true, false, false, false,
         SIMD_SSE | SIMD_SSE2 | SIMD_SSE3 | SIMD_SSSE3 | SIMD_SSE41 | SIMD_SSE42, 10},
        {"SSE2 without SSE3", true, false, false, false, SIMD_SSE | SIMD_SSE2, 5},
        {"SSE4A without XOP", true, true, true, false,
         SIMD_SSE | SIMD_SSE2 | SIMD_SSE3 | SIMD_SSE4A, 8},
        {"XOP", true, true, true, true, SIMD_SSE | SIMD_SSE2 | SIMD_SSE3 | SIMD_SSE4A, 11},
        {"3DNow! extensions and SSE", true, true, true, false, SIMD_SSE, 4},
        {"3DNow! extensions", true, true, true, false, 0, 3},
    };
    for (const auto& c : cases) {
        TCpuInfo info;
        info.Mmx = c.mmx;
        info.Amd3DNow = c.amd3dnow;
        info.Amd3DNowExt = c.amd3dnowExt;
        info.AmdXop = c.xop;
        info.SimdSet = c.simd;
        EXPECT_EQ(GetCPUInstructionLevel(info), c.level) << c.what;
    }
    // The level here depends on the machine, so the two calls are compared with each other and not
    // with a fixed number.
    EXPECT_EQ(CPUInstructionLevel(), GetCPUInstructionLevel(CpuInfo()));
}

} // namespace cpu_instruction_level_test
} // namespace pelvor
