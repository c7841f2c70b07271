// Bit fields written most significant bit first into a caller's buffer (the layout of
// bit_reader.h). Writing stops silently at the end of the buffer; the bits of a byte that a
// field does not cover are kept.
#pragma once

#include <cstdint>

namespace pelvor {

struct TBitWriter {
    bool valid = false; // a buffer was given
    std::uint8_t* data = nullptr;
    std::int32_t size = 0;     // in bits
    std::int32_t position = 0; // next bit to write
};

// A negative size counts as an empty buffer.
void init_bit_writer(TBitWriter& writer, std::uint8_t* data, std::int32_t size_in_bits);
// Writes the low n bits of value (n from 0 to 32; another count writes nothing).
void put_bits(TBitWriter& writer, std::uint32_t value, std::int32_t n);

} // namespace pelvor
