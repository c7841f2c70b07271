#include <algorithm>

#include "foundation/byte_order.h"
#include "media/demux/avi/avi_file.h"

namespace pelvor {

namespace {

constexpr std::uint32_t kIdx1NoTime = 0x100;
constexpr std::uint32_t kIdx1Keyframe = 0x10;
constexpr std::uint32_t kStdIndexHeader = 32;
constexpr std::uint32_t kOdmlNotKey = 0x80000000u;
constexpr std::size_t kEntriesPerRead = 8192;

void ClearEntries(TAviFile& file) {
    for (TAviStream& stream : file.streams)
        stream.entries.clear();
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

bool ReadIdx1(AVIOContext& pb, TAviFile& file) {
    std::int64_t base = -1;
    std::int64_t previous_end = 0;
    for (TAviFile::TIdx1Entry entry : file.idx1) {
        if ((entry.flags & kIdx1NoTime) || entry.id == MKTAG('r', 'e', 'c', ' ') ||
            entry.id == MKTAG('L', 'I', 'S', 'T'))
            continue;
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

// Every chunk of the movi lists from `position` (a chunk header) to the end of the file.
void ScanMovi(AVIOContext& pb, TAviFile& file, std::int64_t position) {
    TChunkHeader chunk;
    while (position + 8 <= file.file_size && ReadChunkHeader(pb, position, chunk)) {
        if (chunk.fcc == 0 && chunk.size == 0) {
            file.is_truncated = true;
            return;
        }
        if (chunk.fcc == MKTAG('L', 'I', 'S', 'T') || chunk.fcc == MKTAG('R', 'I', 'F', 'F')) {
            position += 12;
            continue;
        }
        const std::int64_t payload = position + 8;
        const int stream = AviChunkStream(chunk.fcc);
        if (stream >= 0 && std::size_t(stream) < file.streams.size()) {
            // The file may end inside the chunk: the packet is what is left of it.
            TAviStream& owner = file.streams[std::size_t(stream)];
            std::int64_t size = chunk.size;
            if (payload + size > file.file_size) {
                file.is_truncated = true;
                size = std::max<std::int64_t>(file.file_size - payload, 0);
            }
            owner.add_packet(payload, std::uint32_t(size), true, stream);
        }
        position = payload + chunk.size + (chunk.size & 1);
    }
}

} // namespace

void BuildAviIndex(AVIOContext& pb, TAviFile& file) {
    const bool indexed =
        (file.is_odml && ReadOdmlIndexes(pb, file)) || (!file.idx1.empty() && ReadIdx1(pb, file));
    if (!indexed) {
        ScanMovi(pb, file, file.movi_first_chunk);
        return;
    }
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
