/*
 * Writes star and percent ratings into a JPEG's EXIF data, either over existing tags or as a new
 * block. RewriteExifRatings walks directory 0, collects the places to change and writes only once
 * the walk has succeeded, so the file's size stays the same. InsertExifRatingBlock builds a fixed
 * big-endian payload and splices it in as a new segment.
 */
#include "picture/metadata/exif_ratings.h"

#include <array>

#include "foundation/byte_order.h"

namespace pelvor {
namespace {

// The explicit length keeps the two zero bytes, at which the string would otherwise end. TIFF
// offsets count from the byte after them.
constexpr std::string_view kRatingsExifSignature{"Exif\0\0", 6};
constexpr std::size_t kTiffStart = kRatingsExifSignature.size();
constexpr std::size_t kDirectoryEntrySize = 12;
constexpr std::uint16_t kExifTypeShort = 3;

// A cursor over the TIFF part of an EXIF payload that reads in the block's byte order.
class TiffReader {
public:
    TiffReader(std::span<const std::uint8_t> payload, bool big_endian)
        : reader_(payload), big_endian_(big_endian) {}
    ByteReader& Raw() { return reader_; }
    std::uint16_t U16() { return big_endian_ ? reader_.BE16() : reader_.LE16(); }
    std::uint32_t U32() { return big_endian_ ? reader_.BE32() : reader_.LE32(); }

private:
    ByteReader reader_;
    bool big_endian_;
};

struct TRatingWrite {
    std::size_t value_offset; // in the payload
    int value;
};

// The SHORT value field of a rating: the value's low byte, then zero bytes.
void StoreRatingValue(std::uint8_t* field, int value, bool big_endian) {
    // A SHORT fills only the first two of the field's four bytes: 5 is stored as 00 05 00 00 in
    // big-endian order and as 05 00 00 00 in little-endian order.
    const auto low = static_cast<std::uint16_t>(value & 0xFF);
    if (big_endian)
        StoreBE16(field, low);
    else
        StoreLE16(field, low);
    field[2] = field[3] = 0;
}

// A rating as the low byte of the new block's SHORT: 255 and above count as 0, -1 gives FF.
std::uint8_t NewBlockRatingByte(int value) {
    return value >= 255 ? 0 : static_cast<std::uint8_t>(value & 0xFF);
}

// The fixed new block: directory 0 with the two ratings, a pointer to an EXIF directory and
// padding entries (tag EA1C) that leave room for other programs to add tags in place.
TJpegBytes NewExifRatingPayload(int stars, int percent) {
    // The 6 signature bytes plus 4200 TIFF bytes: directory 0 from 8 to 62, its padding to 2122,
    // the EXIF directory to 2140, its padding to 4200. The offsets written below depend on these
    // sizes, so changing one part means recomputing them.
    constexpr std::size_t kPayloadSize = 4206;
    constexpr std::size_t kPaddingDataSize = 2060;
    TJpegBytes payload(kPayloadSize, 0);
    ByteWriter out(payload);
    for (char c : kRatingsExifSignature)
        out.U8(static_cast<std::uint8_t>(c));
    out.Bytes(std::array<std::uint8_t, 4>{'M', 'M', 0x00, 0x2A});
    out.BE32(8);
    out.BE16(4);
    // Writes the first 8 bytes of a 12-byte entry; the caller must follow with exactly 4 bytes of
    // value or offset.
    const auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count) {
        out.BE16(tag);
        out.BE16(type);
        out.BE32(count);
    };
    entry(kExifTagRating, kExifTypeShort, 1);
    out.Bytes(std::array<std::uint8_t, 4>{0, NewBlockRatingByte(stars), 0, 0});
    entry(kExifTagRatingPercent, kExifTypeShort, 1);
    out.Bytes(std::array<std::uint8_t, 4>{0, NewBlockRatingByte(percent), 0, 0});
    entry(0x8769, 4, 1);
    // Directory 0 starts at 8 and takes 2 + 4 * 12 + 4 = 54 bytes, so its padding starts at 62 and
    // the EXIF directory at 62 + 2060 = 2122.
    out.BE32(2122);
    entry(0xEA1C, 7, kPaddingDataSize);
    out.BE32(62);
    out.BE32(0);
    const auto padding_data = [&] {
        out.Bytes(std::array<std::uint8_t, 6>{0x1C, 0xEA, 0, 0, 0, 8});
        out.Fill(0, kPaddingDataSize - 6);
    };
    padding_data();
    out.BE16(1);
    entry(0xEA1C, 7, kPaddingDataSize);
    // The EXIF directory with its single entry takes 2 + 12 + 4 = 18 bytes, and 2122 + 18 = 2140.
    out.BE32(2140);
    out.BE32(0);
    padding_data();
    return payload;
}

} // namespace

std::optional<TJpegSegment> FindExifSegment(std::span<const std::uint8_t> jpeg) {
    // Matches four letters only, so a segment found here can still be refused by
    // RewriteExifRatings, which wants the two zero bytes as well.
    return FindJpegSegment(jpeg, kJpegApp1, "Exif");
}

bool RewriteExifRatings(TJpegBytes& jpeg, const TJpegSegment& exif, int stars, int percent) {
    const std::span<const std::uint8_t> payload = SegmentPayload(jpeg, exif);
    if (!PayloadStartsWith(payload, kRatingsExifSignature) || payload.size() < kTiffStart + 8)
        return false;
    const std::uint8_t* order = &payload[kTiffStart];
    const bool big_endian = order[0] == 'M' && order[1] == 'M';
    if (!big_endian && !(order[0] == 'I' && order[1] == 'I')) return false;

    TiffReader tiff(payload, big_endian);
    tiff.Raw().Seek(kTiffStart + 2);
    // Only a directory directly behind the 8-byte header is accepted.
    if (tiff.U16() != 42 || tiff.U32() != 8) return false;
    const std::uint16_t entries = tiff.U16();

    // Collected first and stored after the loop, so a malformed second rating tag leaves the first
    // one untouched too.
    std::vector<TRatingWrite> writes;
    for (std::uint16_t i = 0; i < entries && writes.size() < 2; ++i) {
        const std::size_t entry_start = tiff.Raw().Position();
        const std::uint16_t tag = tiff.U16();
        const std::uint16_t type = tiff.U16();
        const std::uint32_t count = tiff.U32();
        tiff.Raw().Skip(4);
        // A directory cut short ends the walk; ratings found before that point are still written.
        if (!tiff.Raw().ok()) break;
        if (tag != kExifTagRating && tag != kExifTagRatingPercent) continue;
        if (type != kExifTypeShort || count != 1) return false;
        // The value follows tag, type and count, 8 bytes into the entry. The first entry starts at
        // payload byte 16, so its value is at 24.
        writes.push_back({entry_start + 8, tag == kExifTagRating ? stars : percent});
    }
    for (const TRatingWrite& write : writes)
        StoreRatingValue(&jpeg[exif.PayloadStart() + write.value_offset], write.value, big_endian);
    // Also true when neither tag was present and nothing was written.
    return true;
}

// Does not look for an existing EXIF segment, which would remain beside the new one; callers check
// with FindExifSegment first if they want a single block.
bool InsertExifRatingBlock(TJpegBytes& jpeg, int stars, int percent) {
    std::size_t place = 0;
    if (const auto app0 = FindJpegSegment(jpeg, kJpegApp0, {}))
        place = app0->End();
    else if (const auto dqt = FindJpegSegment(jpeg, kJpegDqt, {}))
        place = dqt->Start();
    else
        return false;
    const auto segment = EncodeJpegSegment(kJpegApp1, NewExifRatingPayload(stars, percent));
    // An empty range at place makes the splice a pure insertion. The fixed 4206-byte payload is
    // far below a JPEG segment's limit, hence the unchecked optional.
    jpeg = SpliceJpeg(jpeg, place, place, *segment);
    return true;
}

} // namespace pelvor
