/*
 * Seeds, stirs and draws from a Mersenne-Twister state. Seeding and stirring both leave Index at
 * the end of the state, so the next MTNext first regenerates all the words and then hands them out
 * one at a time. The functions take no lock, so threads that share a state must take turns.
 */
#include "foundation/mt_random.h"

#include <x86intrin.h>

#include <algorithm>
#include <cstring>

#include "foundation/byte_order.h"
#include "foundation/cast256.h"

namespace pelvor {

namespace {

constexpr std::size_t STATE_BYTES = MT_STATE_WORDS * 4;
constexpr std::size_t CHUNK_BYTES = 32;
constexpr std::size_t WINDOW_BYTES = 16;
// Half a window, so that each window takes in 8 bytes the one before it has just encrypted.
constexpr std::size_t WINDOW_STEP = 8;

constexpr std::uint32_t UPPER_MASK = 0x80000000;
constexpr std::uint32_t LOWER_MASK = 0x7FFFFFFF;
constexpr std::uint32_t MATRIX_A = 0x9908B0DF;
constexpr int MIDDLE = 397;

void Regenerate(MTState& state) {
    auto& mt = state.mt;
    // Works in place, so later words build on renewed ones: from k = 227 on, k + 397 wraps round
    // to word 0 and up.
    for (int k = 0; k < MT_STATE_WORDS; ++k) {
        const std::uint32_t y = (mt[k] & UPPER_MASK) | (mt[(k + 1) % MT_STATE_WORDS] & LOWER_MASK);
        mt[k] = mt[(k + MIDDLE) % MT_STATE_WORDS] ^ (y >> 1) ^ ((y & 1) ? MATRIX_A : 0);
    }
    state.Index = 0;
}

// Encrypts the 16 bytes at the given offsets of the state (two 8-byte halves).
void EncryptWindow(const TCast256& cipher, std::uint8_t* bytes, std::size_t first,
                   std::size_t second) {
    std::uint8_t window[WINDOW_BYTES];
    // The halves are copied separately because they need not be neighbours: the wrapping call
    // joins the last 8 bytes to the first 8.
    std::memcpy(window, bytes + first, 8);
    std::memcpy(window + 8, bytes + second, 8);
    TCast256::Block block;
    for (std::size_t w = 0; w < 4; ++w)
        block[w] = LoadLE32(window + 4 * w);
    block = cipher.Encrypt(block);
    for (std::size_t w = 0; w < 4; ++w)
        StoreLE32(window + 4 * w, block[w]);
    std::memcpy(bytes + first, window, 8);
    std::memcpy(bytes + second, window + 8, 8);
}

void StirWithChunk(MTState& state, const std::uint8_t* chunk, std::size_t length) {
    // Starts zeroed, so a last chunk shorter than 32 bytes is padded to a full key.
    std::uint8_t keyBytes[CHUNK_BYTES] = {};
    std::memcpy(keyBytes, chunk, length);
    TCast256::Key key;
    for (std::size_t w = 0; w < key.size(); ++w)
        key[w] = LoadLE32(keyBytes + 4 * w);
    const TCast256 cipher(key);

    std::uint8_t bytes[STATE_BYTES];
    for (std::size_t w = 0; w < MT_STATE_WORDS; ++w)
        StoreLE32(bytes + 4 * w, state.mt[w]);
    // The state has 2496 bytes, so the offsets run from 0 to 2480. The order matters, as each
    // window works on the output of the last.
    for (std::size_t offset = 0; offset + WINDOW_BYTES <= STATE_BYTES; offset += WINDOW_STEP)
        EncryptWindow(cipher, bytes, offset, offset + 8);
    // The last window wraps: the state's final 8 bytes and its first 8.
    EncryptWindow(cipher, bytes, STATE_BYTES - 8, 0);
    for (std::size_t w = 0; w < MT_STATE_WORDS; ++w)
        state.mt[w] = LoadLE32(bytes + 4 * w);

    // Written through a volatile pointer, or the compiler could drop stores to memory that is not
    // read again.
    volatile std::uint8_t* wipe = keyBytes;
    for (std::size_t i = 0; i < CHUNK_BYTES; ++i)
        wipe[i] = 0;
}

} // namespace

void MTStateDeleter::operator()(MTState* state) const {
    volatile std::uint8_t* bytes = reinterpret_cast<volatile std::uint8_t*>(state);
    for (std::size_t i = 0; i < sizeof(MTState); ++i)
        bytes[i] = 0;
    delete state;
}

TMTStatePtr MTCreate(std::uint32_t seed) {
    TMTStatePtr state(new MTState);
    state->mt[0] = seed;
    for (int i = 1; i < MT_STATE_WORDS; ++i)
        state->mt[i] = 69069u * state->mt[i - 1];
    // Marks all the words as used, so the raw seeding values are not handed out.
    state->Index = MT_STATE_WORDS;
    return state;
}

void MTSeedBytes(MTState& state, const void* bytes, std::size_t length) {
    if (length == 0) return;
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    for (std::size_t offset = 0; offset < length; offset += CHUNK_BYTES)
        StirWithChunk(state, data + offset, std::min(CHUNK_BYTES, length - offset));
    state.Index = MT_STATE_WORDS;
}

std::uint32_t MTNext(MTState& state) {
    if (state.Index >= MT_STATE_WORDS) Regenerate(state);
    std::uint32_t y = state.mt[std::size_t(state.Index++)];
    // Tempering changes only the copy in y; the stored word stays as the next regeneration needs
    // it.
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680;
    y ^= (y << 15) & 0xEFC60000;
    y ^= y >> 18;
    return y;
}

std::uint64_t ReadTimeStampCounter() {
    return __rdtsc();
}

} // namespace pelvor
