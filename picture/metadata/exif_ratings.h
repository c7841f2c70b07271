// The two EXIF rating tags of a JPEG (0x4746 Rating in stars, 0x4749 RatingPercent), written
// beside the XMP ratings so that programs reading either block see the same rating.
#pragma once

#include <optional>

#include "picture/metadata/jpeg_segments.h"

namespace pelvor {

inline constexpr std::uint16_t kExifTagRating = 0x4746;
inline constexpr std::uint16_t kExifTagRatingPercent = 0x4749;

// The first APP1 segment whose payload starts with "Exif".
std::optional<TJpegSegment> FindExifSegment(std::span<const std::uint8_t> jpeg);

// Overwrites the values of the rating tags among the counted entries of directory 0 of that
// segment, in the block's byte order; tags that are missing are not added. False, with the
// bytes unchanged, when the block's header is not the expected one or a rating tag is not
// one SHORT.
bool RewriteExifRatings(TJpegBytes& jpeg, const TJpegSegment& exif, int stars, int percent);

// Inserts a new EXIF APP1 holding the two ratings (and padding for later additions) after
// the first APP0 segment, else before the first DQT segment. False, unchanged, without
// either.
bool InsertExifRatingBlock(TJpegBytes& jpeg, int stars, int percent);

} // namespace pelvor
