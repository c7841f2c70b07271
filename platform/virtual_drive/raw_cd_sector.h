// Raw CD sectors made from 2048-byte user data, as a CD drive delivers them: sync, BCD
// header and EDC of a mode 1 sector (the ECC bytes are left zero), the formatted Q
// sub-channel, the interleaved P-W sub-channel and the ECMA-130 scrambled form.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace pelvor::platform {

inline constexpr std::size_t kRawCdSectorSize = 2352;

std::array<std::uint8_t, kRawCdSectorSize> MakeRawCdSector(std::uint32_t lba,
                                                           std::span<const std::uint8_t> userData);
// Scrambles bytes 12-2351 in place; scrambling twice gives the sector back.
void ScrambleRawCdSector(std::span<std::uint8_t, kRawCdSectorSize> sector);
// The 16 bytes of formatted Q (track 1, index 1, relative and absolute time, CRC).
std::array<std::uint8_t, 16> MakeFormattedQ(std::uint32_t lba);
// The 96 raw P-W bytes: one bit of each channel per byte, P in bit 7.
std::array<std::uint8_t, 96> MakeRawSubchannel(std::uint32_t lba);

} // namespace pelvor::platform
