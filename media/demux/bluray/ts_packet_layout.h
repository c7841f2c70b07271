// The packet size of a transport stream file (188, BDAV's 192 with its 4-byte prefix, or 204
// with 16 trailing check bytes) and where the first sync byte lies.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace pelvor {

inline constexpr int kTsPacketBodySize = 188;

struct TTsPacketLayout {
    int packet_size = kTsPacketBodySize;
    int sync_offset = 0;
};

// The size whose residue holds strictly more plausible sync bytes than any other size's,
// from the first 1024 bytes of a file; none when the block is too short or no size dominates.
std::optional<TTsPacketLayout> ProbeTsPacketLayout(std::span<const std::uint8_t> block);

} // namespace pelvor
