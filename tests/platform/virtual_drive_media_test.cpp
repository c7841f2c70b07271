// The virtual drive's disc, configuration, structure and speed commands, as raw blocks.
#include <gtest/gtest.h>

#include "foundation/byte_order.h"
#include "platform/virtual_drive/medium_layout.h"
#include "raw_command.h"

namespace pelvor::platform {
namespace virtual_drive_media_test {

TEST(VirtualDriveMediaTest, ConfigurationIsCutToTheAllocationButReportsItsLength) {
    ReadyDrive ready(MakeMedium(MediumProfile::CdR, MediumState::Blank));
    // Bytes 7 and 8 hold the allocation length, 1000h, which matches the 4096-byte buffer.
    const Outcome full = Send(ready.drive, {0x46, 0, 0, 0, 0, 0, 0, 0x10, 0, 0}, 4096);
    ASSERT_TRUE(full.ok);
    const std::uint32_t length = LoadBE32(&full.data[0]);
    // Bytes 6 and 7 of the header name the current profile, here CD-R.
    EXPECT_EQ(LoadBE16(&full.data[6]), 0x0009);

    // Allows 16 bytes although the buffer has 64. The length field still tells the full size, so a
    // caller can ask again with enough room, and byte 16 keeps the fill from Send because nothing
    // may be written past the allocation.
    const Outcome cut = Send(ready.drive, {0x46, 0, 0, 0, 0, 0, 0, 0, 16, 0}, 64);
    ASSERT_TRUE(cut.ok);
    EXPECT_EQ(LoadBE32(&cut.data[0]), length);
    EXPECT_EQ(cut.data[16], 0xEE);

    // Request type 2 in byte 1 asks for the one feature named in bytes 2 and 3; type 3, sent
    // below, is refused.
    const Outcome one = Send(ready.drive, {0x46, 0x02, 0x00, 0x1E, 0, 0, 0, 0x10, 0, 0}, 4096);
    ASSERT_TRUE(one.ok);
    EXPECT_EQ(LoadBE32(&one.data[0]), 4u + 8); // header less its length field, one feature
    EXPECT_EQ(LoadBE16(&one.data[8]), 0x001E);
    EXPECT_EQ(one.data[10] & 0x01, 1); // current: a CD is loaded

    const Outcome bad = Send(ready.drive, {0x46, 0x03, 0, 0, 0, 0, 0, 0x10, 0, 0}, 4096);
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.sense, sense::kInvalidFieldInCdb);
}

TEST(VirtualDriveMediaTest, AtipOnlyForRecordableCd) {
    ReadyDrive cd(MakeMedium(MediumProfile::CdR, MediumState::Blank));
    // Format 4 in byte 2 asks for the ATIP, whose bytes 8 to 10 give the start of the lead-in as
    // minute, second and frame: 97:26:65.
    const Outcome atip = Send(cd.drive, {0x43, 0, 0x04, 0, 0, 0, 0, 0, 64, 0}, 64);
    ASSERT_TRUE(atip.ok);
    EXPECT_EQ(atip.data[8], 97);
    EXPECT_EQ(atip.data[9], 26);
    EXPECT_EQ(atip.data[10], 65);
    EXPECT_EQ(atip.data[6] & 0x40, 0); // CD-R, not CD-RW

    ReadyDrive dvd(MakeMedium(MediumProfile::DvdPlusR, MediumState::Blank));
    const Outcome none = Send(dvd.drive, {0x43, 0, 0x04, 0, 0, 0, 0, 0, 64, 0}, 64);
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.sense, sense::kInvalidFieldInCdb);
}

TEST(VirtualDriveMediaTest, SessionInformationInMsf) {
    ReadyDrive cd(MakeMultisessionMedium(MediumProfile::CdR, {1000, 500}, true));
    const Outcome msf = Send(cd.drive, {0x43, 0x02, 0x01, 0, 0, 0, 0, 0, 12, 0}, 12);
    ASSERT_TRUE(msf.ok);
    // The second session starts after the 1000 sectors of the first and the 11400 that lie between
    // a CD's first two sessions, at 12400.
    const Msf start = ToMsf(1000 + 11400);
    EXPECT_EQ(msf.data[9], start.minute);
    EXPECT_EQ(msf.data[10], start.second);
    EXPECT_EQ(msf.data[11], start.frame);
}

TEST(VirtualDriveMediaTest, SpeedsFollowSetCdSpeedAndStreaming) {
    ReadyDrive dvd(MakeMedium(MediumProfile::DvdPlusR, MediumState::Blank));
    EXPECT_EQ(dvd.drive.CurrentWriteSpeed(), 33240); // the fastest for a DVD, not a BD's
    // Bytes 2 and 3 ask for the read speed, where FFFFh means the fastest, and bytes 4 and 5 for
    // the write speed, 3000h = 12288.
    ASSERT_TRUE(Send(dvd.drive, {0xBB, 0, 0xFF, 0xFF, 0x30, 0x00, 0, 0, 0, 0, 0, 0}).ok);
    EXPECT_EQ(dvd.drive.CurrentWriteSpeed(), 11080); // 12288 asked: the next slower one
    EXPECT_EQ(dvd.drive.CurrentReadSpeed(), 22160);
    ASSERT_TRUE(Send(dvd.drive, {0xBB, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}).ok);
    EXPECT_EQ(dvd.drive.CurrentWriteSpeed(), 5540); // below all: the slowest
    // The 2 in the rotation field of byte 1 is refused, although both speeds ask for the maximum.
    EXPECT_FALSE(Send(dvd.drive, {0xBB, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}).ok);

    std::vector<std::uint8_t> descriptor(28, 0);
    // The write speed is the size at byte 20 over the time at byte 24: 22160 kB in 1000 ms gives
    // 22160 kB/s.
    StoreBE32(&descriptor[20], 22160);
    StoreBE32(&descriptor[24], 1000);
    StoreBE32(&descriptor[16], 1000);
    const std::vector<std::uint8_t> setStreaming{0xB6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 28, 0};
    ASSERT_TRUE(Send(dvd.drive, setStreaming, 0, descriptor).ok);
    EXPECT_EQ(dvd.drive.CurrentWriteSpeed(), 22160);
    // 1000 is 03E8h, so clearing the two low bytes makes the time zero, by which no speed can be
    // worked out.
    descriptor[24 + 3] = 0; // no write time
    descriptor[24 + 2] = 0;
    EXPECT_EQ(Send(dvd.drive, setStreaming, 0, descriptor).sense, sense::kInvalidFieldInParameters);
    // The command announces 28 bytes, but no parameter list comes with it.
    EXPECT_EQ(Send(dvd.drive, {0xB6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 28, 0}).sense,
              sense::kParameterListLength);
}

TEST(VirtualDriveMediaTest, RegionStateAndStructureRefusals) {
    ReadyDrive dvd(MakeMedium(MediumProfile::DvdRom, MediumState::Closed));
    const Outcome rpc = Send(dvd.drive, {0xA4, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0x08, 0}, 8);
    ASSERT_TRUE(rpc.ok);
    // The top two bits say that a region is set, and the low three that four changes by the user
    // remain.
    EXPECT_EQ(rpc.data[4] >> 6, 1);
    EXPECT_EQ(rpc.data[4] & 0x07, 4);
    // A cleared bit marks a region that plays: FDh is 11111101b, with bit 1 clear.
    EXPECT_EQ(rpc.data[5], 0xFD); // region 2
    EXPECT_EQ(rpc.data[6], 1);
    EXPECT_FALSE(Send(dvd.drive, {0xA4, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0x01, 0}, 8).ok);

    EXPECT_EQ(Send(dvd.drive, {0xAD, 0, 0, 0, 0, 0, 0, 0x30, 0, 64, 0, 0}, 64).sense,
              sense::kInvalidFieldInCdb);
    EXPECT_EQ(Send(dvd.drive, {0xAD, 0, 0, 0, 0, 0, 0, 0x11, 0, 64, 0, 0}, 64).sense,
              sense::kInvalidFieldInCdb); // ADIP is for DVD+R/+RW only
    // Bytes 8 and 9 allow one descriptor, so 8 bytes of header and 16 of descriptor arrive, and
    // byte 24 keeps its fill.
    const Outcome performance = Send(dvd.drive, {0xAC, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x03, 0}, 64);
    ASSERT_TRUE(performance.ok);
    EXPECT_EQ(LoadBE32(&performance.data[0]), 4u + 4 * 16); // all four speeds reported...
    EXPECT_EQ(performance.data[8 + 16], 0xEE);              // ...one sent
}

} // namespace virtual_drive_media_test
} // namespace pelvor::platform
