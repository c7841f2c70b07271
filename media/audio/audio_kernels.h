// The inner loops of the audio stages: sample-format conversion with (de-)interleaving, and
// the level and gain of the compressor. Reached only through AudioKernels(), bound once to
// the best variant the processor supports; the stages never call a variant directly.
//
// Counts are samples per channel; a count of 0 touches nothing. No variant reads or writes
// past `count` samples of a plane, and none allocates. Plain variants compute in extended
// precision, vector variants in single precision: conversions agree exactly, level and gain
// up to the order of the floating-point sums. Float to integer rounds half to even and
// limits to the integer range (NaN gives the lowest value).
#pragma once

#include <cstdint>

namespace pelvor {

struct TAudioKernels {
    // y = x / 32768, interleaved s16 of 1, 2 or 6 channels into planes.
    void (*s16_to_fltp_1)(const std::int16_t* src, float* const* dst, std::int32_t count);
    void (*s16_to_fltp_2)(const std::int16_t* src, float* const* dst, std::int32_t count);
    void (*s16_to_fltp_6)(const std::int16_t* src, float* const* dst, std::int32_t count);
    // y = x / 2^31, interleaved s32 of any channel count into planes.
    void (*s32_to_fltp)(const std::int32_t* src, float* const* dst, std::int32_t count,
                        std::int32_t channels);
    // y = round(x × 32768), limited; planes into interleaved s16 of 2 or 6 channels.
    void (*fltp_to_s16_2)(const float* const* src, std::int16_t* dst, std::int32_t count);
    void (*fltp_to_s16_6)(const float* const* src, std::int16_t* dst, std::int32_t count);
    // Values unchanged, planes and interleaved floats.
    void (*fltp_to_flt_6)(const float* const* src, float* dst, std::int32_t count);
    void (*flt_to_fltp_2)(const float* src, float* const* dst, std::int32_t count);
    void (*flt_to_fltp_6)(const float* src, float* const* dst, std::int32_t count);
    // √(Σ x² over `count` samples of `planes` planes / (scale² × count × planes)); 0 when
    // there are no samples.
    float (*level)(const float* const* src, std::int32_t count, std::int32_t planes, float scale);
    // dst = factor × src for `count` samples of `planes` planes (dst may be src).
    void (*gain)(const float* const* src, float* const* dst, std::int32_t count, float factor,
                 std::int32_t planes);
};

// The kernels for a processor with the given TSimdBit set; 0 gives the plain variants.
TAudioKernels BindAudioKernels(std::uint16_t simd_set);

// The process-wide table, bound to CpuInfo().SimdSet on first use and never changed.
const TAudioKernels& AudioKernels();

} // namespace pelvor
