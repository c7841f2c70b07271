// Cyclic redundancy checks of any width from 1 to 32 bits, any polynomial, in normal or
// reflected bit order, sixteen bytes per step through sliced tables, with the processor's
// CRC32 instruction for reflected CRC-32C, or by folding with carry-less multiplication for
// other reflected 32-bit polynomials.
//
// The engine applies no initial value and no final inversion: the caller starts the
// register as its format demands, feeds the data in order and finishes the value. For the
// reflected order the register holds the CRC directly; for the normal order it holds the
// CRC left-aligned to bit 31 with its four bytes reversed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pelvor {

struct CrcContext;
using CrcUpdateFunction = std::uint32_t (*)(const CrcContext& context, const std::uint8_t* data,
                                            std::size_t length, std::uint32_t crc);

struct CrcContext {
    std::int32_t Width = 0;
    std::uint32_t Polynomial = 0; // without its top bit, in the order given by Reflected
    bool Reflected = false;
    bool Initialized = false;
    CrcUpdateFunction Update = nullptr;
    // T0..T15, 256 entries each: Tk[i] is the register after byte i and k zero bytes.
    std::array<std::uint32_t, 16 * 256> Table{};
    // The folding constants of the carry-less multiplication path (see crc.cpp).
    std::array<std::uint64_t, 8> Fold{};
};

struct CrcPreset {
    std::uint64_t Width;
    std::uint64_t Normal;
    std::uint64_t Reflected;
};

inline constexpr std::size_t CRC_PRESET_COUNT = 29;
extern const std::array<CrcPreset, CRC_PRESET_COUNT> CrcPresets;

// Preset rows that callers name.
inline constexpr int CRC_PRESET_CRC16_IBM = 15;
inline constexpr int CRC_PRESET_CRC16_CCITT = 16;
inline constexpr int CRC_PRESET_CRC32 = 23;

void CrcClear(CrcContext& context);

// Sets the context up; true also when it already is set up for exactly these values (then
// nothing is rebuilt). False for a width outside 1..32 or a polynomial not below
// 2^width, leaving the context not initialised.
bool CrcInit(CrcContext& context, std::int32_t width, std::uint32_t polynomial, bool reflected);

// CrcInit with the preset row's width and polynomial; false for rows that do not fit 32 bits
// and for indexes outside the table.
bool CrcInitPreset(CrcContext& context, int index, bool reflected);

// CrcInit deciding the hardware path from `simdSet` (TCpuInfo::SimdSet) instead of the
// processor's own flags.
bool CrcInitForSimd(CrcContext& context, std::int32_t width, std::uint32_t polynomial,
                    bool reflected, std::uint16_t simdSet);

// Feeds `length` bytes through an initialised context.
inline std::uint32_t CrcUpdate(const CrcContext& context, const void* data, std::size_t length,
                               std::uint32_t crc) {
    return context.Update(context, static_cast<const std::uint8_t*>(data), length, crc);
}

} // namespace pelvor
