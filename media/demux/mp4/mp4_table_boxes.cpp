#include "media/demux/mp4/mp4_table_boxes.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "foundation/format.h"

namespace pelvor {

namespace {

using TTableShape = TMp4Table::Shape;

constexpr std::uint32_t kSampleSizes = Mp4BoxType("stsz");
constexpr std::uint32_t kChunkOffsets = Mp4BoxType("stco");
constexpr std::uint32_t kChunkOffsets64 = Mp4BoxType("co64");
constexpr std::uint32_t kChunkRuns = Mp4BoxType("stsc");
constexpr std::uint32_t kSampleDurations = Mp4BoxType("stts");
constexpr std::uint32_t kCompositionOffsets = Mp4BoxType("ctts");
constexpr std::uint32_t kTrack = Mp4BoxType("trak");
constexpr std::uint32_t kSampleTable = Mp4BoxType("stbl");
constexpr std::uint32_t kSampleDescriptions = Mp4BoxType("stsd");
constexpr std::uint32_t kSyncSamples = Mp4BoxType("stss");

constexpr TTableShape kTableShapes[] = {
    {kSampleDurations, 12, 16, 8}, {kCompositionOffsets, 12, 16, 8}, {kChunkRuns, 12, 16, 12},
    {kSyncSamples, 12, 16, 4},     {kChunkOffsets, 12, 16, 4},       {kChunkOffsets64, 12, 16, 8},
    {kSampleSizes, 16, 20, 4},
};

// The boxes on the way from the movie box to the sample tables and edit lists.
constexpr std::uint32_t kTableContainers[] = {kTrack, Mp4BoxType("mdia"), Mp4BoxType("minf"),
                                              Mp4BoxType("edts")};

// How deep boxes nest before the walk goes no further in: FFmpeg's reader refuses deeper
// ones, and the walk's recursion stays this shallow whatever the file holds.
constexpr int kDeepestContainer = 10;

// The headers and edit lists read for the time tables, and where each is kept.
constexpr std::pair<std::uint32_t, TMp4Box TMp4TrackTables::*> kTrackBoxes[] = {
    {Mp4BoxType("tkhd"), &TMp4TrackTables::header},
    {Mp4BoxType("mdhd"), &TMp4TrackTables::media_header},
    {Mp4BoxType("elst"), &TMp4TrackTables::edit_list},
};
constexpr std::uint32_t kMovieHeader = Mp4BoxType("mvhd");

// The tables whose counts only their own box bounds: FFmpeg's reader takes a count as it finds
// it, reads the boxes after the table as its entries and loses the track, or sizes its arrays
// by a count of 2^28 that a few bytes claim. Sample sizes and chunk offsets are bounded with
// what the other tables need (BoundCounts).
constexpr std::pair<TMp4Table TMp4TrackTables::*, const char*> kTablesBoundByTheirBox[] = {
    {&TMp4TrackTables::durations, "sample durations"},
    {&TMp4TrackTables::composition, "composition offsets"},
    {&TMp4TrackTables::chunk_runs, "sample-to-chunk runs"},
    {&TMp4TrackTables::sync, "sync samples"},
};

const TTableShape* TableShape(std::uint32_t type) {
    for (const TTableShape& shape : kTableShapes)
        if (shape.type == type) return &shape;
    return nullptr;
}

struct TChildBox {
    std::size_t at;
    std::size_t size; // bounded by the parent
    std::size_t header;
    std::uint32_t type;
};

class TTableWalk {
public:
    TTableWalk(TMp4MovieBytes& movie, TMp4Patches& patches) : FMovie(movie), FPatches(patches) {}

    TMp4MovieTables Walk() {
        const std::size_t header = FMovie.Be32(0) == 1 ? 16 : 8;
        WalkContainer(header, FMovie.bytes.size(), 1);
        for (TMp4TrackTables& tables : FTables.tracks)
            BoundCounts(tables);
        return std::move(FTables);
    }

private:
    // Calls `visit` with each box from `begin` to `end`.
    template <typename Visit> void ForEachChild(std::size_t begin, std::size_t end, Visit visit) {
        for (std::size_t at = begin; at + 8 <= end;) {
            TChildBox box{at, FMovie.Be32(at), 8, FMovie.Be32(at + 4)};
            const std::uint32_t size32 = FMovie.Be32(at);
            std::uint64_t size = size32;
            if (size32 == 1) {
                if (at + 16 > end) return;
                size = FMovie.Be64(at + 8);
                box.header = 16;
            }
            if (size32 == 0 || size < box.header || size > end - at)
                size = BoundChildSize(box, size32, size, end);
            box.size = std::size_t(size);
            visit(box);
            at += box.size;
        }
    }

    void WalkContainer(std::size_t begin, std::size_t end, int depth) {
        ForEachChild(begin, end, [&](const TChildBox& box) {
            if (box.type == kTrack) FTables.tracks.emplace_back().track = ++FTrack;
            if (box.type == kMovieHeader) KeepFirst(FTables.header, box);
            if (!FTables.tracks.empty()) KeepTrackBox(FTables.tracks.back(), box);
            if (depth < kDeepestContainer &&
                std::ranges::find(kTableContainers, box.type) != std::end(kTableContainers))
                WalkContainer(box.at + box.header, box.at + box.size, depth + 1);
            if (box.type == kSampleTable && !FTables.tracks.empty())
                ReadSampleTable(box, FTables.tracks.back());
        });
    }

    static void KeepFirst(TMp4Box& kept, const TChildBox& box) {
        if (!kept.found()) kept = {box.at, box.size, box.header};
    }

    static void KeepTrackBox(TMp4TrackTables& tables, const TChildBox& box) {
        for (const auto& [type, member] : kTrackBoxes)
            if (box.type == type) KeepFirst(tables.*member, box);
    }

    void ReadSampleTable(const TChildBox& table_box, TMp4TrackTables& tables) {
        ForEachChild(table_box.at + table_box.header, table_box.at + table_box.size,
                     [&](const TChildBox& box) {
                         if (box.type == kSampleDescriptions)
                             KeepFirst(tables.sample_descriptions, box);
                         const TTableShape* shape = TableShape(box.type);
                         if (!shape || box.size < shape->fixed) return;
                         const TMp4Table table{shape, box.at, box.size};
                         if (box.type == kSampleSizes) tables.sizes = table;
                         if (box.type == kChunkOffsets || box.type == kChunkOffsets64)
                             tables.offsets = table;
                         if (box.type == kChunkRuns) tables.chunk_runs = table;
                         if (box.type == kSampleDurations) tables.durations = table;
                         if (box.type == kCompositionOffsets) tables.composition = table;
                         if (box.type == kSyncSamples) tables.sync = table;
                     });
    }

    // The length a table box's own count gives it, or 0 when that does not fit.
    std::uint64_t CountedLength(const TTableShape& shape, std::size_t at, std::size_t end) const {
        if (end - at < shape.fixed) return 0;
        const TMp4Table table{&shape, at, end - at};
        const bool uniform = shape.type == kSampleSizes && Mp4UniformSampleSize(FMovie, table);
        const std::uint64_t length =
            shape.fixed + (uniform ? 0 : std::uint64_t(table.Count(FMovie)) * shape.entry);
        return length <= end - at ? length : 0;
    }

    // A box, or the parent's end, follows at `at`.
    bool BoxOrEndAt(std::size_t at, std::size_t end) const {
        if (at == end) return true;
        if (at + 8 > end) return false;
        const std::uint32_t size = FMovie.Be32(at);
        return PlausibleMp4BoxType(FMovie.Be32(at + 4)) && size >= 8 && size <= end - at;
    }

    // A size of 0 or one leading out of the parent: a table box is taken up to the end its
    // count gives, when that is where the next box starts; any other box, or a table whose
    // count does not agree, is bounded by the parent.
    std::uint64_t BoundChildSize(const TChildBox& box, std::uint32_t size32, std::uint64_t size,
                                 std::size_t end) {
        const TTableShape* shape = TableShape(box.type);
        const std::uint64_t counted = shape ? CountedLength(*shape, box.at, end) : 0;
        if (!counted || box.header != 8 || !BoxOrEndAt(box.at + counted, end)) return end - box.at;
        FMovie.Set32(box.at, std::uint32_t(counted), FPatches);
        FPatches.Say("Damaged box size in the MP4 index: box %s of stream %d claims %s; taken up "
                     "to the next box, %u bytes",
                     Mp4BoxTypeText(box.type), FTrack,
                     size32 == 0 ? std::string("the rest of its parent") : Format("%u bytes", size),
                     counted);
        return counted;
    }

    // The samples the track's durations count, capped at what any table could hold.
    std::uint64_t TimedSamples(const TMp4Table& durations) const {
        if (!durations.found()) return 0;
        const std::uint64_t entries =
            std::min<std::uint64_t>(durations.Count(FMovie), durations.Capacity(FMovie));
        std::uint64_t samples = 0;
        for (std::uint64_t i = 0; i < entries; ++i)
            samples += FMovie.Be32(durations.Entry(i));
        return samples;
    }

    // The chunks the track's runs spread `samples` over (0 when the runs make no sense).
    std::uint64_t ChunksHolding(const TMp4Table& runs, std::uint64_t samples) const {
        if (!runs.found()) return 0;
        const std::uint64_t entries =
            std::min<std::uint64_t>(runs.Count(FMovie), runs.Capacity(FMovie));
        std::uint64_t chunks = 0;
        for (std::uint64_t i = 0; i < entries && samples > 0; ++i) {
            const std::uint64_t first = FMovie.Be32(runs.Entry(i));
            const std::uint64_t per_chunk = FMovie.Be32(runs.Entry(i) + 4);
            const std::uint64_t next = i + 1 < entries ? FMovie.Be32(runs.Entry(i + 1))
                                                       : std::numeric_limits<std::uint64_t>::max();
            if (first <= chunks || next <= first || per_chunk == 0) return 0;
            const std::uint64_t taken =
                std::min(next - first, (samples + per_chunk - 1) / per_chunk);
            chunks = first - 1 + taken;
            samples -= std::min(samples, taken * per_chunk);
        }
        return chunks;
    }

    // A count past what its box holds is bounded by it; one short of what the track's other
    // tables need, while its box holds more, is taken up to that.
    void BoundCount(const TMp4Table& table, std::uint64_t needed, const char* what, int track) {
        const std::uint32_t count = table.Count(FMovie);
        const std::uint64_t capacity = table.Capacity(FMovie);
        std::uint64_t bounded = count;
        if (count > capacity) bounded = capacity;
        if (count < needed && capacity > count) bounded = std::min(capacity, needed);
        if (bounded == count) return;
        FMovie.Set32(table.at + table.shape->count_at, std::uint32_t(bounded), FPatches);
        FPatches.Say("Damaged %s in the MP4 index: stream %d's table counts %u entries and its "
                     "box holds %u; %u taken",
                     what, track, count, capacity, bounded);
    }

    void BoundCounts(const TMp4TrackTables& tables) {
        for (const auto& [member, what] : kTablesBoundByTheirBox)
            if ((tables.*member).found()) BoundCount(tables.*member, 0, what, tables.track);
        std::uint64_t samples = 0;
        if (tables.sizes.found()) {
            const bool uniform = Mp4UniformSampleSize(FMovie, tables.sizes) != 0;
            if (!uniform)
                BoundCount(tables.sizes, TimedSamples(tables.durations), "sample sizes",
                           tables.track);
            samples = tables.sizes.Count(FMovie);
        }
        if (tables.offsets.found())
            BoundCount(tables.offsets, ChunksHolding(tables.chunk_runs, samples), "chunk offsets",
                       tables.track);
    }

    TMp4MovieBytes& FMovie;
    TMp4Patches& FPatches;
    TMp4MovieTables FTables;
    int FTrack = -1;
};

} // namespace

bool PlausibleMp4BoxType(std::uint32_t type) {
    for (int shift = 0; shift < 32; shift += 8) {
        const auto c = static_cast<unsigned char>(type >> shift);
        const bool plausible = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                               (c >= '0' && c <= '9') || c == ' ' || c == 0xA9;
        if (!plausible) return false;
    }
    return true;
}

std::string Mp4BoxTypeText(std::uint32_t type) {
    std::string text(4, ' ');
    StoreBE32(reinterpret_cast<std::uint8_t*>(text.data()), type);
    return text;
}

void TMp4MovieBytes::Set32(std::size_t offset, std::uint32_t value, TMp4Patches& patches) {
    if (offset + 4 > bytes.size()) return;
    StoreBE32(&bytes[offset], value);
    patches.Put32(at + std::int64_t(offset), value);
}

void TMp4MovieBytes::Set64(std::size_t offset, std::uint64_t value, TMp4Patches& patches) {
    if (offset + 8 > bytes.size()) return;
    StoreBE64(&bytes[offset], value);
    patches.Put64(at + std::int64_t(offset), value);
}

std::uint64_t TMp4Table::Capacity(const TMp4MovieBytes& movie) const {
    if (!found() || size < shape->fixed) return 0;
    if (shape->type == kSampleSizes && Mp4UniformSampleSize(movie, *this)) return 0;
    return (size - shape->fixed) / shape->entry;
}

std::uint32_t Mp4UniformSampleSize(const TMp4MovieBytes& movie, const TMp4Table& sizes) {
    return movie.Be32(sizes.at + 12);
}

TMp4MovieTables ReadMp4TrackTables(TMp4MovieBytes& movie, TMp4Patches& patches) {
    return TTableWalk(movie, patches).Walk();
}

} // namespace pelvor
