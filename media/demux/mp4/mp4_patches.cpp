/*
 * Holds repaired bytes in ranges that are joined as values are put, a later value replacing an
 * earlier one where they meet. Put has RangeCovering make room, then writes the value there,
 * highest byte first.
 */
#include "media/demux/mp4/mp4_patches.h"

#include <algorithm>
#include <iterator>

namespace pelvor {

std::int64_t TMp4Patches::patched_bytes() const {
    std::int64_t total = 0;
    for (const auto& [at, bytes] : ranges)
        total += std::int64_t(bytes.size());
    return total;
}

// The pointer holds until the next call, which may move the bytes. With 100 to 104 held, asking
// for 104 to 108 grows that range and returns its offset 4.
std::uint8_t* TMp4Patches::RangeCovering(std::int64_t at, std::int64_t end) {
    auto range = ranges.upper_bound(at);
    if (range != ranges.begin() &&
        std::prev(range)->first + std::int64_t(std::prev(range)->second.size()) >= at)
        --range;
    else
        range = ranges.emplace_hint(range, at, std::vector<std::uint8_t>{});
    std::vector<std::uint8_t>& bytes = range->second;
    const std::int64_t start = range->first;
    // The ranges the grown one reaches are taken into it, their bytes past its end kept.
    for (auto next = std::next(range); next != ranges.end() && next->first <= end;) {
        const std::int64_t next_end = next->first + std::int64_t(next->second.size());
        // Asking for 104 to 108 beside 100 to 104 and 106 to 110 resizes to 6 bytes and appends 4,
        // giving 100 to 110.
        if (next_end > end) {
            bytes.resize(std::size_t(next->first - start));
            bytes.insert(bytes.end(), next->second.begin(), next->second.end());
        }
        next = ranges.erase(next);
    }
    if (std::int64_t(bytes.size()) < end - start) bytes.resize(std::size_t(end - start));
    return bytes.data() + (at - start);
}

void TMp4Patches::Put(std::int64_t at, std::uint64_t value, int width) {
    std::uint8_t* bytes = RangeCovering(at, at + width);
    for (int i = 0; i < width; ++i)
        bytes[i] = std::uint8_t(value >> (8 * (width - 1 - i)));
}

} // namespace pelvor
