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
// decoder.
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

// Decodes the bytes of a picture file into `bitmap` (left as it was on failure).
E_LOAD_RESULT DecodeStillPicture(std::span<const std::uint8_t> bytes, TBitmap32& bitmap);

} // namespace pelvor
