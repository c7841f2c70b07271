/*
 * Reads bit fields by advancing one position counted in bits. Each function that moves it keeps it
 * between 0 and size, and the others rely on that when they index the data or subtract.
 */
#include "media/bits/bit_reader.h"

#include <algorithm>

namespace pelvor {

void init_bit_reader(TBitReader& reader, const std::uint8_t* data, std::int32_t size_in_bits) {
    reader.valid = data != nullptr;
    reader.data = data;
    reader.size = data ? std::max(size_in_bits, 0) : 0;
    reader.position = 0;
}

std::uint32_t get_bits(TBitReader& reader, std::int32_t n) {
    if (n < 0 || n > 32) return 0;
    std::uint32_t result = 0;
    while (n > 0 && reader.position < reader.size) {
        const std::int32_t in_byte = 8 - (reader.position & 7);
        // Each round takes the bits that lie in one byte. Reading 5 bits at position 6 takes 2
        // from the low end of byte 0, then 3 from the top of byte 1.
        const std::int32_t k = std::min({n, in_byte, reader.size - reader.position});
        const std::uint32_t byte = reader.data[reader.position >> 3];
        const std::uint32_t bits = (byte >> (in_byte - k)) & ((1u << k) - 1);
        result = (result << k) | bits;
        reader.position += k;
        n -= k;
    }
    return result;
}

std::uint32_t get_bit(TBitReader& reader) {
    if (reader.position >= reader.size) return 0;
    const std::uint32_t bit =
        (reader.data[reader.position >> 3] >> (7 - (reader.position & 7))) & 1;
    ++reader.position;
    return bit;
}

std::int32_t bit_position(const TBitReader& reader) {
    return reader.position;
}

void read_bit_bytes(TBitReader& reader, std::uint8_t* destination, std::int32_t count) {
    // If fewer than 8 bits remain, the last byte holds them in its low end; destination bytes
    // beyond it stay untouched.
    for (; count > 0 && reader.position < reader.size; --count)
        *destination++ = static_cast<std::uint8_t>(get_bits(reader, 8));
}

void skip_bit(TBitReader& reader) {
    skip_bits(reader, 1);
}

void skip_bits(TBitReader& reader, std::int32_t n) {
    if (n <= 0) return;
    // Comparing with the remaining bits before adding keeps a huge n from overflowing position.
    reader.position += std::min(n, reader.size - reader.position);
}

std::int32_t bits_left(const TBitReader& reader) {
    return reader.size - reader.position;
}

} // namespace pelvor
