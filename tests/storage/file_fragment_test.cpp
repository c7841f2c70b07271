/*
 * Checks sector arithmetic on disc fragments and a stream that presents scattered fragments of a
 * source as one continuous run of bytes. Overlaps are counted in allocated sectors, whereas the
 * stream's size and positions follow the byte lengths. The stream maps a position to a fragment,
 * then to a source offset of (LBA - base) * 2048, so the tests compute their expected bytes
 * straight from the source with that formula.
 */
#include "storage/file_fragment.h"

#include <gtest/gtest.h>

#include "storage/fragmented_stream.h"
#include "storage_test_support.h"

namespace pelvor {
namespace file_fragment_test {

using test::Bytes;

// The fragments are written as first sector, allocated sectors and length in bytes; sectors is the
// number the two have in common.
struct OverlapCase {
    Tfile_fragment a;
    Tfile_fragment b;
    bool overlap;
    std::uint32_t sectors;
};

TEST(FileFragmentTest, OverlapCountsOnlySharedSectors) {
    // The byte length is 0 throughout, so the overlap depends on the allocated sectors alone. In
    // the last case the first fragment ends at 0xFFFFFFF0 + 0x20, which 32-bit arithmetic would
    // turn into 0x10; the end has to be computed wider or the four shared sectors are lost.
    const OverlapCase cases[] = {
        {{100, 10, 0}, {105, 3, 0}, true, 3},  // contained: 105..107
        {{100, 10, 0}, {105, 10, 0}, true, 5}, // tail of one, head of the other
        {{100, 10, 0}, {110, 5, 0}, false, 0}, // touching
        {{100, 10, 0}, {100, 10, 0}, true, 10},
        {{100, 0, 0}, {100, 5, 0}, false, 0},                   // nothing allocated
        {{0xFFFFFFF0u, 0x20, 0}, {0xFFFFFFF8u, 4, 0}, true, 4}, // no wrap past 2^32
    };
    for (const OverlapCase& c : cases) {
        // Both directions are tested because the result must not depend on which fragment is
        // asked.
        EXPECT_EQ(c.a.IsOverlaping(c.b), c.overlap) << c.a.LBA << "/" << c.b.LBA;
        EXPECT_EQ(c.b.IsOverlaping(c.a), c.overlap) << c.b.LBA << "/" << c.a.LBA;
        EXPECT_EQ(c.a.GetOverlapSize(c.b), c.sectors) << c.a.LBA << "/" << c.b.LBA;
        EXPECT_EQ(c.b.GetOverlapSize(c.a), c.sectors) << c.b.LBA << "/" << c.a.LBA;
    }
    // A fragment does not overlap itself, although an equal one does, as the fourth case shows
    // with 10 sectors. The distinction is the object's identity, not its values.
    const Tfile_fragment self{100, 10, 0};
    EXPECT_FALSE(self.IsOverlaping(self));
    EXPECT_EQ(self.GetOverlapSize(self), 0u);

    Tfile_fragment overlap;
    // Sectors 100..109 and 105..114 share 105..109. The byte length of the result comes from those
    // five sectors, since both inputs have length 0.
    ASSERT_TRUE(cases[1].a.GetOverlaping(cases[1].b, overlap));
    EXPECT_EQ(overlap.LBA, 105u);
    EXPECT_EQ(overlap.alloc_len, 5u);
    EXPECT_EQ(overlap.Len, 5 * 2048);
}

TEST(FileFragmentTest, ListsOverlapWhenAnyPairDoes) {
    // 105 lies in 100..109 and gives one sector; 302..311 shares 302 and 303 with 300..303 and
    // gives two. The sum over the pairs is 3.
    const Tfile_fragments a{{100, 10, 0}, {300, 4, 0}};
    const Tfile_fragments b{{50, 10, 0}, {302, 10, 0}, {105, 1, 0}};
    EXPECT_TRUE(FragmentsOverlap(a, b));
    EXPECT_EQ(FragmentsOverlapSize(a, b), 3u);
    // Sectors 0..99 end right before 100, so they merely touch the list.
    EXPECT_FALSE(FragmentsOverlap(a, {{0, 100, 0}}));
}

class FragmentedStreamTest : public ::testing::Test {
protected:
    // The source has 220 sectors, so with a base of 100 it covers disc sectors 100 to 319, which
    // holds every valid fragment used below.
    FragmentedStreamTest() : source(test::Pattern(220 * 2048, 9)) {}
    Bytes Source(std::int64_t from, std::int64_t count) const {
        return Bytes(source.data().begin() + from, source.data().begin() + from + count);
    }
    test::MemoryStream source;
};

TEST_F(FragmentedStreamTest, ShowsTheFragmentsOneAfterTheOther) {
    // Sectors 100.. of the disc are the source's first bytes.
    TFragmented_stream stream(&source, {{200, 2, 4000}, {300, 1, 100}, {150, 3, 5000}}, 100);
    // The size is 4000 + 100 + 5000, the sum of the byte lengths; unused space at the end of a
    // fragment's last sector is not shown.
    EXPECT_EQ(stream.GetSize(), 9100);
    // Position 3995 takes the last 5 bytes of the first fragment and then 5 of the second.
    // Position 4100 is the start of the third, whose LBA 150 is source sector 50. At 9095 just 5
    // bytes remain, and at 9100 nothing does.
    struct Case {
        std::int64_t position;
        std::int32_t count;
        Bytes expected;
    } cases[] = {
        {0, 10, Source(100 * 2048, 10)},
        {3995, 10,
         [&] {
             Bytes b = Source(100 * 2048 + 3995, 5);
             const Bytes rest = Source(200 * 2048, 5);
             b.insert(b.end(), rest.begin(), rest.end());
             return b;
         }()},
        {4000, 1, Source(200 * 2048, 1)},
        {4100, 5000, Source(50 * 2048, 5000)},
        {9095, 100, Source(50 * 2048 + 4995, 5)},
        {9100, 10, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stream.Seek(c.position, TSeekOrigin::soBeginning), c.position);
        Bytes buffer(static_cast<std::size_t>(c.count));
        const std::int32_t got = stream.Read(buffer.data(), c.count);
        // Read can return -1, which would become a huge size in the cast, so it is raised to 0
        // first.
        buffer.resize(static_cast<std::size_t>(std::max(got, 0)));
        EXPECT_EQ(buffer, c.expected) << "at " << c.position;
    }
    // Seeking outside the stream stops at its nearest end instead of failing.
    EXPECT_EQ(stream.Seek(-5, TSeekOrigin::soBeginning), 0);
    EXPECT_EQ(stream.Seek(50, TSeekOrigin::soEnd), 9100);
}

TEST_F(FragmentedStreamTest, ReadsAtTheRightByteWhenTheSourceWasMovedBetweenCalls) {
    TFragmented_stream stream(&source, {{100, 1, 2048}}, 100);
    Bytes first(4), second(4);
    stream.Read(first.data(), 4);
    // Other code may move the shared source, so the stream has to keep its own position and seek
    // the source for each read. Otherwise the second read would start at 12345 instead of 4.
    source.SetPosition(12345);
    stream.Read(second.data(), 4);
    EXPECT_EQ(second, Source(4, 4));
}

TEST_F(FragmentedStreamTest, FragmentBeforeTheSourceIsRejected) {
    // Sector 99 would lie 2048 bytes before the start of the source. The constructor refuses it,
    // as it does a negative length, so no read ever meets such a fragment.
    EXPECT_THROW(TFragmented_stream(&source, {{99, 1, 100}}, 100), EStreamError);
    EXPECT_THROW(TFragmented_stream(&source, {{100, 1, -1}}, 100), EStreamError);
}

TEST_F(FragmentedStreamTest, ResizingMovesTheEndOfTheWholeStream) {
    // Ends are inclusive. Size 1500 drops the third entry and cuts the second to end at 1499; 3600
    // lengthens the last by 600 bytes. Size 0 still keeps one entry, whose end of -1 marks it as
    // empty.
    const Tfile_fragments fragments{{100, 1, 1000}, {110, 1, 1000}, {120, 1, 1000}};
    struct Case {
        std::int64_t size;
        std::size_t entries;
        std::int64_t lastEnd; // Dst.End_Pos of the last entry
    } cases[] = {{2500, 3, 2499}, {1500, 2, 1499}, {1000, 1, 999}, {3600, 3, 3599}, {0, 1, -1}};
    for (const Case& c : cases) {
        TFragmented_stream stream(&source, fragments, 100);
        stream.SetSize(c.size);
        EXPECT_EQ(stream.GetSize(), c.size);
        ASSERT_EQ(stream.Fragments().size(), c.entries) << c.size;
        EXPECT_EQ(stream.Fragments().back().Dst.End_Pos, c.lastEnd) << c.size;
        const TRange_Shift& last = stream.Fragments().back();
        // Source range and stream range must be cut or grown by the same amount, or positions
        // would map to wrong source bytes.
        EXPECT_EQ(last.Org.End_Pos - last.Org.Start_Pos, last.Dst.End_Pos - last.Dst.Start_Pos);
    }
    // Grown bytes continue the last extent in the source.
    TFragmented_stream grown(&source, fragments, 100);
    grown.SetSize(3010);
    grown.SetPosition(3000);
    Bytes buffer(10);
    EXPECT_EQ(grown.Read(buffer.data(), 10), 10);
    EXPECT_EQ(buffer, Source(20 * 2048 + 1000, 10));
}

TEST_F(FragmentedStreamTest, ShortSourceReadEndsTheRead) {
    // The source fails 10 bytes into the fragment, which starts at source sector 100. The first
    // read delivers the 10 bytes it got, and the failure shows as -1 only on the next read, when
    // there is nothing to deliver.
    source.FailReadsFrom(100 * 2048 + 10);
    TFragmented_stream stream(&source, {{200, 1, 100}}, 100);
    Bytes buffer(50);
    EXPECT_EQ(stream.Read(buffer.data(), 50), 10);
    EXPECT_EQ(stream.Read(buffer.data(), 50), -1);
}

} // namespace file_fragment_test
} // namespace pelvor
