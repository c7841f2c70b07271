/*
 * Holds the storage side of the demuxer: it allocates packet buffers, keeps a stream's seek index
 * sorted and undoes the block shuffling of Sipr audio. The parsers call Start before they copy any
 * bytes, and ReorderSipr once a whole block is in.
 */
#include <utility>

#include "media/demux/real/real_file.h"

namespace pelvor {

bool TRealStorage::Start(int payload_size, int room) {
    // Zeroed memory matters: gaps left by lost data and the padding that FFmpeg's readers may run
    // into both read as zeros.
    buffer.reset(av_buffer_allocz(std::size_t(room) + std::size_t(payload_size) +
                                  AV_INPUT_BUFFER_PADDING_SIZE));
    head_room = room;
    size = payload_size;
    filled = 0;
    pts = AV_NOPTS_VALUE;
    position = -1;
    keyframe = false;
    slices.clear();
    return buffer != nullptr;
}

void TRealStream::AddIndexEntry(const TRealIndexEntry& entry) {
    // Searching from the end is quick when entries come in time order. It stops at the first entry
    // not earlier than the new one; for an equal time, only the lower file position is kept.
    auto at = index.end();
    while (at != index.begin() && (at - 1)->timestamp >= entry.timestamp)
        --at;
    if (at != index.end() && at->timestamp == entry.timestamp) {
        if (entry.position < at->position) *at = entry;
    } else
        index.insert(at, entry);
}

namespace {

// No block number appears twice, so the swaps can run in any order; unlisted blocks, such as 4,
// stay put.
constexpr std::uint8_t kSiprSwaps[38][2] = {
    {0, 63},  {1, 22},  {2, 44},  {3, 90},  {5, 81},  {7, 31},  {8, 86},  {9, 58},
    {10, 36}, {12, 68}, {13, 39}, {14, 73}, {15, 53}, {16, 69}, {17, 57}, {19, 88},
    {20, 34}, {21, 71}, {24, 46}, {25, 94}, {26, 54}, {28, 75}, {29, 50}, {32, 70},
    {33, 92}, {35, 74}, {38, 85}, {40, 56}, {42, 87}, {43, 65}, {45, 59}, {48, 79},
    {49, 93}, {51, 89}, {55, 95}, {61, 76}, {67, 83}, {77, 80}};

// A nibble at an even index is the low half of its byte.
std::uint8_t Nibble(const std::uint8_t* data, std::size_t n) {
    return (data[n >> 1] >> (4 * (n & 1))) & 0xF;
}

void SetNibble(std::uint8_t* data, std::size_t n, std::uint8_t value) {
    const int shift = 4 * int(n & 1);
    data[n >> 1] = std::uint8_t((data[n >> 1] & ~(0xF << shift)) | (value << shift));
}

} // namespace

void ReorderSipr(std::span<std::uint8_t> data, int block) {
    // Two nibbles a byte: 96 blocks must fit in twice the size. Data too short for one nibble a
    // block is left as it is.
    if (block <= 0 || std::size_t(block) * 96 > data.size() * 2) return;
    for (const auto& pair : kSiprSwaps) {
        const std::size_t i = std::size_t(pair[0]) * std::size_t(block);
        const std::size_t j = std::size_t(pair[1]) * std::size_t(block);
        // An odd length starts some blocks in mid-byte, hence the nibble steps: with length 3,
        // pair {1, 22} swaps nibbles 3 to 5 with 66 to 68.
        for (std::size_t n = 0; n < std::size_t(block); ++n) {
            const std::uint8_t a = Nibble(data.data(), i + n);
            SetNibble(data.data(), i + n, Nibble(data.data(), j + n));
            SetNibble(data.data(), j + n, a);
        }
    }
}

} // namespace pelvor
