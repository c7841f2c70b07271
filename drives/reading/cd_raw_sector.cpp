/*
 * Descrambles raw CD sectors, unpacks their sub-channel and finds where a sector begins in a
 * misaligned read. The scrambler table is computed at compile time and serves both the
 * descrambling and the header decoding of the sync search.
 */
#include "drives/reading/cd_raw_sector.h"

#include <algorithm>

namespace pelvor {
namespace {

// The 15-bit shift register x^15 + x + 1, preset to 1, least significant bit first.
constexpr std::array<std::uint8_t, 2340> MakeScrambler() {
    std::array<std::uint8_t, 2340> table{};
    std::uint32_t shift = 1;
    // Each output bit is the register's lowest bit; the new top bit is the XOR of the two lowest.
    // The first bytes come out as 01 80.
    for (std::uint8_t& byte : table) {
        for (int bit = 0; bit < 8; ++bit) {
            byte = static_cast<std::uint8_t>(byte | (shift & 1) << bit);
            const std::uint32_t feedback = (shift ^ shift >> 1) & 1;
            shift = shift >> 1 | feedback << 14;
        }
    }
    return table;
}

constexpr std::array<std::uint8_t, 2340> kScrambler = MakeScrambler();
constexpr std::array<std::uint8_t, 12> kRawSectorSync{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

int RawSectorFromBcd(std::uint8_t value) {
    return (value >> 4) * 10 + (value & 0x0F);
}

} // namespace

const std::array<std::uint8_t, 2340>& Ecma130Scrambler() {
    return kScrambler;
}

void DescrambleRawSector(std::span<std::uint8_t> sector) {
    if (sector.size() < kRawSectorSize) return;
    for (std::size_t i = 0; i < kScrambler.size(); ++i)
        sector[12 + i] ^= kScrambler[i];
}

void DeinterleaveSubchannel(std::span<const std::uint8_t, 96> source,
                            std::span<std::uint8_t, 96> destination) {
    // The copy allows source and destination to be one buffer. Bit 6 of input byte 9 (channel 1)
    // lands in byte 12 + 1 = 13 as 0x80 >> 1 = 0x40.
    std::array<std::uint8_t, 96> input{};
    std::copy(source.begin(), source.end(), input.begin());
    std::fill(destination.begin(), destination.end(), std::uint8_t{0});
    for (int channel = 0; channel < 8; ++channel)
        for (int j = 0; j < 96; ++j)
            if (input[j] >> (7 - channel) & 1)
                destination[12 * channel + j / 8] |= static_cast<std::uint8_t>(0x80 >> (j % 8));
}

bool FindSectorSync(std::span<const std::uint8_t> buffer, std::uint32_t& offset,
                    std::int32_t& frame, std::uint8_t& mode) {
    if (buffer.size() < kRawSectorSize) return false;
    // The last start, 2336, leaves room for 12 sync and 4 header bytes.
    for (std::size_t i = 0; i <= kRawSectorSize - 16; ++i) {
        if (!std::equal(kRawSectorSync.begin(), kRawSectorSync.end(), buffer.begin() + i)) continue;
        std::array<std::uint8_t, 4> header{};
        for (std::size_t k = 0; k < 4; ++k)
            header[k] = buffer[i + 12 + k] ^ kScrambler[k];
        offset = static_cast<std::uint32_t>(i);
        // A header of 00 02 16 gives 2 * 75 + 16 = 166.
        frame = RawSectorFromBcd(header[0]) * 4500 + RawSectorFromBcd(header[1]) * 75 +
                RawSectorFromBcd(header[2]);
        mode = header[3];
        return true;
    }
    return false;
}

} // namespace pelvor
