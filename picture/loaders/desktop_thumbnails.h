// The desktop's thumbnail cache: PNG files in $XDG_CACHE_HOME/thumbnails/normal (and large),
// named by the MD5 of the picture's file URI, each recording the modification time of the
// picture it was made from.
#pragma once

#include <filesystem>
#include <string>

#include "picture/core/bitmap32.h"

namespace pelvor {

// "file://" and the absolute path with every byte but letters, digits and -._~!$&'()*+,=:@/
// escaped as %XX.
std::string FileUri(const std::filesystem::path& file);

// The name of the thumbnail file of that URI: its MD5 in lower-case hexadecimal, ".png".
std::string ThumbnailFileName(const std::string& uri);

// $XDG_CACHE_HOME/thumbnails (an absolute $XDG_CACHE_HOME only), else ~/.cache/thumbnails.
std::filesystem::path DesktopThumbnailFolder();

// The thumbnail of `file` from the "normal" folder, else the "large" one, when its
// Thumb::MTime equals the file's modification time. False, with `bitmap` as it was, when the
// file or a current thumbnail is missing.
bool ReadDesktopThumbnail(const std::string& file, TBitmap32& bitmap);

} // namespace pelvor
