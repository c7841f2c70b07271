// The marker segments of a JPEG file held in memory, and splicing segments into it.
//
// JPEG files are untrusted: the walker lists only segments whose whole length lies inside
// the buffer and stops at the first one that does not, so every payload handed out here can
// be read without further range checks against the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace pelvor {

using TJpegBytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t kJpegApp0 = 0xE0;
inline constexpr std::uint8_t kJpegApp1 = 0xE1;
inline constexpr std::uint8_t kJpegApp2 = 0xE2;
inline constexpr std::uint8_t kJpegApp13 = 0xED;
inline constexpr std::uint8_t kJpegDqt = 0xDB;

// The largest payload a segment carries: its 16-bit length counts itself.
inline constexpr std::size_t kMaxJpegPayload = 0xFFFF - 2;

// One segment: `position` is the offset of its length field, so the segment runs from
// `position` - 2 (its marker) to `position` + `length` - 1.
struct TJpegSegment {
    std::uint8_t marker = 0;
    std::size_t position = 0;
    std::uint16_t length = 0;

    std::size_t Start() const { return position - 2; }
    std::size_t End() const { return position + length; }
    std::size_t PayloadStart() const { return position + 2; }
    std::size_t PayloadSize() const { return length - 2u; }
};

// The segments before the first scan, in file order. Empty unless the bytes start with SOI;
// the walk ends at start of scan, end of image, a byte that is no marker, a length below 2
// or a segment that runs past the buffer.
std::vector<TJpegSegment> ListJpegSegments(std::span<const std::uint8_t> jpeg);

// The first segment with `marker` whose payload starts with `signature` (any payload when
// the signature is empty).
std::optional<TJpegSegment> FindJpegSegment(std::span<const std::uint8_t> jpeg, std::uint8_t marker,
                                            std::string_view signature);

std::span<const std::uint8_t> SegmentPayload(std::span<const std::uint8_t> jpeg,
                                             const TJpegSegment& segment);

bool PayloadStartsWith(std::span<const std::uint8_t> payload, std::string_view prefix);

// Marker, length and payload; nothing when the payload does not fit one segment.
std::optional<TJpegBytes> EncodeJpegSegment(std::uint8_t marker,
                                            std::span<const std::uint8_t> payload);

// The bytes before `keep_until`, then `insert`, then the bytes from `resume_at` on.
TJpegBytes SpliceJpeg(std::span<const std::uint8_t> jpeg, std::size_t keep_until,
                      std::size_t resume_at, std::span<const std::uint8_t> insert);

// The bytes without `segments` (in file order, at least one), with `insert` where the first
// of them stood.
TJpegBytes ReplaceJpegSegments(std::span<const std::uint8_t> jpeg,
                               std::span<const TJpegSegment> segments,
                               std::span<const std::uint8_t> insert);

} // namespace pelvor
