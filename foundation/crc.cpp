#include "foundation/crc.h"

#include <nmmintrin.h>

#include <cstring>

#include "foundation/byte_order.h"
#include "foundation/cpu_info.h"

namespace pelvor {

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

constexpr std::uint32_t CASTAGNOLI_REFLECTED = 0x82F63B78;

constexpr int kSliceCount = 16;

// Sixteen bytes per step: each byte goes through the table of the bytes still to follow it
// in the step, so the sixteen lookups are independent of one another.
std::uint32_t TableUpdate(const CrcContext& context, const std::uint8_t* data, std::size_t length,
                          std::uint32_t crc) {
    const std::uint32_t* t = context.Table.data();
    const auto slice = [t](int k, std::uint32_t word, int shift) {
        return t[256 * k + ((word >> shift) & 0xFF)];
    };
    for (; length >= kSliceCount; data += kSliceCount, length -= kSliceCount) {
        const std::uint32_t a = LoadLE32(data) ^ crc;
        const std::uint32_t b = LoadLE32(data + 4);
        const std::uint32_t c = LoadLE32(data + 8);
        const std::uint32_t d = LoadLE32(data + 12);
        crc = slice(15, a, 0) ^ slice(14, a, 8) ^ slice(13, a, 16) ^ slice(12, a, 24) ^
              slice(11, b, 0) ^ slice(10, b, 8) ^ slice(9, b, 16) ^ slice(8, b, 24) ^
              slice(7, c, 0) ^ slice(6, c, 8) ^ slice(5, c, 16) ^ slice(4, c, 24) ^
              slice(3, d, 0) ^ slice(2, d, 8) ^ slice(1, d, 16) ^ slice(0, d, 24);
    }
    for (; length > 0; ++data, --length)
        crc = t[(crc ^ *data) & 0xFF] ^ (crc >> 8);
    return crc;
}

__attribute__((target("sse4.2"))) std::uint32_t
HardwareUpdate(const CrcContext&, const std::uint8_t* data, std::size_t length, std::uint32_t crc) {
    std::uint64_t wide = crc;
    for (; length >= 8; data += 8, length -= 8)
        wide = _mm_crc32_u64(wide, LoadLE64(data));
    crc = std::uint32_t(wide);
    for (; length > 0; ++data, --length)
        crc = _mm_crc32_u8(crc, *data);
    return crc;
}

std::uint32_t ByteSwapped(std::uint32_t value) {
    return __builtin_bswap32(value);
}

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
            const std::uint32_t aligned = polynomial << (32 - context.Width);
            c = i << 24;
            for (int bit = 0; bit < 8; ++bit)
                c = (c << 1) ^ ((c & 0x80000000u) ? aligned : 0);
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

void CrcClear(CrcContext& context) {
    context = CrcContext{};
}

bool CrcInitForSimd(CrcContext& context, std::int32_t width, std::uint32_t polynomial,
                    bool reflected, std::uint16_t simdSet) {
    if (context.Initialized && context.Width == width && context.Polynomial == polynomial &&
        context.Reflected == reflected)
        return true;
    context.Initialized = false;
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
    }
    context.Initialized = true;
    return true;
}

bool CrcInit(CrcContext& context, std::int32_t width, std::uint32_t polynomial, bool reflected) {
    return CrcInitForSimd(context, width, polynomial, reflected, CpuInfo().SimdSet);
}

bool CrcInitPreset(CrcContext& context, int index, bool reflected) {
    if (index < 0 || index >= int(CrcPresets.size())) return false;
    const CrcPreset& preset = CrcPresets[std::size_t(index)];
    // Rows wider than 32 bits are refused by CrcInit like any other invalid width.
    return CrcInit(context, std::int32_t(preset.Width),
                   std::uint32_t(reflected ? preset.Reflected : preset.Normal), reflected);
}

} // namespace pelvor
