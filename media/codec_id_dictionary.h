// The codec ids of the media layer and their names.
//
// The numbers are our own and stay stable in what we store and exchange (H.264 is 28);
// FFmpeg's numbering differs and is reached only by name (ffmpeg_names.h). Rows named
// "first_audio", "first_subtitle" and "first_unknown" mark where a range starts and share
// the id of the row after them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace pelvor {

enum class TCodecID : std::int32_t { None = 0 };

struct TCodecIDDict {
    TCodecID v;
    std::string_view s; // lower case, without FFmpeg's "codec_id_" prefix
};

// All rows in dictionary order; row 0 is "none".
std::span<const TCodecIDDict> CodecIdDictionary();

// The codec's name; a range marker is never the answer. "Unknown" for an id without a row.
std::string_view CodecIdToName(TCodecID id);

// The id of a name, compared without regard to case, with blanks around it and a leading
// "codec_id_" ignored; TCodecID::None when no row has that name.
TCodecID CodecIdFromName(std::string_view text);

// The row that names the codec of `text` (the marker "first_audio" gives the row of
// pcm_s16le); row "none" for an unknown text.
const TCodecIDDict& CodecDictRowByName(std::string_view text);

} // namespace pelvor
