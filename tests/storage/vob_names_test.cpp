/*
 * Checks how DVD-Video file names are built from a title set number, parsed back into title set
 * and part, and recognised in a path.
 */
#include "storage/vob_names.h"

#include <gtest/gtest.h>

namespace pelvor {
namespace vob_names_test {

TEST(VobNamesTest, NamesOfTitleSetFiles) {
    // Title set 0 has one name whatever the flag says; for other sets true gives part 0 and false
    // part 1.
    EXPECT_EQ(VobFileName(0, true), "VIDEO_TS.VOB");
    EXPECT_EQ(VobFileName(0, false), "VIDEO_TS.VOB");
    EXPECT_EQ(VobFileName(3, true), "VTS_03_0.VOB");
    EXPECT_EQ(VobFileName(12, false), "VTS_12_1.VOB");
}

TEST(VobNamesTest, ParsesTitleSetAndPart) {
    // Parsing drops the folder and ignores case. VIDEO_TS stands for title set 0, which the VTS
    // form may not name, so VTS_00_1 is refused.
    struct Case {
        const char* name;
        bool ok;
        int titleSet;
        int part;
    } cases[] = {
        {"VTS_12_3.VOB", true, 12, 3}, {"/dvd/VIDEO_TS/vts_01_0.vob", true, 1, 0},
        {"video_ts.vob", true, 0, 0},  {"VIDEO_TS.IFO", true, 0, 0},
        {"VTS_00_1.VOB", false, 0, 0}, {"VTS_01_1.VO", false, 0, 0},
        {"VTS_0A_1.VOB", false, 0, 0}, {"VTS-01_1.VOB", false, 0, 0},
    };
    for (const Case& c : cases) {
        // -1 is no valid result, so a successful parse that left a value unset would show.
        int titleSet = -1;
        int part = -1;
        EXPECT_EQ(ParseVobFileName(c.name, titleSet, part), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(titleSet, c.titleSet) << c.name;
            EXPECT_EQ(part, c.part) << c.name;
        }
    }
}

TEST(VobNamesTest, RecognisesDvdVideoFileNames) {
    // Unlike the parser, this check respects case.
    struct Case {
        const char* path;
        bool dvd;
    } cases[] = {
        {"\\VIDEO_TS\\VIDEO_TS.IFO", true},
        {"/x/VTS_01_1.VOB", true},
        {"VTS_99_0.BUP", true},
        {"VTS_01_1.VOBX", true}, // characters after the twelfth are not examined
        {"vts_01_1.vob", false},
        {"VTS_01_1.MPG", false},
        {"VTS_1_1.VOB", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsDvdVideoFileName(c.path), c.dvd) << c.path;
}

} // namespace vob_names_test
} // namespace pelvor
