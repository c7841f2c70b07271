// The inner loops of the two-pass resampler, reached through one table bound once to the
// processor. The vertical pass (THLineProc, reading a height table) mixes source rows into
// one line of signed 16-bit values, one per source byte; the horizontal pass (TVLineProc,
// reading a width table) turns such a line into destination bytes, or stores it unscaled.
//
// Every sum of weight x value gets 32 added before the arithmetic shift right by 6, and
// every variant writes the bytes of the plain one. The loops check nothing: the resampler
// context guarantees sizes and positions.
#pragma once

#include <cstdint>

#include "picture/scale/filter_bank.h"

namespace pelvor {

// Width counts the bytes of the row (planes), or pixels for the packed entries.
using THLineProc = void (*)(const std::uint8_t* Src, std::int16_t* Dst, std::int32_t Width,
                            const TFilterDescriptor* ClusterH);
// Width counts destination pixels; ClusterW is the first descriptor of the width table
// (not read by the stores without scaling); values are clamped to ClipL .. ClipH.
using TVLineProc = void (*)(const std::int16_t* Src, std::uint8_t* Dst, std::int32_t Width,
                            const TFilterDescriptor* ClusterW, std::int32_t ClipL,
                            std::int32_t ClipH);

// Interleaved chroma (U, V pairs) goes through the planar loops one value at a time: the
// vertical pass's line is split into a U and a V line, and the two resampled byte lines are
// merged back into pairs. Count counts pairs.
using TSplitWordPairsProc = void (*)(const std::int16_t* Src, std::int16_t* DstU,
                                     std::int16_t* DstV, std::int32_t Count);
using TMergeBytePairsProc = void (*)(const std::uint8_t* SrcU, const std::uint8_t* SrcV,
                                     std::uint8_t* Dst, std::int32_t Count);

struct TResampleLoops {
    THLineProc Planar_HProc = nullptr;
    TVLineProc Planar_VProc = nullptr;
    TVLineProc Planar_VCopyProc = nullptr;
    // Little-endian 5:5:5 words: three 5-bit values per pixel, bit 15 left clear.
    THLineProc RGB15_HProc = nullptr;
    TVLineProc RGB15_VProc = nullptr;
    TVLineProc RGB15_VCopyProc = nullptr;
    THLineProc RGB24_HProc = nullptr;
    TVLineProc RGB24_VProc = nullptr;
    TVLineProc RGB24_VCopyProc = nullptr;
    THLineProc RGB32_HProc = nullptr;
    TVLineProc RGB32_VProc = nullptr;
    TVLineProc RGB32_VCopyProc = nullptr;
    TSplitWordPairsProc SplitWordPairs = nullptr;
    TMergeBytePairsProc MergeBytePairs = nullptr;
    // Filters per descriptor the bound horizontal loops expect of their width tables.
    std::int32_t Planar_Lanes = 0;
    std::int32_t RGB24_Lanes = 0;
    std::int32_t RGB32_Lanes = 0;
    // The run step (BuildFilterRuns) the bound horizontal loops read their width tables'
    // runs with; 0: they read taps only. Loops that read runs still serve tables without.
    std::int32_t Planar_RunStep = 0;
    std::int32_t RGB32_RunStep = 0;
};

// The loops for a processor with the given TSimdBit set: each entry takes the highest level
// that has a variant of it and that the set holds.
TResampleLoops BindResampleLoops(std::uint16_t simdSet);

// The process-wide table, bound to CpuInfo().SimdSet on first use and never changed.
const TResampleLoops& ResampleLoops();

// The per-level tables (resample_loops_*.cpp).
extern const TResampleLoops kPlainResampleLoops;
extern const TResampleLoops kSse2ResampleLoops;
extern const TResampleLoops kAvx2ResampleLoops;

// Shared arithmetic of every level.
inline std::int32_t RoundWeighted(std::int32_t sum) {
    return (sum + 32) >> 6;
}
inline std::uint8_t ClampToByte(std::int32_t v, std::int32_t lo, std::int32_t hi) {
    return std::uint8_t(v < lo ? lo : (v > hi ? hi : v));
}
// With absolute weights adding up to at most 128, every partial sum of weight x byte of a
// vertical filter (plus the rounding 32) lies within -32 x 255 .. 96 x 255 + 32: 16-bit
// lanes hold it exactly.
inline bool RowSumsFitWords(const TFilterDescriptor& desc) {
    std::int32_t total = 0;
    for (std::int32_t r = 0; r < desc.max_tap; ++r) {
        const std::int32_t w = desc.Weight(r, 0);
        total += w < 0 ? -w : w;
    }
    return total <= 128;
}
// The vertical pass of one column.
inline std::int16_t MixColumn(const std::uint8_t* Src, std::int32_t c,
                              const TFilterDescriptor& desc) {
    std::int32_t sum = 0;
    for (std::int32_t r = 0; r < desc.max_tap; ++r)
        sum += desc.Weight(r, 0) * Src[desc.Position(r, 0) + c];
    return std::int16_t(RoundWeighted(sum));
}
// The horizontal pass of value k of destination pixel i.
inline std::uint8_t MixPixelValue(const std::int16_t* Src, const TFilterDescriptor* ClusterW,
                                  std::int32_t i, std::int32_t k, std::int32_t ClipL,
                                  std::int32_t ClipH) {
    const std::int32_t lanes = ClusterW->n_filter;
    const TFilterDescriptor& desc = ClusterW[i / lanes];
    const std::int32_t column = i % lanes;
    std::int32_t sum = 0;
    for (std::int32_t r = 0; r < desc.max_tap; ++r)
        sum += desc.Weight(r, column) * Src[desc.Position(r, column) + k];
    return ClampToByte(RoundWeighted(sum), ClipL, ClipH);
}

} // namespace pelvor
