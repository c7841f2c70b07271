// The time tables of an MP4 (QuickTime) movie read from its movie box, read-only: each
// track's media clock, sample durations, composition offsets and edit list, as the file
// states them. FFmpeg's reader applies these tables as it finds them; reading them here
// lets the input tell a damaged table from a healthy one before any packet is read. Every
// count and size is held to the bytes that hold it: a table cut short keeps what it holds.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace pelvor {

class TStream;

struct TMp4Run {
    std::uint32_t count;
    std::int64_t value; // a sample duration, or a composition offset
};

struct TMp4Edit {
    std::uint64_t duration;  // movie ticks
    std::int64_t media_time; // media ticks; -1: an empty edit
};

struct TMp4Track {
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

// The movie box's tables; none when the stream holds no readable movie box.
std::optional<TMp4Movie> ReadMp4Movie(TStream& stream);

} // namespace pelvor
