/*
 * Turns the boxes already located in an MP4 movie into plain clocks, runs and edits, changing no
 * bytes and reporting no errors. The movie clock is read first, then each track's identity, clock
 * and tables. A missing box leaves zeros or an empty list, and counts are cut to the bytes
 * present, so callers judge damage from the values alone.
 */
#include "media/demux/mp4/mp4_time_tables.h"

#include <algorithm>
#include <span>

#include "foundation/byte_order.h"

namespace pelvor {
namespace {

// The body of a box the walk found, held to the movie's bytes.
ByteReader BodyReader(const TMp4MovieBytes& movie, const TMp4Box& box) {
    const std::size_t end = std::min(box.at + box.size, movie.bytes.size());
    // A body starting past the cut end becomes empty; without this clamp, end - begin would wrap
    // around to a huge length.
    const std::size_t begin = std::min(box.body(), end);
    return ByteReader(std::span(movie.bytes).subspan(begin, end - begin));
}

// A full box's version, and the reader past its flags.
int Version(ByteReader& reader) {
    const int version = reader.U8();
    reader.Skip(3);
    return version;
}

// Time scale and duration of an mvhd or mdhd box.
void ReadClock(const TMp4MovieBytes& movie, const TMp4Box& box, std::uint32_t& time_scale,
               std::uint64_t& duration) {
    if (!box.found()) return;
    ByteReader reader = BodyReader(movie, box);
    const bool wide = Version(reader) == 1;
    // Version 1 stores both times in 64 bits, version 0 in 32.
    reader.Skip(wide ? 16 : 8); // creation and modification times
    time_scale = reader.BE32();
    duration = wide ? reader.BE64() : reader.BE32();
    // A cut box yields zeros rather than half a clock; the check takes a zero time scale as no
    // agreement between track and movie.
    if (!reader.ok()) time_scale = 0, duration = 0;
}

// The entries of an stts or ctts table its box holds.
std::vector<TMp4Run> ReadRuns(const TMp4MovieBytes& movie, const TMp4Table& table) {
    std::vector<TMp4Run> runs;
    if (!table.found()) return runs;
    const std::uint64_t fit = std::min<std::uint64_t>(table.Count(movie), table.Capacity(movie));
    runs.reserve(std::size_t(fit));
    for (std::uint64_t i = 0; i < fit; ++i)
        runs.push_back({movie.Be32(table.Entry(i)), std::int64_t(movie.Be32(table.Entry(i) + 4))});
    return runs;
}

// ctts offsets signed as version 1 tells, and as writers of version 0 mean them.
std::vector<TMp4Run> ReadOffsets(const TMp4MovieBytes& movie, const TMp4Table& table) {
    std::vector<TMp4Run> runs = ReadRuns(movie, table);
    for (TMp4Run& run : runs)
        run.value = std::int32_t(std::uint32_t(run.value));
    return runs;
}

std::vector<TMp4Edit> ReadEdits(const TMp4MovieBytes& movie, const TMp4Box& box) {
    std::vector<TMp4Edit> edits;
    if (!box.found()) return edits;
    ByteReader reader = BodyReader(movie, box);
    const bool wide = Version(reader) == 1;
    const std::uint32_t declared = reader.BE32();
    const std::size_t entry = wide ? 20 : 12;
    // Only whole entries count: 5 declared with 30 bytes left at 12 bytes each gives 2.
    // Remaining() must be asked after the count is read.
    const std::size_t fit = std::min<std::size_t>(declared, reader.Remaining() / entry);
    for (std::size_t i = 0; i < fit; ++i) {
        const std::uint64_t duration = wide ? reader.BE64() : reader.BE32();
        // The narrow time is sign-extended, so 0xFFFFFFFF becomes -1, the empty edit.
        const std::int64_t media_time =
            wide ? std::int64_t(reader.BE64()) : std::int32_t(reader.BE32());
        reader.Skip(4); // rate
        edits.push_back({duration, media_time});
    }
    return edits;
}

TMp4Track ReadTrack(const TMp4MovieBytes& movie, const TMp4TrackTables& tables) {
    TMp4Track track;
    // Mends are keyed by this place, not by the id.
    track.place = tables.track;
    if (tables.header.found()) {
        ByteReader reader = BodyReader(movie, tables.header);
        reader.Skip(Version(reader) == 1 ? 16 : 8);
        track.id = reader.BE32();
    }
    ReadClock(movie, tables.media_header, track.time_scale, track.duration);
    track.durations = ReadRuns(movie, tables.durations);
    track.offsets = ReadOffsets(movie, tables.composition);
    track.edits = ReadEdits(movie, tables.edit_list);
    return track;
}

} // namespace

TMp4Movie ReadMp4TimeTables(const TMp4MovieBytes& movie, const TMp4MovieTables& tables) {
    TMp4Movie times;
    ReadClock(movie, tables.header, times.time_scale, times.duration);
    for (const TMp4TrackTables& track : tables.tracks)
        times.tracks.push_back(ReadTrack(movie, track));
    return times;
}

} // namespace pelvor
