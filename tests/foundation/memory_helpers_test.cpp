/*
 * Pins down low-level byte helpers on small literal buffers. Two tests cover ReadVarLengthInt, one
 * over encodings of one to nine bytes and one over buffers it must refuse. The others cover block
 * comparison, alignment, range checks, shifts and byte swaps, including empty, negative and
 * wrapping arguments.
 */
#include "foundation/memory_helpers.h"

#include <array>
#include <gtest/gtest.h>
#include <vector>

namespace pelvor {
namespace memory_helpers_test {

// The zero bits ahead of the first set bit, plus one, give the length, and that set bit is cleared
// from the value. In 0x21 0x02 0x03 two zeros lead, so the length is 3, and clearing 0x20 leaves
// 0x010203. A first byte of 0x00 means nine bytes, with the value in the last eight.
TEST(ReadVarLengthIntTest, DecodesEveryLength) {
    const struct {
        std::vector<std::uint8_t> bytes;
        std::uint64_t value;
        int length;
    } cases[] = {
        {{0x81}, 1, 1},
        {{0xFE}, 0x7E, 1},
        {{0x80, 0x55}, 0, 1}, // later bytes are not part of a 1-byte value
        {{0x40, 0x02}, 2, 2},
        {{0x7F, 0xFF}, 0x3FFF, 2},
        {{0x21, 0x02, 0x03}, 0x10203, 3},
        {{0x10, 0x00, 0x00, 0x01}, 1, 4},
        {{0x08, 1, 2, 3, 4}, 0x01020304, 5},
        {{0x05, 1, 2, 3, 4, 5}, 0x010102030405, 6},
        {{0x03, 1, 2, 3, 4, 5, 6}, 0x01010203040506, 7},
        {{0x01, 1, 2, 3, 4, 5, 6, 7}, 0x01020304050607, 8},
        {{0x00, 0xFF, 2, 3, 4, 5, 6, 7, 8}, 0xFF02030405060708, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        int length = 0;
        EXPECT_EQ(ReadVarLengthInt(c.bytes, length), c.value);
        EXPECT_EQ(length, c.length);
    }
}

TEST(ReadVarLengthIntTest, RefusesInvalidAndTruncatedBuffers) {
    const std::vector<std::uint8_t> cases[] = {
        {0xFF},
        {},
        {0x40},
        {0x10, 0x00, 0x00},
        {0x01, 1, 2, 3, 4, 5, 6},
        {0x00, 1, 2, 3, 4, 5, 6, 7},
    };
    for (const auto& bytes : cases) {
        SCOPED_TRACE(bytes.size());
        // A refusal returns 0, which is also a valid value, so a caller can tell the two apart
        // only by length keeping what it held before. 42 is not a length the reader can produce.
        int length = 42;
        EXPECT_EQ(ReadVarLengthInt(bytes, length), 0u);
        EXPECT_EQ(length, 42);
    }
}

TEST(MemoryHelpersTest, ComparesAndTestsBlocks) {
    std::array<std::uint8_t, 16> a{}, b{};
    a.fill(7);
    b.fill(7);
    b[15] = 8;
    EXPECT_FALSE(SameMemory(a.data(), b.data(), 16));
    EXPECT_TRUE(SameMemory(a.data(), b.data(), 15));
    EXPECT_TRUE(SameMemory(nullptr, nullptr, 0));

    const std::uint8_t zeros[] = {0, 0, 0, 0, 9};
    EXPECT_TRUE(IsAllZero(zeros, 4));
    EXPECT_FALSE(IsAllZero(zeros, 5));
    EXPECT_TRUE(IsAllZero(nullptr, 0));
    EXPECT_TRUE(IsAllZero(nullptr, -3));
}

TEST(MemoryHelpersTest, AlignsShiftsAndSwaps) {
    EXPECT_EQ(AlignUp(0, 2048), 0u);
    EXPECT_EQ(AlignUp(1, 2048), 2048u);
    EXPECT_EQ(AlignUp(2048, 2048), 2048u);
    // Adding 15 overflows 32 bits and leaves 14, which rounds down to 0. The 64-bit variant below
    // carries into the upper half instead.
    EXPECT_EQ(AlignUp(0xFFFFFFFF, 16), 0u); // wraps like the 32-bit sum
    EXPECT_EQ(AlignUp64(0xFFFFFFFFull, 2048), 0x100000000ull);
    EXPECT_EQ(AlignUp64(0x1FFFFF801ull, 2048), 0x200000000ull);

    EXPECT_TRUE(InHalfOpenRange(5, 5, 6));
    EXPECT_FALSE(InHalfOpenRange(6, 5, 6));
    EXPECT_FALSE(InHalfOpenRange(4, 5, 6));

    EXPECT_EQ(ShiftRightSigned(-16, 2), -4);
    // The count is taken modulo 32, so 34 shifts by 2 and 32 does not shift at all.
    EXPECT_EQ(ShiftRightSigned(-16, 34), -4);
    EXPECT_EQ(ShiftRightSigned(64, 32), 64);

    EXPECT_EQ(ByteSwap32(0x11223344), 0x44332211u);
    EXPECT_EQ(ByteSwap16(0x1122), 0x2211);

    std::uint8_t words[] = {1, 2, 3, 4, 5, 6};
    std::uint8_t copy[6] = {};
    ByteSwap16Buffer(words, copy, 3);
    EXPECT_EQ(std::vector<std::uint8_t>(copy, copy + 6),
              (std::vector<std::uint8_t>{2, 1, 4, 3, 6, 5}));
    // The count is in 16-bit words: 2 swaps four bytes and leaves 5 and 6 where they are.
    ByteSwap16Buffer(words, words, 2); // in place
    EXPECT_EQ(std::vector<std::uint8_t>(words, words + 6),
              (std::vector<std::uint8_t>{2, 1, 4, 3, 5, 6}));
    // A negative count writes nothing, so copy still holds the 2 from the first swap.
    ByteSwap16Buffer(words, copy, -1);
    EXPECT_EQ(copy[0], 2);
}

} // namespace memory_helpers_test
} // namespace pelvor
