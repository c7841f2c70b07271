// Interleaved PCM conversions, reached only through PcmConverters(), bound once to the best
// variant the processor supports. Each takes (source, destination, count) with count in
// samples (in frames for the 6-to-2 channel conversion); vector variants convert whole steps
// and leave the rest to the plain code, so nothing past `count` is touched.
#pragma once

#include <cstdint>

namespace pelvor {

struct TPcmConverters {
    // round(x × 32768) limited to s16, halves to even.
    void (*float_to_s16)(const float* src, std::int16_t* dst, std::int32_t count);
    // The high half: x >> 16.
    void (*s32_to_s16)(const std::int32_t* src, std::int16_t* dst, std::int32_t count);
    // Frames of six s32 values p0..p5 to stereo s16: S = (p4 + p5) >> 1,
    // L = ((p2 >> 1) + p0 − S) >> 16, R = ((p2 >> 1) + p1 + S) >> 16, exact (no overflow)
    // and limited; p3 is not used.
    void (*s32_6ch_to_s16_stereo)(const std::int32_t* src, std::int16_t* dst, std::int32_t frames);
    // x / 32768.
    void (*s16_to_float)(const std::int16_t* src, float* dst, std::int32_t count);
    // x / 2^31.
    void (*s32_to_float)(const std::int32_t* src, float* dst, std::int32_t count);
};

// The converters for a processor with the given TSimdBit set; 0 gives the plain variants.
TPcmConverters BindPcmConverters(std::uint16_t simd_set);

// The process-wide table, bound to CpuInfo().SimdSet on first use and never changed.
const TPcmConverters& PcmConverters();

} // namespace pelvor
