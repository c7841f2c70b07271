#include <algorithm>
#include <cctype>

#include "foundation/byte_order.h"
#include "media/demux/avi/avi_file.h"
#include "media/ffmpeg_log.h"

namespace pelvor {

namespace {

constexpr std::uint32_t kIdx1NoTime = 0x100;
constexpr std::uint32_t kIdx1Keyframe = 0x10;
constexpr std::uint32_t kStdIndexHeader = 32;
constexpr std::uint32_t kOdmlNotKey = 0x80000000u;
constexpr std::size_t kEntriesPerRead = 8192;

void ClearEntries(TAviFile& file) {
    for (TAviStream& stream : file.streams)
        stream.clear_entries();
}

bool HasEntries(const TAviFile& file) {
    return std::any_of(file.streams.begin(), file.streams.end(),
                       [](const TAviStream& s) { return !s.entries.empty(); });
}

struct TChunkHeader {
    std::uint32_t fcc = 0;
    std::uint32_t size = 0;
};

bool ReadChunkHeader(AVIOContext& pb, std::int64_t position, TChunkHeader& header) {
    if (position < 0 || avio_seek(&pb, position, SEEK_SET) != position) return false;
    header.fcc = avio_rl32(&pb);
    header.size = avio_rl32(&pb);
    return !avio_feof(&pb);
}

// One standard index: its entries as packets of `stream` while they lie inside the file.
// False when the index is unusable or reaches past the end of the file.
bool ReadStandardIndex(AVIOContext& pb, TAviFile& file, TAviStream& stream, int id,
                       const TAviSuperIndexEntry& where) {
    if (where.offset <= 0 || where.offset + kStdIndexHeader > file.file_size) return false;
    std::uint8_t raw[kStdIndexHeader];
    if (avio_seek(&pb, where.offset, SEEK_SET) != where.offset ||
        avio_read(&pb, raw, sizeof raw) != int(sizeof raw))
        return false;
    ByteReader header(raw);
    header.Skip(4); // fcc
    const std::uint32_t size = header.LE32();
    header.Skip(3); // longs per entry, sub type
    const std::uint8_t type = header.U8();
    const std::uint32_t in_use = header.LE32();
    header.Skip(4); // chunk id
    std::int64_t base = std::int64_t(header.LE64());
    if (size < kStdIndexHeader - 8) return false;
    if (base == 0 && type == 0) base = file.movi_first_chunk;
    const std::int64_t room = (file.file_size - where.offset - kStdIndexHeader) / 8;
    std::int64_t left = std::min<std::int64_t>({in_use, (size - 24) / 8, room});
    std::vector<std::uint8_t> bytes;
    while (left > 0) {
        const std::size_t count = std::size_t(std::min<std::int64_t>(left, kEntriesPerRead));
        bytes.resize(count * 8);
        if (avio_read(&pb, bytes.data(), int(bytes.size())) != int(bytes.size())) return false;
        ByteReader entries(bytes);
        for (std::size_t i = 0; i < count; ++i) {
            const std::int64_t position = base + entries.LE32();
            const std::uint32_t flagged_size = entries.LE32();
            const std::uint32_t chunk_size = flagged_size & ~kOdmlNotKey;
            if (position < 0 || position + chunk_size > file.file_size) {
                file.is_truncated = true;
                return false;
            }
            stream.add_packet(position, chunk_size, !(flagged_size & kOdmlNotKey), id);
        }
        left -= std::int64_t(count);
    }
    return true;
}

bool ReadOdmlIndexes(AVIOContext& pb, TAviFile& file) {
    for (std::size_t id = 0; id < file.streams.size(); ++id) {
        TAviStream& stream = file.streams[id];
        for (const TAviSuperIndexEntry& where : stream.super_index)
            if (!ReadStandardIndex(pb, file, stream, int(id), where)) break;
        if (stream.entries.empty()) {
            ClearEntries(file);
            return false;
        }
    }
    return true;
}

// "idx1" offsets count from the "movi" list or from the file's start; the first entry that
// names a stream tells which.
std::int64_t Idx1Base(AVIOContext& pb, const TAviFile& file, const TAviFile::TIdx1Entry& entry) {
    TChunkHeader found;
    if (ReadChunkHeader(pb, entry.offset, found) && found.fcc == entry.id &&
        found.size == entry.size)
        return 0;
    return file.movi_list;
}

// The chunk that follows the previous payload, for an entry pointing outside the file.
bool RepairIdx1Entry(AVIOContext& pb, const TAviFile& file, std::int64_t previous_end,
                     TAviFile::TIdx1Entry& entry, std::int64_t& payload) {
    TChunkHeader found;
    if (previous_end <= 0 || !ReadChunkHeader(pb, previous_end, found)) return false;
    const int stream = AviChunkStream(found.fcc);
    if (stream < 0 || std::size_t(stream) >= file.streams.size()) return false;
    payload = previous_end + 8;
    if (payload + found.size > file.file_size) return false;
    entry.id = found.fcc;
    entry.size = found.size;
    return true;
}

// A stream's chunk: two digits naming one of the file's streams, then two lower-case letters.
bool IsStreamChunkId(const TAviFile& file, std::uint32_t fcc) {
    const int stream = AviChunkStream(fcc);
    const int type_first = int((fcc >> 16) & 0xFF);
    const int type_second = int(fcc >> 24);
    return stream >= 0 && std::size_t(stream) < file.streams.size() && std::islower(type_first) &&
           std::islower(type_second);
}

// An entry whose id names no stream of the file is damaged there: the id of the chunk it
// points at tells its stream (the entry's size still counts, the chunk's may be damaged too).
void RepairIdx1Id(AVIOContext& pb, const TAviFile& file, std::int64_t base,
                  TAviFile::TIdx1Entry& entry) {
    TChunkHeader found;
    if (ReadChunkHeader(pb, base + entry.offset, found) && IsStreamChunkId(file, found.fcc))
        entry.id = found.fcc;
}

bool ReadIdx1(AVIOContext& pb, TAviFile& file) {
    std::int64_t base = -1;
    std::int64_t previous_end = 0;
    for (TAviFile::TIdx1Entry entry : file.idx1) {
        if ((entry.flags & kIdx1NoTime) || entry.id == MKTAG('r', 'e', 'c', ' ') ||
            entry.id == MKTAG('L', 'I', 'S', 'T'))
            continue;
        if (base >= 0 && !IsStreamChunkId(file, entry.id)) RepairIdx1Id(pb, file, base, entry);
        const int stream = AviChunkStream(entry.id);
        if (stream < 0) {
            if (base < 0) continue;
            ClearEntries(file);
            return false;
        }
        if (std::size_t(stream) >= file.streams.size()) continue;
        if (base < 0) base = Idx1Base(pb, file, entry);
        std::int64_t payload = base + entry.offset + 8;
        if (payload < file.movi_list || payload + entry.size > file.file_size) {
            if (!RepairIdx1Entry(pb, file, previous_end, entry, payload)) {
                ClearEntries(file);
                return false;
            }
        }
        const int repaired_stream = AviChunkStream(entry.id);
        file.streams[std::size_t(repaired_stream)].add_packet(
            payload, entry.size, (entry.flags & kIdx1Keyframe) != 0, repaired_stream);
        previous_end = payload + entry.size + (entry.size & 1);
    }
    return HasEntries(file);
}

bool IsListHeader(const TChunkHeader& chunk) {
    return chunk.fcc == MKTAG('L', 'I', 'S', 'T') || chunk.fcc == MKTAG('R', 'I', 'F', 'F');
}

// Chunk ids are four letters, digits or spaces; anything else is damage.
bool IsPlausibleId(std::uint32_t fcc) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int c = int((fcc >> shift) & 0xFF);
        if (!std::isalnum(c) && c != ' ') return false;
    }
    return true;
}

// Where the scan picks up after damage: the first stream chunk at or after `from` that ends
// the file or is followed by another plausible chunk id; -1 when none is.
std::int64_t FindNextChunk(AVIOContext& pb, const TAviFile& file, std::int64_t from) {
    constexpr std::int64_t kPiece = 1 << 16;
    std::vector<std::uint8_t> bytes;
    for (std::int64_t start = from; start + 8 <= file.file_size; start += kPiece) {
        bytes.resize(std::size_t(std::min<std::int64_t>(kPiece + 7, file.file_size - start)));
        if (avio_seek(&pb, start, SEEK_SET) != start ||
            avio_read(&pb, bytes.data(), int(bytes.size())) != int(bytes.size()))
            return -1;
        for (std::size_t i = 0; i + 8 <= bytes.size(); ++i) {
            const std::uint32_t fcc = LoadLE32(&bytes[i]);
            if (!IsStreamChunkId(file, fcc)) continue;
            const std::int64_t size = LoadLE32(&bytes[i + 4]);
            const std::int64_t position = start + std::int64_t(i);
            const std::int64_t next = position + 8 + size + (size & 1);
            TChunkHeader following;
            if (next == file.file_size ||
                (next + 8 <= file.file_size && ReadChunkHeader(pb, next, following) &&
                 IsPlausibleId(following.fcc)))
                return position;
        }
    }
    return -1;
}

// Whether a chunk ending at `end` is followed by another chunk, or by the end of the file.
bool FollowedByChunk(AVIOContext& pb, const TAviFile& file, std::int64_t end) {
    TChunkHeader following;
    return end + 8 > file.file_size ||
           (ReadChunkHeader(pb, end, following) && IsPlausibleId(following.fcc));
}

bool FollowedByRiffPart(AVIOContext& pb, const TAviFile& file, std::int64_t end) {
    TChunkHeader following;
    return end + 8 <= file.file_size && ReadChunkHeader(pb, end, following) &&
           following.fcc == MKTAG('R', 'I', 'F', 'F');
}

// Whether only zero bytes (a muxer's padding) lie from `from` to `to`; a long stretch is not
// padding.
bool OnlyZerosBetween(AVIOContext& pb, std::int64_t from, std::int64_t to) {
    constexpr std::int64_t kLongestPadding = 1 << 16;
    if (to - from > kLongestPadding || avio_seek(&pb, from, SEEK_SET) != from) return false;
    std::vector<std::uint8_t> bytes(std::size_t(to - from));
    return avio_read(&pb, bytes.data(), int(bytes.size())) == int(bytes.size()) &&
           std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

void AddScannedPacket(TAviFile& file, std::uint32_t fcc, std::int64_t payload, std::int64_t size) {
    const int stream = AviChunkStream(fcc);
    if (stream >= 0 && std::size_t(stream) < file.streams.size())
        file.streams[std::size_t(stream)].add_packet(payload, std::uint32_t(size), true, stream);
}

// Every chunk of the movi lists from `position` (a chunk header) to the end of the file.
// Damaged stretches are skipped to the next chunk that can be trusted, as far as one is.
void ScanMovi(AVIOContext& pb, TAviFile& file, std::int64_t position) {
    TChunkHeader chunk;
    std::int64_t damaged_bytes = 0;
    int damaged_stretches = 0;
    int damaged_sizes = 0;
    while (position + 8 <= file.file_size && ReadChunkHeader(pb, position, chunk)) {
        if (IsListHeader(chunk)) {
            position += 12;
            continue;
        }
        const std::int64_t payload = position + 8;
        const std::int64_t end = payload + chunk.size + (chunk.size & 1);
        const bool plausible = IsPlausibleId(chunk.fcc);
        const bool fits = payload + chunk.size <= file.file_size;
        // The index follows the data of its RIFF part: the scan goes on only where another
        // part follows the index (its size, even 0, may be damaged: its entries are no chunks).
        if (chunk.fcc == MKTAG('i', 'd', 'x', '1')) {
            if (!fits || !FollowedByRiffPart(pb, file, end)) break;
            position = end;
            continue;
        }
        // A size that leads into the middle of other data is as damaged as one that leads
        // past the end of the file.
        if (!plausible || !fits || !FollowedByChunk(pb, file, end)) {
            // A damaged header, or a chunk the end of the file cuts: only a chunk after it
            // tells which.
            const std::int64_t next = FindNextChunk(pb, file, plausible ? payload : position + 1);
            if (next >= end && fits && plausible && OnlyZerosBetween(pb, end, next)) {
                AddScannedPacket(file, chunk.fcc, payload, chunk.size);
                position = next;
                continue;
            }
            if (next >= 0 && plausible) {
                // Only the size is damaged: the chunk's data is what lies before the next
                // one, so that the stream loses nothing and the chunks after it keep their
                // times, however its packets are counted.
                ++damaged_sizes;
                AddScannedPacket(file, chunk.fcc, payload, next - payload);
                position = next;
                continue;
            }
            if (next >= 0) {
                damaged_bytes += next - position;
                ++damaged_stretches;
                position = next;
                continue;
            }
            if (!plausible) {
                file.is_truncated = true;
                break;
            }
        }
        // The file may end inside the chunk: the packet is what is left of it.
        if (!fits) file.is_truncated = true;
        AddScannedPacket(file, chunk.fcc, payload,
                         fits ? chunk.size : std::max<std::int64_t>(file.file_size - payload, 0));
        position = end;
    }
    if (damaged_stretches)
        AvLogFormat(nullptr, AV_LOG_ERROR,
                    "damaged AVI: %d damaged stretches skipped, %d bytes in all\n",
                    damaged_stretches, damaged_bytes);
    if (damaged_sizes)
        AvLogFormat(nullptr, AV_LOG_ERROR,
                    "damaged AVI: %d chunk sizes damaged, each chunk taken up to the next\n",
                    damaged_sizes);
}

} // namespace

void BuildAviIndex(AVIOContext& pb, TAviFile& file) {
    const bool indexed =
        (file.is_odml && ReadOdmlIndexes(pb, file)) || (!file.idx1.empty() && ReadIdx1(pb, file));
    if (!indexed) {
        ScanMovi(pb, file, file.movi_first_chunk);
        return;
    }
    LeaveOutForeignChunks(pb, file);
    // A cut file loses the indexes of its last part: the chunks after the last indexed
    // payload are still there to be found.
    if (!file.is_truncated) return;
    std::int64_t indexed_end = 0;
    for (const TAviStream& stream : file.streams)
        if (!stream.entries.empty())
            indexed_end =
                std::max(indexed_end, stream.entries.back().file_ofs + stream.entries.back().size);
    ScanMovi(pb, file, indexed_end + (indexed_end & 1));
}

} // namespace pelvor
