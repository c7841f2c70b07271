/*
 * Checks TExtensionData by writing areas to bytes, reading them back and comparing entries, blocks
 * and the kept Blob. TRawExtensionData supplies the block hooks that Read and Write call, while
 * OneEntryArea builds an area by hand so that single bytes can be altered. Depending on the bytes,
 * Read leaves parsed entries with their blocks, a foreign area held unparsed in Blob, or, after
 * damage, nothing in any of them. Write puts out a kept Blob unchanged and otherwise lays the area
 * out from the entries and blocks.
 */
#include "bluray/database/extension_data.h"

#include <gtest/gtest.h>

#include <vector>

namespace pelvor {
namespace extension_data_test {

using ByteList = std::vector<std::uint8_t>;

// An area whose blocks are kept as the bytes after their indicator.
class TRawExtensionData : public TExtensionData {
public:
    // Block i belongs to entry i of ExtDataEntries, so both lists must grow and be cleared
    // together.
    std::vector<ByteList> Blocks;

    // Start address and length are passed as 0 because Write works them out when it lays out the
    // area.
    void AddBlock(ByteList content) {
        ExtDataEntries.AddInit(kKnownType, kKnownVersion, 0, 0);
        Blocks.push_back(std::move(content));
    }

protected:
    std::string_view BlockIndicator() const override { return "PLEX"; }
    void ClearBlocks() override { Blocks.clear(); }
    // The cursor stands just behind the indicator and its data ends with the block, so the rest is
    // the content. The indicator's four bytes belong to the entry's length: the content 1, 2, 3
    // gives a rest of 3 and a length of 7.
    bool ReadBlock(THdRecordCursor& block, const TExtDataEntry& entry) override {
        const std::span<const std::uint8_t> rest = block.File().subspan(block.Position());
        Blocks.emplace_back(rest.begin(), rest.end());
        return entry.ExtDataLength == rest.size() + 4;
    }
    // The indicator has to be written here, although ReadBlock gets its cursor with the indicator
    // already passed.
    void WriteBlock(THdRecordWriter& writer, std::size_t index) const override {
        writer.WriteString("PLEX");
        writer.WriteBytes(Blocks[index]);
    }
};

ByteList Written(const TExtensionData& area, std::size_t prefix = 0) {
    THdRecordWriter writer;
    writer.WriteZeroBits(8 * static_cast<std::int64_t>(prefix));
    area.Write(writer);
    return ByteList(writer.Bytes().begin(), writer.Bytes().end());
}

void AppendBE32(ByteList& bytes, std::uint32_t value) {
    // The shift is signed so that the loop can end at -8; 0x01020304 is added as 1, 2, 3, 4.
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

void AppendBE16(ByteList& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    bytes.push_back(static_cast<std::uint8_t>(value));
}

// An area of one entry of the given kind whose block is "PLEX" and four bytes.
ByteList OneEntryArea(std::uint16_t type, std::uint16_t version, std::uint32_t blockStart = 24) {
    ByteList area;
    // The Length counts what follows its own four bytes: 4 for the block address, 4 for the count,
    // 12 for the entry and 8 for the block.
    AppendBE32(area, 28);
    AppendBE32(area, 24);
    // The count is the last of these bytes, at offset 11. The entry follows at 12, its length
    // field ends at 23 and the block starts at 24; tests below alter bytes by these offsets, so
    // the layout must not shift.
    area.insert(area.end(), {0, 0, 0, 1});
    AppendBE16(area, type);
    AppendBE16(area, version);
    AppendBE32(area, blockStart);
    AppendBE32(area, 8);
    area.insert(area.end(), {'P', 'L', 'E', 'X', 1, 2, 3, 4});
    return area;
}

TEST(ExtensionDataTest, AreasOfSeveralBlocksRoundTripWithBlocksOnMultiplesOfFour) {
    const std::vector<std::vector<ByteList>> cases = {
        {{1, 2, 3, 4}},
        {{1, 2, 3}, {4, 5}, {6, 7, 8, 9, 10, 11, 12, 13, 14}}, // odd, even, odd lengths
        {{}, {0xAA}, {}},
    };
    for (const std::vector<ByteList>& blocks : cases) {
        TRawExtensionData area;
        for (const ByteList& block : blocks)
            area.AddBlock(block);
        const std::size_t prefix = 8; // the area starts on a multiple of 4 inside its file
        const ByteList file = Written(area, prefix);

        TRawExtensionData read;
        THdRecordCursor cursor(file);
        ASSERT_EQ(read.Read(cursor, prefix), TExtensionReadResult::Read) << blocks.size();
        EXPECT_EQ(read.Blocks, blocks);
        ASSERT_EQ(read.ExtDataEntries.Count(), blocks.size());
        EXPECT_EQ(read.Length, file.size() - prefix - 4);
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const TExtDataEntry& entry = read.ExtDataEntries.getExtDataItem(i);
            EXPECT_EQ(entry.ExtDataStartAddress % 4, 0u) << i;
            // The entry's length leaves out the filler: a block of seven bytes needs one unused
            // byte behind it before the next can start on a multiple of four.
            EXPECT_EQ(entry.ExtDataLength, blocks[i].size() + 4) << i;
            EXPECT_EQ(entry.ExtDataType, TExtensionData::kKnownType);
            EXPECT_EQ(entry.ExtDataVersion, TExtensionData::kKnownVersion);
        }
        EXPECT_EQ(Written(read, prefix), file);
    }
}

TEST(ExtensionDataTest, AnAreaWithoutEntriesReadsEmptyAndWritesNothing) {
    ByteList file;
    AppendBE32(file, 8);
    AppendBE32(file, 12);
    file.insert(file.end(), {0, 0, 0, 0});
    TRawExtensionData area;
    THdRecordCursor cursor(file);
    EXPECT_EQ(area.Read(cursor, 0), TExtensionReadResult::Read);
    EXPECT_EQ(area.ExtDataEntries.Count(), 0u);
    EXPECT_TRUE(Written(area).empty());

    // A Length of 0 has a result of its own, unlike the 8 above, which covers a header that lists
    // no entries.
    const ByteList zeroLength(4, 0);
    THdRecordCursor empty(zeroLength);
    EXPECT_EQ(area.Read(empty, 0), TExtensionReadResult::Empty);
}

TEST(ExtensionDataTest, AForeignAreaIsKeptWholeAndWrittenBackByteForByte) {
    struct Case {
        const char* what;
        ByteList area;
        TExtensionReadResult result;
    };
    // The entry is of the known kind, so only the changed indicator makes this area foreign, and
    // the result is ForeignBlock instead of ForeignEntry.
    ByteList foreignBlock = OneEntryArea(0x1000, 0x0100);
    foreignBlock[24] = 'I'; // "ILEX"
    const Case cases[] = {
        {"entry of version 0x0200", OneEntryArea(0x1000, 0x0200),
         TExtensionReadResult::ForeignEntry},
        {"entry of type 0x2000", OneEntryArea(0x2000, 0x0100), TExtensionReadResult::ForeignEntry},
        {"block of another indicator", foreignBlock, TExtensionReadResult::ForeignBlock},
    };
    for (const Case& c : cases) {
        // The 0xEE bytes on both sides would show up in Blob if it began early or ran on; of the
        // 37 bytes it must hold the 32 from offset 4.
        ByteList file = {0xEE, 0xEE, 0xEE, 0xEE};
        file.insert(file.end(), c.area.begin(), c.area.end());
        file.push_back(0xEE);
        TRawExtensionData area;
        THdRecordCursor cursor(file);
        EXPECT_EQ(area.Read(cursor, 4), c.result) << c.what;
        // The whole area, from its length field to its last byte; nothing of it is parsed.
        EXPECT_EQ(area.Blob, THDByteCollection(c.area)) << c.what;
        EXPECT_EQ(area.ExtDataEntries.Count(), 0u) << c.what;
        EXPECT_TRUE(area.Blocks.empty()) << c.what;
        EXPECT_EQ(Written(area), c.area) << c.what;

        TRawExtensionData copy;
        area.AssignTo(copy);
        EXPECT_EQ(Written(copy), c.area) << c.what;
    }
}

// Older writers left a block's alignment out of the area's Length, so blocks may end past
// it: a kept area takes them whole (and nothing after them), or its copy would not read again.
TEST(ExtensionDataTest, AForeignAreaKeepsBlocksThatEndPastItsLength) {
    // With a Length of 24 the area covers 28 bytes, its length field included, but the block takes
    // bytes 24 to 31, so the kept Blob has to reach 32.
    ByteList area = OneEntryArea(0x1000, 0x0200);
    area[3] = 24; // the Length stops where the block starts
    ByteList file = area;
    file.insert(file.end(), {0xEE, 0xEE});
    TRawExtensionData read;
    THdRecordCursor cursor(file);
    ASSERT_EQ(read.Read(cursor, 0), TExtensionReadResult::ForeignEntry);
    EXPECT_EQ(read.Blob, THDByteCollection(area));

    const ByteList written = Written(read);
    TRawExtensionData again;
    THdRecordCursor writtenCursor(written);
    ASSERT_EQ(again.Read(writtenCursor, 0), TExtensionReadResult::ForeignEntry);
    EXPECT_EQ(Written(again), area);
}

TEST(ExtensionDataTest, AForeignSecondBlockDropsTheFirstToo) {
    TRawExtensionData area;
    area.AddBlock({1, 2, 3, 4});
    area.AddBlock({5, 6, 7, 8});
    ByteList file = Written(area);
    ASSERT_EQ(file.size(), 4u + 8 + 24 + 16);
    // Two entries end the table at 12 + 24 = 36 and each block takes 8 bytes, so the second
    // indicator starts at 44. The intact first block must not survive in Blocks when this one
    // turns out foreign.
    file[36 + 8] = 'X'; // the second block's indicator
    TRawExtensionData read;
    THdRecordCursor cursor(file);
    EXPECT_EQ(read.Read(cursor, 0), TExtensionReadResult::ForeignBlock);
    EXPECT_EQ(read.ExtDataEntries.Count(), 0u);
    EXPECT_TRUE(read.Blocks.empty());
    EXPECT_EQ(Written(read), file);
}

TEST(ExtensionDataTest, DamagedAreasLeaveNoHalfReadEntries) {
    struct Case {
        const char* what;
        ByteList file;
        TExtensionReadResult result;
    };
    ByteList shortFile = OneEntryArea(0x1000, 0x0100);
    shortFile.pop_back();
    ByteList manyEntries = OneEntryArea(0x1000, 0x0100);
    // Forty entries of 12 bytes would need 480 bytes where the area has 32. Overrun stands for
    // numbers that do not fit the area's own Length, Truncated for a file that ends before that
    // Length is reached.
    manyEntries[11] = 40; // more entries than the area holds
    ByteList shortBlock = OneEntryArea(0x1000, 0x0100);
    shortBlock[23] = 2; // a block too short for its indicator
    const Case cases[] = {
        {"block starting beyond the area", OneEntryArea(0x1000, 0x0100, 400),
         TExtensionReadResult::Overrun},
        {"entry table beyond the area", manyEntries, TExtensionReadResult::Overrun},
        {"block without room for its indicator", shortBlock, TExtensionReadResult::Overrun},
        {"file ending inside the block", shortFile, TExtensionReadResult::Truncated},
        {"file ending inside the length", {0, 0, 1}, TExtensionReadResult::Truncated},
    };
    for (const Case& c : cases) {
        TRawExtensionData area;
        THdRecordCursor cursor(c.file);
        EXPECT_EQ(area.Read(cursor, 0), c.result) << c.what;
        EXPECT_EQ(area.ExtDataEntries.Count(), 0u) << c.what;
        EXPECT_TRUE(area.Blocks.empty()) << c.what;
        EXPECT_TRUE(area.Blob.Empty()) << c.what;
    }
}

TEST(ExtensionDataTest, EntriesCopyTheirKindAndRaiseOutsideTheCollection) {
    THDExtDataEntriesCollection entries;
    EXPECT_THROW(entries.Last(), std::out_of_range);
    entries.AddInit(0x1000, 0x0100, 24, 8);
    THDExtDataEntriesCollection copy;
    copy.Add();
    copy.Add();
    // The copy holds two items before and one after, so AssignTo replaces them; the start address
    // 24 is not carried over.
    entries.AssignTo(copy);
    ASSERT_EQ(copy.Count(), 1u);
    EXPECT_EQ(copy.Last().ExtDataType, 0x1000);
    EXPECT_EQ(copy.Last().ExtDataVersion, 0x0100);
    EXPECT_EQ(copy.Last().ExtDataStartAddress, 0u); // placed anew when written
    EXPECT_THROW(copy.getExtDataItem(1), std::out_of_range);
}

} // namespace extension_data_test
} // namespace pelvor
