// The time tables of an MP4 (QuickTime) movie as its movie box states them: each track's
// media clock, sample durations, composition offsets and edit list, read from the boxes the
// index check's walk found (mp4_table_boxes.h). FFmpeg's reader applies these tables as it
// finds them; reading them here lets the check tell a damaged table from a healthy one
// before FFmpeg opens the file. Every count is held to the bytes that hold it: a table cut
// short keeps what it holds.
#pragma once

#include <cstdint>
#include <vector>

#include "media/demux/mp4/mp4_table_boxes.h"

namespace pelvor {

struct TMp4Run {
    std::uint32_t count;
    std::int64_t value; // a sample duration, or a composition offset
};

struct TMp4Edit {
    std::uint64_t duration;  // movie ticks
    std::int64_t media_time; // media ticks; -1: an empty edit
};

struct TMp4Track {
    int place = 0; // the track's place in the movie: its stream index
    std::uint32_t id = 0;
    std::uint32_t time_scale = 0;
    std::uint64_t duration = 0; // media ticks
    std::vector<TMp4Run> durations;
    std::vector<TMp4Run> offsets;
    std::vector<TMp4Edit> edits;
};

struct TMp4Movie {
    std::uint32_t time_scale = 0;
    std::uint64_t duration = 0;
    std::vector<TMp4Track> tracks;
};

TMp4Movie ReadMp4TimeTables(const TMp4MovieBytes& movie, const TMp4MovieTables& tables);

} // namespace pelvor
