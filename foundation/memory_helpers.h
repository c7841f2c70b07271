// Memory blocks, alignment, shifts and byte swaps, and the variable-length integer decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace pelvor {

// True when the first n bytes are equal (always for n = 0).
inline bool SameMemory(const void* a, const void* b, std::size_t n) {
    return n == 0 || std::memcmp(a, b, n) == 0;
}

// True when the first n bytes are zero (always for n <= 0); reads exactly n bytes.
bool IsAllZero(const void* block, std::ptrdiff_t n);

// low <= value < high.
constexpr bool InHalfOpenRange(std::uint32_t value, std::uint32_t low, std::uint32_t high) {
    return low <= value && value < high;
}

// `value` rounded up to a multiple of `alignment`, a power of two; wraps like the 32-bit sum.
constexpr std::uint32_t AlignUp(std::uint32_t value, std::uint32_t alignment) {
    return (value + alignment - 1) & (0u - alignment);
}
constexpr std::uint64_t AlignUp64(std::uint64_t value, std::uint32_t alignment) {
    return (value + alignment - 1) & (0ull - alignment);
}

// Arithmetic right shift by `count` modulo 32.
constexpr std::int32_t ShiftRightSigned(std::int32_t value, int count) {
    return value >> (count & 31);
}

constexpr std::uint32_t ByteSwap32(std::uint32_t v) {
    return __builtin_bswap32(v);
}
constexpr std::uint16_t ByteSwap16(std::uint16_t v) {
    return __builtin_bswap16(v);
}

// Copies n 16-bit words with their two bytes swapped; source and destination may be the same
// buffer. Nothing is copied for n <= 0.
void ByteSwap16Buffer(const void* source, void* destination, std::ptrdiff_t n);

// Decodes one variable-length unsigned integer at the start of `bytes`: the count of leading
// zero bits of the first byte gives the length (1 to 9 bytes), the bits after the first one
// bit are the value's highest bits, and the following bytes come below them (big-endian).
// A first byte of 0xFF, an empty buffer or one shorter than the announced length gives 0 and
// leaves `length` as it was, so a caller that starts it at 0 can tell.
std::uint64_t ReadVarLengthInt(std::span<const std::uint8_t> bytes, int& length);

} // namespace pelvor
