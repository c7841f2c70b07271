// The variants behind AudioKernels() and PcmConverters(), one table per instruction-set
// level; an entry a level does not improve is null there.
#pragma once

#include <span>

#include "media/audio/audio_kernels.h"
#include "media/audio/pcm_converters.h"

namespace pelvor {

extern const TAudioKernels kPlainAudioKernels;
extern const TAudioKernels kSse2AudioKernels;

extern const TPcmConverters kPlainPcmConverters;
extern const TPcmConverters kSse2PcmConverters;
extern const TPcmConverters kSse41PcmConverters;

// One instruction-set level of a variant table: the TSimdBit set it needs (0 = any
// processor) and its variants.
template <typename Table> struct TVariantLevel {
    std::uint16_t required;
    const Table* variants;
};

// Binding: a level's variant replaces the entry, a null one leaves it.
template <typename Entry> void TakeVariant(Entry& bound, Entry variant) {
    if (variant) bound = variant;
}

// The first level's table with each later level the set holds taken over it by `take_all`
// (lowest level first).
template <typename Table, typename TakeAll>
Table BindVariantLevels(std::span<const TVariantLevel<Table>> levels, std::uint16_t simd_set,
                        TakeAll take_all) {
    Table bound = *levels.front().variants;
    for (const TVariantLevel<Table>& level : levels)
        if ((simd_set & level.required) == level.required) take_all(bound, *level.variants);
    return bound;
}

// Float to s16 as every variant computes it: × 32768, limited, rounded half to even.
std::int16_t FloatToS16(float x);

} // namespace pelvor
