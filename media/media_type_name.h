// Names of FFmpeg's media types (AVMEDIA_TYPE_*), as stream descriptions show them.
#pragma once

#include <optional>
#include <string_view>

namespace pelvor {

// "video" (0), "audio" (1), "data" (2), "subtitle" (3), "attachment" (4), "unknown" (-1);
// nothing for any other number, so the caller keeps the text it had.
std::optional<std::string_view> MediaTypeName(int type);

} // namespace pelvor
