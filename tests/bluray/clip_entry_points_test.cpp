/*
 * Covers the entry point map of a clip, which maps presentation times to source packet numbers.
 * The map is stored as two tables: coarse entries hold the high bits and the index of their first
 * fine entry, and fine entries hold the low bits. BuildEntryPoints joins the tables into full
 * entry points, and RebuildEPTables splits the points into tables again. The later tests pass
 * whole CPI blocks through the Written and Read helpers, with sound and with damaged bytes.
 */
#include "bluray/database/clip_entry_points.h"

#include <gtest/gtest.h>

#include "foundation/byte_order.h"

namespace pelvor {
namespace clip_entry_points_test {

using ByteList = std::vector<std::uint8_t>;

// Puts zero bytes in front of the block and cuts them off again, so the result must not depend on
// where in the file the block starts. Addresses counted from the start of the file instead of the
// block would change with the prefix.
ByteList Written(TblkCPI& cpi, std::size_t prefix = 0) {
    THdRecordWriter writer;
    writer.WriteZeroBits(8 * static_cast<std::int64_t>(prefix));
    cpi.Write(writer);
    return ByteList(writer.Bytes().begin() + static_cast<std::ptrdiff_t>(prefix),
                    writer.Bytes().end());
}

TblkCPI Read(const ByteList& bytes, bool loadEPMap, bool expected = true) {
    THdRecordCursor cursor(bytes);
    TblkCPI cpi;
    EXPECT_EQ(cpi.Read(cursor, loadEPMap), expected);
    return cpi;
}

TStreamPIDEntry EntryOf(std::vector<TEPCoarseTable> coarse, std::vector<TEPFineTable> fine) {
    TStreamPIDEntry entry;
    entry.EPCoarseTableCollection = std::move(coarse);
    entry.EPFineTableCollection = std::move(fine);
    return entry;
}

TEST(ClipEntryPointsTest, EntryPointsComposeBothTables) {
    struct Case {
        const char* what;
        TEPCoarseTable coarse;
        TEPFineTable fine;
        std::int64_t pts;
        std::uint32_t spn;
    };
    // The coarse time is shifted left by 19 and the fine time by 9: 0x2000 << 19 is 0x100000000
    // and 5 << 9 is 0xA00. Both tables carry bit 19, and the fine one wins, so the lowest coarse
    // bit is dropped. For packets the low 17 bits come from the fine entry: 0x61234 is cut to
    // 0x60000 before 0x10 is added.
    const Case cases[] = {
        {"bit 32 kept", {0, 0x2000, 0}, {0, 0, 0x005, 0}, 0x100000A00, 0},
        {"bit 19 from the fine entry", {0, 0x2001, 0}, {0, 0, 0x005, 0}, 0x100000A00, 0},
        {"bit 19 set by the fine entry", {0, 0x2000, 0}, {0, 0, 0x405, 0}, 0x100080A00, 0},
        {"packet number", {0, 0, 0x00061234}, {0, 0, 0, 0x00010}, 0, 0x00060010},
    };
    for (const Case& c : cases) {
        TStreamPIDEntry entry = EntryOf({c.coarse}, {c.fine});
        ASSERT_TRUE(entry.BuildEntryPoints()) << c.what;
        ASSERT_EQ(entry.EntryPointsCollection.Count(), 1u) << c.what;
        EXPECT_EQ(entry.EntryPointsCollection.GetItem(0).PTSEPStart, c.pts) << c.what;
        EXPECT_EQ(entry.EntryPointsCollection.GetItem(0).SPNEPStart, c.spn) << c.what;
    }
}

TEST(ClipEntryPointsTest, EachCoarseEntryCoversItsRunOfFineEntries) {
    std::vector<TEPFineTable> fine;
    for (std::uint16_t j = 0; j < 5; ++j)
        fine.push_back({static_cast<std::uint8_t>(j == 3), 1, j, j});
    // The first run covers fine entries 0 to 2 and the second starts at 3. A coarse time of 2 is 2
    // << 19, the same as 1 << 20, which is the form the expectations use.
    TStreamPIDEntry entry = EntryOf({{0, 2, 0x20000}, {3, 4, 0x40000}}, fine);
    ASSERT_TRUE(entry.BuildEntryPoints());
    const std::vector<TEntryPoint>& points = entry.EntryPointsCollection.Items;
    ASSERT_EQ(points.size(), 5u);
    EXPECT_EQ(points[2].PTSEPStart, (std::int64_t{1} << 20) | (2 << 9));
    EXPECT_EQ(points[3].PTSEPStart, (std::int64_t{2} << 20) | (3 << 9));
    EXPECT_EQ(points[3].SPNEPStart, 0x40003u);
    EXPECT_EQ(points[3].isAngleChangePoint, 1);

    // The second coarse entry refers to fine entry 6 of 5. The build fails as a whole and leaves
    // no points, not even those of the valid first run.
    TStreamPIDEntry beyond = EntryOf({{0, 0, 0}, {6, 0, 0}}, fine);
    EXPECT_FALSE(beyond.BuildEntryPoints());
    EXPECT_EQ(beyond.EntryPointsCollection.Count(), 0u);
}

TEST(ClipEntryPointsTest, RebuildingStartsARunWhenHighBitsChange) {
    TStreamPIDEntry entry;
    THDEntryPointsCollection& points = entry.EntryPointsCollection;
    points.addInit(0x000000, 0x00000, 0, 0);
    points.addInit(0x0FFE00, 0x1FFFF, 0, 0); // below bit 20 and bit 17: same run
    points.addInit(0x100000, 0x1FFFF, 0, 0); // bit 20 changes
    points.addInit(0x100200, 0x20000, 0, 0); // bit 17 changes
    entry.RebuildEPTables();
    ASSERT_EQ(entry.EPCoarseTableCollection.size(), 3u);
    EXPECT_EQ(entry.EPCoarseTableCollection[1].RefToEPFineID, 2u);
    EXPECT_EQ(entry.EPCoarseTableCollection[2].RefToEPFineID, 3u);
    EXPECT_EQ(entry.EPFineTableCollection.size(), 4u);
    const std::vector<TEntryPoint> before = points.Items;
    // The times are multiples of 512, so the split into tables loses nothing and building from
    // them must give the same points.
    ASSERT_TRUE(entry.BuildEntryPoints());
    EXPECT_EQ(points.Items, before);
}

TEST(ClipEntryPointsTest, SearchesAnswerTheEntryToStartFrom) {
    THDEntryPointsCollection points;
    EXPECT_EQ(points.GetByPTS(5), nullptr);
    EXPECT_EQ(points.GetBySPN(5), nullptr);
    for (std::int64_t k = 1; k <= 5; ++k)
        points.addInit(k * 1000, static_cast<std::uint32_t>(k * 10), 0, 0);
    // The search takes the last entry strictly before the given value, so an exact hit on 3000
    // answers 2000. When nothing lies before the value, it answers the first entry and not null;
    // null is for an empty collection.
    const std::pair<std::int64_t, std::int64_t> byTime[] = {
        {3000, 2000}, {3500, 3000}, {9999, 5000}, {1000, 1000}, {1, 1000}, {5000, 4000},
    };
    for (const auto& [time, start] : byTime)
        EXPECT_EQ(points.GetByPTS(time)->PTSEPStart, start) << time;
    const std::pair<std::uint32_t, std::uint32_t> byPacket[] = {
        {30, 20}, {35, 30}, {0xFFFFFFFF, 50}, {10, 10}, {0, 10},
    };
    for (const auto& [packet, start] : byPacket)
        EXPECT_EQ(points.GetBySPN(packet)->SPNEPStart, start) << packet;
}

TEST(ClipEntryPointsTest, MapsOfTwoStreamsRoundTrip) {
    TblkCPI cpi;
    cpi.CPIType = 1;
    // Time stamps of the map are multiples of 512 (its fine entries start at bit 9).
    for (std::uint16_t pid : {0x1011, 0x1012}) {
        TStreamPIDEntry& entry = cpi.Entries.emplace_back();
        entry.StreamPID = pid;
        entry.EPStreamType = 1;
        for (std::int64_t k = 0; k < 40; ++k)
            entry.EntryPointsCollection.addInit(k * 45056 + (pid - 0x1011) * 512,
                                                static_cast<std::uint32_t>(k * 3000), 0, 1);
    }
    const ByteList bytes = Written(cpi, 2);
    // The length field does not count its own four bytes. Map addresses count from byte 6 of the
    // block, so two headers of 12 bytes after a 2-byte start put the first map at address 26,
    // which is byte 32.
    EXPECT_EQ(LoadBE32(&bytes[0]), bytes.size() - 4);
    EXPECT_EQ(LoadBE16(&bytes[8]), 0x1011);
    EXPECT_EQ(LoadBE16(&bytes[20]), 0x1012);      // both headers first
    EXPECT_EQ(LoadBE32(&bytes[16]), 2u + 2 * 12); // the first map follows them

    TblkCPI read = Read(bytes, true);
    ASSERT_EQ(read.Entries.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(read.Entries[i].StreamPID, cpi.Entries[i].StreamPID);
        EXPECT_EQ(read.Entries[i].EPStreamType, 1);
        EXPECT_EQ(read.Entries[i].EntryPointsCollection.Items,
                  cpi.Entries[i].EntryPointsCollection.Items);
    }
    EXPECT_EQ(Written(read), bytes);

    // Without its map the block is kept and written back unchanged.
    TblkCPI kept = Read(bytes, false);
    EXPECT_TRUE(kept.Entries.empty());
    EXPECT_EQ(Written(kept, 1), bytes);
}

TEST(ClipEntryPointsTest, HeaderCountsAndDamagedMaps) {
    // w = 0x0005, v = 0x00040003: stream type 1, 16,385 coarse and 3 fine entries.
    ByteList bytes(8 + 12 + 4 + 16385 * 8 + 3 * 4, 0);
    StoreBE32(&bytes[0], static_cast<std::uint32_t>(bytes.size() - 4));
    bytes[7] = 1;
    StoreBE16(&bytes[10], 0x0005);
    StoreBE32(&bytes[12], 0x00040003);
    StoreBE32(&bytes[16], 2 + 12);
    StoreBE32(&bytes[20], 4 + 16385 * 8);
    const TblkCPI cpi = Read(bytes, true);
    ASSERT_EQ(cpi.Entries.size(), 1u);
    EXPECT_EQ(cpi.Entries[0].EPStreamType, 1);
    EXPECT_EQ(cpi.Entries[0].NumberOfEPCoarseEntries, 16385u);
    EXPECT_EQ(cpi.Entries[0].NumberOfEPFineEntries, 3u);
    EXPECT_EQ(cpi.Entries[0].EntryPointsCollection.Count(), 3u);

    struct Case {
        const char* what;
        std::size_t offset;
        std::uint32_t value;
    };
    // The offsets follow the layout above: byte 16 is the address of the map, byte 20 the address
    // of its fine table, and 24 + 8 * 16384 the last coarse entry. The top 18 bits of a coarse
    // entry are its reference, so 4u << 14 refers to fine entry 4 of 3.
    const Case damaged[] = {
        {"fine table beyond the block", 20, 0x7FFFFFF0},
        {"map beyond the block", 16, 0x00FFFFFF},
        {"reference past the fine table", 24 + 8 * 16384, 4u << 14},
        {"more entries than the block holds", 4, 0x00000009},
    };
    for (const Case& c : damaged) {
        ByteList patched = bytes;
        StoreBE32(&patched[c.offset], c.value);
        Read(patched, true, false);
    }
}

} // namespace clip_entry_points_test
} // namespace pelvor
