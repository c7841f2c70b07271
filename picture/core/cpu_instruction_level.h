// The processor's instruction-set level as one ordered number, for code that only needs to
// know "at least SSE2". Code that needs SSSE3 or later tests CpuInfo().SimdSet instead: the
// order of the levels says nothing about which of those a processor has.
#pragma once

#include <cstdint>

#include "foundation/cpu_info.h"

namespace pelvor {

enum TCpuInstructionLevel : std::uint8_t {
    CPU_LEVEL_NONE = 0,
    CPU_LEVEL_MMX = 1,
    CPU_LEVEL_3DNOW = 2,
    CPU_LEVEL_3DNOW_EXT = 3,
    CPU_LEVEL_SSE = 4,
    CPU_LEVEL_SSE2 = 5,
    CPU_LEVEL_SSE3 = 6,
    CPU_LEVEL_SSSE3 = 7,
    CPU_LEVEL_SSE4A = 8,
    CPU_LEVEL_SSE41 = 9,
    CPU_LEVEL_SSE42 = 10,
    CPU_LEVEL_XOP = 11,
};

// The highest level whose feature the record reports.
std::uint8_t GetCPUInstructionLevel(const TCpuInfo& info);

// The level of this processor, computed once.
std::uint8_t CPUInstructionLevel();

} // namespace pelvor
