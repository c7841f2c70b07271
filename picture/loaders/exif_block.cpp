/*
 * Locates the EXIF segment of a JPEG held in memory and reads values from the TIFF structure
 * inside it. Find checks the signature and header once and fixes the byte order, which U16 and U32
 * then apply to every read. Directory follows the chain of directories through ReadDirectory, and
 * Number and Bytes turn the entries found into values or byte ranges. The block keeps a view of
 * the caller's bytes, not a copy, so the JPEG buffer must outlive both the block and the span that
 * ExifThumbnail returns.
 */
#include "picture/loaders/exif_block.h"

#include <string_view>

#include "foundation/byte_order.h"
#include "picture/metadata/exif_ratings.h"

namespace pelvor {
namespace {

// The explicit length keeps the two zero bytes, at which a plain conversion from the literal would
// stop.
constexpr std::string_view kExifSignature{"Exif\0\0", 6};
constexpr std::size_t kEntrySize = 12;
constexpr std::uint16_t kTypeShort = 3;
constexpr std::uint16_t kTypeLong = 4;
constexpr std::uint16_t kTagThumbnailOffset = 0x0201;
constexpr std::uint16_t kTagThumbnailLength = 0x0202;

// The first of several entries with the same tag wins. The pointer leads into `entries` and is
// good only while that vector lives.
const TExifEntry* FindEntry(const std::vector<TExifEntry>& entries, std::uint16_t tag) {
    for (const TExifEntry& entry : entries)
        if (entry.Tag == tag) return &entry;
    return nullptr;
}

} // namespace

std::optional<TExifBlock> TExifBlock::Find(std::span<const std::uint8_t> jpeg) {
    const auto segment = FindExifSegment(jpeg);
    if (!segment) return std::nullopt;
    const std::span<const std::uint8_t> payload = SegmentPayload(jpeg, *segment);
    if (!PayloadStartsWith(payload, kExifSignature)) return std::nullopt;
    const std::span<const std::uint8_t> tiff = payload.subspan(kExifSignature.size());
    // The size test stands first because the byte tests after it index the span directly.
    if (tiff.size() < 8 || tiff[0] != tiff[1] || (tiff[0] != 'I' && tiff[0] != 'M'))
        return std::nullopt;
    const TExifBlock block(tiff, tiff[0] == 'M');
    if (block.U16(2) != 42u) return std::nullopt;
    return block;
}

std::optional<std::uint32_t> TExifBlock::U16(std::size_t position) const {
    ByteReader reader(tiff_, position);
    const std::uint16_t value = big_endian_ ? reader.BE16() : reader.LE16();
    return reader.ok() ? std::optional<std::uint32_t>(value) : std::nullopt;
}

std::optional<std::uint32_t> TExifBlock::U32(std::size_t position) const {
    ByteReader reader(tiff_, position);
    const std::uint32_t value = big_endian_ ? reader.BE32() : reader.LE32();
    return reader.ok() ? std::optional<std::uint32_t>(value) : std::nullopt;
}

std::optional<std::vector<TExifEntry>> TExifBlock::ReadDirectory(std::uint32_t offset,
                                                                 std::uint32_t* next) const {
    const auto count = U16(offset);
    if (!count) return std::nullopt;
    const std::size_t entries_start = std::size_t(offset) + 2;
    const std::size_t entries_end = entries_start + *count * kEntrySize;
    // Once this range is known to fit, the unchecked dereferences in the loop cannot meet an empty
    // optional. For a directory at offset 8 with 3 entries, the entries start at 10 and end at 46,
    // where the next directory's offset is read.
    if (!RangeFits(tiff_.size(), entries_start, *count * kEntrySize)) return std::nullopt;
    std::vector<TExifEntry> entries;
    entries.reserve(*count);
    for (std::size_t position = entries_start; position < entries_end; position += kEntrySize)
        entries.push_back({static_cast<std::uint16_t>(*U16(position)),
                           static_cast<std::uint16_t>(*U16(position + 2)), *U32(position + 4),
                           position + 8});
    // A block that ends right after the entries counts as the end of the chain; the entries
    // themselves stay valid.
    if (next) *next = U32(entries_end).value_or(0);
    return entries;
}

std::optional<std::vector<TExifEntry>> TExifBlock::Directory(int index) const {
    std::uint32_t offset = U32(4).value_or(0);
    // Each pass replaces `offset` with that of the following directory. Stopping at `index` also
    // ends the walk when a chain points back to itself: for index 1 at most two directories are
    // read.
    for (int i = 0; offset != 0; ++i) {
        if (i == index) return ReadDirectory(offset, nullptr);
        if (!ReadDirectory(offset, &offset)) break;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> TExifBlock::Number(const TExifEntry& entry) const {
    // One SHORT or LONG fits into the 4-byte field, so the field holds the value itself; larger
    // data would put an offset there.
    if (entry.Count != 1) return std::nullopt;
    if (entry.Type == kTypeShort) return U16(entry.value_position);
    if (entry.Type == kTypeLong) return U32(entry.value_position);
    return std::nullopt;
}

std::span<const std::uint8_t> TExifBlock::Bytes(std::uint32_t offset, std::uint32_t size) const {
    if (!RangeFits(tiff_.size(), offset, size)) return {};
    return tiff_.subspan(offset, size);
}

std::optional<std::uint32_t> ExifOrientation(std::span<const std::uint8_t> jpeg) {
    const auto block = TExifBlock::Find(jpeg);
    if (!block) return std::nullopt;
    const auto directory = block->Directory(0);
    if (!directory) return std::nullopt;
    const TExifEntry* entry = FindEntry(*directory, kExifTagOrientation);
    return entry ? block->Number(*entry).value_or(0) : 0;
}

std::span<const std::uint8_t> ExifThumbnail(std::span<const std::uint8_t> jpeg) {
    const auto block = TExifBlock::Find(jpeg);
    if (!block) return {};
    const auto directory = block->Directory(1);
    if (!directory) return {};
    const TExifEntry* offset = FindEntry(*directory, kTagThumbnailOffset);
    const TExifEntry* length = FindEntry(*directory, kTagThumbnailLength);
    if (!offset || !length) return {};
    // A length that is not a single number becomes 0 and so gives an empty span.
    return block->Bytes(block->Number(*offset).value_or(0), block->Number(*length).value_or(0));
}

} // namespace pelvor
