/*
 * Expands a 256-bit key into twelve sets of round keys and encrypts 128-bit blocks with them. The
 * constructor stirs the eight key words through F1, F2 and F3 under generated constants, and
 * Encrypt runs the same three functions under the round keys that result. Encrypt only reads those
 * keys, so one object can serve many blocks in any order.
 */
#include "foundation/cast256.h"

#include <bit>
#include <cstring>

namespace pelvor {

namespace {

// Each byte of the word, highest first, indexes its own table; `combine` joins the four entries
// with arithmetic that wraps modulo 2^32.
std::uint32_t Substitute(std::uint32_t value,
                         std::uint32_t (*combine)(std::uint32_t, std::uint32_t, std::uint32_t,
                                                  std::uint32_t)) {
    return combine(CAST256_SBOXES[0][value >> 24], CAST256_SBOXES[1][(value >> 16) & 0xFF],
                   CAST256_SBOXES[2][(value >> 8) & 0xFF], CAST256_SBOXES[3][value & 0xFF]);
}

// The three round functions of the cipher.
std::uint32_t F1(std::uint32_t data, std::uint8_t rotation, std::uint32_t masking) {
    return Substitute(std::rotl(masking + data, rotation),
                      [](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
                          return ((a ^ b) - c) + d;
                      });
}
std::uint32_t F2(std::uint32_t data, std::uint8_t rotation, std::uint32_t masking) {
    return Substitute(std::rotl(masking ^ data, rotation),
                      [](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
                          return ((a - b) + c) ^ d;
                      });
}
std::uint32_t F3(std::uint32_t data, std::uint8_t rotation, std::uint32_t masking) {
    return Substitute(std::rotl(masking - data, rotation),
                      [](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
                          return ((a + b) ^ c) - d;
                      });
}

constexpr std::uint32_t MASKING_START = 0x5A827999;
constexpr std::uint32_t MASKING_STEP = 0x6ED9EBA1;
constexpr std::uint8_t ROTATION_START = 19;
constexpr std::uint8_t ROTATION_STEP = 17;

} // namespace

TCast256::TCast256(const Key& key) {
    std::uint32_t A = key[0], B = key[1], C = key[2], D = key[3];
    std::uint32_t E = key[4], F = key[5], G = key[6], H = key[7];
    std::uint32_t masking = MASKING_START;
    std::uint8_t rotation = ROTATION_START;
    // The schedule's own constants for one octave: eight maskings and eight rotations.
    auto nextConstants = [&](std::uint32_t(&tm)[8], std::uint8_t(&tr)[8]) {
        for (int j = 0; j < 8; ++j) {
            tm[j] = masking;
            masking += MASKING_STEP;
            tr[j] = rotation;
            // The sum is at most 31 + 17, so it fits the byte before the reduction: 19, then 36 %
            // 32 = 4, then 21. Both counters run on across octaves and rounds and must not be
            // reset.
            rotation = (rotation + ROTATION_STEP) % 32;
        }
    };
    for (RoundKeys& round : rounds_) {
        for (int octave = 0; octave < 2; ++octave) {
            std::uint32_t tm[8];
            std::uint8_t tr[8];
            nextConstants(tm, tr);
            // Each step feeds on the word the step before has just changed, so these eight lines
            // cannot be reordered.
            G ^= F1(H, tr[0], tm[0]);
            F ^= F2(G, tr[1], tm[1]);
            E ^= F3(F, tr[2], tm[2]);
            D ^= F1(E, tr[3], tm[3]);
            C ^= F2(D, tr[4], tm[4]);
            B ^= F3(C, tr[5], tm[5]);
            A ^= F1(B, tr[6], tm[6]);
            H ^= F2(A, tr[7], tm[7]);
        }
        // The low five bits give rotations of 0 to 31. The eight words are not reset afterwards;
        // the next round goes on from them.
        round.rotation = {std::uint8_t(A & 31), std::uint8_t(C & 31), std::uint8_t(E & 31),
                          std::uint8_t(G & 31)};
        round.masking = {H, F, D, B};
    }
}

TCast256::~TCast256() {
    // Round keys are key material; volatile stores keep the wipe from being dropped.
    volatile std::uint8_t* bytes = reinterpret_cast<volatile std::uint8_t*>(rounds_.data());
    for (std::size_t i = 0; i < sizeof(rounds_); ++i)
        bytes[i] = 0;
}

TCast256::Block TCast256::Encrypt(Block block) const {
    // The names are references into the by-value parameter, so the caller's block stays unchanged.
    auto& [A, B, C, D] = block;
    for (std::size_t i = 0; i < rounds_.size(); ++i) {
        const auto& r = rounds_[i].rotation;
        const auto& m = rounds_[i].masking;
        if (i < 6) {
            C ^= F1(D, r[0], m[0]);
            B ^= F2(C, r[1], m[1]);
            A ^= F3(B, r[2], m[2]);
            D ^= F1(A, r[3], m[3]);
        } else {
            // These are the forward steps in opposite order, which undo a forward quad-round under
            // the same keys.
            D ^= F1(A, r[3], m[3]);
            A ^= F3(B, r[2], m[2]);
            B ^= F2(C, r[1], m[1]);
            C ^= F1(D, r[0], m[0]);
        }
    }
    return block;
}

} // namespace pelvor
