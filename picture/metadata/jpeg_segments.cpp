/*
 * Walks the marker segments of a JPEG in memory and builds new byte sequences with segments
 * inserted, replaced or removed. ListJpegSegments does the parsing and the range checks;
 * FindJpegSegment searches its result, and the offsets found feed SpliceJpeg and
 * ReplaceJpegSegments. EncodeJpegSegment makes the bytes to insert. The splicing functions take
 * offsets as given, so these must come from a walk over the same bytes: after a splice, earlier
 * TJpegSegment values no longer fit.
 */
#include "picture/metadata/jpeg_segments.h"

#include <algorithm>

#include "foundation/byte_order.h"

namespace pelvor {
namespace {

constexpr std::uint8_t kStartOfImage = 0xD8;
constexpr std::uint8_t kEndOfImage = 0xD9;
constexpr std::uint8_t kStartOfScan = 0xDA;

// Markers that stand alone, without a length: TEM and the restart markers.
bool IsStandaloneMarker(std::uint8_t marker) {
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

} // namespace

std::vector<TJpegSegment> ListJpegSegments(std::span<const std::uint8_t> jpeg) {
    std::vector<TJpegSegment> segments;
    ByteReader reader(jpeg);
    if (reader.U8() != 0xFF || reader.U8() != kStartOfImage || !reader.ok()) return segments;
    while (true) {
        if (reader.U8() != 0xFF || !reader.ok()) break;
        std::uint8_t marker = reader.U8();
        // Fill bytes of 0xFF may stand before a marker, so FF FF E1 is read as marker E1.
        while (marker == 0xFF && reader.ok())
            marker = reader.U8();
        // Compressed image data follows start of scan, so there are no more lengths to walk by.
        if (!reader.ok() || marker == kStartOfScan || marker == kEndOfImage) break;
        if (IsStandaloneMarker(marker)) continue;
        const std::size_t position = reader.Position();
        const std::uint16_t length = reader.BE16();
        // The length counts its own two bytes. With the length field at offset 4 and a length of
        // 16, the payload is bytes 6 to 19 and the next marker is expected at 20.
        if (!reader.ok() || length < 2 || !RangeFits(jpeg.size(), position, length)) break;
        segments.push_back({marker, position, length});
        reader.Seek(position + length);
    }
    return segments;
}

std::span<const std::uint8_t> SegmentPayload(std::span<const std::uint8_t> jpeg,
                                             const TJpegSegment& segment) {
    return jpeg.subspan(segment.PayloadStart(), segment.PayloadSize());
}

bool PayloadStartsWith(std::span<const std::uint8_t> payload, std::string_view prefix) {
    // The size test has to come first, because std::equal reads as many payload bytes as the
    // prefix has.
    return payload.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), payload.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

std::optional<TJpegSegment> FindJpegSegment(std::span<const std::uint8_t> jpeg, std::uint8_t marker,
                                            std::string_view signature) {
    for (const TJpegSegment& segment : ListJpegSegments(jpeg))
        if (segment.marker == marker && PayloadStartsWith(SegmentPayload(jpeg, segment), signature))
            return segment;
    return std::nullopt;
}

std::optional<TJpegBytes> EncodeJpegSegment(std::uint8_t marker,
                                            std::span<const std::uint8_t> payload) {
    if (payload.size() > kMaxJpegPayload) return std::nullopt;
    TJpegBytes segment(4 + payload.size());
    segment[0] = 0xFF;
    segment[1] = marker;
    // The largest payload, 65533 bytes, gives 65535, the most this field can hold.
    StoreBE16(&segment[2], static_cast<std::uint16_t>(payload.size() + 2));
    std::copy(payload.begin(), payload.end(), segment.begin() + 4);
    return segment;
}

TJpegBytes SpliceJpeg(std::span<const std::uint8_t> jpeg, std::size_t keep_until,
                      std::size_t resume_at, std::span<const std::uint8_t> insert) {
    // Built apart from the input, so a caller may assign the result to the very vector that `jpeg`
    // views.
    TJpegBytes result;
    result.reserve(jpeg.size() + insert.size());
    result.insert(result.end(), jpeg.begin(), jpeg.begin() + keep_until);
    result.insert(result.end(), insert.begin(), insert.end());
    result.insert(result.end(), jpeg.begin() + resume_at, jpeg.end());
    return result;
}

TJpegBytes ReplaceJpegSegments(std::span<const std::uint8_t> jpeg,
                               std::span<const TJpegSegment> segments,
                               std::span<const std::uint8_t> insert) {
    // The input is cut at the end of the first segment, so nothing follows `insert` yet. The loop
    // then adds the gaps between segments, and the last step adds the tail.
    TJpegBytes result = SpliceJpeg(jpeg.first(segments.front().End()), segments.front().Start(),
                                   segments.front().End(), insert);
    std::size_t resume_at = segments.front().End();
    for (const TJpegSegment& segment : segments.subspan(1)) {
        result.insert(result.end(), jpeg.begin() + resume_at, jpeg.begin() + segment.Start());
        resume_at = segment.End();
    }
    result.insert(result.end(), jpeg.begin() + resume_at, jpeg.end());
    return result;
}

} // namespace pelvor
