/*
 * Drives a software optical drive with raw SCSI command blocks and checks the data and sense codes
 * (key, ASC, ASCQ) it answers with. The fixture loads a closed DVD-ROM and polls until the drive
 * is ready, so its tests start with no unit attention left over. The drive keeps state between
 * commands, which makes the order of the Send calls part of what is tested. WriteParameters,
 * SelectList and ModeSelect10 form a path that reads a mode page, alters it and writes it back.
 * The last two tests build drives of their own, one from a changed model and one from a
 * configuration string.
 */
#include "platform/virtual_drive/virtual_drive.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <vector>

#include "platform/virtual_drive/virtual_drive_config.h"
#include "raw_command.h"

namespace pelvor::platform {
namespace virtual_drive_test {

const std::vector<std::uint8_t> kTestUnitReady{0x00, 0, 0, 0, 0, 0};

// A DVD writer holding a closed DVD-ROM that has become ready.
class VirtualDriveTest : public ::testing::Test {
protected:
    // Loading a medium leaves a unit attention and then a becoming-ready phase, both answered with
    // an error. Progress is counted in commands, so the refused polls themselves move the drive on
    // and no waiting is needed.
    VirtualDriveTest() : drive(StandardWriterModel(MediumFamily::Dvd)) {
        drive.InsertMedium(MakeMedium(MediumProfile::DvdRom, MediumState::Closed));
        while (!Send(drive, kTestUnitReady).ok) {
        }
    }
    VirtualDrive drive;
};

TEST_F(VirtualDriveTest, InquiryIsTruncatedToTheAllocationButReportsItsFullLength) {
    const Outcome full = Send(drive, {0x12, 0, 0, 0, 240, 0}, 240);
    ASSERT_TRUE(full.ok);
    EXPECT_EQ(full.data[0], 0x05);
    EXPECT_EQ(std::string(full.data.begin() + 8, full.data.begin() + 16), "PELVOR  ");
    EXPECT_EQ(std::string(full.data.begin() + 16, full.data.begin() + 32), "VIRTUAL DVD-RW  ");

    // The buffer of 96 bytes is larger than the allocation length of 36, so a write past byte 35
    // would show as a changed filler byte. The length field counts what follows byte 4: 91 + 5 =
    // 96 bytes in full.
    const Outcome cut = Send(drive, {0x12, 0, 0, 0, 36, 0}, 96);
    ASSERT_TRUE(cut.ok);
    EXPECT_EQ(cut.data[4], 91); // the full additional length
    EXPECT_EQ(cut.data[35], '0');
    EXPECT_EQ(cut.data[36], 0xEE); // nothing past the allocation length was written
}

TEST_F(VirtualDriveTest, NewMediumRaisesUnitAttentionThenBecomesReadyAfterCountedCommands) {
    drive.InsertMedium(MakeMedium(MediumProfile::DvdPlusR, MediumState::Blank));
    // INQUIRY is exempt from the unit attention and does not consume it.
    EXPECT_TRUE(Send(drive, {0x12, 0, 0, 0, 36, 0}, 36).ok);
    // The unit attention (6/28) is reported once and hides the becoming-ready state (2/04/01)
    // until then, so these checks cannot be reordered.
    EXPECT_EQ(Send(drive, kTestUnitReady).sense, (SenseCode{6, 0x28, 0}));
    EXPECT_EQ(Send(drive, kTestUnitReady).sense, (SenseCode{2, 0x04, 0x01}));
    EXPECT_TRUE(Send(drive, kTestUnitReady).ok); // 3 commands after loading
}

TEST_F(VirtualDriveTest, RequestSenseReportsAndClearsTheUnitAttention) {
    drive.RaiseUnitAttention({6, 0x29, 0});
    // In fixed-format sense data byte 2 is the key and byte 12 the ASC. The command itself
    // succeeds and carries the pending condition as data, so asking again finds key 0.
    const Outcome first = Send(drive, {0x03, 0, 0, 0, 18, 0}, 18);
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(first.data[0], 0x70);
    EXPECT_EQ(first.data[2], 6);
    EXPECT_EQ(first.data[12], 0x29);
    EXPECT_EQ(Send(drive, {0x03, 0, 0, 0, 18, 0}, 18).data[2], 0);
    EXPECT_TRUE(Send(drive, kTestUnitReady).ok);
}

TEST_F(VirtualDriveTest, EjectIsRefusedWhilePreventedAndTrayStateFollows) {
    // Byte 4 holds the load/eject bit (0x02) and the start bit (0x01): 0x02 ejects and 0x03 loads.
    const std::vector<std::uint8_t> eject{0x1B, 0x01, 0, 0, 0x02, 0};
    ASSERT_TRUE(Send(drive, {0x1E, 0, 0, 0, 0x01, 0}).ok);
    EXPECT_EQ(Send(drive, eject).sense, (SenseCode{5, 0x53, 0x02}));
    drive.PushTrayButton(); // the button is locked too
    EXPECT_FALSE(drive.TrayOpen());

    ASSERT_TRUE(Send(drive, {0x1E, 0, 0, 0, 0x00, 0}).ok);
    ASSERT_TRUE(Send(drive, eject).ok);
    EXPECT_EQ(Send(drive, kTestUnitReady).sense, (SenseCode{2, 0x3A, 0x02}));
    ASSERT_TRUE(Send(drive, {0x1B, 0x01, 0, 0, 0x03, 0}).ok);
    // Closing the tray over the disc counts as loading it anew, so a unit attention comes first
    // again.
    EXPECT_EQ(Send(drive, kTestUnitReady).sense, (SenseCode{6, 0x28, 0}));

    drive.RemoveMedium();
    // Removing the medium left the tray open, so this push closes it. The qualifier of 3A then
    // goes from 02, tray open, to 01, tray closed.
    drive.PushTrayButton();
    EXPECT_EQ(Send(drive, kTestUnitReady).sense, (SenseCode{2, 0x3A, 0x01}));
}

TEST_F(VirtualDriveTest, EventStatusReportsMediumAndTray) {
    // Bit 0 of byte 1 asks for a polled answer and 0x10 selects the media class. After a 4-byte
    // header come the event code in byte 4 and the status in byte 5, where bit 0 means tray open
    // and bit 1 medium present.
    const std::vector<std::uint8_t> gesn{0x4A, 0x01, 0, 0, 0x10, 0, 0, 0, 240, 0};
    EXPECT_EQ(Send(drive, gesn, 8).data[5], 0x02); // present, closed
    drive.RemoveMedium();
    const Outcome removed = Send(drive, gesn, 8);
    EXPECT_EQ(removed.data[4], 0x03); // media removal event, once
    EXPECT_EQ(removed.data[5], 0x01); // tray open, nothing in it
    EXPECT_EQ(Send(drive, gesn, 8).data[4], 0x00);
    EXPECT_EQ(Send(drive, {0x4A, 0x00, 0, 0, 0x10, 0, 0, 0, 8, 0}, 8).sense,
              (SenseCode{5, 0x24, 0})); // only polled requests are supported
}

TEST_F(VirtualDriveTest, ModeSenseTruncatesButReportsTheFullModeDataLength) {
    const Outcome whole = Send(drive, {0x5A, 0, 0x2A, 0, 0, 0, 0, 0x01, 0x00, 0}, 256);
    ASSERT_TRUE(whole.ok);
    // The mode data length leaves out its own two bytes, hence the + 2. The page starts at byte
    // 16, after an 8-byte header and an 8-byte block descriptor.
    const std::size_t total = (whole.data[0] << 8 | whole.data[1]) + 2;
    EXPECT_EQ(whole.data[7], 8); // block descriptor
    EXPECT_EQ(whole.data[16], 0x2A);
    EXPECT_EQ(total, 16u + 2 + whole.data[17]);

    const Outcome cut = Send(drive, {0x5A, 0, 0x2A, 0, 0, 0, 0, 0, 20, 0}, 256);
    ASSERT_TRUE(cut.ok);
    EXPECT_EQ((cut.data[0] << 8 | cut.data[1]) + 2u, total);
    EXPECT_EQ(cut.data[20], 0xEE);

    // MODE SENSE(6) has a 4-byte header and a one-byte length that leaves out only itself. With
    // the descriptor disabled the answer is 4 bytes shorter for the header and 8 for the
    // descriptor.
    const Outcome six = Send(drive, {0x1A, 0x08, 0x2A, 0, 255, 0}, 255); // DBD
    ASSERT_TRUE(six.ok);
    EXPECT_EQ(six.data[3], 0);
    EXPECT_EQ(six.data[4], 0x2A);
    EXPECT_EQ(six.data[0] + 1u, total - 4 - 8);
}

// The top two bits of the page field choose the kind of values: 0xC5 is 3 << 6 | 0x05, the saved
// values of page 05h, while 0x0E asks for current values.
TEST_F(VirtualDriveTest, ModeSenseRefusals) {
    const struct {
        std::uint8_t pageField;
        SenseCode sense;
    } cases[] = {
        {0xC5, {5, 0x39, 0}}, // saved values
        {0x0E, {5, 0x24, 0}}, // a page the drive does not have
    };
    for (const auto& c : cases)
        EXPECT_EQ(Send(drive, {0x5A, 0, c.pageField, 0, 0, 0, 0, 0, 64, 0}, 64).sense, c.sense);
}

// MODE SENSE(10) of page 05h with the values of `control`, page at byte 16.
std::vector<std::uint8_t> WriteParameters(VirtualDrive& drive, std::uint8_t control = 0) {
    // A control of 0 reads the current values and 2 the defaults, which gives the page field 2 <<
    // 6 | 0x05 = 0x85. The 68 bytes asked for are 16 before the page and 52 of the page.
    const Outcome answer = Send(
        drive, {0x5A, 0, static_cast<std::uint8_t>(control << 6 | 0x05), 0, 0, 0, 0, 0, 68, 0}, 68);
    return {answer.data.begin() + 16, answer.data.begin() + 68};
}

std::vector<std::uint8_t> SelectList(const std::vector<std::uint8_t>& page,
                                     std::vector<std::uint8_t> descriptor = {}) {
    // The header is 8 bytes with the descriptor length in its last one. The mode data length stays
    // 0, as it is reserved in MODE SELECT.
    std::vector<std::uint8_t> list(8, 0);
    list[7] = static_cast<std::uint8_t>(descriptor.size());
    list.insert(list.end(), descriptor.begin(), descriptor.end());
    list.insert(list.end(), page.begin(), page.end());
    return list;
}

Outcome ModeSelect10(VirtualDrive& drive, const std::vector<std::uint8_t>& list) {
    // Only the low byte of the parameter list length is sent, so a list must stay under 256 bytes.
    // A whole write parameters page makes 8 + 52 = 60.
    const auto length = static_cast<std::uint8_t>(list.size());
    return Send(drive, {0x55, 0x10, 0, 0, 0, 0, 0, 0, length, 0}, 0, list);
}

TEST_F(VirtualDriveTest, ModeSelectChangesOnlyChangeableBits) {
    std::vector<std::uint8_t> page = WriteParameters(drive);
    ASSERT_EQ(page[0], 0x05);
    page[2] = (page[2] & 0xF0) | 0x02; // session at once
    ASSERT_TRUE(ModeSelect10(drive, SelectList(page)).ok);
    EXPECT_EQ(WriteParameters(drive)[2] & 0x0F, 0x02);
    EXPECT_EQ(WriteParameters(drive, 2)[2] & 0x0F, 0x01); // defaults stay

    std::vector<std::uint8_t> fixedBit = page;
    fixedBit[2] |= 0x20; // LS_V is not changeable
    // This byte is altered along with the fixed bit so that the check below can tell whether part
    // of a refused list was stored.
    fixedBit[3] = 0x05;
    EXPECT_EQ(ModeSelect10(drive, SelectList(fixedBit)).sense, (SenseCode{5, 0x26, 0}));
    EXPECT_EQ(WriteParameters(drive)[3], page[3]); // nothing of the refused list was taken

    std::vector<std::uint8_t> shortPage(page.begin(), page.begin() + 20);
    // The length byte agrees with the 20 bytes sent (18 + 2), so the refusal is about the page
    // being shorter than the drive's own.
    shortPage[1] = 18;
    EXPECT_EQ(ModeSelect10(drive, SelectList(shortPage)).sense, (SenseCode{5, 0x26, 0}));
    std::vector<std::uint8_t> vendorPage{0x31, 2, 0, 0};
    EXPECT_EQ(ModeSelect10(drive, SelectList(vendorPage)).sense, (SenseCode{5, 0x26, 0}));
}

TEST_F(VirtualDriveTest, ModeSelectBlockDescriptorSwitchesBlockLength) {
    // The block length is the big-endian number in the last three bytes: 0x000930 is 2352.
    const std::vector<std::uint8_t> raw{0x00, 0, 0, 0, 0, 0, 0x09, 0x30}; // 2352
    ASSERT_TRUE(ModeSelect10(drive, SelectList({}, raw)).ok);
    EXPECT_EQ(drive.BlockLength(), 2352u);
    const std::vector<std::uint8_t> odd{0x00, 0, 0, 0, 0, 0, 0x03, 0xE8}; // 1000
    EXPECT_EQ(ModeSelect10(drive, SelectList({}, odd)).sense, (SenseCode{5, 0x26, 0}));
    EXPECT_EQ(drive.BlockLength(), 2352u);
}

TEST_F(VirtualDriveTest, CapabilitiesPageFollowsTheLock) {
    auto locked = [&] {
        // With the descriptor disabled the page starts at byte 8, so byte 14 is its byte 6, where
        // bit 1 is the lock state.
        return (Send(drive, {0x5A, 0x08, 0x2A, 0, 0, 0, 0, 0, 64, 0}, 64).data[14] & 0x02) != 0;
    };
    EXPECT_FALSE(locked());
    Send(drive, {0x1E, 0, 0, 0, 0x01, 0});
    EXPECT_TRUE(locked());
}

TEST_F(VirtualDriveTest, InjectedFaultsAndUnknownCommands) {
    // The first fault waits for two commands with opcode 0x35, and the second hits the next
    // command whatever it is. TEST UNIT READY therefore takes the later one and leaves the first
    // untouched.
    drive.InjectFault({3, 0x0C, 0}, 2, 0x35);
    drive.InjectFault({2, 0x04, 0x01}, 1);
    EXPECT_EQ(Send(drive, kTestUnitReady).sense, (SenseCode{2, 0x04, 0x01}));
    EXPECT_TRUE(Send(drive, kTestUnitReady).ok);
    EXPECT_EQ(Send(drive, {0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}).sense, (SenseCode{3, 0x0C, 0}));
    EXPECT_EQ(Send(drive, {0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}).sense, (SenseCode{3, 0x0C, 0}));
    EXPECT_TRUE(Send(drive, {0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}).ok);
    EXPECT_EQ(Send(drive, {0xD8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).sense, (SenseCode{5, 0x20, 0}));
}

TEST(VirtualDriveModelTest, DriveWithoutModeSense10) {
    VirtualDriveModel model = StandardWriterModel(MediumFamily::Cd);
    model.modeSense10 = ModeSense10Support::Missing;
    VirtualDrive drive(model);
    EXPECT_EQ(Send(drive, {0x5A, 0, 0x2A, 0, 0, 0, 0, 0, 64, 0}, 64).sense,
              (SenseCode{5, 0x20, 0}));
    const Outcome six = Send(drive, {0x1A, 0, 0x2A, 0, 64, 0}, 64);
    ASSERT_TRUE(six.ok);
    EXPECT_EQ(six.data[1], 0x70); // no disc
    // Byte 3 is the block descriptor length, so the page is found with or without a descriptor.
    EXPECT_EQ(six.data[4 + six.data[3]], 0x2A);
}

TEST(VirtualDriveConfigTest, ParsesEntriesAndReportsBadOnes) {
    const std::filesystem::path image =
        std::filesystem::temp_directory_path() / "pelvor-virtual-drive-test.iso";
    // The temporary stream closes at the end of the statement, so the parser sees a complete file.
    std::ofstream(image, std::ios::binary) << std::string(5000, 'x');

    // Empty entries are skipped, blanks around an entry are dropped, and a bad entry adds an error
    // without stopping the rest. With no state named, an entry with an image is closed and one
    // without is blank.
    const VirtualDriveList list =
        ParseVirtualDriveList("dvd-rom=" + image.string() +
                              "; bd-re ;cd-r/empty;dvd+rw/appendable;hd-dvd;"
                              "cd-rw/sideways;dvd-r=/no/such/file.iso;;");
    ASSERT_EQ(list.drives.size(), 4u);
    EXPECT_EQ(list.drives[0].profile, MediumProfile::DvdRom);
    EXPECT_EQ(list.drives[0].state, MediumState::Closed);
    EXPECT_EQ(list.drives[1].profile, MediumProfile::BdRe);
    EXPECT_EQ(list.drives[1].state, MediumState::Blank);
    EXPECT_TRUE(list.drives[2].empty);
    EXPECT_EQ(list.drives[3].state, MediumState::Appendable);
    ASSERT_EQ(list.errors.size(), 3u);
    EXPECT_NE(list.errors[0].find("unknown medium kind \"hd-dvd\""), std::string::npos);
    EXPECT_NE(list.errors[1].find("unknown medium state \"sideways\""), std::string::npos);
    EXPECT_NE(list.errors[2].find("is not a readable file"), std::string::npos);

    const auto drive = MakeVirtualDrive(list.drives[0]);
    ASSERT_NE(drive->Medium(), nullptr);
    ASSERT_EQ(drive->Medium()->sessions.size(), 1u);
    EXPECT_EQ(drive->Medium()->sessions[0].tracks[0].length, 3u); // 5000 bytes, whole sectors
    EXPECT_EQ(MakeVirtualDrive(list.drives[2])->Medium(), nullptr);
    std::filesystem::remove(image);
}

} // namespace virtual_drive_test
} // namespace pelvor::platform
