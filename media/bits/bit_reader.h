// Bit fields read most significant bit first from a caller's buffer. Bit n of the buffer is
// bit 7 - (n mod 8) of byte n / 8. Readers of untrusted headers rely on the reader never
// touching a bit at or past `size`: near the end a read answers what was there (fewer
// significant bits, 0 for a single bit) and skipping stops at the end.
#pragma once

#include <cstdint>

namespace pelvor {

struct TBitReader {
    bool valid = false; // a buffer was given
    const std::uint8_t* data = nullptr;
    std::int32_t size = 0;     // in bits
    std::int32_t position = 0; // next bit to read
};

// A negative size counts as an empty buffer.
void init_bit_reader(TBitReader& reader, const std::uint8_t* data, std::int32_t size_in_bits);
// Reads n bits (0 to 32). A count outside that range reads nothing and answers 0.
std::uint32_t get_bits(TBitReader& reader, std::int32_t n);
// 0 at the end.
std::uint32_t get_bit(TBitReader& reader);
std::int32_t bit_position(const TBitReader& reader);
// Reads `count` values of 8 bits into consecutive bytes while bits remain.
void read_bit_bytes(TBitReader& reader, std::uint8_t* destination, std::int32_t count);
void skip_bit(TBitReader& reader);
// A negative count skips nothing.
void skip_bits(TBitReader& reader, std::int32_t n);
// Bits left before the end.
std::int32_t bits_left(const TBitReader& reader);

} // namespace pelvor
