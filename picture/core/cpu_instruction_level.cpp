/*
 * Reduces a record of processor feature flags to one ordered number, and keeps the number of the
 * running processor in a function-local static that the first call fills.
 */
#include "picture/core/cpu_instruction_level.h"

namespace pelvor {

std::uint8_t GetCPUInstructionLevel(const TCpuInfo& info) {
    const struct {
        bool present;
        TCpuInstructionLevel level;
    } features[] = {
        {info.Mmx, CPU_LEVEL_MMX},
        {info.Amd3DNow, CPU_LEVEL_3DNOW},
        {info.Amd3DNowExt, CPU_LEVEL_3DNOW_EXT},
        {info.Has(SIMD_SSE), CPU_LEVEL_SSE},
        {info.Has(SIMD_SSE2), CPU_LEVEL_SSE2},
        {info.Has(SIMD_SSE3), CPU_LEVEL_SSE3},
        {info.Has(SIMD_SSSE3), CPU_LEVEL_SSSE3},
        {info.Has(SIMD_SSE4A), CPU_LEVEL_SSE4A},
        {info.Has(SIMD_SSE41), CPU_LEVEL_SSE41},
        {info.Has(SIMD_SSE42), CPU_LEVEL_SSE42},
        {info.AmdXop, CPU_LEVEL_XOP},
    };
    // The table rows must stay in ascending order of level, because the loop lets the last present
    // feature win: Mmx, SSE and SSE2 together give 5.
    std::uint8_t level = CPU_LEVEL_NONE;
    for (const auto& feature : features)
        if (feature.present) level = feature.level;
    return level;
}

std::uint8_t CPUInstructionLevel() {
    static const std::uint8_t level = GetCPUInstructionLevel(CpuInfo());
    return level;
}

} // namespace pelvor
