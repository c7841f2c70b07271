/*
 * Checks THDByteCollection as a plain list of bytes and in its conversions to and from dates, hex
 * dumps and texts. Small builders make collections from literal bytes or from a run in which each
 * value equals its position, so a dump shows where it broke the line. Conversions into the
 * collection differ: fromDate appends, while fromString replaces what was there.
 */
#include "bluray/database/hd_byte_collection.h"

#include <gtest/gtest.h>

#include <vector>

#include "bluray/database/hd_errors.h"

namespace pelvor {
namespace hd_byte_collection_test {

THDByteCollection Bytes(std::vector<std::uint8_t> bytes) {
    return THDByteCollection(bytes);
}

THDByteCollection Counting(std::size_t count) {
    THDByteCollection bytes;
    for (std::size_t i = 0; i < count; ++i)
        bytes.addInit(static_cast<std::uint8_t>(i));
    return bytes;
}

TEST(HdByteCollectionTest, DatesRoundTripThroughBcd) {
    TDateTime date = 0;
    ASSERT_TRUE(TryEncodeDateTime({2012, 3, 4, 5, 6, 7, 0}, date));
    THDByteCollection bytes;
    bytes.fromDate(date);
    // Each byte holds two decimal digits, so the year 2012 takes two bytes, 0x20 and 0x12, and a
    // whole date takes seven.
    EXPECT_EQ(bytes, Bytes({0x20, 0x12, 0x03, 0x04, 0x05, 0x06, 0x07}));
    EXPECT_EQ(bytes.toDate(), date);

    // fromDate appends: a second date follows the first, and toDate reads the first.
    bytes.fromDate(date + 1);
    EXPECT_EQ(bytes.Count(), 14u);
    EXPECT_EQ(bytes.toDate(), date);
}

TEST(HdByteCollectionTest, RecordedBytesThatAreNoDateAnswerFailure) {
    const std::vector<std::uint8_t> cases[] = {
        {0x20, 0x1A, 0x03, 0x04, 0x05, 0x06, 0x07}, // a hexadecimal digit
        {0x20, 0x12, 0x13, 0x04, 0x05, 0x06, 0x07}, // month 13
        {0x20, 0x12, 0x02, 0x30, 0x05, 0x06, 0x07}, // 30 February
        {0x20, 0x12, 0x03, 0x04, 0x24, 0x06, 0x07}, // hour 24
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, // an unset field
        {0x20, 0x12, 0x03, 0x04, 0x05, 0x06},       // one byte short
        {},
    };
    for (const std::vector<std::uint8_t>& recorded : cases) {
        const THDByteCollection bytes(recorded);
        // 42 is a marker: a failed TryToDate must leave the caller's variable untouched.
        TDateTime date = 42;
        EXPECT_FALSE(bytes.TryToDate(date)) << bytes.toHexaNumericString(0);
        EXPECT_EQ(date, 42);
        EXPECT_THROW(bytes.toDate(), EHdConvertError);
    }
}

TEST(HdByteCollectionTest, HexDumpBreaksAfterByteSixteen) {
    EXPECT_EQ(Bytes({0x0A, 0xFF, 0x00}).toHexaNumericString(0), " 0A FF 00");
    std::string expected;
    // The first line holds seventeen values, 00 to 10, because the break follows the byte at index
    // 16. The next line starts with a lone carriage return and four spaces, plus as many more as
    // the argument says.
    for (int i = 0; i < 17; ++i)
        expected += " " + std::string(i < 16 ? "0" : "1") + "0123456789ABCDEF"[i % 16];
    EXPECT_EQ(Counting(18).toHexaNumericString(0), expected + "\r    " + " 11");
    EXPECT_EQ(Counting(18).toHexaNumericString(2), expected + "\r      " + " 11");
}

TEST(HdByteCollectionTest, HexDumpListStartsALineEveryLineSizeBytes) {
    std::vector<std::string> lines{"kept"};
    // Lines are added behind those already in the list, and the last takes the remainder: five
    // bytes at two a line give 2, 2 and 1.
    Counting(5).toHexaNumericStringList(lines, 2);
    EXPECT_EQ(lines, (std::vector<std::string>{"kept", " 00 01", " 02 03", " 04"}));

    lines.clear();
    // A line size of 0 puts all bytes on one line.
    Counting(4).toHexaNumericStringList(lines, 0);
    EXPECT_EQ(lines, (std::vector<std::string>{" 00 01 02 03"}));

    EXPECT_THROW(THDByteCollection().toHexaNumericStringList(lines, 16), std::out_of_range);
}

TEST(HdByteCollectionTest, TextsHoldOneCharacterPerByte) {
    EXPECT_EQ(Bytes({32, 0, 7}).toNumericString(), " 32 0 7");
    EXPECT_EQ(Bytes({'H', 0xE9}).ToString(), "H\xC3\xA9"); // byte 0xE9 is the character é

    THDByteCollection bytes = Bytes({1, 2, 3});
    bytes.fromString("A\xC3\xA9\xE2\x82\xAC"); // A, é, € (U+20AC keeps its low byte)
    EXPECT_EQ(bytes, Bytes({'A', 0xE9, 0xAC}));
    bytes.fromString("");
    EXPECT_TRUE(bytes.Empty());
}

TEST(HdByteCollectionTest, ItemsOutsideTheCollectionRaise) {
    THDByteCollection bytes;
    bytes.add();
    bytes.SetItem(0, 9);
    EXPECT_EQ(bytes.GetItem(0), 9);
    EXPECT_THROW(bytes.GetItem(1), std::out_of_range);
    // Setting the index just behind the last item raises and does not grow the collection; only
    // adding does.
    EXPECT_THROW(bytes.SetItem(1, 0), std::out_of_range);
}

} // namespace hd_byte_collection_test
} // namespace pelvor
