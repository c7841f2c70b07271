// The loader of still pictures other than JPEG: PNG, BMP, TIFF, GIF (its first frame) and
// WebP, decoded by FFmpeg's image decoders and converted to BGRA at their own size.
//
// The file's format is told by its signature, not its name; sizes are bounded before
// anything is allocated (the file, and the picture through the decoder's pixel limit).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "picture/loaders/image_loader.h"

namespace pelvor {

// Files above this are refused unread; pictures above this many pixels are refused by the
// decoder. The pixel limit admits the 60-megapixel pictures of today's cameras. A picture's
// decoding time follows its pixel count, not its file size: a lossless WebP or PNG of one
// colour takes a few bytes per million pixels (libwebp writes 9381x5633 in 2 KB), so no
// bytes-per-pixel bound tells a damaged header from a real picture, and such a picture
// takes FFmpeg seconds to decode however it was made.
inline constexpr std::uint64_t kMaxStillPictureFileBytes = 256u << 20;
inline constexpr std::int64_t kMaxStillPicturePixels = std::int64_t{1} << 26;

class TZELStillPictureLoader : public TZELImageLoader {
public:
    // ".png", ".bmp", ".tif", ".tiff", ".gif", ".webp" in any case.
    bool IsValidFormat(const std::string& filename) override;
    // The whole picture in every mode; LOAD_ERROR, with `bitmap` as it was, for a file that
    // cannot be read or decoded.
    E_LOAD_RESULT LoadFromValidFile(TBitmap32& bitmap, const std::string& filename,
                                    E_LOAD_MODE LoadMode) override;
};

// Registers the program's picture loaders: the JPEG loader, then this one.
void RegisterPictureLoaders();

// Decodes the bytes of a picture file into `bitmap` (left as it was on failure); pictures
// above `max_pixels` fail.
E_LOAD_RESULT DecodeStillPicture(std::span<const std::uint8_t> bytes, TBitmap32& bitmap,
                                 std::int64_t max_pixels = kMaxStillPicturePixels);

} // namespace pelvor
