// The line kernels that picture code runs in its inner loops, reached through one table
// bound once to the best variant the processor supports. Every variant of an entry writes
// the same bytes; lines need no alignment; a count of 0 writes nothing.
#pragma once

#include <cstdint>

namespace pelvor {

struct TPixelKernels {
    // Count bytes from Src to Dst; the regions may overlap.
    void (*FastMove)(const void* Src, void* Dst, std::int32_t Count);
    // Count 16-bit pixels; Value holds the pixel in both halves (callers double it).
    void (*FillPixels16)(void* Dst, std::int32_t Count, std::uint32_t Value);
    // Count 3-byte pixels, each the three low bytes of Value in memory order.
    void (*FillPixels24)(void* Dst, std::int32_t Count, std::uint32_t Value);
    // Count 32-bit pixels of Value (little-endian).
    void (*FillPixels32)(void* Dst, std::int32_t Count, std::uint32_t Value);
    // In Count 32-bit pixels the byte at Channel (0..3) becomes Value; the others stay.
    void (*SetPixelChannel32)(void* Dst, std::int32_t Count, std::int32_t Channel,
                              std::uint32_t Value);
};

// The kernels for a processor with the given TSimdBit set: each entry takes the highest
// level that has a variant of it and that the set holds.
TPixelKernels BindPixelKernels(std::uint16_t simdSet);

// The process-wide table, bound to CpuInfo().SimdSet on first use and never changed.
const TPixelKernels& PixelKernels();

} // namespace pelvor
