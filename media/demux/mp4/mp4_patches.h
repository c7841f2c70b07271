// The repaired fields of a damaged MP4 index: big-endian values written over the file's bytes
// in a patched view (byte_patched_stream.h), never into the file, and the zero bytes the view
// adds after the file's end for data the file lost.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/byte_order.h"

namespace pelvor {

struct TMp4Patches {
    std::vector<std::pair<std::int64_t, std::uint8_t>> bytes;
    std::int64_t zero_tail = 0;

    void Put32(std::int64_t at, std::uint32_t value) { Put(at, value, 4); }
    void Put64(std::int64_t at, std::uint64_t value) { Put(at, value, 8); }
    bool empty() const { return bytes.empty() && !zero_tail; }

private:
    void Put(std::int64_t at, std::uint64_t value, int width) {
        for (int i = 0; i < width; ++i)
            bytes.emplace_back(at + i, std::uint8_t(value >> (8 * (width - 1 - i))));
    }
};

// A four-character box type as a number, for comparisons and tables.
constexpr std::uint32_t Mp4BoxType(const char (&name)[5]) {
    return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
           std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint32_t(std::uint8_t(name[3]));
}

// Whether four bytes can name a box: letters, digits, spaces and the copyright sign writers
// start user-data boxes with.
bool PlausibleMp4BoxType(std::uint32_t type);

} // namespace pelvor
