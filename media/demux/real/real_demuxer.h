// The RealMedia demuxer (RM and RMVB): headers, RealAudio super-blocks de-interleaved, AAC
// access units, byte-swapped AC-3, RealVideo frames reassembled from slices, and reading
// resumed at the next indexed keyframe after damage.
#pragma once

#include "media/own_items.h"

namespace pelvor {

extern const TOwnInputFormat kRealInputFormat;

} // namespace pelvor
