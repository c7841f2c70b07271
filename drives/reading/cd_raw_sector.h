// Raw 2352-byte CD sectors and their sub-channel: the ECMA-130 scrambler, sync search,
// and the de-interleaving of P-W sub-channel bytes.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace pelvor {

inline constexpr std::size_t kRawSectorSize = 2352;

// The 2340 bytes XORed with bytes 12-2351 of a raw sector (ECMA-130 Annex B).
const std::array<std::uint8_t, 2340>& Ecma130Scrambler();

// XORs bytes 12-2351 with the scrambler; applying it twice gives the input back. A buffer
// shorter than a raw sector is left alone.
void DescrambleRawSector(std::span<std::uint8_t> sector);

// 96 interleaved sub-channel bytes (one bit of each channel P-W per byte) to eight packed
// channels of 12 bytes, P first. Source and destination may be the same buffer.
void DeinterleaveSubchannel(std::span<const std::uint8_t, 96> source,
                            std::span<std::uint8_t, 96> destination);

// The first sync pattern at offsets 0-2336 of a raw read: its offset, the frame address
// of its (descrambled, BCD) header and the mode byte. False, outputs untouched, when there
// is none or the buffer is shorter than a raw sector.
bool FindSectorSync(std::span<const std::uint8_t> buffer, std::uint32_t& offset,
                    std::int32_t& frame, std::uint8_t& mode);

} // namespace pelvor
