/*
 * Checks that TIsoVD keeps volume descriptor fields at fixed byte offsets in a 2048-byte sector.
 * The tests mostly set a value and compare the raw bytes behind pVd(), or build the object from
 * prepared bytes and read it back. Earlier settings govern later calls: the charset policy and the
 * Joliet level decide how SetText stores text, and the time offset decides what SetDate writes.
 */
#include "storage/iso_volume_descriptor.h"

#include <array>
#include <gtest/gtest.h>
#include <vector>

#include "foundation/byte_order.h"

namespace pelvor {
namespace iso_volume_descriptor_test {

TEST(IsoVolumeDescriptorTest, CreatedAsPrimary) {
    TIsoVD vd;
    EXPECT_EQ(vd.VolumeDescriptorType(), 1);
    EXPECT_EQ(vd.VolumeDescriptorVersion(), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&vd.pVd()[1]), 5), "CD001");
    EXPECT_EQ(vd.PhysicalSectorSize(), 2048);
    EXPECT_EQ(vd.CharsetCompliance(), ICC_CORRECT_ERRORS);
}

TEST(IsoVolumeDescriptorTest, NumbersInTheirByteOrders) {
    TIsoVD vd;
    vd.SetVolumeSpaceSize(0x01020304);
    vd.SetPathTableSize(10);
    vd.SetMPathTableLocation(0x11223344);
    vd.SetLogicalBlockSize(2048);
    const auto p = vd.pVd();
    // The volume space size is stored twice, little-endian at 80 and then big-endian at 84, so
    // both copies must change together. The M path table location at 148 is big-endian.
    EXPECT_EQ(LoadLE32(&p[80]), 0x01020304u);
    EXPECT_EQ(LoadBE32(&p[84]), 0x01020304u);
    EXPECT_EQ(LoadBE32(&p[148]), 0x11223344u);
    EXPECT_EQ(vd.MPathTableLocation(), 0x11223344u);
    EXPECT_EQ(LoadBE16(&p[130]), 2048);
}

TEST(IsoVolumeDescriptorTest, TextChecksByPolicy) {
    TIsoVD vd;
    vd.SetText(IsoText::VolumeIdentifier, "my disc");
    // The field is 32 bytes wide, so 7 characters are followed by 25 spaces.
    EXPECT_EQ(vd.Text(IsoText::VolumeIdentifier), "MY DISC" + std::string(25, ' '));

    vd.SetCharsetCompliance(ICC_FAIL_ON_ERRORS);
    try {
        vd.SetText(IsoText::VolumeIdentifier, "my-disc");
        FAIL() << "a hyphen is no d-character";
    } catch (const EIsoCharset& e) {
        // The position counts from 1. The lowercase "m" and "y" before the hyphen are not
        // reported, so case alone does not break the rule even under the failing policy.
        EXPECT_STREQ(e.what(),
                     "ISO rule : char at position 3 (-) in \"my-disc\" is not in the D-CHAR");
    }
    EXPECT_EQ(vd.Text(IsoText::VolumeIdentifier).substr(0, 7), "MY DISC"); // kept
    vd.SetText(IsoText::VolumeIdentifier, "MYDISC");
    // The shorter text overwrites the whole field, leaving no "C" behind from "MY DISC".
    EXPECT_EQ(vd.Text(IsoText::VolumeIdentifier), "MYDISC" + std::string(26, ' '));

    vd.SetCharsetCompliance(ICC_IGNORE_ERRORS);
    vd.SetText(IsoText::PublisherId, "any thing!");
    EXPECT_EQ(vd.Text(IsoText::PublisherId).substr(0, 10), "any thing!");
}

TEST(IsoVolumeDescriptorTest, CorrectionLooksAtTheLowByteOnly) {
    // U+0141 has the low byte of "A".
    EXPECT_EQ(TIsoVD::CheckCharacters(u"\u0141", 1, true, ICC_CORRECT_ERRORS), u"\u0141");
    // A character that fails the check becomes a space, and the result is padded to the requested
    // length of 3.
    EXPECT_EQ(TIsoVD::CheckCharacters(u"a{", 3, false, ICC_CORRECT_ERRORS), u"A  ");
}

TEST(IsoVolumeDescriptorTest, JolietFieldsAreUtf16Unchecked) {
    TIsoVD vd;
    vd.SetVolumeDescriptorType(2);
    vd.SetJoliet(true);
    EXPECT_EQ(vd.JolietLevel(), 3);
    vd.SetJolietLevel(1);
    EXPECT_EQ(vd.JolietLevel(), 1);
    vd.SetText(IsoText::VolumeIdentifier, "my disc \u00e9t\u00e9");
    // Two bytes per character leave room for 16 in the 32-byte field: 11 of text and 5 of padding.
    EXPECT_EQ(vd.Text(IsoText::VolumeIdentifier), "my disc \u00e9t\u00e9" + std::string(5, ' '));
    EXPECT_EQ(LoadBE16(&vd.pVd()[40]), u'm');
    // A level outside 1 to 3 turns Joliet off.
    vd.SetJolietLevel(4);
    EXPECT_FALSE(vd.Joliet());
}

// The 32 escape bytes read as a Joliet level only when they hold exactly one of the three
// sequences and nothing after it.
TEST(IsoVolumeDescriptorTest, JolietLevelFromTheEscapeField) {
    struct Case {
        std::vector<std::uint8_t> escapes;
        int level;
    };
    const Case cases[] = {
        {{0x25, 0x2F, 0x40}, 1},
        {{0x25, 0x2F, 0x43}, 2},
        {{0x25, 0x2F, 0x45}, 3},
        {{0x25, 0x2F, 0x44}, 0},
        {{0x25, 0x2E, 0x45}, 0},
        {{0x25, 0x2F, 0x45, 0x01}, 0},
        {{0x25, 0x2F, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
          0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20},
         0},
        {{}, 0},
    };
    for (const Case& c : cases) {
        std::array<std::uint8_t, TIsoVD::kSize> bytes{};
        bytes[0] = 2;
        // The escape field covers bytes 88 to 119. The longest case fills all 32, so its last
        // value lands on byte 119 and shows that the whole tail is examined.
        std::copy(c.escapes.begin(), c.escapes.end(), bytes.begin() + 88);
        const TIsoVD vd(bytes);
        EXPECT_EQ(vd.JolietLevel(), c.level) << ::testing::PrintToString(c.escapes);
        EXPECT_EQ(vd.Joliet(), c.level > 0);
    }
}

TEST(IsoVolumeDescriptorTest, PlacementFieldsAreKept) {
    TIsoVD vd;
    EXPECT_EQ(vd.SectorOffset(), 0);
    vd.SetPhysicalSectorSize(2352);
    vd.SetScanFromOffset(16);
    vd.SetPhysicalSectorOffset(24);
    EXPECT_EQ(vd.PhysicalSectorSize(), 2352);
    EXPECT_EQ(vd.ScanFromOffset(), 16);
    EXPECT_EQ(vd.PhysicalSectorOffset(), 24);
}

TEST(IsoVolumeDescriptorTest, DatesCarryTheOffset) {
    TIsoVD vd;
    vd.SetTimeBiais(-90);
    TDateTime local = 0;
    ASSERT_TRUE(TryEncodeDateTime({2021, 7, 8, 9, 10, 11, 0}, local));
    vd.SetDate(IsoDate::VolCreationDateTime, local);
    // The offset is stored as a signed count of 15-minute units right after the 16 digits: -90 /
    // 15 = -6.
    EXPECT_EQ(static_cast<std::int8_t>(vd.pVd()[829]), -6);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&vd.pVd()[813]), 16), "2021070809101100");
    EXPECT_EQ(vd.TimeBiais(), -90);
    // Local time is UTC - 90 minutes, so UTC is 1.5 hours later.
    EXPECT_NEAR(vd.Date(IsoDate::VolCreationDateTime), local + 1.5 / 24, 1e-9);

    vd.SetTimeBiais(100);
    vd.SetDate(IsoDate::VolModificationDateTime, local);
    // 100 minutes is no multiple of 15, and the fraction is dropped: 6 units, or 90 minutes.
    EXPECT_EQ(vd.pVd()[846], 6);

    vd.SetDate(IsoDate::VolExpirationDateTime, 0);
    // A zero date stands for "not set" and is written as sixteen "0" characters, not as zero
    // bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&vd.pVd()[847]), 16), std::string(16, '0'));
    EXPECT_EQ(vd.Date(IsoDate::VolExpirationDateTime), 0);
}

TEST(IsoVolumeDescriptorTest, DateWithEasternOffsetReadsAsUtc) {
    std::array<std::uint8_t, 2048> raw{};
    TIsoVD vd(raw);
    const char digits[] = "2000010112000000";
    // Copies the 16 digits without the literal's terminating null; byte 829 after them holds the
    // offset.
    std::copy(digits, digits + 16, raw.begin() + 813);
    raw[829] = 0xEC; // -20 units: 5 hours behind UTC
    TIsoVD back(raw);
    TDateTime expected = 0;
    // -20 units are -300 minutes, so 12:00 local time reads back as 17:00 UTC.
    ASSERT_TRUE(TryEncodeDateTime({2000, 1, 1, 17, 0, 0, 0}, expected));
    EXPECT_NEAR(back.Date(IsoDate::VolCreationDateTime), expected, 1e-9);
}

TEST(IsoVolumeDescriptorTest, EmptyRootRecord) {
    TIsoVD vd;
    vd.BuildEmptyRootDirectoryRecord();
    const auto r = vd.DirRecordForRootDirectory();
    // The record is 33 fixed bytes plus a one-byte identifier, 34 in all. Byte 25 carries the
    // directory flag, byte 32 the identifier length, and the root's identifier is a single zero
    // byte.
    EXPECT_EQ(r[0], 34);
    EXPECT_EQ(r[25], 2);
    EXPECT_EQ(r[32], 1);
    EXPECT_EQ(r[33], 0);
}

} // namespace iso_volume_descriptor_test
} // namespace pelvor
