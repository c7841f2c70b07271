/*
 * Checks the mode pages 2A and 5 by reading them through a TAbstractDevice, from a simulated CD
 * writer or from canned bytes. Fields are compared after a ReadPage; changes go out with WritePage
 * and are then read back through a second page object. Faults queued on the drive before a call,
 * together with its command counter, show how reads and writes retry. The remaining tests cover
 * the page hash, page lengths that don't fit the data, and the medium type names.
 */
#include <gtest/gtest.h>

#include "device_test_support.h"
#include "drives/device/abstract_device.h"
#include "drives/media/medium_type_names.h"
#include "drives/pages/hash_rmd.h"
#include "drives/pages/mode_page_2a.h"
#include "drives/pages/mode_page_5.h"
#include "platform/virtual_drive/virtual_drive.h"

namespace pelvor {
namespace mode_page_test {

using platform::MediumFamily;
using platform::VirtualDrive;

// A CD writer, no disc, with its pages read through a device.
class ModePageTest : public ::testing::Test {
protected:
    ModePageTest()
        : drive(std::make_shared<VirtualDrive>(platform::StandardWriterModel(MediumFamily::Cd))),
          device(drive, &wait) {
        device.Refresh();
    }
    // The device is given the address of wait, so wait stays declared ahead of device: members are
    // built in this order and destroyed in reverse, and the pointer is valid for the device's
    // whole life.
    testing::FakeWait wait;
    std::shared_ptr<VirtualDrive> drive;
    TAbstractDevice device;
};

TEST_F(ModePageTest, CapabilitiesPageFields) {
    TModePage2A page(&device);
    ASSERT_TRUE(page.ReadPage());
    // Size() is the page length without the two header bytes: 30 fixed bytes plus four for each of
    // the four write speeds, 46 here. MemSize() is the buffer, which doesn't shrink to fit the
    // page.
    EXPECT_EQ(page.Size(), 30 + 4 * 4);
    EXPECT_EQ(page.MemSize(), 220);
    EXPECT_TRUE(page.Read_CDR());
    EXPECT_FALSE(page.Read_DVD_ROM());
    EXPECT_TRUE(page.Write_CDRW());
    EXPECT_TRUE(page.BurnProof());
    EXPECT_TRUE(page.Lock_supported());
    EXPECT_FALSE(page.Locked());
    EXPECT_EQ(page.Loading_Mechanism_type(), 1);
    EXPECT_EQ(page.Buffer_Size(), 2048);
    EXPECT_EQ(page.MediumType(), 0x70);
    EXPECT_EQ(MediumTypeName(page.MediumType()), "No Disc");
    EXPECT_EQ(page.SectorSize(), 2048);
    EXPECT_EQ(page.Number_Of_Write_Speeds(), 4);
    // Speeds are in kB/s and come fastest first; 8467 divided by the 176.4 of single CD speed
    // gives the 48 in the list below. Index 4 is one past the last descriptor and must give 0.
    EXPECT_EQ(page.GetWrite_Speeds(0), 8467);
    EXPECT_EQ(page.GetWrite_Speeds(4), 0);
    EXPECT_EQ(page.GetRotations_controls(9), 0);
    EXPECT_EQ(page.Allowed_Write_speeds(), "48,40,24,10");
    std::vector<std::string> speeds;
    page.Allowed_Write_speeds_list(speeds);
    EXPECT_EQ(speeds, (std::vector<std::string>{"48x", "40x", "24x", "10x"}));

    // A page object holds what its last read returned, so the lock is looked for only after
    // another ReadPage.
    device.LockTray();
    ASSERT_TRUE(page.ReadPage());
    EXPECT_TRUE(page.Locked());
}

TEST_F(ModePageTest, WriteParametersReadChangedAndWrittenBack) {
    TModePage5 page(&device);
    ASSERT_TRUE(page.ReadPage());
    EXPECT_EQ(page.Size(), 50);
    EXPECT_EQ(page.WriteType(), 1);
    EXPECT_EQ(page.AudioPauseLen(), 150);
    page.SetWriteType(2);
    page.SetMultisession(3);
    page.SetTrackMode(5);
    page.SetPacketSize(16);
    page.SetMCM("0123456789012");
    // Lower case on purpose: the setter or the page turns it into capitals, as the read-back below
    // expects.
    page.SetISRC("usabc1234567");
    page.SetSubHeader(2, 0x20);
    ASSERT_TRUE(page.WritePage());
    EXPECT_TRUE(page.WriteOk());

    // A second object starts without data, so what it reports must have travelled to the drive and
    // back and can't come from the buffer of the first.
    TModePage5 again(&device);
    ASSERT_TRUE(again.ReadPage());
    EXPECT_EQ(again.WriteType(), 2);
    EXPECT_EQ(again.Multisession(), 3);
    EXPECT_EQ(again.TrackMode(), 5);
    EXPECT_TRUE(again.BurnProof()); // untouched bits of the byte stay
    EXPECT_EQ(again.PacketSize(), 16u);
    EXPECT_EQ(again.MCM(), "0123456789012");
    EXPECT_EQ(again.ISRC(), "USABC1234567");
    EXPECT_EQ(again.GetSubHeader(2), 0x20);
    EXPECT_EQ(again.GetSubHeader(4), 0);
    EXPECT_TRUE(again.CompareMP(page));

    // One character too few and one too many: 11 and 13 where the accepted code above has 12. A
    // refused code must also wipe the earlier one, so all 16 bytes from 32 to 47 are checked, not
    // just the text.
    for (const char* bad : {"USABC123456", "USABC12345678"}) {
        again.SetISRC(bad);
        EXPECT_EQ(again.ISRC(), "");
        for (std::size_t i = 32; i < 48; ++i)
            EXPECT_EQ(again.Page()[i], 0);
    }
    again.SetMCM("short");
    EXPECT_EQ(again.MCM(), "");
}

TEST_F(ModePageTest, WriteParametersRetryWithBurnProofFlipped) {
    TModePage5 page(&device);
    ASSERT_TRUE(page.ReadPage());
    // One refusal of command 0x55, MODE SELECT(10): the first attempt uses it up, and the second,
    // with BurnProof flipped from true to false, gets through.
    drive->InjectFault({5, 0x26, 0}, 1, 0x55);
    ASSERT_TRUE(page.WritePage());
    EXPECT_FALSE(page.BurnProof()); // the setting the drive took

    page.SetBurnProof(true);
    // Two refusals cover both attempts, so the write fails and the flip has to be undone.
    drive->InjectFault({5, 0x26, 0}, 2, 0x55);
    EXPECT_FALSE(page.WritePage());
    EXPECT_TRUE(page.BurnProof()); // as the caller set it
}

TEST(ModePageReaderTest, WritePageOfAnUnreadPageReadsFirstAndSendsNothingOnFailure) {
    platform::VirtualDriveModel reader = platform::StandardWriterModel(MediumFamily::Cd);
    reader.writable.clear();
    reader.writeSpeeds.clear();
    auto drive = std::make_shared<VirtualDrive>(reader);
    TAbstractDevice device(drive);
    TModePage5 page(&device);                  // a reader has no write parameters page
    drive->InjectFault({5, 0x55, 0}, 1, 0x55); // would show if a MODE SELECT were sent
    EXPECT_FALSE(page.WritePage());
    EXPECT_FALSE(page.ReadOk());
    // Key, code and qualifier packed into one number: this is the drive's refusal of the read. The
    // injected fault would have left 0x055500.
    EXPECT_EQ(device.GetDwSense(), 0x052400u);
}

TEST_F(ModePageTest, ReadRetriesThroughATransitionButNotWithoutMedium) {
    TModePage2A page(&device);
    page.SetRetryMax(2);
    drive->InsertMedium(
        platform::MakeMedium(platform::MediumProfile::CdR, platform::MediumState::Blank));
    // Joins the unit attention from the new disc, so MODE SENSE(10), command 0x5A, has two
    // obstacles to pass. Two failed answers and one good one make the three or more commands
    // expected below.
    drive->InjectFault({2, 0x04, 0x01}, 1, 0x5A);
    const std::uint64_t count = drive->CommandCount();
    ASSERT_TRUE(page.ReadPage()); // the drive answers a unit attention first, then the page
    EXPECT_GT(drive->CommandCount() - count, 2u);
    EXPECT_EQ(page.MediumType(), 0x10);

    TModePage2A once(&device); // RetryMax 0
    // Five faults are queued so that a retry would fail too and be counted; a count of exactly one
    // means the read gave up at the first answer.
    drive->InjectFault({2, 0x3A, 0}, 5, 0x5A);
    const std::uint64_t before = drive->CommandCount();
    EXPECT_FALSE(once.ReadPage());
    EXPECT_EQ(drive->CommandCount() - before, 1u);
    EXPECT_EQ(once.Size(), 0);
}

std::string Fingerprint(std::span<const std::uint8_t> bytes) {
    THash_RMD hash;
    // The size is in bits, 128 for the 16 bytes of the digest, and is set before Init. The result
    // is raw bytes in a string, compared whole even if it contains zeros.
    hash.SetHashSize(128);
    hash.Init();
    hash.Update(bytes);
    std::array<std::uint8_t, 16> digest{};
    hash.Final(digest);
    return std::string(digest.begin(), digest.end());
}

TEST_F(ModePageTest, DataHashCoversThePageLessItsLastTwoBytes) {
    TModePage2A page(&device);
    std::array<std::uint8_t, 16> digest{};
    digest.fill(0x5C);
    page.DataHash(digest);
    EXPECT_EQ(digest[0], 0x5C); // nothing read: untouched

    ASSERT_TRUE(page.ReadPage());
    page.DataHash(digest);
    EXPECT_EQ(std::string(digest.begin(), digest.end()),
              Fingerprint(std::span(page.Page() + 2, page.Size() - 2)));
}

// A drive whose page claims more than it holds, or a page length below 2.
TEST(ModePageUntrustedTest, FieldsStayInsideTheReportedPageAndTheBuffer) {
    // Speed descriptors start at page byte 32 and take four bytes, so number 9 covers bytes 68 to
    // 71. With length 38 the page ends at byte 39 and the answer is 0; with 0xFF it lies within
    // page and buffer and gives the filler, 0x3B3B.
    const struct {
        const char* name;
        std::uint8_t pageLength;
        std::uint16_t speedCount;
        std::uint16_t expectedSpeed9;
    } cases[] = {
        {"count beyond the page", 0x1E + 8, 0xFFFF, 0},
        {"count beyond the buffer", 0xFF, 0xFFFF, 0x3B3B},
        {"length 1", 1, 0, 0},
        {"length 0", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto transport = std::make_shared<testing::CannedTransport>();
        // Eight header bytes come first, so page byte n is answer[8 + n]. The filler runs to 4096
        // bytes, far past the page buffer, and a read from the wrong place shows up as 0x3B.
        transport->answer = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0x2A, c.pageLength};
        transport->answer.resize(4096, 0x3B);
        transport->answer[8 + 30] = static_cast<std::uint8_t>(c.speedCount >> 8);
        transport->answer[8 + 31] = static_cast<std::uint8_t>(c.speedCount);
        TAbstractDevice device(transport);
        TModePage2A page(&device);
        ASSERT_TRUE(page.ReadPage());
        EXPECT_EQ(page.GetWrite_Speeds(9), c.expectedSpeed9);
        EXPECT_EQ(page.GetWrite_Speeds(60), 0); // descriptor 60 lies past the 220-byte buffer
        std::array<std::uint8_t, 16> digest{};
        page.DataHash(digest);
        // Size() - 2 would be negative here; the hash must then be that of no bytes at all.
        if (c.pageLength < 2) {
            EXPECT_EQ(std::string(digest.begin(), digest.end()), Fingerprint({}));
        }
        page.ClearPage();
    }
}

TEST(MediumTypeNameTest, Names) {
    EXPECT_EQ(MediumTypeName(0x42), "120mm DVD Dual Layer Parallel Track Path");
    EXPECT_EQ(MediumTypeName(0x71), "Door Open");
    EXPECT_EQ(MediumTypeName(0x44), "Unknown medium type");
}

} // namespace mode_page_test
} // namespace pelvor
