/*
 * Checks the table of disc kinds and the reading of write speed texts. The first group looks at
 * which kinds suit a project mode, how they are listed for display, and how a process-wide setting
 * alters the DVD-R kinds. The second turns texts such as 2.4x into numbers and finds a wanted
 * speed in a list of lines.
 */
#include "drives/device/write_speed_text.h"
#include "drives/writer_list/disc_kinds.h"

#include <gtest/gtest.h>

#include <clocale>

namespace pelvor {
namespace disc_kinds_test {

TEST(DiscKinds, SuitableMediaListGroupsKindsByTheirFirstLetters) {
    // The expected breaks fit a comparison of the first four characters: CD-RW and CD-R 74 share
    // CD-R, whereas BD-7, BD-2 and BD-5 differ and get a line each.
    EXPECT_EQ(GetSuitableMediaList(kModeDataDisc),
              "\r  - CD-RW, CD-R 74, CD-R 80, CD-R 90, CD-R 99"
              "\r  - Mini DVD SL, Mini DVD DL"
              "\r  - DVD-R SL (DVD-5), DVD-R DL (DVD-9), DVD-RW"
              "\r  - DVD+R SL (DVD-5), DVD+R DL (DVD-9), DVD+RW, DVD+RW DL"
              "\r  - BD-7.5\r  - BD-25\r  - BD-50\r");
    EXPECT_EQ(GetSuitableMediaList(3), "\r  - BD-7.5\r  - BD-25\r  - BD-50\r");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(GetSuitableMediaList(kModeIsoImageCreation).rfind("\r  - ISO\r  - CD-RW, ", 0), 0u);
    EXPECT_EQ(GetSuitableMediaList(99), "\r  - No disk\r");
    EXPECT_EQ(GetSuitableMediaList(100), "");
    EXPECT_EQ(GetSuitableMediaList(104), "") << "modes above 103 are in no set";
    EXPECT_EQ(GetSuitableMediaList(255), "");
}

TEST(DiscKinds, MultisessionOnDvdMinusRIsTheUsersChoice) {
    const auto minusKinds = {TDiscKind::DvdMinusRSl, TDiscKind::DvdMinusRDl, TDiscKind::DvdMinusRw};
    for (const TDiscKind kind : minusKinds)
        EXPECT_FALSE(DiscInfosOf(kind).ProjectModeCompatible.Contains(kModeMultisessionDisc));
    // The setting is global and changes what DiscInfosOf returns from now on, so the rows are
    // fetched again and the setting is put back to false for later tests.
    SetMultisessionWithDvdMinusR(true);
    for (const TDiscKind kind : minusKinds) {
        const TAllowedBurnModes modes = DiscInfosOf(kind).ProjectModeCompatible;
        EXPECT_TRUE(modes.Contains(kModeMultisessionDisc));
        EXPECT_TRUE(modes.Contains(kModeDataDisc)) << "other modes stay";
    }
    SetMultisessionWithDvdMinusR(false);
    for (const TDiscKind kind : minusKinds)
        EXPECT_FALSE(DiscInfosOf(kind).ProjectModeCompatible.Contains(kModeMultisessionDisc));
    EXPECT_TRUE(DiscInfosOf(TDiscKind::DvdPlusRSl).ProjectModeCompatible.Contains(7));
}

TEST(DiscKinds, ListedKindsCarryTheirBlankSizes) {
    const TDiscInfosTable table = DiscInfosTable();
    EXPECT_EQ(table[3].Name, "CD-R 74");
    // 74 minutes in seconds: 74 * 60 = 4440. The sizes below are bytes in 2048-byte sectors, for
    // example 2295104 * 2048 = 4700372992.
    EXPECT_EQ(table[3].EmptyMediaDuration, 4440);
    EXPECT_EQ(table[12].EmptyMediaSize, 4'700'372'992);
    EXPECT_EQ(table[18].EmptyMediaSize, 50'050'629'632);
    EXPECT_EQ(table[18].EMediaType, MT_BD);
    for (const TDiscInfos& row : table)
        if (row.ShowInList) {
            EXPECT_GT(row.EmptyMediaSize, 0) << row.Name;
        }
}

TEST(SpeedTexts, TextsBecomeFactors) {
    struct Case {
        const char* text;
        float expected;
    };
    // Texts without a usable number fall back to 4, including 1e99x, which is too large for a
    // float. A comma serves as decimal point, and anything after the first x does not matter.
    const Case cases[] = {
        {"8x", 8},   {"2.4x", 2.4f}, {"8.0x", 8}, {"2,4x", 2.4f}, {" 16x ", 16},
        {"fast", 4}, {"", 4},        {"x", 4},    {"1e99x", 4},   {"8xx", 8},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(SpeedTextToFloat(c.text), c.expected) << '"' << c.text << '"';
}

TEST(SpeedTexts, ReadingDoesNotDependOnTheLocale) {
    // The name is copied because a later setlocale call may overwrite the returned string. If
    // neither locale is installed, the checks are skipped.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
        EXPECT_FLOAT_EQ(SpeedTextToFloat("2.4x"), 2.4f);
        EXPECT_FLOAT_EQ(SpeedTextToFloat("2,4x"), 2.4f);
    }
    std::setlocale(LC_NUMERIC, previous.c_str());
}

TEST(SpeedTexts, IndexOfASpeedInAList) {
    const char* const list = "16x\r\n8x\r\n4x";
    struct Case {
        float speed;
        int expected;
    };
    // The results fit taking the first entry not above the wanted speed, or the last entry if
    // there is none: 6 passes over 16 and 8 and lands on 4, and 2 also ends there.
    const Case cases[] = {{6, 2}, {20, 0}, {2, 2}, {8, 1}, {16, 0}, {4, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(WriteSpeedIndex(list, c.speed), c.expected) << c.speed;
    // A list without a single entry gives -1, so callers must check the index before using it.
    EXPECT_EQ(WriteSpeedIndex("", 8), -1);
    EXPECT_EQ(WriteSpeedIndex("\r\n", 8), -1);
    EXPECT_EQ(WriteSpeedIndex("4x\n2.4x\n1x", 2.4f), 1) << "a fractional speed by its text";
    EXPECT_EQ(WriteSpeedIndex(" 8 x \r\n 4 x", 4), 1) << "blanks removed first";
}

} // namespace disc_kinds_test
} // namespace pelvor
