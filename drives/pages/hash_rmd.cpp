/*
 * Computes RIPEMD-128 or RIPEMD-160 over data that arrives in pieces of any length. Update counts
 * the bits and gathers bytes in the 64-byte HashBuffer; each full block goes through Compress,
 * which mixes it into CurrentHash with the variant chosen by fHashSize. Final pads the last block,
 * adds the bit count and writes out the digest. Init, which the constructor calls, must come
 * before the data of each message, and the hash size must not change once a block has been
 * compressed.
 */
#include "drives/pages/hash_rmd.h"

#include <algorithm>
#include <bit>

#include "foundation/byte_order.h"

namespace pelvor {
namespace {

// Message word order and rotation amounts of the left and right lines, 16 per round.
constexpr std::uint8_t kWordLeft[80] = {
    0,  1, 2,  3, 4,  5,  6, 7,  8, 9,  10, 11, 12, 13, 14, 15, 7,  4,  13, 1,
    10, 6, 15, 3, 12, 0,  9, 5,  2, 14, 11, 8,  3,  10, 14, 4,  9,  15, 8,  1,
    2,  7, 0,  6, 13, 11, 5, 12, 1, 9,  11, 10, 0,  8,  12, 4,  13, 3,  7,  15,
    14, 5, 6,  2, 4,  0,  5, 9,  7, 12, 2,  10, 14, 1,  3,  8,  11, 6,  15, 13};
// The 128-bit variant uses only the first 64 entries of this and the other three step tables.
constexpr std::uint8_t kWordRight[80] = {
    5,  14, 7,  0,  9,  2,  11, 4,  13, 6, 15, 8, 1,  10, 3,  12, 6, 11, 3, 7,
    0,  13, 5,  10, 14, 15, 8,  12, 4,  9, 1,  2, 15, 5,  1,  3,  7, 14, 6, 9,
    11, 8,  12, 2,  10, 0,  4,  13, 8,  6, 4,  1, 3,  11, 15, 0,  5, 12, 2, 13,
    9,  7,  10, 14, 12, 15, 10, 4,  1,  5, 8,  7, 6,  2,  13, 14, 0, 3,  9, 11};
constexpr std::uint8_t kShiftLeft[80] = {
    11, 14, 15, 12, 5, 8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,  7,  6,  8,  13,
    11, 9,  7,  15, 7, 12, 15, 9,  11, 7,  13, 12, 11, 13, 6,  7,  14, 9,  13, 15,
    14, 8,  13, 6,  5, 12, 7,  5,  11, 12, 14, 15, 14, 15, 9,  8,  9,  14, 5,  6,
    8,  6,  5,  12, 9, 15, 5,  11, 6,  8,  13, 12, 5,  12, 13, 14, 11, 8,  5,  6};
constexpr std::uint8_t kShiftRight[80] = {
    8,  9,  9,  11, 13, 15, 15, 5, 7,  7,  8,  11, 14, 14, 12, 6,  9,  13, 15, 7,
    12, 8,  9,  11, 7,  7,  12, 7, 6,  15, 13, 11, 9,  7,  15, 11, 8,  6,  6,  14,
    12, 13, 5,  14, 13, 13, 7,  5, 15, 5,  8,  11, 14, 14, 6,  14, 6,  9,  12, 9,
    12, 5,  15, 8,  8,  5,  12, 9, 12, 5,  14, 6,  8,  13, 6,  5,  15, 13, 11, 11};

constexpr std::uint32_t kConstLeft[5] = {0x00000000, 0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC,
                                         0xA953FD4E};
constexpr std::uint32_t kConstRight160[5] = {0x50A28BE6, 0x5C4DD124, 0x6D703EF3, 0x7A6D76E9,
                                             0x00000000};
// A separate table is needed because the last right-hand round adds 0 in both variants: here that
// is the fourth, where RIPEMD-160 still has a nonzero constant.
constexpr std::uint32_t kConstRight128[4] = {0x50A28BE6, 0x5C4DD124, 0x6D703EF3, 0x00000000};

// The five boolean functions, by round.
std::uint32_t F(int round, std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    switch (round) {
    case 0:
        return x ^ y ^ z;
    case 1:
        return (x & y) | (~x & z);
    case 2:
        return (x | ~y) ^ z;
    case 3:
        return (x & z) | (y & ~z);
    default:
        return x ^ (y | ~z);
    }
}

// RIPEMD-128 starts from the first four words, so Init needs no knowledge of the hash size.
constexpr std::array<std::uint32_t, 5> kInitialHash{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476,
                                                    0xC3D2E1F0};

// Runs two independent lines of 80 steps from the same chaining values and combines them only at
// the end.
void Compress160(std::array<std::uint32_t, 5>& h, const std::uint32_t* x) {
    std::uint32_t al = h[0], bl = h[1], cl = h[2], dl = h[3], el = h[4];
    std::uint32_t ar = al, br = bl, cr = cl, dr = dl, er = el;
    for (int j = 0; j < 80; ++j) {
        const int round = j / 16;
        std::uint32_t t = std::rotl(al + F(round, bl, cl, dl) + x[kWordLeft[j]] + kConstLeft[round],
                                    kShiftLeft[j]) +
                          el;
        // The registers shift one place, each read before it is overwritten; t holds the new value
        // because the old bl must first move to cl.
        al = el, el = dl, dl = std::rotl(cl, 10), cl = bl, bl = t;
        // The right line takes the boolean functions in reverse: in round 0 it uses function 4, in
        // round 4 function 0.
        t = std::rotl(ar + F(4 - round, br, cr, dr) + x[kWordRight[j]] + kConstRight160[round],
                      kShiftRight[j]) +
            er;
        ar = er, er = dr, dr = std::rotl(cr, 10), cr = br, br = t;
    }
    // Kept aside because h[0] is still needed, unchanged, for the new h[4].
    const std::uint32_t t = h[1] + cl + dr;
    h[1] = h[2] + dl + er;
    h[2] = h[3] + el + ar;
    h[3] = h[4] + al + br;
    h[4] = h[0] + bl + cr;
    h[0] = t;
}

// Four rounds of 16 steps with four registers; there is no fifth addend and no rotation by 10, and
// h[4] is left alone.
void Compress128(std::array<std::uint32_t, 5>& h, const std::uint32_t* x) {
    std::uint32_t al = h[0], bl = h[1], cl = h[2], dl = h[3];
    std::uint32_t ar = al, br = bl, cr = cl, dr = dl;
    for (int j = 0; j < 64; ++j) {
        const int round = j / 16;
        std::uint32_t t = std::rotl(al + F(round, bl, cl, dl) + x[kWordLeft[j]] + kConstLeft[round],
                                    kShiftLeft[j]);
        al = dl, dl = cl, cl = bl, bl = t;
        // 3 - round stays within 0 to 3, so the fifth function is not used here.
        t = std::rotl(ar + F(3 - round, br, cr, dr) + x[kWordRight[j]] + kConstRight128[round],
                      kShiftRight[j]);
        ar = dr, dr = cr, cr = br, br = t;
    }
    const std::uint32_t t = h[1] + cl + dr;
    h[1] = h[2] + dl + ar;
    h[2] = h[3] + al + br;
    h[3] = h[0] + bl + cr;
    h[0] = t;
}

} // namespace

// The length comes from the view, so zero bytes inside the text are hashed and no terminator is
// added.
void Thash::UpdateStr(std::string_view text) {
    Update(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

THash_RMD::THash_RMD() {
    Init();
    fHashSize = 160;
    fHashID = HID_RIPEMD;
}

// Only two sizes exist: 256 becomes 160, and 0 becomes 128.
void THash_RMD::SetHashSize(std::int32_t bits) {
    if (bits != fHashSize) fHashSize = bits > 128 ? 160 : 128;
}

std::string THash_RMD::HashName() const {
    return "RipeMD" + std::to_string(fHashSize);
}

// Burn clears the flag along with the counters, so the flag has to be set last.
void THash_RMD::Init() {
    Burn();
    CurrentHash = kInitialHash;
    fInitialized = true;
}

// After this, Update and Final throw until Init runs again.
void THash_RMD::Burn() {
    LenHi = LenLo = Index = 0;
    HashBuffer.fill(0);
    CurrentHash.fill(0);
    fInitialized = false;
}

// Reads the block as 16 little-endian words. Resetting Index marks the buffer as free, though its
// old bytes remain.
void THash_RMD::Compress() {
    std::uint32_t words[16];
    for (int i = 0; i < 16; ++i)
        words[i] = LoadLE32(&HashBuffer[4 * i]);
    if (fHashSize == 160)
        Compress160(CurrentHash, words);
    else
        Compress128(CurrentHash, words);
    Index = 0;
}

void THash_RMD::Update(std::span<const std::uint8_t> buffer) {
    if (!fInitialized) throw EHashError(HashName() + ": not initialized");
    // The two halves are joined so that a carry out of LenLo reaches LenHi; the count is in bits,
    // so 3 bytes add 24.
    const std::uint64_t bits =
        (std::uint64_t{LenHi} << 32 | LenLo) + std::uint64_t{buffer.size()} * 8;
    LenHi = static_cast<std::uint32_t>(bits >> 32);
    LenLo = static_cast<std::uint32_t>(bits);
    while (!buffer.empty()) {
        // Takes what still fits: 100 bytes into an empty buffer go as 64, a compression, then 36.
        // Index is therefore below 64 on return, which leaves Final room for its marker byte.
        const std::size_t count = std::min<std::size_t>(buffer.size(), 64 - Index);
        std::copy_n(buffer.begin(), count, HashBuffer.begin() + Index);
        Index += static_cast<std::uint32_t>(count);
        buffer = buffer.subspan(count);
        if (Index == 64) Compress();
    }
}

// The state is not reset here, so call Init before hashing another message.
void THash_RMD::Final(std::span<std::uint8_t> digest) {
    if (!fInitialized) throw EHashError(Name + ": not initialized");
    HashBuffer[Index] = 0x80;
    // Clears what an earlier block left behind the marker.
    std::fill(HashBuffer.begin() + Index + 1, HashBuffer.end(), std::uint8_t{0});
    // The bit count needs bytes 56-63. With Index 55 the marker still fits before it; with 56 or
    // more this block is compressed first and the count goes into an extra zeroed one.
    if (Index >= 56) {
        Compress();
        HashBuffer.fill(0);
    }
    // The low half comes first, in the same little-endian order as the message words.
    StoreLE32(&HashBuffer[56], LenLo);
    StoreLE32(&HashBuffer[60], LenHi);
    Compress();
    // A shorter span receives the leading bytes of the digest; in a longer one the bytes after 16
    // or 20 stay untouched.
    const std::size_t bytes = std::min<std::size_t>(digest.size(), fHashSize / 8);
    for (std::size_t i = 0; i < bytes; ++i)
        digest[i] = static_cast<std::uint8_t>(CurrentHash[i / 4] >> (8 * (i % 4)));
}

} // namespace pelvor
