// An index entry gives its stream only what the chunk it names holds for that stream, once
// (a chunk its stream named before was dropped as the index was read). The payloads of a
// healthy index never overlap (each chunk belongs to one stream), so the chunk headers are
// read only where they do: a hostile index pointing every sound entry at one large picture
// chunk would otherwise hand that chunk out once per entry.
#include <algorithm>
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "media/demux/avi/avi_file.h"
#include "media/ffmpeg_log.h"

namespace pelvor {

namespace {

struct TPayloadRef {
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::uint16_t stream = 0;
    std::size_t entry = 0;
};

struct TChunkFound {
    int stream = -1; // the stream its id names; -1 when it names none (damaged)
    std::uint32_t size = 0;
};

struct TForeignCounts {
    int left_out = 0;
    int bounded = 0;
    int repeated = 0;
};

// The chunk header before the payload at `payload`, read once a position.
class TChunkHeaders {
public:
    TChunkHeaders(AVIOContext& pb, const TAviFile& file) : FPb(pb), FFile(file) {}

    const TChunkFound& At(std::int64_t payload) {
        const auto [found, added] = FRead.try_emplace(payload);
        if (added && payload >= 8 && avio_seek(&FPb, payload - 8, SEEK_SET) == payload - 8) {
            const std::uint32_t id = avio_rl32(&FPb);
            const std::uint32_t size = avio_rl32(&FPb);
            const int stream = AviChunkStream(id);
            if (!avio_feof(&FPb) && stream >= 0 && std::size_t(stream) < FFile.streams.size())
                found->second = {stream, size};
        }
        return found->second;
    }

private:
    AVIOContext& FPb;
    const TAviFile& FFile;
    std::map<std::int64_t, TChunkFound> FRead;
};

// Inside one run of overlapping payloads: an entry whose chunk names another stream is left
// out, as is one whose chunk header is damaged where another entry's chunk proves its place;
// one whose chunk names its stream is bounded by the chunk's size.
void SettleOverlap(TAviFile& file, TChunkHeaders& headers, const TPayloadRef* first,
                   const TPayloadRef* last, std::vector<TForeignCounts>& counts) {
    bool some_proven = false;
    for (const TPayloadRef* ref = first; ref != last; ++ref)
        some_proven |= headers.At(ref->start).stream == ref->stream;
    for (const TPayloadRef* ref = first; ref != last; ++ref) {
        TAviIndexEntry& entry = file.streams[ref->stream].entries[ref->entry];
        const TChunkFound& chunk = headers.At(ref->start);
        if (chunk.stream != ref->stream && (chunk.stream >= 0 || some_proven)) {
            entry.size = 0;
            entry.empty = true;
            // The entries dropped for naming the chunk again named another stream's chunk too.
            const int repeats = file.streams[ref->stream].repeats_of(ref->start);
            counts[ref->stream].left_out += 1 + repeats;
            counts[ref->stream].repeated -= repeats;
        } else if (chunk.stream == ref->stream && chunk.size < entry.size) {
            entry.size = chunk.size;
            ++counts[ref->stream].bounded;
        }
    }
}

// Said once a stream, by its number among FFmpeg's streams; a stream left without one (its
// format unread) delivers nothing and says nothing.
void SayForeignEntries(const TAviFile& file, const std::vector<TForeignCounts>& counts) {
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const AVStream* st = file.streams[i].st;
        if (!st) continue;
        if (counts[i].left_out)
            AvLogFormat(nullptr, AV_LOG_ERROR,
                        "Damaged index of AVI stream %d: %d entries name chunks of another "
                        "stream; left out\n",
                        st->index, counts[i].left_out);
        if (counts[i].bounded)
            AvLogFormat(nullptr, AV_LOG_ERROR,
                        "Damaged index of AVI stream %d: %d entries claim more than their "
                        "chunk holds; bounded by it\n",
                        st->index, counts[i].bounded);
        if (counts[i].repeated)
            AvLogFormat(nullptr, AV_LOG_ERROR,
                        "Damaged index of AVI stream %d: %d entries name a chunk named before; "
                        "left out\n",
                        st->index, counts[i].repeated);
    }
}

} // namespace

void LeaveOutForeignChunks(AVIOContext& pb, TAviFile& file) {
    std::vector<TPayloadRef> refs;
    for (std::size_t stream = 0; stream < file.streams.size(); ++stream) {
        const std::vector<TAviIndexEntry>& entries = file.streams[stream].entries;
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].size)
                refs.push_back({entries[i].file_ofs, entries[i].file_ofs + entries[i].size,
                                std::uint16_t(stream), i});
    }
    std::sort(refs.begin(), refs.end(), [](const TPayloadRef& a, const TPayloadRef& b) {
        return std::tie(a.start, a.stream, a.entry) < std::tie(b.start, b.stream, b.entry);
    });
    TChunkHeaders headers(pb, file);
    std::vector<TForeignCounts> counts(file.streams.size());
    for (std::size_t stream = 0; stream < file.streams.size(); ++stream)
        counts[stream].repeated = file.streams[stream].repeated_entries();
    for (std::size_t first = 0; first < refs.size();) {
        std::size_t last = first + 1;
        std::int64_t reach = refs[first].end;
        for (; last < refs.size() && refs[last].start < reach; ++last)
            reach = std::max(reach, refs[last].end);
        if (last - first > 1)
            SettleOverlap(file, headers, refs.data() + first, refs.data() + last, counts);
        first = last;
    }
    SayForeignEntries(file, counts);
}

} // namespace pelvor
