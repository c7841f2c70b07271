/*
 * Checks a stream laid over a source stream in which some position ranges, the zones, are cut off
 * from the source. Reads fill those positions with a fixed byte or with what a callback supplies,
 * and writes pass over them, while the source position advances as if the bytes had been
 * transferred. The fixture puts one zone, 10 to 19, over 100 patterned bytes in memory. The list
 * tests build their own streams to check how zones are joined, ordered and copied out.
 */
#include "storage/skipped_zones_stream.h"

#include <gtest/gtest.h>

#include "storage_test_support.h"

namespace pelvor {
namespace skipped_zones_stream_test {

using test::Bytes;

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The end is excluded here but included in a zone: Slice(s, 10, 20) covers the zone {10, 19}.
Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t to) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

class SkippedZonesTest : public ::testing::Test {
protected:
    SkippedZonesTest() : source(test::Pattern(100)), stream(&source, {{10, 19}}, false) {
        // Just the low byte of the fill value reaches the buffer, so 0x1AB reads back as 0xAB.
        stream.SetFillValue(0x1AB);
    }
    Bytes ReadAt(std::int64_t position, std::int32_t count) {
        stream.SetPosition(position);
        Bytes buffer(static_cast<std::size_t>(count), 0);
        // An error result of -1 becomes an empty answer here, so tests that must tell an error
        // from the end call Read directly.
        buffer.resize(static_cast<std::size_t>(std::max(stream.Read(buffer.data(), count), 0)));
        return buffer;
    }

    // Declared before the stream, which takes its address on construction, so that it is built
    // first and destroyed last.
    test::MemoryStream source;
    TSkipped_zones_Stream stream;
};

TEST_F(SkippedZonesTest, ReadsSupplyZoneBytesInPlaceOfTheSource) {
    const Bytes& s = source.data();
    struct Case {
        std::int64_t position;
        std::int32_t count;
        Bytes expected;
    } cases[] = {
        {0, 30, Concat({Slice(s, 0, 10), Bytes(10, 0xAB), Slice(s, 20, 30)})},
        {15, 10, Concat({Bytes(5, 0xAB), Slice(s, 20, 25)})},
        {12, 3, Bytes(3, 0xAB)},
        {95, 20, Slice(s, 95, 100)}, // ends with the source
        {100, 5, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadAt(c.position, c.count), c.expected) << "at " << c.position;
        // The source moves even for bytes it did not supply: 3 bytes read at 12, inside the zone,
        // leave it at 15.
        EXPECT_EQ(source.Position(), c.position + static_cast<std::int64_t>(c.expected.size()));
    }
}

TEST_F(SkippedZonesTest, EventSuppliesZoneBytesWithTheirSourcePosition) {
    std::vector<std::pair<std::int64_t, std::int32_t>> asked;
    stream.SetOnGetData(
        [&](TSkipped_zones_Stream&, std::int64_t pos, void* buffer, std::int32_t n) {
            asked.push_back({pos, n});
            std::memset(buffer, 0x55, static_cast<std::size_t>(n));
        });
    EXPECT_EQ(ReadAt(5, 10), Concat({Slice(source.data(), 5, 10), Bytes(5, 0x55)}));
    // Reading 10 bytes at 5 takes 5 to 9 from the source, then asks the callback once for the 5
    // bytes from position 10.
    EXPECT_EQ(asked, (std::vector<std::pair<std::int64_t, std::int32_t>>{{10, 5}}));
}

TEST_F(SkippedZonesTest, WritesLeaveZonesUntouched) {
    const Bytes original = source.data();
    const Bytes data(30, 0xEE);
    stream.SetPosition(0);
    // The 10 bytes that fall in the zone are dropped but still counted, so the caller sees a
    // complete write.
    EXPECT_EQ(stream.Write(data.data(), 30), 30);
    EXPECT_EQ(Slice(source.data(), 0, 10), Bytes(10, 0xEE));
    EXPECT_EQ(Slice(source.data(), 10, 20), Slice(original, 10, 20));
    EXPECT_EQ(Slice(source.data(), 20, 30), Bytes(10, 0xEE));
    EXPECT_EQ(source.Position(), 30);
}

TEST_F(SkippedZonesTest, UnreadableSourceBytesAreReportedNotFilled) {
    source.FailReadsFrom(4);
    stream.SetPosition(0);
    Bytes buffer(8, 0);
    // The failure begins at 4, well before the zone, so the first read returns the 4 good bytes
    // and the next one reports the error.
    EXPECT_EQ(stream.Read(buffer.data(), 8), 4);
    EXPECT_EQ(Slice(buffer, 0, 4), Slice(source.data(), 0, 4));
    // The rest of the buffer keeps its zeros; fill bytes do not stand in for unreadable data.
    EXPECT_EQ(Slice(buffer, 4, 8), Bytes(4, 0));
    EXPECT_EQ(stream.Read(buffer.data(), 8), -1);
    EXPECT_THROW(stream.ReadBuffer(buffer.data(), 8), EReadError);
}

TEST(SkippedZonesListTest, MagnetSizeDecidesWhetherZonesJoin) {
    test::MemoryStream source(test::Pattern(100));
    for (const auto& [magnet, expected] :
         {std::pair{5, TRange_Array{{10, 30}}}, std::pair{0, TRange_Array{{10, 19}, {25, 30}}}}) {
        TSkipped_zones_Stream stream(&source, {}, false);
        // The magnet is set before the zones are added. Positions 20 to 24 lie between them, so a
        // magnet of 5 joins the two and 0 keeps them apart.
        stream.SetMagnet_size(magnet);
        stream.AddZone({10, 19});
        stream.AddZone({25, 30});
        EXPECT_EQ(stream.Zones(), expected) << "magnet " << magnet;
    }
}

TEST(SkippedZonesListTest, GetZonesCopiesWhatExists) {
    test::MemoryStream source(test::Pattern(100));
    TSkipped_zones_Stream stream(&source, {{40, 49}, {0, 9}, {20, 29}}, false);
    TZones zones(stream);
    TRange out[3];
    // The zones are indexed in ascending order, not as given, so index 1 is {20, 29}. Five are
    // asked for, but two exist from there on, and out needs no more room than that.
    EXPECT_EQ(zones.GetZones(1, 5, out), 2);
    EXPECT_EQ(out[0], (TRange{20, 29}));
    EXPECT_EQ(out[1], (TRange{40, 49}));
    EXPECT_LE(zones.GetZones(5, 2, out), 0);

    const TRange more[] = {{60, 61}, {62, 70}};
    zones.SetMagnet_size(1);
    zones.AddZones(more, 2);
    // The new zones touch at 61 and 62, and magnet 1 joins them into one, which makes 3 + 1 = 4.
    EXPECT_EQ(zones.GetZone_Count(), 4);
    EXPECT_EQ(zones.GetMagnet_size(), 1);
}

} // namespace skipped_zones_stream_test
} // namespace pelvor
