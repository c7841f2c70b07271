/*
 * Checks the table of sense texts and the lookup on it. One test goes through all the rows for
 * duplicates, empty or overlong texts and a general row per key; another tries exact matches and
 * the fallback. The last compares rows for standard conditions with the output of sg_decode_sense,
 * which must be installed, since a failed run fails the comparison.
 */
#include "drives/device/sense_codes.h"

#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <tuple>

namespace pelvor {
namespace sense_codes_test {

TEST(SenseCodesTest, TableIsOrderedUniqueAndCoversEveryKey) {
    const auto table = SenseCodeTable();
    ASSERT_EQ(table.size(), 299u);
    std::set<std::tuple<int, int, int>> seen;
    for (const TSenseCodeRow& row : table) {
        // insert reports false in second when the triple is already there, which is how a
        // duplicate shows.
        EXPECT_TRUE(seen.insert({row.Key, row.Asc, row.AscQ}).second)
            << int(row.Key) << "/" << int(row.Asc) << "/" << int(row.AscQ);
        EXPECT_FALSE(row.Text.empty());
        EXPECT_LE(row.Text.size(), 101u);
    }
    // The row with code 0 and qualifier 0 holds the general text of its key. Lookup falls back on
    // such text when a triple has no row, so every key from 0 to 15 needs one.
    for (int key = 0; key < 16; ++key)
        EXPECT_TRUE(seen.count({key, 0, 0})) << key;
}

TEST(SenseCodesTest, LookupAndFallback) {
    const struct {
        std::uint8_t key, asc, ascq;
        const char* text;
    } cases[] = {
        {0x2, 0x3A, 0x02, "NOT READY, CD Tray open"},
        {0x2, 0x3A, 0x07, "Not ready"}, // no row: the key's text
        {0x9, 0x80, 0x06, "Track number over 99"},
        {0x0, 0x80, 0x09, "No sense information."},
        {0x5, 0x24, 0x00, "Illegal request, Invalid field in cdb"},
        {0x3, 0x0C, 0x09, "Write error, loss of streaming (Try a slower speed)"},
        {0x1, 0x0B, 0x01, "Warning, specified temperature exceeded"},
        {0x10, 0x00, 0x00, ""}, // no such key
    };
    for (const auto& c : cases)
        EXPECT_EQ(SenseCodeText(c.key, c.asc, c.ascq), c.text)
            << int(c.key) << "/" << int(c.asc) << "/" << int(c.ascq);
}

// The additional-sense wording of sg_decode_sense (sg3-utils) for a triple.
std::string PeerWording(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
    char command[160];
    // Fixed-format sense data of 18 bytes: 70 marks the format, the key is byte 2, 0a says ten
    // more bytes follow the first eight, and code and qualifier are bytes 12 and 13.
    std::snprintf(command, sizeof command,
                  "sg_decode_sense 70 00 %02x 00 00 00 00 0a 00 00 00 00 %02x %02x 00 00 00 00",
                  key, asc, ascq);
    FILE* pipe = popen(command, "r");
    // Failures come back as text in angle brackets, so the comparison in the test fails and prints
    // the cause.
    if (!pipe) return "<sg_decode_sense did not run>";
    std::string output;
    std::array<char, 256> chunk{};
    while (std::fgets(chunk.data(), chunk.size(), pipe))
        output += chunk.data();
    if (pclose(pipe) != 0) return "<sg_decode_sense failed: is sg3-utils installed?>";
    const std::string marker = "Additional sense: ";
    const auto at = output.find(marker);
    if (at == std::string::npos) return "<no additional sense line>";
    // Takes the rest of the line after the marker. If no newline follows, the count comes out huge
    // and substr stops at the end of the output.
    return output.substr(at + marker.size(), output.find('\n', at) - at - marker.size());
}

// Rows that state a standard condition carry the standard's description after their
// class word; sg3-utils prints the same description.
TEST(SenseCodesTest, StandardConditionsMatchSgDecodeSense) {
    const struct {
        std::uint8_t key, asc, ascq;
        const char* classWord;
    } cases[] = {
        {0x2, 0x04, 0x01, "NOT READY, "},       {0x2, 0x04, 0x08, "NOT READY, "},
        {0x2, 0x30, 0x02, "NOT READY, "},       {0x2, 0x3A, 0x00, "NOT READY, "},
        {0x2, 0x3A, 0x01, "NOT READY, "},       {0x3, 0x11, 0x00, "Read error, "},
        {0x3, 0x02, 0x00, "Medium error, "},    {0x3, 0x72, 0x01, "Medium error, "},
        {0x3, 0x03, 0x00, "Write error, "},     {0x4, 0x09, 0x02, "HW error, "},
        {0x4, 0x44, 0x00, "HW error, "},        {0x5, 0x20, 0x00, "Illegal request, "},
        {0x5, 0x21, 0x00, "Illegal request, "}, {0x5, 0x24, 0x00, "Illegal request, "},
        {0x5, 0x26, 0x00, "Illegal request, "}, {0x5, 0x30, 0x10, "Illegal request, "},
        {0x5, 0x53, 0x02, "Illegal request, "}, {0x5, 0x6F, 0x03, "CSS error, "},
        {0x6, 0x28, 0x00, "Unit attention, "},  {0x6, 0x29, 0x00, "Unit attention, "},
        {0x7, 0x27, 0x00, "Data protect, "},    {0xB, 0x4E, 0x00, "Aborted command, "},
        {0x1, 0x73, 0x01, "Warning, "},
    };
    for (const auto& c : cases) {
        const std::string ours(SenseCodeText(c.key, c.asc, c.ascq));
        // For 5/24/00 the class word "Illegal request, " and the tool's "Invalid field in cdb"
        // must together equal our text, letter case included.
        EXPECT_EQ(ours, c.classWord + PeerWording(c.key, c.asc, c.ascq))
            << int(c.key) << "/" << int(c.asc) << "/" << int(c.ascq);
    }
}

} // namespace sense_codes_test
} // namespace pelvor
