/*
 * Checks the ATIP reader against blank CDs in a virtual drive, a medium that has no ATIP, and a
 * hand-made answer whose bits are known. The getters decode the page left by ReadPage(), so they
 * give zero after a failed read or after ClearPage().
 */
#include <gtest/gtest.h>

#include "drives/pages/toc_atip.h"
#include "loaded_drive.h"

namespace pelvor {
namespace toc_atip_test {

using platform::MakeMedium;
using platform::MediumProfile;
using platform::MediumState;
using testing::CannedDevice;
using testing::LoadedDrive;

TEST(AtipReaderTest, BlankCdsGiveTheirKindAndLimits) {
    struct Case {
        MediumProfile profile;
        bool rewritable;
        // The time M:S:F as a plain frame count, 4500 per minute and 75 per second: 97:26:65 is
        // 438515.
        std::uint32_t leadIn;
    };
    const Case cases[] = {
        {MediumProfile::CdR, false, 97 * 4500 + 26 * 75 + 65},
        {MediumProfile::CdRw, true, 97 * 4500 + 31 * 75 + 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.profile));
        LoadedDrive loaded(MakeMedium(c.profile, MediumState::Blank));
        TATIPReader atip(&loaded.device);
        ASSERT_TRUE(atip.ReadPage());
        EXPECT_EQ(atip.DiscType(), c.rewritable);
        EXPECT_EQ(atip.ATIPLeadInStartLBA(), c.leadIn);
        // The last possible lead-out: the capacity as M:S:F with the 150-frame pregap.
        EXPECT_EQ(atip.ATIPLastPossibleStartTimeOfLeadOut(), 359847u + 150);
        EXPECT_EQ(atip.IndicativeTargetWritingPower(), 5);
        EXPECT_EQ(atip.Size(), atip.TocDataLength());
    }
}

TEST(AtipReaderTest, MediaWithoutAtipFailAndReadZero) {
    LoadedDrive loaded(MakeMedium(MediumProfile::DvdPlusR, MediumState::Blank));
    TATIPReader atip(&loaded.device);
    EXPECT_FALSE(atip.ReadPage());
    EXPECT_EQ(atip.Size(), 0);
    // With no page read, the getters give zero instead of decoding old or missing bytes.
    EXPECT_EQ(atip.ATIPLeadInStartLBA(), 0u);
    EXPECT_EQ(atip.ATIPLastPossibleStartTimeOfLeadOut(), 0u);
    EXPECT_FALSE(atip.WritePage());
}

TEST(AtipReaderTest, FieldsFromACannedAnswer) {
    CannedDevice canned;
    // The length 0x1A counts the 26 bytes after itself, hence the resize to 28. Byte 4, 0x5B,
    // holds power 5 in bits 4 to 6 and speed 3 in the low bits; byte 6, 0x68, has the disc type in
    // bit 6 and subtype 5 in bits 3 to 5. The last three values, 79:59:74, make 359999 frames.
    canned.transport->answer = {0x00, 0x1A, 0x02, 0x05, 0x5B, 0x42, 0x68, 0x00,
                                97,   26,   65,   0x00, 79,   59,   74};
    canned.transport->answer.resize(28);
    TATIPReader atip(&canned.device);
    ASSERT_TRUE(atip.ReadPage());
    const std::vector<std::uint8_t> expectedCdb{0x43, 0, 0x04, 0, 0, 0, 0, 0x04, 0x04, 0};
    EXPECT_EQ(canned.transport->cdbs.back(), expectedCdb); // 1028 bytes asked for
    EXPECT_EQ(atip.FirstCompleteSessionNumber(), 2);
    EXPECT_EQ(atip.LastCompleteSessionNumber(), 5);
    EXPECT_EQ(atip.IndicativeTargetWritingPower(), 5);
    EXPECT_EQ(atip.ReferenceSpeed(), 3);
    EXPECT_TRUE(atip.URU());
    EXPECT_EQ(atip.HDBType(), 2);
    EXPECT_TRUE(atip.DiscType());
    EXPECT_EQ(atip.DiscSubtype(), 5);
    EXPECT_EQ(atip.ATIPLeadInStartLBA(), 438515u); // no offset taken off, never negative
    EXPECT_EQ(atip.ATIPLastPossibleStartTimeOfLeadOut(), 359999u);
    atip.ClearPage();
    EXPECT_FALSE(atip.ReadOk());
    EXPECT_EQ(atip.ATIPLastPossibleStartTimeOfLeadOut(), 0u);
}

} // namespace toc_atip_test
} // namespace pelvor
