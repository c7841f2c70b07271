// The Mersenne-Twister generator (MT19937 with the 1998 seeding), whose state can be
// stirred with arbitrary bytes through the CAST-256 cipher.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace pelvor {

inline constexpr int MT_STATE_WORDS = 624;

struct MTState {
    std::array<std::uint32_t, MT_STATE_WORDS> mt{};
    std::int32_t Index = MT_STATE_WORDS; // MT_STATE_WORDS: regenerate before the next output
};

// Wipes the state before freeing it.
struct MTStateDeleter {
    void operator()(MTState* state) const;
};
using TMTStatePtr = std::unique_ptr<MTState, MTStateDeleter>;

// A state filled by the linear seeding mt[i] = 69069 * mt[i-1].
TMTStatePtr MTCreate(std::uint32_t seed);

// Stirs the state with `length` bytes (nothing for 0): each chunk of 32 bytes keys CAST-256,
// which encrypts the state in overlapping windows. The next output regenerates the state.
void MTSeedBytes(MTState& state, const void* bytes, std::size_t length);

std::uint32_t MTNext(MTState& state);

// The processor's time-stamp counter.
std::uint64_t ReadTimeStampCounter();

} // namespace pelvor
