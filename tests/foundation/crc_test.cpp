/*
 * Checks the CRC engine against known check values, against plain bit-at-a-time loops, and its
 * accelerated paths against its table path. Compute carries a conventional starting value into the
 * engine's register layout, runs CrcUpdate and converts the result back, so expected numbers can
 * be written in the usual right-aligned form. The tests that compare two contexts use raw
 * registers instead, since both sides share one layout. A context must be set up before CrcUpdate
 * can use it, so the set-up calls are asserted. Random data comes from fixed seeds, so a failure
 * repeats on the next run.
 */
#include "foundation/crc.h"

#include <gtest/gtest.h>

#include <random>
#include <string_view>
#include <vector>

#include "foundation/cpu_info.h"

namespace pelvor {
namespace crc_test {

constexpr std::string_view CHECK_INPUT = "123456789";

// The register start and final value in the engine's layout for either bit order.
std::uint32_t StartRegister(int width, bool reflected, std::uint32_t init) {
    // Normal order keeps the value at the top of the word and then swaps the bytes: with width 24,
    // 0xB704CE becomes 0xB704CE00 and then 0x00CE04B7. The width must be 1 to 32, because shifting
    // by 32 is undefined. A reflected value passes unchanged, so it must already be in reflected
    // bit order.
    return reflected ? init : __builtin_bswap32(init << (32 - width));
}
// Undoes StartRegister: 0x00CE04B7 swaps back to 0xB704CE00 and the shift by 8 leaves 0xB704CE.
// The shift belongs to the normal branch alone.
std::uint32_t FinishRegister(int width, bool reflected, std::uint32_t reg) {
    return reflected ? reg : __builtin_bswap32(reg) >> (32 - width);
}

std::uint32_t Compute(const CrcContext& context, std::string_view data, std::uint32_t init,
                      std::uint32_t xorOut) {
    const std::uint32_t reg = CrcUpdate(context, data.data(), data.size(),
                                        StartRegister(context.Width, context.Reflected, init));
    // xorOut is right-aligned, so it goes on after the conversion; CRC-16/DECT-R turns 0x007F into
    // 0x007E this way.
    return FinishRegister(context.Width, context.Reflected, reg) ^ xorOut;
}

// Holds what a preset does not fix by itself: the bit order, the starting value and the final XOR.
// The width and polynomial come from the context that the preset fills.
struct CheckCase {
    const char* name;
    int preset;
    bool reflected;
    std::uint32_t init;
    std::uint32_t xorOut;
    std::uint32_t check; // the published check value over "123456789"
};

TEST(CrcTest, PresetsGiveThePublishedCheckValues) {
    // Several rows share a preset and differ only in the other parameters. CRC-32/BZIP2 and
    // CRC-32/MPEG-2 differ just in the final XOR, so their check values are complements:
    // 0xFC891918 ^ 0xFFFFFFFF is 0x0376E6E7.
    const CheckCase cases[] = {
        {"CRC-32", 23, true, 0xFFFFFFFF, 0xFFFFFFFF, 0xCBF43926},
        {"CRC-32/BZIP2", 23, false, 0xFFFFFFFF, 0xFFFFFFFF, 0xFC891918},
        {"CRC-32/MPEG-2", 23, false, 0xFFFFFFFF, 0, 0x0376E6E7},
        {"CRC-32/CKSUM", 23, false, 0, 0xFFFFFFFF, 0x765E7680},
        {"CRC-32C", 24, true, 0xFFFFFFFF, 0xFFFFFFFF, 0xE3069283},
        {"CRC-32Q", 26, false, 0, 0, 0x3010BF7F},
        {"CRC-30/CDMA", 22, false, 0x3FFFFFFF, 0x3FFFFFFF, 0x04C34ABF},
        {"CRC-24/OPENPGP", 21, false, 0xB704CE, 0, 0x21CF02},
        {"CRC-24/FLEXRAY-A", 20, false, 0xFEDCBA, 0, 0x7979BD},
        {"CRC-16/ARC", 15, true, 0, 0, 0xBB3D},
        {"CRC-16/MODBUS", 15, true, 0xFFFF, 0, 0x4B37},
        {"CRC-16/UMTS", 15, false, 0, 0, 0xFEE8},
        {"CRC-16/KERMIT", 16, true, 0, 0, 0x2189},
        {"CRC-16/XMODEM", 16, false, 0, 0, 0x31C3},
        {"CRC-16/IBM-3740", 16, false, 0xFFFF, 0, 0x29B1},
        {"CRC-16/T10-DIF", 17, false, 0, 0, 0xD0DB},
        {"CRC-16/DNP", 18, true, 0, 0xFFFF, 0xEA82},
        {"CRC-16/DECT-X", 19, false, 0, 0, 0x007F},
        {"CRC-16/DECT-R", 19, false, 0, 0x0001, 0x007E},
        {"CRC-15/CAN", 14, false, 0, 0, 0x059E},
        {"CRC-12/DECT", 13, false, 0, 0, 0xF5B},
        {"CRC-11/FLEXRAY", 12, false, 0x01A, 0, 0x5A3},
        {"CRC-10/ATM", 11, false, 0, 0, 0x199},
        {"CRC-8/WCDMA", 10, true, 0, 0, 0x25},
        {"CRC-8/SAE-J1850", 9, false, 0xFF, 0xFF, 0x4B},
        {"CRC-8/DVB-S2", 8, false, 0, 0, 0xBC},
        {"CRC-8/MAXIM-DOW", 7, true, 0, 0, 0xA1},
        {"CRC-7/MMC", 6, false, 0, 0, 0x75},
        {"CRC-6/G-704", 5, true, 0, 0, 0x06},
        {"CRC-5/USB", 4, true, 0x1F, 0x1F, 0x19},
        {"CRC-5/G-704", 3, true, 0, 0, 0x07},
        {"CRC-5/EPC-C1G2", 2, false, 0x09, 0, 0x00},
        {"CRC-4/G-704", 1, true, 0, 0, 0x7},
    };
    for (const CheckCase& c : cases) {
        CrcContext context;
        ASSERT_TRUE(CrcInitPreset(context, c.preset, c.reflected)) << c.name;
        EXPECT_EQ(Compute(context, CHECK_INPUT, c.init, c.xorOut), c.check) << c.name;
    }
}

TEST(CrcTest, Crc32cAgreesWithAndWithoutTheCrcInstruction) {
    CrcContext table;
    // An instruction set of 0 leaves only the table path, which serves as the reference.
    ASSERT_TRUE(CrcInitForSimd(table, 32, 0x82F63B78, true, 0));
    EXPECT_EQ(Compute(table, CHECK_INPUT, 0xFFFFFFFF, 0xFFFFFFFF), 0xE3069283u);
    ASSERT_TRUE(CpuInfo().Has(SIMD_SSE42)) << "every supported build machine has SSE4.2";
    CrcContext hardware;
    ASSERT_TRUE(CrcInitForSimd(hardware, 32, 0x82F63B78, true, SIMD_SSE42));
    // Without this the loop below could compare the table path with itself and prove nothing.
    EXPECT_NE(hardware.Update, table.Update);

    std::mt19937 random(7);
    std::vector<std::uint8_t> data(300);
    for (auto& byte : data)
        byte = std::uint8_t(random());
    // Each range ends at offset length, at most 299, so it stays inside the 300 bytes whatever the
    // start. Length 13 with start 7 covers 6 bytes; a start beyond the length gives an empty range
    // instead of wrapping below zero.
    for (std::size_t length = 0; length <= data.size(); length += 13)
        for (std::size_t start = 0; start < 8; ++start) {
            const std::uint32_t seed = random();
            EXPECT_EQ(
                CrcUpdate(hardware, data.data() + start, length - std::min(length, start), seed),
                CrcUpdate(table, data.data() + start, length - std::min(length, start), seed));
        }
}

// Every reflected 32-bit preset but CRC-32C (which has its own instruction) folds with
// carry-less multiplication; the answers are the tables' at every length and alignment.
TEST(CrcTest, FoldingAgreesWithTheTables) {
    ASSERT_TRUE(CpuInfo().Has(SIMD_PCLMUL) && CpuInfo().Has(SIMD_SSE41))
        << "every supported build machine has carry-less multiplication";
    std::mt19937 random(11);
    std::vector<std::uint8_t> data(700);
    for (auto& byte : data)
        byte = std::uint8_t(random());
    // These polynomials are in reflected form, lowest bit first, as the right-shifting register
    // needs them.
    for (const std::uint32_t polynomial : {0xEDB88320u, 0xEB31D82Eu, 0xD5828281u}) {
        CrcContext table;
        ASSERT_TRUE(CrcInitForSimd(table, 32, polynomial, true, 0));
        CrcContext folding;
        ASSERT_TRUE(CrcInitForSimd(folding, 32, polynomial, true, SIMD_PCLMUL | SIMD_SSE41));
        EXPECT_NE(folding.Update, table.Update);
        // The longest run is 595 bytes from offset 15, ending at 610 of the 700 bytes. Steps of 7
        // and 5 vary both the leftover tail and the alignment.
        for (std::size_t length = 0; length <= 600; length += 7)
            for (std::size_t start = 0; start < 16; start += 5) {
                const std::uint32_t seed = random();
                EXPECT_EQ(CrcUpdate(folding, data.data() + start, length, seed),
                          CrcUpdate(table, data.data() + start, length, seed))
                    << std::hex << polynomial << std::dec << " length " << length;
            }
    }
    // The preset call names no instruction set, so this compares whatever path the engine picks by
    // itself with the tables, over 1048576 bytes.
    CrcContext crc32;
    ASSERT_TRUE(CrcInitPreset(crc32, CRC_PRESET_CRC32, true));
    const std::vector<std::uint8_t> million(1 << 20, 0x5A);
    CrcContext table;
    ASSERT_TRUE(CrcInitForSimd(table, 32, 0xEDB88320, true, 0));
    EXPECT_EQ(CrcUpdate(crc32, million.data(), million.size(), 0xFFFFFFFF),
              CrcUpdate(table, million.data(), million.size(), 0xFFFFFFFF));
}

// A bit-at-a-time reference of the normal-order register, independent of the tables.
std::uint32_t BitwiseNormal(int width, std::uint32_t polynomial, std::uint32_t crc,
                            const std::vector<std::uint8_t>& data) {
    const std::uint32_t top = 1u << (width - 1);
    // Width 32 needs its own case, since 1u << 32 is undefined.
    const std::uint32_t mask = width == 32 ? 0xFFFFFFFF : (1u << width) - 1;
    for (std::uint8_t byte : data)
        for (int bit = 7; bit >= 0; --bit) {
            // Data bits enter one at a time from the highest, so widths below 8 need no special
            // case. With width 4, polynomial 0x3 and a zero register, byte 0x01 shifts in seven
            // zeros, and its last bit then leaves 0x3.
            const bool feedback = ((crc & top) != 0) != (((byte >> bit) & 1) != 0);
            crc = ((crc << 1) & mask) ^ (feedback ? polynomial : 0);
        }
    return crc;
}

std::uint32_t BitwiseReflected(std::uint32_t polynomial, std::uint32_t crc,
                               const std::vector<std::uint8_t>& data) {
    for (std::uint8_t byte : data) {
        // The whole byte can go in at once because the low bit leaves first. For widths below 8
        // some bits lie above the register, but eight shifts bring them all out, so no mask is
        // needed. Byte 0x80 on a zero register ends as the polynomial itself.
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ ((crc & 1) ? polynomial : 0);
    }
    return crc;
}

TEST(CrcTest, EveryPresetMatchesABitwiseReferenceAtEveryLength) {
    std::mt19937 random(11);
    // Indexes 0 to 26 are the valid presets; RefusesInvalidSetUps checks the refusals on both
    // sides of that range.
    for (int index = 0; index < 27; ++index)
        for (bool reflected : {false, true}) {
            CrcContext context;
            ASSERT_TRUE(CrcInitPreset(context, index, reflected));
            const int width = context.Width;
            const std::uint32_t mask = width == 32 ? 0xFFFFFFFF : (1u << width) - 1;
            for (std::size_t length = 0; length < 40; ++length) {
                std::vector<std::uint8_t> data(length);
                for (auto& byte : data)
                    byte = std::uint8_t(random());
                // The starting value must fit the width, because at length 0 the expected answer
                // is that value unchanged.
                const std::uint32_t init = random() & mask;
                // The polynomial comes from the context, already in the bit order asked for. This
                // test therefore checks the register arithmetic, while the check values above pin
                // the polynomials of the presets listed there.
                const std::uint32_t expected =
                    reflected ? BitwiseReflected(context.Polynomial, init, data)
                              : BitwiseNormal(width, context.Polynomial, init, data);
                const std::uint32_t reg = CrcUpdate(context, data.data(), data.size(),
                                                    StartRegister(width, reflected, init));
                ASSERT_EQ(FinishRegister(width, reflected, reg), expected)
                    << "preset " << index << (reflected ? " reflected" : " normal") << " length "
                    << length;
            }
        }
}

TEST(CrcTest, ShortDataGivesTheSameAsOneByteAtATime) {
    CrcContext context;
    ASSERT_TRUE(CrcInitPreset(context, CRC_PRESET_CRC16_IBM, false));
    const std::uint8_t data[7] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE};
    for (std::size_t length = 0; length <= 7; ++length) {
        // The returned register is fed straight back in, with no conversion between calls. 0xFFFF
        // is already in the engine's layout: StartRegister would make 0xFFFF0000 of it and swap
        // that back to 0x0000FFFF.
        std::uint32_t bytewise = 0xFFFF;
        for (std::size_t i = 0; i < length; ++i)
            bytewise = CrcUpdate(context, data + i, 1, bytewise);
        EXPECT_EQ(CrcUpdate(context, data, length, 0xFFFF), bytewise) << length;
    }
}

TEST(CrcTest, RefusesInvalidSetUps) {
    struct Invalid {
        std::int32_t width;
        std::uint32_t polynomial;
    };
    // The widths 0, 33 and -1 lie outside 1 to 32, and 0x100 needs nine bits where the width
    // allows eight.
    for (const Invalid& invalid :
         {Invalid{0, 1}, Invalid{33, 1}, Invalid{8, 0x100}, Invalid{-1, 0}}) {
        CrcContext context;
        EXPECT_FALSE(CrcInit(context, invalid.width, invalid.polynomial, false));
        EXPECT_FALSE(context.Initialized);
    }
    CrcContext context;
    EXPECT_FALSE(CrcInitPreset(context, 27, true));
    EXPECT_FALSE(CrcInitPreset(context, 28, false));
    EXPECT_FALSE(CrcInitPreset(context, 29, false));
    EXPECT_FALSE(CrcInitPreset(context, -1, false));
}

TEST(CrcTest, SettingUpTheSameValuesAgainRebuildsNothing) {
    CrcContext context;
    ASSERT_TRUE(CrcInit(context, 16, 0x1021, false));
    // The planted value acts as a marker: it survives a repeated set-up with equal values and
    // disappears once a new polynomial forces the table to be rebuilt.
    context.Table[1] = 0xDEADBEEF;
    EXPECT_TRUE(CrcInit(context, 16, 0x1021, false));
    EXPECT_EQ(context.Table[1], 0xDEADBEEFu);
    EXPECT_TRUE(CrcInit(context, 16, 0x8005, false));
    EXPECT_NE(context.Table[1], 0xDEADBEEFu);

    CrcClear(context);
    EXPECT_FALSE(context.Initialized);
    EXPECT_EQ(context.Width, 0);
}

} // namespace crc_test
} // namespace pelvor
