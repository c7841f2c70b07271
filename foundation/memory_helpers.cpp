/*
 * Scans and byte-swaps raw memory, and decodes integers whose first byte announces their length.
 */
#include "foundation/memory_helpers.h"

#include <algorithm>
#include <bit>

namespace pelvor {

bool IsAllZero(const void* block, std::ptrdiff_t n) {
    if (n <= 0) return true;
    const auto* bytes = static_cast<const std::uint8_t*>(block);
    return std::all_of(bytes, bytes + n, [](std::uint8_t b) { return b == 0; });
}

void ByteSwap16Buffer(const void* source, void* destination, std::ptrdiff_t n) {
    const auto* from = static_cast<const std::uint8_t*>(source);
    auto* to = static_cast<std::uint8_t*>(destination);
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        // Both bytes are read before either is written, so swapping a buffer onto itself works.
        const std::uint8_t low = from[2 * i];
        const std::uint8_t high = from[2 * i + 1];
        to[2 * i] = high;
        to[2 * i + 1] = low;
    }
}

std::uint64_t ReadVarLengthInt(std::span<const std::uint8_t> bytes, int& length) {
    if (bytes.empty() || bytes[0] == 0xFF) return 0;
    const int leading_zeros = std::countl_zero(bytes[0]);
    const std::size_t total = static_cast<std::size_t>(leading_zeros) + 1;
    if (bytes.size() < total) return 0;
    // The mask drops the marker bit: 0x40 0x05 has one leading zero, so 2 bytes, and 0x40 & 0x3F
    // leaves 0, giving 5. A first byte of 0 adds nothing and the next 8 bytes hold the value.
    std::uint64_t value = bytes[0] & (0x7Fu >> leading_zeros);
    for (std::size_t i = 1; i < total; ++i)
        value = (value << 8) | bytes[i];
    length = static_cast<int>(total);
    return value;
}

} // namespace pelvor
