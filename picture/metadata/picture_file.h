// Reading a picture file whole and replacing it with updated bytes.
#pragma once

#include <span>
#include <string>

#include "picture/metadata/jpeg_segments.h"

namespace pelvor {

// Whether the name ends in .jpg or .jpeg, in any case.
bool IsJpegName(const std::string& file_name);

// The whole file; raises EReadError (storage/stream.h) when it cannot be opened or read.
TJpegBytes ReadPictureFile(const std::string& file_name);

// Writes `bytes` to a temporary file beside the picture and renames it over the picture,
// carrying the old file's mode and its user attributes (the metadata stream lives there), so
// a failure at any point leaves the old file as it was. False, with a log line, on failure.
bool ReplacePictureFile(const std::string& file_name, std::span<const std::uint8_t> bytes);

} // namespace pelvor
