// The CAST-256 block cipher (RFC 2612): 128-bit blocks under a 256-bit key. Used to stir
// the random generator's state with arbitrary bytes.
#pragma once

#include <array>
#include <cstdint>

namespace pelvor {

extern const std::array<std::array<std::uint32_t, 256>, 4> CAST256_SBOXES;

class TCast256 {
public:
    using Key = std::array<std::uint32_t, 8>;   // the key words A..H
    using Block = std::array<std::uint32_t, 4>; // the block words A..D

    explicit TCast256(const Key& key);
    ~TCast256(); // wipes the round keys

    TCast256(const TCast256&) = delete;
    TCast256& operator=(const TCast256&) = delete;

    // Six forward quad-rounds, then six reverse ones.
    Block Encrypt(Block block) const;

private:
    struct RoundKeys {
        std::array<std::uint8_t, 4> rotation;
        std::array<std::uint32_t, 4> masking;
    };
    std::array<RoundKeys, 12> rounds_{};
};

} // namespace pelvor
