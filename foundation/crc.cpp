/*
 * Advances a CRC register over a block of bytes by one of three routes, chosen when a context is
 * set up. Initialisation checks width and polynomial, builds what the route needs and stores the
 * routine in Update, through which CrcUpdate then calls. The table route handles every accepted
 * width and either bit order, and the folding route hands it short inputs and tails. The routes
 * share one register format, so data may be fed in pieces of whatever length. Updates only read
 * the context; initialising and clearing write it.
 */
#include "foundation/crc.h"

#include <nmmintrin.h>
#include <wmmintrin.h>

#include <cstring>

#include "foundation/byte_order.h"
#include "foundation/cpu_info.h"

namespace pelvor {

// Both polynomial columns hold the same polynomial, the second with its bits reversed within the
// width: for width 5, 0x05 (00101) becomes 0x14 (10100). The CRC_PRESET_ constants are indexes
// into these rows, so inserting or reordering rows breaks them.
const std::array<CrcPreset, CRC_PRESET_COUNT> CrcPresets = {{
    {1, 0x1, 0x1},                                // CRC-1
    {4, 0x3, 0xC},                                // CRC-4-ITU
    {5, 0x09, 0x12},                              // CRC-5-EPC
    {5, 0x15, 0x15},                              // CRC-5-ITU
    {5, 0x05, 0x14},                              // CRC-5-USB
    {6, 0x03, 0x30},                              // CRC-6-ITU
    {7, 0x09, 0x48},                              // CRC-7
    {8, 0x31, 0x8C},                              // CRC-8-Dallas/Maxim
    {8, 0xD5, 0xAB},                              // CRC-8
    {8, 0x1D, 0xB8},                              // CRC-8-SAE J1850
    {8, 0x9B, 0xD9},                              // CRC-8-WCDMA
    {10, 0x233, 0x331},                           // CRC-10
    {11, 0x385, 0x50E},                           // CRC-11
    {12, 0x80F, 0xF01},                           // CRC-12
    {15, 0x4599, 0x4CD1},                         // CRC-15-CAN
    {16, 0x8005, 0xA001},                         // CRC-16-IBM
    {16, 0x1021, 0x8408},                         // CRC-16-CCITT
    {16, 0x8BB7, 0xEDD1},                         // CRC-16-T10-DIF
    {16, 0x3D65, 0xA6BC},                         // CRC-16-DNP
    {16, 0x0589, 0x91A0},                         // CRC-16-DECT
    {24, 0x5D6DCB, 0xD3B6BA},                     // CRC-24 (FlexRay)
    {24, 0x864CFB, 0xDF3261},                     // CRC-24 (OpenPGP)
    {30, 0x2030B9C7, 0x38E74301},                 // CRC-30
    {32, 0x04C11DB7, 0xEDB88320},                 // CRC-32
    {32, 0x1EDC6F41, 0x82F63B78},                 // CRC-32C (Castagnoli)
    {32, 0x741B8CD7, 0xEB31D82E},                 // CRC-32K
    {32, 0x814141AB, 0xD5828281},                 // CRC-32Q
    {64, 0x1B, 0xD800000000000000},               // CRC-64-ISO
    {64, 0x42F0E1EBA9EA3693, 0xC96C5795D7870F42}, // CRC-64-ECMA
}};

namespace {

// The one polynomial that the SSE4.2 CRC32 instruction implements, in reflected order.
constexpr std::uint32_t CASTAGNOLI_REFLECTED = 0x82F63B78;

// Bytes per step and also the number of 256-entry tables; CrcContext::Table must have room for 16
// * 256 entries.
constexpr int kSliceCount = 16;

// Sixteen bytes per step: each byte goes through the table of the bytes still to follow it
// in the step, so the sixteen lookups are independent of one another.
std::uint32_t TableUpdate(const CrcContext& context, const std::uint8_t* data, std::size_t length,
                          std::uint32_t crc) {
    // For the normal bit order the table entries are already byte-swapped, so this loop serves
    // both orders without a branch.
    const std::uint32_t* t = context.Table.data();
    // Looks up one byte of a word in table k, where k is the number of bytes that still follow it
    // in the step.
    const auto slice = [t](int k, std::uint32_t word, int shift) {
        return t[256 * k + ((word >> shift) & 0xFF)];
    };
    for (; length >= kSliceCount; data += kSliceCount, length -= kSliceCount) {
        // The register overlaps only the first four bytes of the step, so it is mixed into the
        // first word alone.
        const std::uint32_t a = LoadLE32(data) ^ crc;
        const std::uint32_t b = LoadLE32(data + 4);
        const std::uint32_t c = LoadLE32(data + 8);
        const std::uint32_t d = LoadLE32(data + 12);
        // The first byte has fifteen bytes behind it and uses table 15; the last has none and uses
        // table 0. The table number and the byte position must keep adding up to 15.
        crc = slice(15, a, 0) ^ slice(14, a, 8) ^ slice(13, a, 16) ^ slice(12, a, 24) ^
              slice(11, b, 0) ^ slice(10, b, 8) ^ slice(9, b, 16) ^ slice(8, b, 24) ^
              slice(7, c, 0) ^ slice(6, c, 8) ^ slice(5, c, 16) ^ slice(4, c, 24) ^ slice(3, d, 0) ^
              slice(2, d, 8) ^ slice(1, d, 16) ^ slice(0, d, 24);
    }
    // The last 0 to 15 bytes go one at a time through table 0, which gives the same result as a
    // full step would.
    for (; length > 0; ++data, --length)
        crc = t[(crc ^ *data) & 0xFF] ^ (crc >> 8);
    return crc;
}

// The polynomial is fixed in the instruction, so the context is not consulted and its tables need
// not exist. Must run only where SSE4.2 is present; CrcInitForSimd checks that before choosing it.
__attribute__((target("sse4.2"))) std::uint32_t
HardwareUpdate(const CrcContext&, const std::uint8_t* data, std::size_t length, std::uint32_t crc) {
    std::uint64_t wide = crc;
    for (; length >= 8; data += 8, length -= 8)
        wide = _mm_crc32_u64(wide, LoadLE64(data));
    // The 64-bit form of the instruction leaves the upper half zero, so narrowing loses nothing.
    crc = std::uint32_t(wide);
    for (; length > 0; ++data, --length)
        crc = _mm_crc32_u8(crc, *data);
    return crc;
}

// ---- folding with carry-less multiplication (reflected 32-bit polynomials) ----
//
// Four 128-bit lanes of the data are folded forward 64 bytes at a time by multiplying each
// half with x^(4*128+32) and x^(4*128-32) modulo the polynomial, then folded into one lane,
// reduced to 64 and 32 bits, and the last step is a Barrett reduction. Every constant is
// bit-reflected like the register and shifted left by one.

enum FoldConstant { kFold4Low, kFold4High, kFold1Low, kFold1High, kFold64, kPoly, kMu };

// Bit 0 trades places with bit 31, so 0xEDB88320 becomes 0x04C11DB7 and back again.
std::uint32_t Reflect32(std::uint32_t value) {
    std::uint32_t out = 0;
    for (int bit = 0; bit < 32; ++bit)
        if (value & (1u << bit)) out |= 1u << (31 - bit);
    return out;
}

// The polynomial with its x^32 term and the Barrett quotient both need 33 bits, so here bit 0
// trades places with bit 32.
std::uint64_t Reflect33(std::uint64_t value) {
    std::uint64_t out = 0;
    for (int bit = 0; bit < 33; ++bit)
        if (value & (std::uint64_t(1) << bit)) out |= std::uint64_t(1) << (32 - bit);
    return out;
}

// x^n modulo the polynomial (normal order, its x^32 term implied), as a reflected constant.
std::uint64_t PowerConstant(std::uint32_t normal, int n) {
    // Multiplies by x once per round and subtracts the polynomial whenever an x^32 term appears,
    // so the remainder stays below 2^32. With n = 32 the single 1 bit reaches x^32 in the last
    // round and leaves just the normal polynomial.
    std::uint64_t remainder = 1;
    for (int k = 0; k < n; ++k) {
        remainder <<= 1;
        if (remainder & (std::uint64_t(1) << 32)) remainder ^= (std::uint64_t(1) << 32) | normal;
    }
    // The product of two reflected 64-bit values comes out one bit short of the 128-bit lane; the
    // shift by one makes up for it.
    return std::uint64_t(Reflect32(std::uint32_t(remainder))) << 1;
}

// Expects a reflected 32-bit polynomial in the context. For 0xEDB88320 the normal form is
// 0x04C11DB7, the full one 0x104C11DB7, and the stored kPoly is 0x1DB710641.
void BuildFoldConstants(CrcContext& context) {
    const std::uint32_t normal = Reflect32(context.Polynomial);
    const std::uint64_t full = (std::uint64_t(1) << 32) | normal;
    // The quotient of x^64 by the polynomial, 33 bits.
    unsigned __int128 dividend = static_cast<unsigned __int128>(1) << 64;
    // Long division without carries: each set bit from x^64 down to x^32 is cancelled by a shifted
    // copy of the polynomial and recorded in the quotient. The dividend needs 65 bits, hence the
    // 128-bit type.
    std::uint64_t quotient = 0;
    for (int bit = 64; bit >= 32; --bit)
        if ((dividend >> bit) & 1) {
            dividend ^= static_cast<unsigned __int128>(full) << (bit - 32);
            quotient |= std::uint64_t(1) << (bit - 32);
        }
    context.Fold[kFold4Low] = PowerConstant(normal, 4 * 128 + 32);
    context.Fold[kFold4High] = PowerConstant(normal, 4 * 128 - 32);
    context.Fold[kFold1Low] = PowerConstant(normal, 128 + 32);
    context.Fold[kFold1High] = PowerConstant(normal, 128 - 32);
    context.Fold[kFold64] = PowerConstant(normal, 64);
    context.Fold[kPoly] = Reflect33(full);
    context.Fold[kMu] = Reflect33(quotient);
}

// Moves a lane forward by the distance its constants stand for and adds the data found there. The
// low half holds the earlier bytes, that is the higher powers, so it takes the constant with the
// larger exponent.
__attribute__((target("sse4.1,pclmul"))) __m128i FoldLane(__m128i lane, __m128i constants,
                                                          __m128i next) {
    const __m128i low = _mm_clmulepi64_si128(lane, constants, 0x00);
    const __m128i high = _mm_clmulepi64_si128(lane, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

__attribute__((target("sse4.1,pclmul"))) std::uint32_t FoldUpdate(const CrcContext& context,
                                                                  const std::uint8_t* data,
                                                                  std::size_t length,
                                                                  std::uint32_t crc) {
    // The four lanes need 64 bytes to start with, so shorter input goes through the tables, which
    // CrcInitForSimd builds for this route as well.
    if (length < 64) return TableUpdate(context, data, length, crc);
    const auto load = [](const std::uint8_t* at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    };
    const auto pair = [&](FoldConstant low, FoldConstant high) {
        return _mm_set_epi64x(static_cast<long long>(context.Fold[high]),
                              static_cast<long long>(context.Fold[low]));
    };
    // As in the table route, the incoming register is added to the first four bytes.
    __m128i x0 = _mm_xor_si128(load(data), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x1 = load(data + 16), x2 = load(data + 32), x3 = load(data + 48);
    data += 64;
    length -= 64;
    const __m128i four = pair(kFold4Low, kFold4High);
    // Each lane jumps over the other three, so all four constants stand for a distance of 64
    // bytes. Of 150 bytes, 64 fill the lanes, 64 are folded here, 16 in the single-lane loop and 6
    // are left for the tables.
    for (; length >= 64; data += 64, length -= 64) {
        x0 = FoldLane(x0, four, load(data));
        x1 = FoldLane(x1, four, load(data + 16));
        x2 = FoldLane(x2, four, load(data + 32));
        x3 = FoldLane(x3, four, load(data + 48));
    }
    const __m128i one = pair(kFold1Low, kFold1High);
    // The lanes lie 16 bytes apart, so x0 must absorb them in data order, with the constants for
    // one lane's distance.
    x0 = FoldLane(x0, one, x1);
    x0 = FoldLane(x0, one, x2);
    x0 = FoldLane(x0, one, x3);
    for (; length >= 16; data += 16, length -= 16)
        x0 = FoldLane(x0, one, load(data));

    // 128 bits to 64, 64 to 32, then the Barrett reduction.
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
    // The low half is multiplied by the x^96 constant, the high half of the pair, and added to the
    // upper half of the lane.
    x0 = _mm_xor_si128(_mm_clmulepi64_si128(x0, one, 0x10), _mm_srli_si128(x0, 8));
    const __m128i fold64 = pair(kFold64, kFold64);
    x0 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x0, mask32), fold64, 0x00),
                       _mm_srli_si128(x0, 4));
    const __m128i barrett = pair(kPoly, kMu);
    // Multiplying by the quotient tells which multiple of the polynomial to subtract; the second
    // product is that multiple. Adding it cancels the low 32 bits and leaves the remainder in the
    // second 32-bit word.
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x0, mask32), barrett, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), barrett, 0x00);
    crc = static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(x0, t), 1));
    return TableUpdate(context, data, length, crc);
}

std::uint32_t ByteSwapped(std::uint32_t value) {
    return __builtin_bswap32(value);
}

// Table 0 comes from shifting each byte value through eight bits; every later table appends one
// zero byte to the entry before it.
void BuildTables(CrcContext& context) {
    std::uint32_t* t0 = context.Table.data();
    const std::uint32_t polynomial = context.Polynomial;
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c;
        if (context.Reflected) {
            c = i;
            for (int bit = 0; bit < 8; ++bit)
                c = (c >> 1) ^ ((c & 1) ? polynomial : 0);
        } else {
            // Narrow polynomials are moved up to bit 31, so one top-bit test fits every width.
            // Width 16 with 0x1021 gives 0x10210000, and entry 1 ends as 0x00002110 after the byte
            // swap.
            const std::uint32_t aligned = polynomial << (32 - context.Width);
            c = i << 24;
            for (int bit = 0; bit < 8; ++bit)
                c = (c << 1) ^ ((c & 0x80000000u) ? aligned : 0);
            // Puts the byte due next into the low bits, where TableUpdate looks for it in both
            // orders.
            c = ByteSwapped(c);
        }
        t0[i] = c;
    }
    for (int k = 0; k + 1 < kSliceCount; ++k) {
        const std::uint32_t* tk = t0 + 256 * k;
        std::uint32_t* next = t0 + 256 * (k + 1);
        for (int i = 0; i < 256; ++i)
            next[i] = (tk[i] >> 8) ^ t0[tk[i] & 0xFF];
    }
}

} // namespace

// Leaves Update null, so the context must be initialised again before it is fed.
void CrcClear(CrcContext& context) {
    context = CrcContext{};
}

bool CrcInitForSimd(CrcContext& context, std::int32_t width, std::uint32_t polynomial,
                    bool reflected, std::uint16_t simdSet) {
    // The SIMD flags are not compared: a context already set up for these values keeps its route
    // until it is cleared.
    if (context.Initialized && context.Width == width && context.Polynomial == polynomial &&
        context.Reflected == reflected)
        return true;
    context.Initialized = false;
    // The width is tested first because the shift depends on it. The 64-bit shift keeps width 32
    // valid; for width 5, 0x1F passes and 0x20 is refused.
    if (width < 1 || width > 32 || std::uint64_t(polynomial) >= (std::uint64_t(1) << width))
        return false;
    context.Width = width;
    context.Polynomial = polynomial;
    context.Reflected = reflected;
    if (width == 32 && polynomial == CASTAGNOLI_REFLECTED && reflected && (simdSet & SIMD_SSE42)) {
        context.Update = HardwareUpdate;
    } else {
        BuildTables(context);
        context.Update = TableUpdate;
        // FoldUpdate uses an SSE4.1 extract besides the carry-less multiply, so both flags are
        // required.
        if (width == 32 && reflected && (simdSet & SIMD_PCLMUL) && (simdSet & SIMD_SSE41)) {
            BuildFoldConstants(context);
            context.Update = FoldUpdate;
        }
    }
    context.Initialized = true;
    return true;
}

bool CrcInit(CrcContext& context, std::int32_t width, std::uint32_t polynomial, bool reflected) {
    return CrcInitForSimd(context, width, polynomial, reflected, CpuInfo().SimdSet);
}

bool CrcInitPreset(CrcContext& context, int index, bool reflected) {
    if (index < 0 || index >= int(CrcPresets.size())) return false;
    // The bit order also picks the column, so the polynomial reaches CrcInit in the order it
    // expects.
    const CrcPreset& preset = CrcPresets[std::size_t(index)];
    // Rows wider than 32 bits are refused by CrcInit like any other invalid width.
    return CrcInit(context, std::int32_t(preset.Width),
                   std::uint32_t(reflected ? preset.Reflected : preset.Normal), reflected);
}

} // namespace pelvor
