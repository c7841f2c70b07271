/*
 * Tells chunk boundaries by known ids rather than by the enclosing size. The header search tests
 * every byte offset, since damage leaves no alignment to rely on, while the movi walk hops from
 * chunk to chunk by their own sizes. Both share pb, whose position they move and do not restore.
 */
#include "media/demux/avi/avi_chunk_extent.h"

#include <algorithm>
#include <vector>

extern "C" {
#include <libavutil/macros.h>
}

#include "foundation/byte_order.h"
#include "media/bits/riff_metadata_tags.h"
#include "media/demux/avi/avi_file.h"

namespace pelvor {
namespace {

constexpr std::uint32_t kHeaderChunkIds[] = {
    MKTAG('L', 'I', 'S', 'T'), MKTAG('J', 'U', 'N', 'K'), MKTAG('a', 'v', 'i', 'h'),
    MKTAG('s', 't', 'r', 'h'), MKTAG('s', 't', 'r', 'f'), MKTAG('s', 't', 'r', 'd'),
    MKTAG('s', 't', 'r', 'n'), MKTAG('i', 'n', 'd', 'x'), MKTAG('v', 'p', 'r', 'p'),
    MKTAG('d', 'm', 'l', 'h'), MKTAG('i', 'd', 'x', '1'),
};

constexpr std::uint32_t kRecordList = MKTAG('r', 'e', 'c', ' ');

bool IsHeaderChunkId(std::uint32_t fcc) {
    Triff_metadata_entry info{};
    return std::find(std::begin(kHeaderChunkIds), std::end(kHeaderChunkIds), fcc) !=
               std::end(kHeaderChunkIds) ||
           RiffMetadataEntry(fcc, info);
}

// Chunks a movi list holds: stream data, OpenDML standard indexes ("ix00") and padding;
// "rec " lists group them.
bool BelongsToMovi(std::uint32_t fcc) {
    // The mask keeps the id's first two bytes, so "ix01" matches as well as "ix00".
    return AviChunkStream(fcc) >= 0 || (fcc & 0xFFFF) == MKTAG('i', 'x', 0, 0) ||
           fcc == MKTAG('J', 'U', 'N', 'K');
}

} // namespace

std::int64_t NextAviHeaderChunk(AVIOContext& pb, std::int64_t from, std::int64_t bound) {
    constexpr std::int64_t kPiece = 1 << 16;
    std::vector<std::uint8_t> bytes;
    for (std::int64_t start = from; start + 8 <= bound; start += kPiece) {
        // Seven extra bytes let an id and size that straddle two pieces be seen whole: offset
        // 65535 needs bytes up to 65542.
        bytes.resize(std::size_t(std::min<std::int64_t>(kPiece + 7, bound - start)));
        if (avio_seek(&pb, start, SEEK_SET) != start ||
            avio_read(&pb, bytes.data(), int(bytes.size())) != int(bytes.size()))
            return bound;
        for (std::size_t i = 0; i + 8 <= bytes.size(); ++i) {
            const std::int64_t position = start + std::int64_t(i);
            // An id met by chance inside data is mostly rejected here, as its size would run past
            // the bound.
            if (IsHeaderChunkId(LoadLE32(&bytes[i])) &&
                position + 8 + std::int64_t(LoadLE32(&bytes[i + 4])) <= bound)
                return position;
        }
    }
    return bound;
}

bool AviHeaderChunkAt(AVIOContext& pb, std::int64_t position, std::int64_t file_size) {
    return position + 8 <= file_size && avio_seek(&pb, position, SEEK_SET) == position &&
           IsHeaderChunkId(avio_rl32(&pb)) && !avio_feof(&pb);
}

std::int64_t AviMoviEndFromChunks(AVIOContext& pb, std::int64_t first, std::int64_t file_size) {
    std::int64_t position = first;
    while (position + 8 <= file_size && avio_seek(&pb, position, SEEK_SET) == position) {
        const std::uint32_t fcc = avio_rl32(&pb);
        const std::uint32_t size = avio_rl32(&pb);
        const bool record = fcc == MKTAG('L', 'I', 'S', 'T') && avio_rl32(&pb) == kRecordList;
        // A foreign chunk's own start is the end of the list.
        if (avio_feof(&pb) || !(record || BelongsToMovi(fcc))) return position;
        // A "rec " list is entered, not skipped, so its size is never used. Other chunks are
        // padded to even length: size 5 advances 14 bytes.
        position += record ? 12 : 8 + std::int64_t(size) + (size & 1);
    }
    // The last chunk's size may reach past the file.
    return std::min(position, file_size);
}

} // namespace pelvor
