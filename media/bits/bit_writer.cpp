/*
 * Writes bit fields by splitting each value at byte borders and merging the pieces into the bytes
 * already there.
 */
#include "media/bits/bit_writer.h"

#include <algorithm>

namespace pelvor {

void init_bit_writer(TBitWriter& writer, std::uint8_t* data, std::int32_t size_in_bits) {
    writer.valid = data != nullptr;
    writer.data = data;
    writer.size = data ? std::max(size_in_bits, 0) : 0;
    writer.position = 0;
}

void put_bits(TBitWriter& writer, std::uint32_t value, std::int32_t n) {
    if (n < 0 || n > 32) return;
    while (n > 0 && writer.position < writer.size) {
        const std::int32_t in_byte = 8 - (writer.position & 7);
        // Writing 10110 (n = 5) at position 6 puts 10 into the low two bits of this byte, then 110
        // into the top three of the next.
        const std::int32_t k = std::min({n, in_byte, writer.size - writer.position});
        const std::uint32_t bits = (static_cast<std::uint64_t>(value) >> (n - k)) & ((1u << k) - 1);
        const std::int32_t shift = in_byte - k;
        std::uint8_t& byte = writer.data[writer.position >> 3];
        const std::uint32_t mask = ((1u << k) - 1) << shift;
        byte = static_cast<std::uint8_t>((byte & ~mask) | (bits << shift));
        writer.position += k;
        n -= k;
    }
}

} // namespace pelvor
