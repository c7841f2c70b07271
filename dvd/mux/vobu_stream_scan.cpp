#include "dvd/mux/vobu_stream_scan.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "foundation/byte_order.h"
#include "storage/file_cluster_stream.h"

namespace pelvor {
namespace {

constexpr std::int64_t kScanSectorSize = 2048;
// Read-ahead of the scan: large reads keep the stream calls few. It stops at the end of the
// scanned range, so sectors past it are never read and cannot fail the scan.
constexpr std::int64_t kScanChunkSize = 256 * 1024;

// The stream seen through a window of buffered bytes; skips inside the window cost nothing.
class VobuScanReader {
public:
    VobuScanReader(TStream& Stream, std::int64_t Position, std::int64_t End)
        : stream_(Stream), end_(End), position_(Position), streamPosition_(Position),
          // Short scans (one VOBU of a cell) take a buffer of their size, not a whole chunk.
          buffer_(static_cast<std::size_t>(
              std::clamp<std::int64_t>(End - Position, 16, kScanChunkSize))) {
        stream_.SetPosition(Position);
    }

    std::int64_t Position() const { return position_; }
    bool Failed() const { return failed_; }
    void Skip(std::int64_t Count) { position_ += Count; }
    void SeekTo(std::int64_t Position) { position_ = Position; }
    // Puts the stream where the scan stands.
    void Settle() { stream_.SetPosition(position_); }

    std::uint8_t U8() {
        const std::uint8_t* p = Take(1);
        return p ? *p : 0;
    }
    std::uint16_t BE16() {
        const std::uint8_t* p = Take(2);
        return p ? LoadBE16(p) : 0;
    }
    std::uint32_t BE32() {
        const std::uint8_t* p = Take(4);
        return p ? LoadBE32(p) : 0;
    }

private:
    const std::uint8_t* Take(std::size_t Count) {
        if (failed_) return nullptr;
        if (position_ < windowStart_ ||
            position_ + static_cast<std::int64_t>(Count) > windowStart_ + windowLength_) {
            if (!Refill(Count)) {
                failed_ = true;
                return nullptr;
            }
        }
        const std::uint8_t* p = buffer_.data() + (position_ - windowStart_);
        position_ += static_cast<std::int64_t>(Count);
        return p;
    }

    bool Refill(std::size_t Count) {
        std::size_t kept = 0;
        const std::int64_t windowEnd = windowStart_ + windowLength_;
        if (position_ >= windowStart_ && position_ < windowEnd) {
            kept = static_cast<std::size_t>(windowEnd - position_);
            std::memmove(buffer_.data(), buffer_.data() + (position_ - windowStart_), kept);
        }
        windowStart_ = position_;
        windowLength_ = static_cast<std::int64_t>(kept);
        // Fill up to the range's end, but always the bytes asked for, which may lie past it.
        const std::int64_t fillEnd =
            std::max(position_ + static_cast<std::int64_t>(Count),
                     std::min(end_, position_ + static_cast<std::int64_t>(buffer_.size())));
        const std::int64_t readFrom = windowStart_ + windowLength_;
        if (streamPosition_ != readFrom) stream_.SetPosition(readFrom);
        streamPosition_ = readFrom;
        // One read: a stream answers short only at its end or at a failure it has already
        // counted, and asking again would count that failure twice.
        const std::int32_t got =
            stream_.Read(buffer_.data() + windowLength_,
                         static_cast<std::int32_t>(fillEnd - windowStart_ - windowLength_));
        if (got > 0) {
            windowLength_ += got;
            streamPosition_ += got;
        } else {
            streamPosition_ = -1; // unknown after a failed read
        }
        return windowLength_ >= static_cast<std::int64_t>(Count);
    }

    TStream& stream_;
    std::int64_t end_;
    std::int64_t position_;
    std::int64_t streamPosition_;
    std::int64_t windowStart_ = 0;
    std::int64_t windowLength_ = 0;
    std::vector<std::uint8_t> buffer_;
    bool failed_ = false;
};

void AddVobuStreamId(TVobuStreamIds& Ids, std::uint16_t Id) {
    if (std::find(Ids.begin(), Ids.end(), Id) == Ids.end()) Ids.push_back(Id);
}

int FailVobuScan(TFileClusterStream* Cluster, TVobuStreamIds& Ids) {
    if (Cluster && !Cluster->Corrupted()) Cluster->SetCorrupted(true);
    Ids.clear();
    return -1;
}

} // namespace

int ScanVobuStreams(TStream& Stream, TVobuStreamIds& Ids, int MaxNavPacks,
                    std::int64_t SectorCount) {
    auto* cluster = dynamic_cast<TFileClusterStream*>(&Stream);
    const std::int64_t start = Stream.Position() / kScanSectorSize * kScanSectorSize;
    const std::int64_t size = Stream.GetSize();
    const std::int64_t sectorsLeft = std::max<std::int64_t>(0, size - start) / kScanSectorSize + 1;
    const std::int64_t end = std::min(
        size, start + std::clamp<std::int64_t>(SectorCount, 0, sectorsLeft) * kScanSectorSize);
    int limit = std::max(MaxNavPacks, 1);
    int count = 0;

    VobuScanReader reader(Stream, start, end);
    do {
        const std::int64_t codeAt = reader.Position();
        const std::uint32_t code = reader.BE32();
        if (reader.Failed() || (cluster && cluster->Corrupted())) return FailVobuScan(cluster, Ids);
        switch (code) {
        case 0:
            reader.Settle();
            return count;
        case 0x1BA: // pack header: SCR, mux rate, then stuffing
            reader.Skip(9);
            reader.Skip(reader.U8() & 7);
            break;
        case 0x1BB: // system header
        case 0x1BE: // padding
            reader.Skip(reader.BE16());
            break;
        case 0x1BD: { // private stream 1: the sub-stream id follows the PES header data
            const std::uint16_t length = reader.BE16();
            const std::int64_t packetEnd = reader.Position() + length;
            if (length >= 4) {
                reader.Skip(2);
                const std::uint8_t headerData = reader.U8();
                reader.Skip(headerData);
                // A header that claims more than the packet holds names no stream.
                if (headerData + 4 <= length) AddVobuStreamId(Ids, reader.U8());
            }
            reader.SeekTo(packetEnd);
            break;
        }
        case 0x1BF: { // private stream 2: sub-stream 1 is the DSI of a NAV pack
            const std::uint16_t length = reader.BE16();
            const std::int64_t packetEnd = reader.Position() + length;
            const bool dsi = length >= 1 && reader.U8() == 1;
            reader.SeekTo(packetEnd);
            if (dsi) {
                ++count;
                if (--limit < 0) {
                    reader.Settle();
                    return count;
                }
            }
            break;
        }
        case 0x1E0:
            reader.Skip(reader.BE16());
            AddVobuStreamId(Ids, 0xE0);
            break;
        default:
            if (code >= 0x1C0 && code <= 0x1C7) {
                reader.Skip(reader.BE16());
                AddVobuStreamId(Ids, static_cast<std::uint16_t>(code & 0x1FF));
            } else {
                reader.SeekTo(codeAt + 1); // no start code here: search on byte by byte
            }
        }
        if (reader.Failed()) return FailVobuScan(cluster, Ids);
    } while (reader.Position() < end);
    reader.Settle();
    return count;
}

} // namespace pelvor
