/*
 * Runs TDriverTransport and the DriveDriver beneath it against two simulated drives: one that
 * hangs and a fake DVD-ROM. A command goes from the transport into the driver, which finds the
 * drive through an inventory and brings data, sense and byte count back to the caller. The record
 * tests leave the transport out and hand raw bytes to DeviceIoControl. Inventories on a test's
 * stack are lent to the driver through a shared pointer whose deleter does nothing, so they must
 * be declared before the driver and outlive it.
 */
#include "drives/transport/driver_transport.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "drive_test_environment.h"
#include "foundation/byte_order.h"
#include "platform/drive_driver/driver_records.h"
#include "tests/common/fake_drive_inventory.h"
#include "tests/common/hanging_transport.h"

namespace pelvor {
namespace driver_transport_test {

namespace driver = platform::drive_driver;

// An inventory whose list is built once in the constructor and never changes, so the drive under
// test is the first node each time the driver asks.
class OneDrive : public platform::OpticalDriveInventory {
public:
    explicit OneDrive(std::shared_ptr<platform::IScsiTransport> drive) {
        platform::AppendVirtualDrives(nodes_, {{"drive", std::move(drive)}});
    }
    std::vector<platform::OpticalDriveNode> List() override { return nodes_; }

private:
    std::vector<platform::OpticalDriveNode> nodes_;
};

// A drive that hangs costs the caller the command's time-out, not its thread, in either
// mode; the answer is the time-out sense, and the late answer never reaches the caller's
// buffer.
TEST(DriverTransportTest, AHungDriveEndsInTheTimeOutSense) {
    // Both modes must end alike, so each pass builds its own hanging drive, driver and transport;
    // nothing left over from the first time-out can influence the second.
    for (const bool sync : {false, true}) {
        SCOPED_TRACE(sync ? "synchronous record" : "direct command");
        auto hanging = std::make_shared<test::HangingTransport>();
        auto driveDriver =
            std::make_shared<driver::DriveDriver>(std::make_shared<OneDrive>(hanging));
        TDriverTransport transport(driveDriver, 0);
        transport.SetSyncMode(sync, 0);

        // The buffer is on the heap so that it can be freed while the drive still holds the
        // command. The 0x11 fill shows whether anything was written to it.
        auto data = std::make_unique<std::vector<std::uint8_t>>(36, 0x11);
        std::array<std::uint8_t, 32> sense{};
        const std::array<std::uint8_t, 6> inquiry{0x12, 0, 0, 0, 36, 0};
        platform::ScsiCommand command;
        command.cdb = inquiry;
        command.timeoutMs = 10;
        command.direction = platform::ScsiDataDirection::FromDevice;
        command.data = data->data();
        command.dataLength = 36;
        command.sense = sense;
        EXPECT_FALSE(transport.SendCommand(command));
        // Fixed-format sense: 0xF1 is the valid bit 0x80 plus response code 0x71, key 4 is a
        // hardware error, and 3E/02 is the code for a time-out on the logical unit.
        EXPECT_EQ(sense[0], 0xF1);
        EXPECT_EQ(sense[2], 0x04);
        EXPECT_EQ(sense[12], 0x3E);
        EXPECT_EQ(sense[13], 0x02);
        EXPECT_EQ((*data)[0], 0x11);

        data.reset(); // the late answer must not land here (AddressSanitizer watches)
        // Only now does the drive finish the command it was stuck in, after the caller's buffer
        // has gone.
        hanging->Release();
    }
}

// The synchronous mode gives what the direct mode gives.
TEST(DriverTransportTest, SynchronousAndDirectModesAgree) {
    test::FakeDriveInventory inventory;
    auto drive = inventory.Add("dvd-rom");
    // The deleter is empty because the inventory is a local object; a normal one would try to
    // delete stack memory.
    auto driveDriver = std::make_shared<driver::DriveDriver>(
        std::shared_ptr<platform::OpticalDriveInventory>(&inventory, [](auto*) {}));
    TDriverTransport transport(driveDriver, 0);
    const std::array<std::uint8_t, 6> testUnitReady{};
    platform::ScsiCommand ready;
    ready.cdb = testUnitReady;
    // An all-zero block is TEST UNIT READY. It is repeated until the drive accepts it, at most 64
    // times, so that both modes start from a ready drive.
    for (int i = 0; i < 64 && !transport.SendCommand(ready); ++i) {
    }
    // MODE SENSE(10) for page 0x2A; bytes 7 and 8 give the allocation length 0x0100, which is the
    // 256 bytes of the buffer below.
    const std::array<std::uint8_t, 10> modeSense{0x5A, 0, 0x2A, 0, 0, 0, 0, 0x01, 0, 0};
    std::vector<std::vector<std::uint8_t>> answers;
    std::vector<std::uint32_t> counts;
    for (const bool sync : {false, true}) {
        transport.SetSyncMode(sync, 0);
        std::vector<std::uint8_t> data(256, 0xEE);
        std::uint32_t transferred = 0;
        platform::ScsiCommand command;
        command.cdb = modeSense;
        command.timeoutMs = 5000;
        command.direction = platform::ScsiDataDirection::FromDevice;
        command.data = data.data();
        command.dataLength = 256;
        command.transferred = &transferred;
        EXPECT_TRUE(transport.SendCommand(command)) << sync;
        answers.push_back(data);
        counts.push_back(transferred);
    }
    EXPECT_EQ(answers[0], answers[1]);
    EXPECT_EQ(counts[0], counts[1]);
    EXPECT_LT(counts[0], 256u);
    EXPECT_EQ(answers[0][255], 0xEE) << "bytes the drive did not send stay as they were";
}

// Records are untrusted: a data length beyond the record's buffer, or beyond what the
// sender gave, is refused before anything reaches the drive.
TEST(DriveDriverTest, SynchronousRecordLengthsAreChecked) {
    test::FakeDriveInventory inventory;
    auto drive = inventory.Add("dvd-rom");
    driver::DriveDriver driveDriver(
        std::shared_ptr<platform::OpticalDriveInventory>(&inventory, [](auto*) {}));
    // Taken before the first record, so that the count at the end shows how many records got
    // through to the drive.
    const std::uint64_t before = drive->CommandCount();

    struct Case {
        std::size_t recordSize;
        std::uint32_t bufLen;
        bool accepted;
    };
    // Data starts after a 64-byte header. A length of 36 just fits 100 bytes, 37 is one too many,
    // 70000 is refused although the record holds it, and 63 bytes cannot hold the header.
    const Case cases[] = {
        {64 + 36, 36, true},
        {64 + 36, 37, false},
        {64 + 70000, 70000, false},
        {63, 0, false},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> record(c.recordSize);
        // The 63-byte record stays all zero, since writing header fields into it could run past
        // its end.
        if (record.size() >= 64) {
            record[driver::sync_cmd::kFlags] = driver::kFlagDataIn;
            record[driver::sync_cmd::kCdbLen] = 6;
            StoreLE32(&record[driver::sync_cmd::kBufLen], c.bufLen);
            record[driver::sync_cmd::kCdb] = 0x12;
            record[driver::sync_cmd::kCdb + 4] = 36;
            StoreLE32(&record[driver::sync_cmd::kTimeOutMs], 5000);
        }
        std::uint32_t returned = 0;
        EXPECT_EQ(driveDriver.DeviceIoControl(driver::IOCTL_SYNC_COMMAND, record,
                                              static_cast<std::uint32_t>(record.size()), returned),
                  c.accepted)
            << c.recordSize << " " << c.bufLen;
        if (c.accepted) {
            // The first data byte of an INQUIRY answer holds the device type, and 5 is a CD or DVD
            // drive.
            EXPECT_EQ(record[64], 5);
        }
    }
    EXPECT_EQ(drive->CommandCount(), before + 1);
}

TEST(DriveDriverTest, ClaimsBelongToTheirTag) {
    test::FakeDriveInventory inventory;
    inventory.Add("dvd-rom");
    driver::DriveDriver driveDriver(
        std::shared_ptr<platform::OpticalDriveInventory>(&inventory, [](auto*) {}));
    auto request = [&](bool claim, std::uint32_t tag) {
        // Byte 1 asks for a claim with 0xFF or a release with 0 and is overwritten by the answer;
        // the tag follows at offset 4, little-endian.
        std::array<std::uint8_t, 8> record{0, static_cast<std::uint8_t>(claim ? 0xFF : 0)};
        StoreLE32(&record[4], tag);
        std::uint32_t returned = 0;
        EXPECT_TRUE(driveDriver.DeviceIoControl(driver::IOCTL_EXCLUSIVE_USE, record, 8, returned));
        return record[1] != 0;
    };
    // Tag 7 holds the drive, so tag 8 can neither claim nor release it. Once 7 has released it, 8
    // gets its claim.
    EXPECT_TRUE(request(true, 7));
    EXPECT_FALSE(request(true, 8));
    EXPECT_FALSE(request(false, 8));
    EXPECT_TRUE(request(false, 7));
    EXPECT_TRUE(request(true, 8));
}

} // namespace driver_transport_test
} // namespace pelvor
