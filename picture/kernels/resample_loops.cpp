/*
 * Assembles the resampler's table of inner loops for one processor. BindResampleLoops walks the
 * levels from portable to AVX2, skips those the processor lacks, and lets each remaining one
 * overwrite the entries it offers. ResampleLoops does this once for the running processor and
 * hands out the result.
 */
#include "picture/kernels/resample_loops.h"

#include "foundation/cpu_info.h"

namespace pelvor {
namespace {

struct TLoopLevel {
    std::uint16_t required; // TSimdBit set the level needs; 0 = any processor
    const TResampleLoops* loops;
};

// Lowest level first: a later row replaces each entry it has.
const TLoopLevel kLoopLevels[] = {
    {0, &kPlainResampleLoops},
    {SIMD_SSE2, &kSse2ResampleLoops},
    {SIMD_AVX2, &kAvx2ResampleLoops},
};

// Null and 0 both mean "not offered", so a later level cannot reset a lane count or run step to 0.
template <typename T> void Take(T& bound, T offered) {
    if (offered) bound = offered;
}

} // namespace

TResampleLoops BindResampleLoops(std::uint16_t simdSet) {
    TResampleLoops bound{};
    for (const TLoopLevel& level : kLoopLevels) {
        // All required bits must be present; 0 passes for any set.
        if ((simdSet & level.required) != level.required) continue;
        const TResampleLoops& l = *level.loops;
        Take(bound.Planar_HProc, l.Planar_HProc);
        Take(bound.Planar_VProc, l.Planar_VProc);
        Take(bound.Planar_VCopyProc, l.Planar_VCopyProc);
        Take(bound.RGB15_HProc, l.RGB15_HProc);
        Take(bound.RGB15_VProc, l.RGB15_VProc);
        Take(bound.RGB15_VCopyProc, l.RGB15_VCopyProc);
        Take(bound.RGB24_HProc, l.RGB24_HProc);
        Take(bound.RGB24_VProc, l.RGB24_VProc);
        Take(bound.RGB24_VCopyProc, l.RGB24_VCopyProc);
        Take(bound.RGB32_HProc, l.RGB32_HProc);
        Take(bound.RGB32_VProc, l.RGB32_VProc);
        Take(bound.RGB32_VCopyProc, l.RGB32_VCopyProc);
        Take(bound.SplitWordPairs, l.SplitWordPairs);
        Take(bound.MergeBytePairs, l.MergeBytePairs);
        // Lane counts and run steps are taken independently of the loops they describe, so a level
        // whose horizontal loop expects another table layout must state its own values.
        Take(bound.Planar_Lanes, l.Planar_Lanes);
        Take(bound.RGB24_Lanes, l.RGB24_Lanes);
        Take(bound.RGB32_Lanes, l.RGB32_Lanes);
        Take(bound.Planar_RunStep, l.Planar_RunStep);
        Take(bound.RGB32_RunStep, l.RGB32_RunStep);
    }
    return bound;
}

const TResampleLoops& ResampleLoops() {
    // Initialised on the first call; concurrent first callers wait for it.
    static const TResampleLoops loops = BindResampleLoops(CpuInfo().SimdSet);
    return loops;
}

} // namespace pelvor
