// The sample tables of a movie box's tracks, found by walking its boxes in memory: every
// size and offset checked against the box around it. A table box whose size is 0 or leads
// out of its parent (which would swallow the tables after it) is taken up to the end its own
// count gives, when a box or its parent's end follows there; any other box whose size leads
// out is bounded by its parent, as FFmpeg's reader bounds it. Then each table's count is held
// to what its box holds. The same walk finds the headers and edit lists the time tables are
// read from (mp4_time_tables.h): the movie box is walked once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/demux/mp4/mp4_patches.h"

namespace pelvor {

struct TMp4MovieBytes {
    std::int64_t at; // in the file
    std::vector<std::uint8_t> bytes;

    std::uint32_t Be32(std::size_t offset) const {
        return offset + 4 <= bytes.size() ? LoadBE32(&bytes[offset]) : 0;
    }
    std::uint64_t Be64(std::size_t offset) const {
        return offset + 8 <= bytes.size() ? LoadBE64(&bytes[offset]) : 0;
    }
    // Writes the value into the bytes and records it for the file's view.
    void Set32(std::size_t offset, std::uint32_t value, TMp4Patches& patches);
    void Set64(std::size_t offset, std::uint64_t value, TMp4Patches& patches);
};

// A table box found in a track; `shape` null when the track has none.
struct TMp4Table {
    struct Shape {
        std::uint32_t type;
        std::size_t count_at; // from the box's start
        std::size_t fixed;    // the bytes before the entries
        std::size_t entry;
    };
    const Shape* shape = nullptr;
    std::size_t at = 0; // in the movie's bytes
    std::size_t size = 0;

    bool found() const { return shape != nullptr; }
    // The entries the box holds (a sample size table with one size for all holds none).
    std::uint64_t Capacity(const TMp4MovieBytes& movie) const;
    std::uint32_t Count(const TMp4MovieBytes& movie) const {
        return movie.Be32(at + shape->count_at);
    }
    std::size_t Entry(std::uint64_t index) const {
        return at + shape->fixed + std::size_t(index) * shape->entry;
    }
};

// A box other than a table, in the movie's bytes; `size` 0 when none was found.
struct TMp4Box {
    std::size_t at = 0;
    std::size_t size = 0; // bounded by the parent
    std::size_t header = 0;

    bool found() const { return size != 0; }
    std::size_t body() const { return at + header; }
};

struct TMp4TrackTables {
    int track; // the track's place in the movie: its stream index
    TMp4Table sizes, offsets, chunk_runs, durations, composition, sync;
    TMp4Box header, media_header, edit_list; // tkhd, mdhd, elst: the first of each
    TMp4Box sample_descriptions;             // stsd: what a lost sample reads as
};

struct TMp4MovieTables {
    TMp4Box header; // mvhd
    std::vector<TMp4TrackTables> tracks;
};

// Finds every track's tables, repairing their box sizes and counts.
TMp4MovieTables ReadMp4TrackTables(TMp4MovieBytes& movie, TMp4Patches& patches);

// The uniform sample size of a sample size table, 0 when each sample has its own.
std::uint32_t Mp4UniformSampleSize(const TMp4MovieBytes& movie, const TMp4Table& sizes);

} // namespace pelvor
