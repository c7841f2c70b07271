/*
 * Exercises a bit array that is addressed from the most significant bit, so index 0 is the
 * leftmost bit and ranges include both ends. The tests fill it with SetNumber or SetBinArrayBit
 * and read it back as a number, a single bit or text. The constructor argument is the padding bit,
 * which is read wherever nothing has been written.
 */
#include "bluray/database/binary_number.h"

#include <gtest/gtest.h>

namespace pelvor {
namespace binary_number_test {

struct FieldCase {
    std::uint32_t word;
    std::int32_t first;
    std::int32_t last;
    std::uint32_t field;
};

TEST(BinaryNumberTest, TakesFieldsOutOfAWordMostSignificantBitFirst) {
    const FieldCase cases[] = {
        {0x40000000, 0, 1, 1},        {0x30000000, 2, 3, 3},   {0xFFFFFFFF, 0, 31, 0xFFFFFFFF},
        {0x0000ABCD, 16, 31, 0xABCD}, {0x80000001, 31, 31, 1}, {0x12345678, 5, 4, 0}, // empty range
    };
    for (const FieldCase& c : cases) {
        TBinaryNumber bits(0);
        bits.SetNumber(0, 31, c.word);
        EXPECT_EQ(bits.GetNumber(c.first, c.last), c.field)
            << std::hex << c.word << " bits " << std::dec << c.first << ".." << c.last;
    }
}

TEST(BinaryNumberTest, BuildsAWordFromFields) {
    TBinaryNumber bits(0);
    // Two in a field of two bits is binary 10, so only bit 0 of the word ends up set.
    bits.SetNumber(0, 1, 2);
    bits.SetNumber(2, 31, 0);
    EXPECT_EQ(bits.GetNumber(0, 31), 0x80000000u);

    bits.Reset();
    bits.SetNumber(0, 3, 6);  // 1080p
    bits.SetNumber(4, 7, 1);  // 23.976
    bits.SetNumber(8, 15, 0); // reserved
    EXPECT_EQ(bits.GetNumber(0, 15), 0x6100u);
    // A value wider than its range keeps only its low bits.
    bits.SetNumber(0, 3, 0x1F);
    EXPECT_EQ(bits.GetNumber(0, 3), 0xFu);
}

TEST(BinaryNumberTest, BitsBeyondTheSizeReadAsPaddingAndGapsAreFilled) {
    TBinaryNumber bits(0);
    EXPECT_EQ(bits.GetBinArrayBit(10), 0);
    bits.SetBinArrayBit(5, 1);
    EXPECT_EQ(bits.Size(), 6);
    for (std::int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(bits.GetBinArrayBit(i), 0) << i;
    EXPECT_TRUE(bits.GetBinArrayBitAsBoolean(5));

    // After a reset the old bits are not seen, and a later gap is filled with the padding.
    bits.SetBinArrayBit(2, 1);
    bits.Reset();
    EXPECT_EQ(bits.GetBinArrayBit(2), 0);
    bits.SetBinArrayBit(4, 1);
    // Only bit 4 is set, which gives 00001. If the old bit 2 had survived the reset, the result
    // would be 00101, or 5.
    EXPECT_EQ(bits.GetNumber(0, 4), 1u);

    TBinaryNumber ones(1);
    ones.SetBinArrayBit(3, 0);
    EXPECT_EQ(ones.GetNumber(0, 3), 0b1110u);
    // Indexes below zero or at the capacity also answer the padding instead of failing.
    EXPECT_EQ(ones.GetBinArrayBit(-1), 1);
    EXPECT_EQ(ones.GetBinArrayBit(TBinaryNumber::kCapacity), 1);
}

TEST(BinaryNumberTest, BitStringSpacesAfterTheFirstBitAndEveryFourth) {
    TBinaryNumber bits(0);
    bits.SetNumber(0, 7, 0b10110101);
    // The text splits as 1, 0110 and 101; the last group is incomplete, so no space follows it.
    EXPECT_EQ(bits.GetBitString(0, 7), "1 0110 101");
    EXPECT_EQ(bits.GetBitString(0, 0), "1 ");
    EXPECT_EQ(bits.GetBitString(3, 2), "");
}

} // namespace binary_number_test
} // namespace pelvor
