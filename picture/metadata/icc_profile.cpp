/*
 * Extracts an ICC profile from the APP2 segments of a JPEG and writes one back, split into
 * numbered chunks. ReadIccFromJpeg puts the chunks in order and joins them into FIccData;
 * AddJpegICC cuts that data up again, replacing the chunks a file has or inserting new ones.
 * ProfileChunks finds the existing chunks for both.
 */
#include "picture/metadata/icc_profile.h"

#include <algorithm>

#include "picture/metadata/picture_file.h"

namespace pelvor {
namespace {

constexpr std::string_view kIccSignature{"ICC_PROFILE\0", 12};
// The signature, then the chunk's number (from 1) and the chunk count.
constexpr std::size_t kChunkHeaderSize = kIccSignature.size() + 2;
constexpr std::size_t kMaxChunkData = kMaxJpegPayload - kChunkHeaderSize;
// Chunk number and count are stored in one byte each.
constexpr std::size_t kMaxChunks = 255;

std::vector<TJpegSegment> ProfileChunks(std::span<const std::uint8_t> jpeg) {
    std::vector<TJpegSegment> chunks;
    // Segments too short for the chunk header are passed over, so callers can read the number and
    // count bytes without a size check.
    for (const TJpegSegment& segment : ListJpegSegments(jpeg))
        if (segment.marker == kJpegApp2 && segment.PayloadSize() >= kChunkHeaderSize &&
            PayloadStartsWith(SegmentPayload(jpeg, segment), kIccSignature))
            chunks.push_back(segment);
    return chunks;
}

} // namespace

bool TIccProfile::ReadIcc(const std::string& Filename) {
    return ReadIccFromJpeg(ReadPictureFile(Filename));
}

bool TIccProfile::ReadIccFromJpeg(std::span<const std::uint8_t> jpeg) {
    const std::vector<TJpegSegment> chunks = ProfileChunks(jpeg);
    if (chunks.empty()) return false;
    // Chunk i + 1 of the count the first chunk gives; each exactly once, all saying the same.
    const std::size_t count = SegmentPayload(jpeg, chunks.front())[kIccSignature.size() + 1];
    if (count == 0 || chunks.size() != count) return false;
    std::vector<const TJpegSegment*> ordered(count, nullptr);
    for (const TJpegSegment& chunk : chunks) {
        const auto payload = SegmentPayload(jpeg, chunk);
        const std::size_t number = payload[kIccSignature.size()];
        // With as many chunks as the count says, numbers within range and no repeats, every slot
        // gets filled; chunks stored as 2, 3, 1 are joined as 1, 2, 3.
        if (payload[kIccSignature.size() + 1] != count || number == 0 || number > count ||
            ordered[number - 1])
            return false;
        ordered[number - 1] = &chunk;
    }
    TJpegBytes profile;
    for (const TJpegSegment* chunk : ordered) {
        const auto data = SegmentPayload(jpeg, *chunk).subspan(kChunkHeaderSize);
        profile.insert(profile.end(), data.begin(), data.end());
    }
    // Replaced only after all chunks passed; a failed read keeps the earlier profile.
    FIccData = std::move(profile);
    return true;
}

bool TIccProfile::AddJpegICC(TJpegBytes& jpeg) const {
    // Having no profile to add counts as success, and the picture keeps any profile it carries.
    if (!HasIcc()) return true;
    // Rounds up: data one byte longer than kMaxChunkData needs two chunks.
    const std::size_t count = (FIccData.size() + kMaxChunkData - 1) / kMaxChunkData;
    if (count > kMaxChunks) return false;
    TJpegBytes segments;
    for (std::size_t i = 0; i < count; ++i) {
        TJpegBytes payload(kIccSignature.begin(), kIccSignature.end());
        payload.push_back(static_cast<std::uint8_t>(i + 1));
        payload.push_back(static_cast<std::uint8_t>(count));
        const auto data = std::span(FIccData).subspan(
            i * kMaxChunkData, std::min(kMaxChunkData, FIccData.size() - i * kMaxChunkData));
        payload.insert(payload.end(), data.begin(), data.end());
        // The payload is at most kMaxJpegPayload bytes by the choice of kMaxChunkData, so the
        // result is used unchecked.
        const TJpegBytes segment = *EncodeJpegSegment(kJpegApp2, payload);
        segments.insert(segments.end(), segment.begin(), segment.end());
    }
    const std::vector<TJpegSegment> old_chunks = ProfileChunks(jpeg);
    if (!old_chunks.empty()) {
        // All old chunks are replaced in one step, since leftovers would contradict the new count
        // and make ReadIccFromJpeg fail.
        jpeg = ReplaceJpegSegments(jpeg, old_chunks, segments);
        return true;
    }
    const auto dqt = FindJpegSegment(jpeg, kJpegDqt, {});
    if (!dqt) return false;
    jpeg = SpliceJpeg(jpeg, dqt->Start(), dqt->Start(), segments);
    return true;
}

} // namespace pelvor
