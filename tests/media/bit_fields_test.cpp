// The bit reader and writer, four-character code texts and the RIFF metadata tag table.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "media/bits/bit_reader.h"
#include "media/bits/bit_writer.h"
#include "media/bits/fourcc_text.h"
#include "media/bits/riff_metadata_tags.h"

namespace pelvor {
namespace bit_fields_test {

// The cases read the bits 1010 0101 1111 0000 and check the position after every step as well as
// the value, because a wrong position would otherwise show up later, in another read. In the
// six-bit case a request for eight bits gives 101001, or 0x29, and stops at position 6.
TEST(BitReader, ReadsMostSignificantBitFirstAndNeverPastTheEnd) {
    const std::array<std::uint8_t, 2> bytes = {0xA5, 0xF0};
    struct Step {
        enum { Bits, Bit, Skip } kind;
        int n;
        std::uint32_t value; // for reads
        int position_after;
    };
    struct Case {
        const char* name;
        int size_in_bits;
        std::vector<Step> steps;
    } const cases[] = {
        {"fields across the byte",
         16,
         {{Step::Bits, 4, 0xA, 4}, {Step::Bits, 8, 0x5F, 12}, {Step::Bits, 4, 0x0, 16}}},
        {"single bits", 16, {{Step::Bit, 0, 1, 1}, {Step::Bit, 0, 0, 2}, {Step::Bit, 0, 1, 3}}},
        {"all 16 at once", 16, {{Step::Bits, 16, 0xA5F0, 16}, {Step::Bit, 0, 0, 16}}},
        // Near the end the answer has fewer significant bits, not shifted for the others.
        {"reading past the end", 16, {{Step::Bits, 12, 0xA5F, 12}, {Step::Bits, 8, 0x0, 16}}},
        {"a size inside a byte", 6, {{Step::Bits, 8, 0x29, 6}, {Step::Bit, 0, 0, 6}}},
        {"skips stop at the end",
         16,
         {{Step::Skip, 12, 0, 12}, {Step::Skip, 100, 0, 16}, {Step::Bits, 4, 0, 16}}},
        {"refused counts",
         16,
         {{Step::Bits, 33, 0, 0}, {Step::Bits, -1, 0, 0}, {Step::Skip, -5, 0, 0}}},
        {"a negative size is empty", -8, {{Step::Bits, 8, 0, 0}, {Step::Bit, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        TBitReader reader;
        init_bit_reader(reader, bytes.data(), c.size_in_bits);
        // Expected for the negative size too: such a reader is valid but has no bits to give,
        // unlike the one on a null pointer below.
        EXPECT_TRUE(reader.valid);
        for (const Step& step : c.steps) {
            // Stays 0 for Skip steps, so their rows list 0 as the value.
            std::uint32_t value = 0;
            if (step.kind == Step::Bits) value = get_bits(reader, step.n);
            if (step.kind == Step::Bit) value = get_bit(reader);
            if (step.kind == Step::Skip) skip_bits(reader, step.n);
            EXPECT_EQ(value, step.value) << c.name;
            EXPECT_EQ(bit_position(reader), step.position_after) << c.name;
        }
    }
    // The claimed 64 bits count for nothing without a buffer: the reader is invalid and a read
    // answers 0.
    TBitReader none;
    init_bit_reader(none, nullptr, 64);
    EXPECT_FALSE(none.valid);
    EXPECT_EQ(get_bits(none, 8), 0u);
}

// The four skipped bits leave 20, the digits 2 3 4 5 6, for four requested bytes. Two full bytes
// come out, then the last four bits as 0x06 in the low half, not as 0x60. The 0xEE fill shows that
// the fourth byte is left alone.
TEST(BitReader, ReadsBytesWhileBitsRemain) {
    const std::array<std::uint8_t, 3> bytes = {0x12, 0x34, 0x56};
    TBitReader reader;
    init_bit_reader(reader, bytes.data(), 24);
    skip_bit(reader);
    skip_bits(reader, 3);
    std::array<std::uint8_t, 4> out = {0xEE, 0xEE, 0xEE, 0xEE};
    read_bit_bytes(reader, out.data(), 4);
    EXPECT_EQ(out, (std::array<std::uint8_t, 4>{0x23, 0x45, 0x06, 0xEE}));
}

TEST(BitWriter, WritesAcrossBytesKeepsOtherBitsAndStopsAtTheEnd) {
    // The fill of ones makes cleared bits visible: 000 and then 101010 give 0001 0101 and 0111
    // 1111, with the seven untouched bits still set.
    std::vector<std::uint8_t> bytes(300, 0xFF);
    TBitWriter writer;
    init_bit_writer(writer, bytes.data(), 16);
    put_bits(writer, 0x0, 3);
    put_bits(writer, 0x2A, 6); // 101010 across the first byte boundary
    EXPECT_EQ(bytes[0], 0x15);
    EXPECT_EQ(bytes[1], 0x7F);
    put_bits(writer, 0x0, 12); // only 7 bits remain
    EXPECT_EQ(writer.position, 16);
    EXPECT_EQ(bytes[1], 0x00);
    EXPECT_EQ(bytes[2], 0xFF) << "nothing is written past the end";
    put_bits(writer, 0, 40); // refused
    EXPECT_EQ(bytes[2], 0xFF);

    // Byte indexes beyond 255 are reached.
    init_bit_writer(writer, bytes.data(), 300 * 8);
    // Starting four bits into byte 260 spreads the value over five bytes, FA BC D1 23 4F, and the
    // outer halves keep their ones.
    writer.position = 260 * 8 + 4;
    put_bits(writer, 0xABCD1234, 32);
    EXPECT_EQ(bytes[260], 0xFA);
    EXPECT_EQ(bytes[264], 0x4F);
    TBitReader reader;
    init_bit_reader(reader, bytes.data(), 300 * 8);
    skip_bits(reader, 260 * 8 + 4);
    EXPECT_EQ(get_bits(reader, 32), 0xABCD1234u);
}

// The text runs from the low byte up, so 0x33564D57 is read as 57 4D 56 33, or WMV3. Neighbouring
// printable characters share one pair of quotes, and the space counts as printable.
TEST(FourCCText, PrintsQuotedRunsAndHexBytes) {
    const struct {
        std::uint32_t code;
        const char* text;
    } cases[] = {
        {0x33564D57, "\"WMV3\" (0x33564D57)"},
        {0x42410201, "#$01#$02\"AB\" (0x42410201)"},
        {0, "#$00#$00#$00#$00 (0x00000000)"},
        {0x20001F41, "\"A\"#$1F#$00\" \" (0x20001F41)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FourCCText(c.code), c.text);
    EXPECT_EQ(FourCCCharText(31), "#$1F");
    EXPECT_EQ(FourCCCharText('x'), "\"x\"");
}

TEST(RiffMetadataTags, NamesTheTableRows) {
    EXPECT_EQ(RiffMetadataTable().size(), 85u);
    Triff_metadata_entry entry{};
    // Puts the first character in the lowest byte, so INAM becomes 0x4D414E49. The inner casts to
    // an unsigned byte keep a negative char from spreading its sign over the other bytes.
    const auto tag = [](const char* text) {
        return static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[0])) |
               static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[1])) << 8 |
               static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[2])) << 16 |
               static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[3])) << 24;
    };
    ASSERT_TRUE(RiffMetadataEntry(tag("INAM"), entry));
    EXPECT_STREQ(entry.id, "title");
    ASSERT_TRUE(RiffMetadataEntry(tag("strn"), entry));
    EXPECT_STREQ(entry.id, "name");
    EXPECT_FALSE(RiffMetadataEntry(tag("IDIT"), entry));
    // The same letters in capitals were found above, so the look-up must respect case.
    EXPECT_FALSE(RiffMetadataEntry(tag("inam"), entry));
}

} // namespace bit_fields_test
} // namespace pelvor
