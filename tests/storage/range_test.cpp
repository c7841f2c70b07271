/*
 * Checks ranges that include both their start and their end; one whose end lies below its start is
 * empty. Merge grows a range to cover another when the two overlap or lie close enough for the
 * magnet, and reports whether it did. NormalizeRanges applies the same joining to a whole array in
 * place and returns how many ranges remain.
 */
#include "storage/range.h"

#include <gtest/gtest.h>

namespace pelvor {
namespace range_test {

TEST(RangeTest, PositionTests) {
    const TRange one{5, 5};
    EXPECT_TRUE(one.Inside(5));
    EXPECT_FALSE(one.Inside(4));
    EXPECT_FALSE(one.Inside(6));
    EXPECT_TRUE(one.Before(4));
    EXPECT_TRUE(one.After(6));
    EXPECT_FALSE(one.Empty());
    EXPECT_TRUE((TRange{5, 4}).Empty());
}

struct MergeCase {
    TRange self;
    TRange other;
    // The number of free positions that may be bridged: {0, 9} and {15, 19} leave 10 to 14 between
    // them, so 5 joins them and 4 does not.
    std::int32_t magnet;
    bool joined;
    TRange result;
};

TEST(RangeTest, MergeRules) {
    const MergeCase cases[] = {
        {{0, 9}, {10, 19}, 0, false, {0, 9}}, // touching ranges need a magnet
        {{0, 9}, {10, 19}, 1, true, {0, 19}},
        {{0, 9}, {15, 19}, 5, true, {0, 19}}, // five positions between them
        {{0, 9}, {15, 19}, 4, false, {0, 9}},
        {{15, 19}, {0, 9}, 5, true, {0, 19}}, // the other range lies first
        {{15, 19}, {0, 9}, 4, false, {15, 19}},
        {{0, 9}, {5, 14}, 0, true, {0, 14}},  // overlap
        {{5, 14}, {0, 20}, 0, true, {0, 20}}, // containment
        {{5, 4}, {7, 8}, 0, true, {7, 8}},    // empty takes the other
        {{7, 8}, {5, 4}, 0, true, {7, 8}},    // empty other changes nothing
    };
    for (const MergeCase& c : cases) {
        TRange range = c.self;
        EXPECT_EQ(range.Merge(c.other, c.magnet), c.joined)
            << c.self.Start_Pos << ".." << c.self.End_Pos << " + " << c.other.Start_Pos;
        EXPECT_EQ(range, c.result) << c.self.Start_Pos << ".." << c.self.End_Pos;
    }
}

TEST(RangeTest, NormalizeSortsMergesAndDropsEmptyRanges) {
    // Once sorted, {0, 9} and {5, 14} become {0, 14}; the gap from 15 to 19 keeps {20, 29} apart,
    // and {40, 39} is dropped.
    TRange_Array ranges{{20, 29}, {0, 9}, {5, 14}, {40, 39}};
    EXPECT_EQ(NormalizeRanges(ranges, 0), 2u);
    EXPECT_EQ(ranges, (TRange_Array{{0, 14}, {20, 29}}));

    TRange_Array withMagnet{{20, 29}, {0, 14}};
    EXPECT_EQ(NormalizeRanges(withMagnet, 5), 1u);
    EXPECT_EQ(withMagnet, (TRange_Array{{0, 29}}));

    TRange_Array onlyEmpty{{5, 4}};
    EXPECT_EQ(NormalizeRanges(onlyEmpty, 0), 0u);
    TRange_Array allEmpty{{5, 4}, {9, 1}};
    EXPECT_EQ(NormalizeRanges(allEmpty, 0), 0u);
}

} // namespace range_test
} // namespace pelvor
