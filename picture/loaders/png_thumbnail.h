// Reading a thumbnail PNG: its pixels and its text chunks, where the desktop's thumbnail
// cache keeps what the thumbnail was made from (Thumb::URI, Thumb::MTime).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "picture/core/bitmap32.h"

namespace pelvor {

// Thumbnails are small; a PNG claiming more pixels than this per side is refused.
inline constexpr std::uint32_t kMaxThumbnailSide = 2048;

struct TPngThumbnail {
    TBitmap32 Bitmap; // B, G, R, A; opaque where the PNG has no alpha
    std::vector<std::pair<std::string, std::string>> Texts;

    // The text of the first chunk with that key; none when there is none.
    std::optional<std::string> Text(const std::string& key) const;
};

// None when the file cannot be read, is no valid PNG or is too large.
std::optional<TPngThumbnail> ReadPngThumbnail(const std::filesystem::path& file);

} // namespace pelvor
