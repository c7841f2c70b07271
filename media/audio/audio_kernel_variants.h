// The variants behind AudioKernels() and PcmConverters(), one table per instruction-set
// level; an entry a level does not improve is null there.
#pragma once

#include "media/audio/audio_kernels.h"
#include "media/audio/pcm_converters.h"

namespace pelvor {

extern const TAudioKernels kPlainAudioKernels;
extern const TAudioKernels kSse2AudioKernels;

extern const TPcmConverters kPlainPcmConverters;
extern const TPcmConverters kSse2PcmConverters;
extern const TPcmConverters kSse41PcmConverters;

// Binding: a level's variant replaces the entry, a null one leaves it.
template <typename Entry> void TakeVariant(Entry& bound, Entry variant) {
    if (variant) bound = variant;
}

// Float to s16 as every variant computes it: × 32768, limited, rounded half to even.
std::int16_t FloatToS16(float x);

} // namespace pelvor
