// Bit fields of the Blu-ray database files. A 16- or 32-bit word is loaded into a
// TBinaryNumber and its fields are taken out by bit range; bit 0 is the most significant bit
// of the word, as the file layouts number them. Writers build a word the same way.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>

namespace pelvor {

class TBinaryNumber {
public:
    static constexpr std::int32_t kCapacity = 32768;

    explicit TBinaryNumber(std::uint8_t vPadding = 0) : FPadding(vPadding & 1) {}

    // Forgets every bit: later reads answer the padding until bits are set again.
    void Reset() { FSize = 0; }
    std::int32_t Size() const { return FSize; }

    // The bit at `index`; the padding value at or beyond Size and outside the capacity.
    std::uint8_t GetBinArrayBit(std::int32_t index) const;
    bool GetBinArrayBitAsBoolean(std::int32_t index) const { return GetBinArrayBit(index) == 1; }
    // Stores a bit; setting one beyond Size fills the gap with the padding. Indices outside
    // the capacity are ignored.
    void SetBinArrayBit(std::int32_t index, std::uint8_t value);
    void SetBinArrayBitAsBoolean(std::int32_t index, bool value) {
        SetBinArrayBit(index, value ? 1 : 0);
    }

    // The bits startBit..endBit as an unsigned number, startBit the most significant; 0 for
    // an empty range. Only the last 32 bits of a wider range count.
    std::uint32_t GetNumber(std::int32_t startBit, std::int32_t endBit) const;
    // Stores `value` into startBit..endBit, its least significant bit at endBit.
    void SetNumber(std::int32_t startBit, std::int32_t endBit, std::uint32_t value);
    // "1 0110 101": the bits as digits, a space after the first and then after every fourth.
    std::string GetBitString(std::int32_t startBit, std::int32_t endBit) const;

private:
    std::int32_t FSize = 0;
    std::uint8_t FPadding;
    std::bitset<kCapacity> FBits;
};

} // namespace pelvor
