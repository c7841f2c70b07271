/*
 * Checks the order LogicalCompare gives to file names: runs of digits compare as numbers, and
 * letters compare without regard to case, accented and Cyrillic ones included. Results are reduced
 * to their sign before they meet an expected order. The table runs fixed pairs in both directions,
 * the second test uses the function as a sort predicate, and the last feeds it bytes that are not
 * valid UTF-8.
 */
#include "foundation/logical_compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace pelvor {
namespace logical_compare_test {

// Each comparison yields 0 or 1, so 7 gives 1 - 0 = 1 and -7 gives 0 - 1 = -1. The expectations
// therefore depend on the sign of a result and not on its size.
int SignOf(int value) {
    return (value > 0) - (value < 0);
}

TEST(LogicalCompareTest, OrdersLikeAFileManager) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    const Case cases[] = {
        {"track2.wav", "track10.wav", -1},
        {"track10.wav", "track2.wav", 1},
        {"Track2", "track2", 0},
        {"ABC", "abc", 0},
        {"a", "b", -1},
        {"", "a", -1},
        {"", "", 0},
        {"disc", "disc 1", -1},
        {"2", "10", -1},
        {"file1", "file01", -1},  // equal numbers: fewer leading zeros first
        {"file01b", "file1a", 1}, // ... but only when nothing else differs
        {"x99999999999999999999", "x100000000000000000000", -1}, // past 64 bits
        {"a1b2", "a1b10", -1},
        {"Émile 3", "émile 20", -1},
        {"Ünïcode", "üNÏCODE", 0},
        {"Вода", "вода", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SignOf(LogicalCompare(c.a, c.b)), c.order) << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign, since a sort cannot work if two names each
        // come before the other.
        EXPECT_EQ(SignOf(LogicalCompare(c.b, c.a)), -c.order) << c.b << " vs " << c.a;
    }
}

TEST(LogicalCompareTest, SortsANumberedListNaturally) {
    std::vector<std::string> names = {"VTS_10_1.VOB", "VTS_2_1.VOB", "vts_1_10.vob", "VTS_1_2.VOB",
                                      "VTS_1_1.VOB"};
    std::ranges::sort(
        names, [](const std::string& a, const std::string& b) { return LogicalCompare(a, b) < 0; });
    EXPECT_EQ(names, (std::vector<std::string>{"VTS_1_1.VOB", "VTS_1_2.VOB", "vts_1_10.vob",
                                               "VTS_2_1.VOB", "VTS_10_1.VOB"}));
}

TEST(LogicalCompareTest, InvalidUtf8StillGivesAConsistentOrder) {
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // \xFF escape.
    const std::string broken = "a\xFF"
                               "b";
    EXPECT_EQ(LogicalCompare(broken, broken), 0);
    EXPECT_NE(LogicalCompare(broken, "a\xFE"
                                     "b"),
              0);
    EXPECT_EQ(SignOf(LogicalCompare(broken, "a\xFE"
                                            "b")),
              -SignOf(LogicalCompare("a\xFE"
                                     "b",
                                     broken)));
}

} // namespace logical_compare_test
} // namespace pelvor
