// The repaired fields of a damaged MP4 index: big-endian values written over the file's bytes
// in a patched view (byte_patched_stream.h), never into the file, the stretches the view
// adds after the file's end for data the file lost, and the lines that say each repair.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/byte_order.h"
#include "foundation/format.h"

namespace pelvor {

// Bytes a lost chunk's samples read as after the file's end, each its track's silence.
struct TMp4TailFill {
    std::int64_t length;
    std::uint8_t fill;
};

// Repaired bytes by where each stretch of them starts; stretches neither overlap nor touch,
// so they hold no more bytes than were repaired (a lost chunk's run of sample sizes is one).
using TMp4PatchRanges = std::map<std::int64_t, std::vector<std::uint8_t>>;

struct TMp4Patches {
    TMp4PatchRanges ranges;
    std::vector<TMp4TailFill> tail;
    std::int64_t tail_length = 0; // of all its stretches
    // Said by whoever opens the view: a file read a second time says nothing again.
    std::vector<std::string> said;

    void Put32(std::int64_t at, std::uint32_t value) { Put(at, value, 4); }
    void Put64(std::int64_t at, std::uint64_t value) { Put(at, value, 8); }
    bool empty() const { return ranges.empty() && tail.empty(); }
    // The bytes the ranges hold.
    std::int64_t patched_bytes() const;
    void AddTail(std::int64_t length, std::uint8_t fill) {
        if (!tail.empty() && tail.back().fill == fill)
            tail.back().length += length;
        else
            tail.push_back({.length = length, .fill = fill});
        tail_length += length;
    }
    template <typename... Args> void Say(std::string_view pattern, const Args&... args) {
        said.push_back(Format(pattern, args...));
    }

private:
    void Put(std::int64_t at, std::uint64_t value, int width);
    // The range holding `at` or ending just before it, grown or made to hold [at, end): where
    // its byte `at` lies.
    std::uint8_t* RangeCovering(std::int64_t at, std::int64_t end);
};

// A four-character box type as a number, for comparisons and tables.
constexpr std::uint32_t Mp4BoxType(const char (&name)[5]) {
    return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
           std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint32_t(std::uint8_t(name[3]));
}

// A box type as its four characters, for what is said of a box.
std::string Mp4BoxTypeText(std::uint32_t type);

// Whether four bytes can name a box: letters, digits, spaces and the copyright sign writers
// start user-data boxes with.
bool PlausibleMp4BoxType(std::uint32_t type);

} // namespace pelvor
