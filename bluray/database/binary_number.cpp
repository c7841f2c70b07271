/*
 * Keeps single bits in a fixed bitset with a running size; numbers and digit strings go through
 * the one-bit getter and setter, so bounds and padding are decided there alone.
 */
#include "bluray/database/binary_number.h"

namespace pelvor {

namespace {

bool InCapacity(std::int32_t index) {
    return index >= 0 && index < TBinaryNumber::kCapacity;
}

} // namespace

std::uint8_t TBinaryNumber::GetBinArrayBit(std::int32_t index) const {
    if (!InCapacity(index) || index >= FSize) return FPadding;
    return FBits[static_cast<std::size_t>(index)] ? 1 : 0;
}

void TBinaryNumber::SetBinArrayBit(std::int32_t index, std::uint8_t value) {
    if (!InCapacity(index)) return;
    // Reset clears only the size, so bits of an earlier word may still lie in the gap and have to
    // be overwritten.
    for (std::int32_t gap = FSize; gap < index; ++gap)
        FBits[static_cast<std::size_t>(gap)] = FPadding != 0;
    FBits[static_cast<std::size_t>(index)] = value != 0;
    if (index >= FSize) FSize = index + 1;
}

std::uint32_t TBinaryNumber::GetNumber(std::int32_t startBit, std::int32_t endBit) const {
    std::uint32_t value = 0;
    for (std::int32_t i = startBit; i <= endBit; ++i)
        value = (value << 1) | GetBinArrayBit(i);
    return value;
}

void TBinaryNumber::SetNumber(std::int32_t startBit, std::int32_t endBit, std::uint32_t value) {
    // Runs from endBit down to startBit; positions past the 32nd get 0 without shifting too far.
    // SetNumber(0, 3, 5) leaves bits 0 to 3 as 0101.
    for (std::int32_t k = 0; k <= endBit - startBit; ++k)
        SetBinArrayBitAsBoolean(endBit - k, k < 32 && ((value >> k) & 1) != 0);
}

std::string TBinaryNumber::GetBitString(std::int32_t startBit, std::int32_t endBit) const {
    std::string text;
    for (std::int32_t i = startBit; i <= endBit; ++i) {
        text += GetBinArrayBit(i) ? '1' : '0';
        if ((i - startBit) % 4 == 0) text += ' ';
    }
    return text;
}

} // namespace pelvor
