/*
 * Pins down the byte layout shared by the record cursor and the record writer: big-endian
 * integers, texts stored one byte per character, and bit runs counted in whole bytes. The reading
 * tests walk literal bytes and watch the position and ok(), while the writing tests compare the
 * complete output with literal bytes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "bluray/database/record_cursor.h"
#include "bluray/database/record_writer.h"

namespace pelvor {
namespace record_codec_test {

using ByteList = std::vector<std::uint8_t>;

ByteList Written(const THdRecordWriter& writer) {
    return ByteList(writer.Bytes().begin(), writer.Bytes().end());
}

TEST(RecordCodecTest, ReadsBigEndianFieldsAndTexts) {
    const ByteList file = {0x7F, 0x12, 0x34, 0xDE, 0xAD, 0xBE, 0xEF, 'H', 'D', 'M', 'V', 0xE9, 9};
    THdRecordCursor cursor(file);
    EXPECT_EQ(cursor.ReadByte(), 0x7F);
    EXPECT_EQ(cursor.ReadWord(), 0x1234);
    EXPECT_EQ(cursor.ReadCardinal(), 0xDEADBEEFu);
    EXPECT_EQ(cursor.ReadString(0), "");
    EXPECT_EQ(cursor.Position(), 7u);
    // Five bytes are consumed but six come back, since the stored 0xE9 becomes two bytes of UTF-8.
    // The position moves from 7 to 12, where the blob byte 9 lies.
    EXPECT_EQ(cursor.ReadString(5), "HDMV\xC3\xA9");
    THDByteCollection blob(ByteList{1, 2});
    cursor.ReadBlob(1, blob);
    EXPECT_EQ(blob, THDByteCollection(ByteList{9}));
    EXPECT_TRUE(cursor.ok());
}

TEST(RecordCodecTest, SkipBitsDropsARemainderBelowOneByte) {
    const ByteList file(8, 0);
    THdRecordCursor cursor(file);
    cursor.SkipBits(12);
    EXPECT_EQ(cursor.Position(), 1u);
    // The 4 bits left over from the 12 are not carried: 12 + 7 = 19 bits would otherwise reach
    // byte 2.
    cursor.SkipBits(7);
    EXPECT_EQ(cursor.Position(), 1u);
    cursor.SkipBits(24);
    EXPECT_EQ(cursor.Position(), 4u);
}

TEST(RecordCodecTest, AReadPastTheEndFailsForGood) {
    const ByteList file = {1, 2, 3};
    THdRecordCursor cursor(file);
    EXPECT_EQ(cursor.ReadWord(), 0x0102);
    EXPECT_EQ(cursor.ReadCardinal(), 0u);
    EXPECT_FALSE(cursor.ok());
    // Later reads that would fit still fail: the record is known to be damaged.
    EXPECT_EQ(cursor.ReadByte(), 0);
    EXPECT_EQ(cursor.ReadString(1), "");
    EXPECT_FALSE(cursor.ok());

    THdRecordCursor seeking(file);
    seeking.Seek(4);
    EXPECT_FALSE(seeking.ok());
}

TEST(RecordCodecTest, WritesBigEndianFieldsTextsAndZeroRuns) {
    THdRecordWriter writer;
    writer.WriteByte(0x7F);
    writer.WriteWord(0x1234);
    writer.WriteCardinal(0xDEADBEEF);
    writer.WriteString("");
    writer.WriteString("A\xC4\x80"); // U+0100 keeps its low byte
    // Of these three runs only the 12 bits produce output, one zero byte; 4 bits are under a byte
    // and a negative count writes nothing.
    writer.WriteZeroBits(4);
    writer.WriteZeroBits(-16);
    writer.WriteZeroBits(12);
    EXPECT_EQ(Written(writer), (ByteList{0x7F, 0x12, 0x34, 0xDE, 0xAD, 0xBE, 0xEF, 'A', 0x00, 0}));

    writer.Clear();
    writer.WriteZeroBits(2040 - 3 * 8);
    EXPECT_EQ(writer.Position(), 252u);
}

TEST(RecordCodecTest, PlaceholdersArePatchedOnceTheirTargetIsPlaced) {
    THdRecordWriter writer;
    writer.WriteByte(1);
    const std::size_t address = writer.ReserveCardinal();
    writer.WriteByte(2);
    writer.AlignTo4(0);
    EXPECT_EQ(writer.Position(), 8u);
    // Patching fills bytes 1 to 4 with 8 and leaves the end alone, so the 3 still lands at offset
    // 8.
    writer.PatchCardinal(address, static_cast<std::uint32_t>(writer.Position()));
    writer.WriteByte(3);
    EXPECT_EQ(Written(writer), (ByteList{1, 0, 0, 0, 8, 2, 0, 0, 3}));
    // Nine bytes exist, and a cardinal at 7 would need bytes 7 to 10.
    EXPECT_THROW(writer.PatchCardinal(7, 0), std::logic_error);
}

} // namespace record_codec_test
} // namespace pelvor
