// The codecs whose profiles get settings of their own.
#pragma once

#include "media/codec_id_dictionary.h"

namespace pelvor::profile_codecs {

inline constexpr TCodecID kMpeg2Video{0x2};
inline constexpr TCodecID kMpeg4{0xd};
inline constexpr TCodecID kMsMpeg4v3{0x11};
inline constexpr TCodecID kH264{0x1c};
inline constexpr TCodecID kMp2{0x15000};
inline constexpr TCodecID kAac{0x15002};

} // namespace pelvor::profile_codecs
