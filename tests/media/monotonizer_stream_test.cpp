/*
 * Checks how a monotonizer's state is written to a stream and read back. Expected streams are put
 * together byte by byte, so the layout is pinned down independently of the code that writes it.
 * Each monotonizer is given its file size through avinit before it loads, because the stream
 * stores that size and a load for another size is refused. States are compared by saving them
 * again and comparing bytes. The tests go from a plain load through round trips and extreme values
 * to refused streams, which must leave the earlier state as it was.
 */
#include <bit>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/byte_order.h"
#include "media/monotonizer.h"
#include "tests/storage/storage_test_support.h"

namespace pelvor {
namespace monotonizer_stream_test {

using Bytes = std::vector<std::uint8_t>;

// Appends fields to `bytes` without padding, so alignment bytes have to be written out. Each call
// returns the builder, which lets a chain of calls read in stream order.
class Builder {
public:
    Builder& Text(std::string_view text) {
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    Builder& U8(std::uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    // Least significant byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
    Builder& U32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    Builder& U64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i)
            bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    // The bit pattern is stored, not a converted number, so a value survives exactly.
    Builder& F32(float v) { return U32(std::bit_cast<std::uint32_t>(v)); }
    Builder& F64(double v) { return U64(std::bit_cast<std::uint64_t>(v)); }

    Bytes bytes;
};

constexpr std::int64_t kFileSize = 123456;

// The stream of one completed section "Intro" holding one bound, laid out field by field.
Builder HandBuiltStream(std::uint32_t bound_size = 64) {
    Builder b;
    b.Text("MONOTONIC SECTIONS").U8(0).U8(1).U32(1);          // 0, 18, 19, 20
    b.F32(2.0f).F32(30.0f).F64(1.5).F64(99.0).U64(kFileSize); // 24, 28, 32, 40, 48
    b.U32(0).U32(0xFFFFFFFF);                                 // 56, 60
    // EXPECT rather than ASSERT, since gtest's fatal assertions need a function returning void.
    EXPECT_EQ(b.bytes.size(), 64u);
    // The section starts at 64: name size, name at 68, bound count at 73, bound size at 77. The
    // bound itself takes 8 bytes of flags and padding and seven 8-byte fields, hence 64.
    b.U32(5).Text("Intro").U32(1).U32(bound_size);
    b.U8(1).U8(1).U8(1).U8(1).U8(1).U8(0).U8(0).U8(0); // flags and padding
    // pos_min, pos_max, data_size, then the timestamps min, cur, next and max.
    b.U64(10).U64(20).U64(30).F64(1.0).F64(2.0).F64(2.5).F64(3.0);
    b.U32(7);
    return b;
}

Bytes Saved(const TMonotonizer& monotonizer) {
    test::MemoryStream stream;
    EXPECT_TRUE(monotonizer.SaveToStream(stream));
    return stream.data();
}

// A monotonizer of the file, with two sections.
void FillTwoSections(TMonotonizer& monotonizer) {
    monotonizer.avinit(0, 30'000'000, kFileSize, true);
    // Streams 0 and 1 take turns. Times run 0 to 9, then leap to 410, which opens the second
    // section; positions run on without a gap from 100.
    for (int i = 0; i < 20; ++i)
        monotonizer.update_ts(i % 2, true, i < 10 ? i : 400 + i, 1, 100 * (i + 1), 100);
    // A packet with neither time nor position, on a stream that is not continuous, so the saved
    // state also has a bound with little known about it.
    monotonizer.update_ts(3, false, std::numeric_limits<double>::quiet_NaN(), 0, 0, 7);
}

TEST(MonotonizerStream, HandBuiltHeaderLoadsFieldByField) {
    const Bytes bytes = HandBuiltStream().bytes;
    TMonotonizer monotonizer;
    monotonizer.avinit(0, 0, kFileSize, true);
    test::MemoryStream stream(bytes);
    ASSERT_TRUE(monotonizer.LoadFromStream(stream));
    EXPECT_EQ(monotonizer.thresold_rev(), 2.0f);
    EXPECT_EQ(monotonizer.thresold_fwd(), 30.0f);
    EXPECT_EQ(monotonizer.start_ts(), 1.5);
    EXPECT_EQ(monotonizer.quick_duration(), 99.0);
    ASSERT_EQ(monotonizer.Count(), 1u);
    const TMonotonicSection& section = *monotonizer.Items(0);
    EXPECT_EQ(monotonizer.getcurrent_section(), &section);
    EXPECT_EQ(section.name(), "Intro");
    EXPECT_EQ(section.ts_count(), 7);
    ASSERT_EQ(section.Bounds().size(), 1u);
    const TMonotonicStreamBound& bound = section.Bounds()[0];
    EXPECT_TRUE(bound.ts_initialized && bound.pos_initialized && bound.ts_defined &&
                bound.continuous && bound.complete);
    EXPECT_EQ(bound.pos_min, 10);
    EXPECT_EQ(bound.pos_max, 20);
    EXPECT_EQ(bound.data_size, 30);
    EXPECT_EQ(bound.timestamp_min, 1.0);
    EXPECT_EQ(bound.timestamp_cur, 2.0);
    EXPECT_EQ(bound.timestamp_next, 2.5);
    EXPECT_EQ(bound.timestamp_max, 3.0);
    EXPECT_TRUE(monotonizer.Completed());
    EXPECT_EQ(Saved(monotonizer), bytes); // and written back byte for byte
}

TEST(MonotonizerStream, SavedStateReadsBackEqual) {
    TMonotonizer original;
    FillTwoSections(original);
    ASSERT_EQ(original.Count(), 2u);
    const Bytes bytes = Saved(original);

    TMonotonizer copy;
    copy.avinit(0, 0, kFileSize, true);
    test::MemoryStream stream(bytes);
    ASSERT_TRUE(copy.LoadFromStream(stream));
    // Comparing bytes covers every stored field, and would hold even for a NaN, which never equals
    // itself.
    EXPECT_EQ(Saved(copy), bytes);
    EXPECT_EQ(copy.Items(1)->name(), "Section #2");
    EXPECT_DOUBLE_EQ(copy.total_ts_duration(), original.total_ts_duration());
}

// Found by the fuzzer: ranges from a damaged file must not overflow when used.
TEST(MonotonizerStream, ExtremeStoredRangesAreUsedSafely) {
    Builder b;
    b.Text("MONOTONIC SECTIONS").U8(0).U8(1).U32(1);
    b.F32(3.0f).F32(25.0f).F64(0).F64(10).U64(kFileSize).U32(0).U32(0);
    b.U32(0).U32(1).U32(64);
    b.U8(1).U8(1).U8(1).U8(1).U8(0).U8(0).U8(0).U8(0);
    // The distance between these two positions is about 1.04e19, more than the 9.22e18 an int64
    // holds, so a plain pos_max - pos_min would overflow.
    b.U64(static_cast<std::uint64_t>(-8116542010893470270)).U64(2251957466472838594);
    b.U64(INT64_MAX).F64(0).F64(5).F64(5.5).F64(10);
    b.U32(0x7FFFFFFF); // ts_count
    TMonotonizer monotonizer;
    monotonizer.avinit(0, 0, kFileSize, true);
    test::MemoryStream stream(b.bytes);
    ASSERT_TRUE(monotonizer.LoadFromStream(stream));
    const TMonotonicSection& section = *monotonizer.Items(0);
    EXPECT_GE(section.pos_cur(), section.pos_min());
    EXPECT_LE(section.pos_cur(), section.pos_max());
    // Time 6 is close to the stored current time 5, so the packet joins this section. Its end
    // would lie 95 past INT64_MAX, and the data size and packet count are already at their
    // maximum: all three must stay there.
    monotonizer.update_ts(0, true, 6, 0.5, INT64_MAX - 5, 100);
    EXPECT_EQ(section.Bounds()[0].data_size, INT64_MAX);
    EXPECT_EQ(section.Bounds()[0].pos_max, INT64_MAX);
    EXPECT_EQ(section.ts_count(), INT32_MAX);
}

// The fuzzer's seeds are streams as the reader expects them.
TEST(MonotonizerStream, FuzzSeedsLoadAndSaveUnchanged) {
    for (const char* name : {"one_section.bin", "clock_reset.bin"}) {
        std::ifstream file(std::string(PELVOR_TEST_DATA_DIR) + "/monotonizer/" + name,
                           std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration.
        const Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // A file that could not be opened reads as empty; stopping here keeps the read at offset
        // 48 within the data.
        ASSERT_GE(bytes.size(), 64u) << name;
        TMonotonizer monotonizer;
        // The size stored in the seed itself is used, as any other would have the load refused.
        monotonizer.avinit(0, 0, static_cast<std::int64_t>(LoadLE64(bytes.data() + 48)), true);
        test::MemoryStream stream(bytes);
        ASSERT_TRUE(monotonizer.LoadFromStream(stream)) << name;
        EXPECT_EQ(Saved(monotonizer), bytes) << name;
    }
}

TEST(MonotonizerStream, ForeignDamagedOrHostileStreamsChangeNothing) {
    const Bytes good = HandBuiltStream().bytes;
    const auto with = [&good](std::size_t at, std::uint32_t value) {
        Bytes bytes = good;
        ByteWriter(bytes, at).LE32(value);
        return bytes;
    };
    // That is 64, 73 and 145, in a stream of 149 bytes.
    const std::size_t name_size_at = 64, bound_count_at = 64 + 4 + 5, ts_count_at = good.size() - 4;
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // Each case departs from the good stream in one respect. The cuts fall one byte short of the
    // header, inside the bound's pos_max, and one byte short of the end.
    const Case cases[] = {
        {"another file's size",
         [&] {
             Bytes bytes = good;
             ByteWriter(bytes, 48).LE64(kFileSize + 1);
             return bytes;
         }()},
        {"another signature",
         [&] {
             Bytes bytes = good;
             bytes[0] = 'm';
             return bytes;
         }()},
        {"packets that told no time: all stamped alike, without duration",
         [&] {
             Bytes bytes = good;
             // Offset 113, the bound's first timestamp: past the name, the bound count and size,
             // the flags and three 64-bit positions.
             ByteWriter times(bytes, name_size_at + 4 + 5 + 8 + 8 + 24);
             // What a packet at time 0 without duration leaves behind: the end is only the
             // shortest step, 0.0001, after the start.
             for (const double time : {0.0, 0.0, 0.0001, 0.0001})
                 times.LE64(std::bit_cast<std::uint64_t>(time));
             return bytes;
         }()},
        {"a header cut short", Bytes(good.begin(), good.begin() + 63)},
        {"a section cut short", Bytes(good.begin(), good.begin() + 100)},
        {"the last count missing", Bytes(good.begin(), good.begin() + ts_count_at + 3)},
        {"a bound size of 63", HandBuiltStream(63).bytes},
        {"a huge section count", with(20, 0xFFFFFFFF)},
        {"one section more than stored", with(20, 2)},
        {"a huge name", with(name_size_at, 0xFFFFFFF0)},
        {"a huge bound count", with(bound_count_at, 0x7FFFFFFF)},
        {"nothing at all", Bytes()},
    };

    TMonotonizer monotonizer;
    FillTwoSections(monotonizer);
    // Set so that a refused load which cleared the flag would be noticed.
    monotonizer.Setseeked(true);
    const Bytes before = Saved(monotonizer);
    // The same monotonizer goes through all cases, so it must still hold its two sections after
    // each refusal.
    for (const Case& c : cases) {
        test::MemoryStream stream(c.bytes);
        EXPECT_FALSE(monotonizer.LoadFromStream(stream)) << c.what;
        EXPECT_EQ(Saved(monotonizer), before) << c.what;
        EXPECT_TRUE(monotonizer.seeked()) << c.what;
    }
    // Here the bytes are good and only the reading fails.
    test::MemoryStream failing(good);
    failing.FailReadsFrom(100);
    EXPECT_FALSE(monotonizer.LoadFromStream(failing));
    EXPECT_EQ(Saved(monotonizer), before);
}

} // namespace monotonizer_stream_test
} // namespace pelvor
