// The EXIF block of a JPEG file: the TIFF structure inside the first APP1 segment that starts
// with "Exif", wherever that segment stands among the segments before the scan.
//
// The block is untrusted: every directory, count and offset is checked against the block's
// own bytes before use, so nothing is ever read outside the segment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pelvor {

inline constexpr std::uint16_t kExifTagOrientation = 0x0112;

// One directory entry; `value_position` is where its 4-byte value field lies in the block.
struct TExifEntry {
    std::uint16_t Tag = 0;
    std::uint16_t Type = 0;
    std::uint32_t Count = 0;
    std::size_t value_position = 0;
};

class TExifBlock {
public:
    // The block of a whole JPEG file; none without an EXIF segment or with a TIFF header
    // that is not "II" or "MM", 42.
    static std::optional<TExifBlock> Find(std::span<const std::uint8_t> jpeg);

    // The entries of directory 0 (the picture) or 1 (the thumbnail); none when the directory
    // does not exist or does not lie wholly inside the block.
    std::optional<std::vector<TExifEntry>> Directory(int index) const;

    // The entry's single SHORT or LONG value; none for other types and counts.
    std::optional<std::uint32_t> Number(const TExifEntry& entry) const;
    // `size` bytes at `offset` from the TIFF header; empty when they are not all in the block.
    std::span<const std::uint8_t> Bytes(std::uint32_t offset, std::uint32_t size) const;

private:
    TExifBlock(std::span<const std::uint8_t> tiff, bool big_endian)
        : tiff_(tiff), big_endian_(big_endian) {}
    std::optional<std::uint32_t> U16(std::size_t position) const;
    std::optional<std::uint32_t> U32(std::size_t position) const;
    // Offset of the directory and the offset of the one after it, when it lies in the block.
    std::optional<std::vector<TExifEntry>> ReadDirectory(std::uint32_t offset,
                                                         std::uint32_t* next) const;

    std::span<const std::uint8_t> tiff_;
    bool big_endian_ = false;
};

// The orientation entry (0x112) of directory 0: its value, 0 when the entry is missing or not
// one number; none when the file has no readable EXIF block or directory 0.
std::optional<std::uint32_t> ExifOrientation(std::span<const std::uint8_t> jpeg);

// The JPEG thumbnail of directory 1 (tags 0x201 and 0x202); empty when there is none or it
// does not lie wholly inside the block.
std::span<const std::uint8_t> ExifThumbnail(std::span<const std::uint8_t> jpeg);

} // namespace pelvor
