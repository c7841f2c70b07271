/*
 * Drives TAbstractDevice through its public calls and checks what it makes of the answers and
 * sense codes. Most tests use the DeviceTest fixture, whose VirtualDrive keeps medium, tray and
 * spindle state and can be given faults to report. Where a test needs exact bytes, a
 * CannedTransport returns a fixed answer or sense and records the commands it was sent. Time comes
 * from a FakeWait handed to the device, so time-outs advance a counter that the tests compare
 * before and after a call. Claims on a drive use lock files, which a global environment moves to a
 * temporary folder before the tests run.
 */
#include "drives/device/abstract_device.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>

#include "device_test_support.h"
#include "platform/virtual_drive/virtual_drive.h"

namespace pelvor {
namespace abstract_device_test {

using platform::MediumFamily;
using platform::MediumProfile;
using platform::MediumState;
using platform::SenseCode;
using platform::VirtualDrive;
using platform::VirtualDriveModel;

// Lock files of the tests go to a folder of their own.
class LockFolderEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // The process id keeps two test programs running at once from sharing lock files or
        // deleting each other's folder.
        folder = std::filesystem::temp_directory_path() /
                 ("pelvor-drives-test-" + std::to_string(getpid()));
        // The last argument makes this replace a PELVOR_LOCK_DIR already set by the caller, so the
        // tests never use that folder.
        setenv("PELVOR_LOCK_DIR", folder.c_str(), 1);
    }
    // SetUp only names the folder and does not create it. If no test took a lock there may be
    // nothing here, and remove_all accepts a missing path.
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::filesystem::path folder;
};
// The variable exists only so that the registration runs during static initialization, before the
// tests start. GoogleTest takes ownership of the environment and deletes it, so it must not be
// deleted here.
const auto* const kLockFolder = ::testing::AddGlobalTestEnvironment(new LockFolderEnvironment);

// Starts each test with a closed DVD-ROM in a DVD writer that has already been identified and has
// become ready. Tests that need another medium or a pending condition set it up themselves
// afterwards.
class DeviceTest : public ::testing::Test {
protected:
    // TEST_F needs a fixture that can be built without arguments, which the default model allows.
    explicit DeviceTest(VirtualDriveModel model = platform::StandardWriterModel(MediumFamily::Dvd))
        : drive(std::make_shared<VirtualDrive>(std::move(model))), device(drive, &wait) {
        drive->InsertMedium(platform::MakeMedium(MediumProfile::DvdRom, MediumState::Closed));
        device.SetAddress(0, 1, 0, 0);
        device.Refresh();
        // Waiting here uses up the not-ready answers that follow an insertion. Otherwise they
        // would turn up in the first command of a test and disturb its sense codes and clock
        // readings.
        EXPECT_TRUE(device.WaitForNewlyInsertedMediaReadiness(30));
    }

    // The device is given both the clock and the drive, so it is declared last: members are built
    // in this order and destroyed in reverse, which keeps the clock alive for as long as the
    // device.
    testing::FakeWait wait;
    std::shared_ptr<VirtualDrive> drive;
    TAbstractDevice device;
};

TEST_F(DeviceTest, RefreshReadsIdentityAndProbesModeSense10) {
    // The identity fields keep the blank padding of their INQUIRY widths, 8 characters for the
    // vendor and 16 for the product. The unit strings tested further down are where the padding is
    // trimmed.
    EXPECT_EQ(device.VendorID(), "PELVOR  ");
    EXPECT_EQ(device.ProductID(), "VIRTUAL DVD-RW  ");
    EXPECT_EQ(device.ProductRev(), "1.00");
    EXPECT_EQ(device.FwDate(), "2026/01/01 00:00    ");
    EXPECT_EQ(device.DevType(), 5);
    EXPECT_EQ(device.Standard_version(), 5);
    EXPECT_TRUE(device.AcceptModeSense10());
}

// The drive's first answer after a disc change is a unit attention; the probe must not
// take that for a drive without MODE SENSE(10).
TEST_F(DeviceTest, ProbeLooksPastAUnitAttention) {
    drive->RaiseUnitAttention({6, 0x28, 0});
    // The fixture's Refresh has already probed once, so this second probe is the one that meets
    // the pending condition.
    device.ProbeModeSense10();
    EXPECT_TRUE(device.AcceptModeSense10());
}

// Each row makes the drive report one sense code and checks the ready status, the busy reason and,
// where given, the text derived from it. Rows that differ only in the last byte matter most:
// 2/3A/01 means no medium, while 2/3A/02 means an open tray.
TEST_F(DeviceTest, ReadyStatusFromSenseCodes) {
    const struct {
        SenseCode sense;
        TReadyStatus status;
        TDevBusyStatus busy;
        // Null means that the row does not check a text, which also changes how many faults the
        // loop below injects.
        const char* text;
    } cases[] = {
        {{2, 0x04, 0x01},
         READYSTATUS_CHANGING,
         DEV_PARSING_MEDIA,
         "Retrieving media information... Please wait while media become ready"},
        {{2, 0x04, 0x04},
         READYSTATUS_CHANGING,
         DEV_FORMATTING,
         "Media not ready : Format in progress"},
        {{2, 0x04, 0x05}, READYSTATUS_CHANGING, DEV_REBUILDING, nullptr},
        {{2, 0x04, 0x06}, READYSTATUS_CHANGING, DEV_RECALCULATING, nullptr},
        {{2, 0x04, 0x07}, READYSTATUS_CHANGING, DEV_OP_IN_PROGRESS, nullptr},
        {{2, 0x04, 0x08},
         READYSTATUS_CHANGING,
         DEV_LONG_WRITING,
         "Media not ready : Long write in progress"},
        {{6, 0x28, 0x00},
         READYSTATUS_CHANGING,
         DEV_MEDIA_CHANGED,
         "Not ready to ready change, medium may have changed"},
        {{2, 0x30, 0x00}, READYSTATUS_BADMEDIA, DEV_NOT_BUSY, nullptr},
        {{2, 0x30, 0x02},
         READYSTATUS_BADMEDIA,
         DEV_NOT_BUSY,
         "Cannot read media : Incompatible format"},
        {{2, 0x3A, 0x00}, READYSTATUS_NOMEDIA, DEV_NOT_BUSY, nullptr},
        {{2, 0x3A, 0x01},
         READYSTATUS_NOMEDIA,
         DEV_NOT_BUSY,
         "Drive not ready, no media detected. Verify if your device tray is closed."},
        {{2, 0x3A, 0x02},
         READYSTATUS_TRAYOPEN,
         DEV_NOT_BUSY,
         "Media not ready, device tray opened Please close the tray before retry"},
        {{4, 0x09, 0x00}, READYSTATUS_HWFAIL, DEV_NOT_BUSY, nullptr},
        {{4, 0x09, 0x04},
         READYSTATUS_HWFAIL,
         DEV_NOT_BUSY,
         "Hardware problem : Head selection fault"},
        {{6, 0x29, 0x00}, READYSTATUS_HWFAIL, DEV_NOT_BUSY, nullptr},
        {{2, 0x04, 0x02}, READYSTATUS_NOTREADY, DEV_NOT_BUSY, "Unknown ready status"},
        {{5, 0x24, 0x00}, READYSTATUS_NOTREADY, DEV_NOT_BUSY, nullptr},
        {{4, 0x09, 0x05}, READYSTATUS_NOTREADY, DEV_NOT_BUSY, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(device.GetSenseDetails());
        // ReadyStatus and DetailedReadyStatusAsString each ask the drive again and each use up one
        // fault. A row with a text therefore needs two and a row without needs one; a fault left
        // over would be reported in the next row.
        drive->InjectFault(c.sense, c.text ? 2 : 1);
        // No row expects DEV_BUSY_UNKNOWN, so a call that left the argument unwritten would fail
        // the comparison.
        TDevBusyStatus busy = DEV_BUSY_UNKNOWN;
        // The casts make the sense bytes print as numbers instead of characters when a row fails.
        EXPECT_EQ(device.ReadyStatus(busy), c.status)
            << int(c.sense.key) << "/" << int(c.sense.asc) << "/" << int(c.sense.ascq);
        EXPECT_EQ(busy, c.busy);
        if (c.text) {
            EXPECT_EQ(device.DetailedReadyStatusAsString(), c.text);
        }
    }
    TDevBusyStatus busy = DEV_BUSY_UNKNOWN;
    // With the injected faults used up the drive answers for itself again. This also shows that
    // the counts in the loop matched the number of questions asked.
    EXPECT_EQ(device.ReadyStatus(busy), READYSTATUS_READY);
    EXPECT_EQ(busy, DEV_NOT_BUSY);
    EXPECT_EQ(device.DetailedReadyStatusAsString(), "Media ready to use");
}

TEST_F(DeviceTest, WaitsRunOnTheInjectedClock) {
    // A fresh medium brings back the change and becoming-ready answers that the fixture had
    // already waited out.
    drive->InsertMedium(platform::MakeMedium(MediumProfile::DvdPlusRw, MediumState::Blank));
    const std::uint64_t before = wait.now;
    EXPECT_TRUE(device.Ready(30));
    EXPECT_EQ(wait.now - before, 300u); // medium changed, twice becoming ready: 100 ms apart

    drive->RemoveMedium();
    // After this the tray is closed and empty, a state that waiting cannot turn into a ready
    // medium.
    drive->PushTrayButton();
    EXPECT_FALSE(device.WaitForNewlyInsertedMediaReadiness(30)); // no medium: no waiting
    EXPECT_EQ(wait.now - before, 300u);
    EXPECT_FALSE(device.Ready(5));
    // The time-out is in seconds and the clock in milliseconds: 300 from the first wait plus 5000
    // gives 5300. The upper limit leaves room for less than two more steps of 100 ms, so the wait
    // may overshoot slightly but not run on.
    EXPECT_GE(wait.now - before, 5300u);
    EXPECT_LT(wait.now - before, 5500u);
}

// The wait goes on while the drive reports an operation in progress, and ends with success on a
// good answer or with failure on another sense or the time-out. In both failures the last sense
// stays readable on the device.
TEST_F(DeviceTest, LongOperationWaitFollowsProgressSenses) {
    drive->InjectFault({2, 0x04, 0x07}, 3);
    EXPECT_TRUE(device.Wait_Until_Long_Op_Finishes(10000));
    drive->InjectFault({2, 0x04, 0x07}, 2);
    // Faults are reported in the order they were injected, so the device sees two in-progress
    // answers and then the read error.
    drive->InjectFault({3, 0x11, 0x00}, 1);
    const std::uint64_t before = wait.now;
    EXPECT_FALSE(device.Wait_Until_Long_Op_Finishes(10000)); // any other sense ends it
    // The sense is packed as key, code and qualifier, one byte each: 3, 0x11 and 0x00 give
    // 0x031100.
    EXPECT_EQ(device.GetDwSense(), 0x031100u);
    // Only the two in-progress answers cost waiting time, 150 ms together. The read error ends the
    // call without a further pause.
    EXPECT_EQ(wait.now - before, 150u);
    // This is far more faults than the wait can use up, so it has to end by its time-out while the
    // drive still reports a format in progress.
    drive->InjectFault({2, 0x04, 0x04}, 1000);
    EXPECT_FALSE(device.Wait_Until_Long_Op_Finishes(1000));
    EXPECT_EQ(device.GetDwSense(), 0x020404u);
}

// Follows one drive through a full cycle in which each step relies on the state left by the one
// before: locked, unlocked, opened, closed, ready, stopped, spinning and finally empty.
TEST_F(DeviceTest, TrayAndLockRules) {
    ASSERT_TRUE(device.LockTray());
    EXPECT_FALSE(device.OpenTray(false, 0));
    EXPECT_EQ(device.GetSenseDetails(),
              "Code 05 53 02 [Illegal request, Medium removal prevented]");
    // The lock must go before the next step, or the drive would refuse that eject with 05/53/02 as
    // well.
    ASSERT_TRUE(device.UnlockTray());

    // With true the call waits for the tray to report itself open, for up to the given number of
    // seconds. With false, as above, it does not wait.
    ASSERT_TRUE(device.OpenTray(true, 10));
    EXPECT_TRUE(device.IsTrayOpen());
    bool present = false, open = false;
    ASSERT_TRUE(device.GetMediaStatus(present, open));
    // A disc lying on the open tray still counts as present, so callers must look at both flags
    // before they use the medium.
    EXPECT_TRUE(present);
    EXPECT_TRUE(open);

    ASSERT_TRUE(device.CloseTray(true, 10));
    EXPECT_FALSE(drive->TrayOpen());
    // Closing the tray loads the disc anew, so the medium has to become ready again before the
    // spindle commands.
    EXPECT_TRUE(device.WaitForNewlyInsertedMediaReadiness(30));
    EXPECT_TRUE(device.SpinDown());
    EXPECT_FALSE(drive->Spinning());
    EXPECT_TRUE(device.Spinup());
    EXPECT_TRUE(drive->Spinning());
    EXPECT_TRUE(device.SynchronizeCache());
    // The beep belongs to a tray that does not open in time, and both tray movements here
    // succeeded.
    EXPECT_EQ(wait.beeps, 0);

    drive->RemoveMedium();
    drive->PushTrayButton();
    EXPECT_TRUE(device.IsTrayClosedAndInvalidMedia()); // 2/3A/01: closed, nothing in it
    EXPECT_FALSE(device.IsTrayOpen());
}

// A unit attention is reported once and then cleared, so the same command works when repeated.
// Without the retry, an eject shortly after a disc change would fail for no lasting reason.
TEST_F(DeviceTest, UnitAttentionMakesTheFirstEjectRetry) {
    drive->RaiseUnitAttention({6, 0x28, 0});
    EXPECT_TRUE(device.OpenTray(false, 0)); // the second attempt goes through
    EXPECT_TRUE(drive->TrayOpen());
}

// The eject command itself succeeds here, but no later event status ever shows an open tray. The
// call still returns true, so its result says that the eject was accepted and not that the tray is
// out; the beep is what marks the time-out.
TEST(DeviceTrayTest, EjectThatNeverOpensBeepsOnceAfterTheTimeOut) {
    auto transport = std::make_shared<testing::CannedTransport>();
    transport->answer.assign(8, 0); // every event status says: closed
    testing::FakeWait wait;
    TAbstractDevice device(transport, &wait);
    EXPECT_TRUE(device.OpenTray(true, 3));
    EXPECT_EQ(wait.beeps, 1);
    // The three seconds asked for are 3000 on the millisecond clock, and the wait must have used
    // all of them.
    EXPECT_GT(wait.now, 3000u);
}

// Going offline must stop a call before it reaches the transport, not merely make it fail. A
// result of false alone would not show the difference, so the test also compares the drive's
// command count.
TEST_F(DeviceTest, OfflineDeviceSendsNothing) {
    device.SetOnline(false);
    // Read after the fixture has sent its own commands, so only those sent below would change it.
    const std::uint64_t count = drive->CommandCount();
    bool present, open;
    std::int32_t size = 0;
    std::uint8_t density = 0;
    std::array<std::uint8_t, 64> page{};
    EXPECT_FALSE(device.Ready(10));
    EXPECT_FALSE(device.Spinup());
    EXPECT_FALSE(device.LockTray());
    EXPECT_FALSE(device.OpenTray(true, 10));
    EXPECT_FALSE(device.GetMediaStatus(present, open));
    EXPECT_FALSE(device.Mode_Sense(0x2A, size, density, page));
    EXPECT_FALSE(device.Mode_Select(0, 0, page));
    EXPECT_EQ(drive->CommandCount(), count);
}

TEST_F(DeviceTest, RequestSenseGivesThePendingCondition) {
    drive->RaiseUnitAttention({6, 0x28, 0});
    // None of the expected values is 9, so each output must really be written by the call.
    std::uint8_t key = 9, asc = 9, ascq = 9;
    std::array<std::uint8_t, 20> buffer{};
    ASSERT_TRUE(device.Request_Sense(key, asc, ascq, buffer));
    EXPECT_EQ(key, 6);
    EXPECT_EQ(asc, 0x28);
    EXPECT_EQ(ascq, 0);
    // 0x70 is the response code for a current error in fixed format, which shows that the raw
    // sense reaches the caller's buffer next to the decoded bytes.
    EXPECT_EQ(buffer[0], 0x70);
    // The requested sense also becomes the device's own last sense, just as after a failed
    // command.
    EXPECT_EQ(device.GetDwSense(), 0x062800u);
}

TEST(DeviceSenseTest, CaptureOfFixedSenseFields) {
    auto transport = std::make_shared<testing::CannedTransport>();
    // Fixed format: byte 2 holds the key in its low half, bytes 3 to 6 the information field, byte
    // 7 the additional length and bytes 8 to 11 the command-specific field. Bytes 12 and 13 are
    // code and qualifier, 14 is the replaceable unit and 15 to 17 are the key-specific bytes. The
    // high half of 0xF3 is set on purpose, so a missing mask would give a key of 0xF3 instead of
    // 3.
    transport->sense = {0x70, 0, 0xF3, 0x12, 0x34, 0x56, 0x78, 10,   0,
                        0,    0, 0xAB, 0x11, 0x05, 0x99, 0x80, 0x01, 0x02};
    TAbstractDevice device(transport);
    const std::array<std::uint8_t, 6> cdb{0};
    EXPECT_FALSE(device.FastSendCommand(cdb, 1000, false, nullptr, 0));
    EXPECT_EQ(device.SenseKey(), 3); // the low four bits only
    EXPECT_EQ(device.Asc(), 0x11);
    EXPECT_EQ(device.AscQ(), 0x05);
    EXPECT_EQ(device.SenseInfo(), 0x12345678);
    EXPECT_EQ(device.SenseKeySpecific(), 0x800102u);
    EXPECT_EQ(device.SenseCommandSpecificInfo(), 0xAB);
    EXPECT_EQ(device.FieldReplaceableUnitCode(), 0x99);
    EXPECT_EQ(device.SenseAdditionnalLength(), 10);
    EXPECT_EQ(device.GetSenseDetails(), "Code 03 11 05 [Read error, L-EC uncorrectable error]");

    std::array<std::uint8_t, 18> raw{};
    IScsiDevice& asInterface = device;
    // Through the interface a command that ends with a sense returns 0 and a good one returns -1.
    // Callers must not read 0 as success.
    EXPECT_EQ(asInterface.SendScsiCommand(cdb, false, nullptr, 0, raw), 0);
    EXPECT_EQ(raw[12], 0x11);

    // Setting the packed value must split it again: 0x023A02 becomes key 2, code 0x3A and
    // qualifier 2.
    device.SetDwSense(0x023A02);
    EXPECT_EQ(device.SenseKey(), 2);
    EXPECT_EQ(device.AscQ(), 2);
    // An empty sense makes the transport report success from here on, while the device still holds
    // the value set above. The next command must clear both that value and the caller's raw
    // buffer.
    transport->sense.clear();
    EXPECT_EQ(asInterface.SendScsiCommand(cdb, false, nullptr, 0, raw), -1);
    EXPECT_EQ(device.GetDwSense(), 0u);
    EXPECT_EQ(raw[12], 0); // a good command leaves no sense
}

TEST(DeviceTimingTest, ReadTimesOnTheDeviceClock) {
    auto transport = std::make_shared<testing::CannedTransport>();
    testing::FakeWait wait;
    // Each command takes 7 ms on the fake clock. The expected 7000 therefore shows that the read
    // times are in microseconds and cover a single command.
    transport->onCommand = [&] { wait.now += 7; };
    TAbstractDevice device(transport, &wait);
    EXPECT_EQ(device.GetReadTime(16, 16), 7000);
    EXPECT_TRUE(device.MesureCmdTime());
    const auto& read10 = transport->cdbs.back();
    EXPECT_EQ(read10[0], 0x28);
    // READ(10) carries the block address in bytes 2 to 5 and the block count in bytes 7 and 8,
    // most significant byte first. Small values show up in bytes 5 and 8 alone.
    EXPECT_EQ(read10[5], 16);
    EXPECT_EQ(read10[8], 16);
    // Force unit access makes the drive read from the medium, so the measured time is not that of
    // its cache.
    EXPECT_EQ(device.GetRead12Time(256, 2), 7000);
    EXPECT_EQ(transport->cdbs.back()[1], 0x08); // FUA

    transport->sense = {0x70, 0, 3, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x11, 0, 0, 0, 0, 0};
    // A failed read gives -1 and not the time it took, so an error cannot pass for a very fast
    // read.
    EXPECT_EQ(device.GetReadTime(16, 16), -1);
    device.SetMesureCmdTime(false);
    EXPECT_EQ(device.CmdSubmitTime(), 0);
    EXPECT_EQ(device.CmdExecutionTime(), 0);
}

// --- mode pages through the device ----------------------------------------------------

struct ModeSenseCase {
    platform::ModeSense10Support support;
    // A drive whose MODE SENSE(10) succeeds but brings no data still passes the probe, so
    // AnswersEmpty expects true just like Full.
    bool acceptAfterProbe;
};

class ModeSenseFallbackTest : public ::testing::TestWithParam<ModeSenseCase> {};

// Reads the same page from drives that differ only in how they treat MODE SENSE(10). With Missing
// and AnswersEmpty the ten-byte command cannot supply the page, so the device has to fall back to
// MODE SENSE(6) and still return the same page, block size and density.
TEST_P(ModeSenseFallbackTest, PageArrivesThroughTheSixByteForm) {
    VirtualDriveModel model = platform::StandardWriterModel(MediumFamily::Cd);
    model.modeSense10 = GetParam().support;
    auto drive = std::make_shared<VirtualDrive>(model);
    testing::FakeWait wait;
    TAbstractDevice device(drive, &wait);
    device.Refresh();
    EXPECT_EQ(device.AcceptModeSense10(), GetParam().acceptAfterProbe);

    std::array<std::uint8_t, 64> page{};
    std::int32_t size = -1;
    std::uint8_t density = 0xFF, mediumType = 0;
    ASSERT_TRUE(device.Mode_Sense(0x2A, size, density, page, 0, &mediumType));
    EXPECT_EQ(page[0], 0x2A);
    // The length byte counts what follows it: 30 fixed bytes and four write speed descriptors of 4
    // bytes each, 46 in all.
    EXPECT_EQ(page[1], 30 + 4 * 4);
    EXPECT_EQ(size, 2048);
    EXPECT_EQ(density, 0);
    EXPECT_EQ(device.AcceptModeSense10(), GetParam().acceptAfterProbe); // for that call only
}

INSTANTIATE_TEST_SUITE_P(
    Drives, ModeSenseFallbackTest,
    ::testing::Values(ModeSenseCase{platform::ModeSense10Support::Full, true},
                      ModeSenseCase{platform::ModeSense10Support::Missing, false},
                      ModeSenseCase{platform::ModeSense10Support::AnswersEmpty, true}));

TEST_F(DeviceTest, BlockSizeSenseAndSelect) {
    std::int32_t size = 0;
    std::uint8_t density = 0xFF;
    ASSERT_TRUE(device.Sense_sSize(size, density));
    EXPECT_EQ(size, 2048);
    EXPECT_EQ(density, 0);
    ASSERT_TRUE(device.Select_sSize(2352, 0x00));
    ASSERT_TRUE(device.Sense_sSize(size, density));
    EXPECT_EQ(size, 2352);
    // The drive refuses this block size with 5/26/00, an invalid field in the parameter list, and
    // the caller can still read that sense afterwards.
    EXPECT_FALSE(device.Select_sSize(1000, 0));
    EXPECT_EQ(device.GetDwSense(), 0x052600u);
}

TEST(DeviceModeSenseTest, SenseSizeWithoutBlockDescriptorAsksPageOne) {
    auto transport = std::make_shared<testing::CannedTransport>();
    // The header says that 6 bytes follow its length field and that the block descriptor has
    // length 0, so the answer ends after 8 bytes and holds no block size.
    transport->answer = {0, 6, 0, 0, 0, 0, 0, 0};
    TAbstractDevice device(transport);
    // Both start at 77 so that the zeros expected below show that the call reset them, rather than
    // leaving old values for the caller to trust.
    std::int32_t size = 77;
    std::uint8_t density = 77;
    device.Sense_sSize(size, density);
    ASSERT_FALSE(transport->cdbs.empty());
    EXPECT_EQ(transport->cdbs.front()[2], 0x01);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(density, 0);
}

// Answers whose lengths point far past what was sent never make the device read or copy
// past its buffers (the sanitizers watch), and a page that is not in the answer fails.
TEST(DeviceModeSenseTest, OversizedLengthsInAnswersStayInsideTheBuffer) {
    // In the first row the descriptor length 0xFFF0 would put the page at 8 + 65520, past any
    // answer. In the second the page claims 2 + 255 bytes but the caller has room for 8, so it is
    // cut short and still succeeds. In the third a data length of 4 ends the answer after 6 bytes,
    // before the page at byte 8. In the last the short header puts the page at 4 + 255, beyond the
    // 256 bytes announced.
    const struct {
        const char* name;
        std::vector<std::uint8_t> answer;
        bool tenByte;
        bool ok;
        std::uint8_t firstByte;
    } cases[] = {
        {"descriptor length beyond the answer",
         {0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xF0},
         true,
         false,
         0},
        {"page length beyond the buffer",
         {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0x2A, 0xFF, 1, 2, 3, 4},
         true,
         true,
         0x2A},
        {"mode data length shorter than the page",
         {0, 4, 0, 0, 0, 0, 0, 0, 0x2A, 0x10},
         true,
         false,
         0},
        {"six-byte descriptor length beyond the answer", {0xFF, 0, 0, 0xFF}, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto transport = std::make_shared<testing::CannedTransport>();
        transport->answer = c.answer;
        // The padding repeats the page code that is asked for. Code that looked for the page
        // beyond the announced length would find a plausible one, and the row would fail.
        transport->answer.resize(4096, 0x2A);
        TAbstractDevice device(transport);
        if (!c.tenByte) {
            // 5/20/00 says that the command is not known, so the probe turns the device to the
            // six-byte form. The sense must be cleared afterwards, or the mode sense under test
            // would fail for that reason alone.
            transport->sense = {0x70, 0, 5, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x20, 0, 0, 0, 0, 0};
            device.ProbeModeSense10();
            transport->sense.clear();
        }
        std::vector<std::uint8_t> page(8, 0);
        std::int32_t size = 0;
        std::uint8_t density = 0;
        EXPECT_EQ(device.Mode_Sense(0x2A, size, density, page), c.ok);
        // On failure the caller's buffer must keep its zeros; a partial copy would show here as
        // 0x2A.
        EXPECT_EQ(page[0], c.firstByte);
    }
}

TEST(DeviceModeSelectTest, ParameterListLayout) {
    auto transport = std::make_shared<testing::CannedTransport>();
    TAbstractDevice device(transport);
    // The buffer is much larger than the page. What goes out is set by the length byte: 0x32 + 2
    // gives 0x34 bytes, not 220.
    std::vector<std::uint8_t> page(220, 0);
    page[0] = 0x05;
    page[1] = 0x32;
    ASSERT_TRUE(device.Mode_Select(2048, 0x04, page));
    const auto& cdb = transport->cdbs.back();
    EXPECT_EQ(cdb[0], 0x55);
    EXPECT_EQ(cdb[1], 0x10);
    // The extra 16 bytes are the 8-byte mode header and the 8-byte block descriptor that carries
    // size and density.
    EXPECT_EQ(cdb[7] << 8 | cdb[8], 0x34 + 16);

    // A page length byte beyond the caller's buffer sends only the buffer.
    std::vector<std::uint8_t> shortPage{0x05, 0xFF, 1, 2};
    // With size and density both 0 no block descriptor is sent, which leaves the 8-byte header and
    // the 4 bytes the caller really has.
    ASSERT_TRUE(device.Mode_Select(0, 0, shortPage));
    EXPECT_EQ(transport->cdbs.back()[8], 8 + 4);
}

// --- exclusive use and texts -------------------------------------------------------------

TEST_F(DeviceTest, RepeatedClaimsAreReleasedByOneUnclaim) {
    ASSERT_TRUE(device.Claim_exclusive_use(false));
    // Claims are not counted: the second one succeeds without changing anything, so a single
    // release is enough.
    ASSERT_TRUE(device.Claim_exclusive_use(false));
    EXPECT_TRUE(device.Used_exclusively());
    EXPECT_EQ(device.GetExclusiveUseState(), DEU_INTERNALLY_OWNED);
    EXPECT_EQ(device.UnitStringWithStatus().substr(device.UnitString(true).size()),
              " [Exclusive use]");
    ASSERT_TRUE(device.Unclaim_exclusive_use());
    EXPECT_FALSE(device.Used_exclusively());

    // Taking the same lock name through a separate object plays the part of another program
    // holding the drive.
    platform::TUnitLockFile otherProgram(device.LockName());
    EXPECT_TRUE(otherProgram.TryAcquire());
    EXPECT_EQ(device.GetExclusiveUseState(), DEU_EXTERNALLY_OWNED);
    EXPECT_EQ(device.GetExclusiveUseOwner(), "Another software");
    EXPECT_FALSE(device.Claim_exclusive_use(false));
    otherProgram.Release();
    EXPECT_EQ(device.GetExclusiveUseState(), DEU_INACTIVE);
    EXPECT_EQ(device.GetExclusiveUseOwner(), "Nobody");

    ASSERT_TRUE(device.Claim_exclusive_use(true)); // silent: the shared lock only
    EXPECT_FALSE(device.Used_exclusively());
    // A silent claim still keeps other programs out, although the device does not report itself as
    // used exclusively.
    EXPECT_FALSE(otherProgram.TryAcquire());
    device.Unclaim_exclusive_use();
    EXPECT_TRUE(otherProgram.TryAcquire());
}

// A device node that cannot be opened exclusively ends the claim and frees the lock.
TEST(DeviceExclusiveUseTest, FailedExclusiveOpenGivesTheLockBack) {
    class NodeTransport : public testing::CannedTransport {
    public:
        // Opening this path fails, so the claim gets as far as the lock file and then has to undo
        // it.
        const char* DevicePath() const override { return "/nonexistent/sr9"; }
    };
    TAbstractDevice device(std::make_shared<NodeTransport>());
    device.SetAddress(0, 3, 1, 0);
    EXPECT_FALSE(device.Claim_exclusive_use(false));
    platform::TUnitLockFile other(device.LockName());
    EXPECT_TRUE(other.TryAcquire());
}

TEST(DeviceTextsTest, UnitCodeLockNameAndUnitStrings) {
    VirtualDriveModel model = platform::StandardWriterModel(MediumFamily::Dvd);
    model.vendor = "ACME    ";
    model.product = "DVDRW X1";
    model.revision = "1.00";
    auto drive = std::make_shared<VirtualDrive>(model);
    TAbstractDevice device(drive);
    device.SetAddress(0, 1, 0, 0);
    device.SetBusType(2);
    // The address alone gives 0x00010000, as in the lock name, and the bus type adds the final 2.
    EXPECT_EQ(device.GetUnitCode(), 0x00010002);
    EXPECT_EQ(device.LockName(), "BRAL_00010000"); // named before the bus type was known
    device.Refresh();
    device.SetDosDevice('E');
    EXPECT_EQ(device.UnitString(true), "1:0:0 - ACME DVDRW X1 1.00 [E] (Ide)");
    // The unit strings trim the padded vendor and join the parts with single blanks, and the
    // argument decides whether the address comes first.
    EXPECT_EQ(device.UnitString(false), "ACME DVDRW X1 1.00 [E] (Ide)");
    EXPECT_EQ(device.EndUserFriendlyUnitString(), "[E] ACME DVDRW X1 1.00 (Ide)");
    // The two database keys differ: this one drops all blanks and the revision, while the next
    // keeps the padded vendor and product widths and adds the revision. Neither can stand in for
    // the other in a lookup.
    EXPECT_EQ(device.UnitStringForDB(), "ACMEDVDRWX1");
    EXPECT_EQ(device.GetUnitStringForNewDb(), "ACME    DVDRW X1        1.00");
    EXPECT_TRUE(device.UnitMatches('E'));
    EXPECT_FALSE(device.UnitMatches(char(0)));
    EXPECT_TRUE(device.UnitMatches(1, 0, 0));
    EXPECT_EQ(device.TestAnyDvdHook(), HOOK_ABSENT);
}

// Keeps the timing records in memory. The current mode is one value whatever the address, while
// the best modes are stored by the name of the drive's position.
class FakeDmaRecords : public IDmaTimingRecords {
public:
    std::optional<std::uint32_t> CurrentTimingMode(std::uint8_t, std::uint8_t) override {
        return current;
    }
    bool SetTimingMode(std::uint8_t, std::uint8_t, std::uint32_t mode) override {
        current = mode;
        return true;
    }
    std::optional<std::uint32_t> BestTimingMode(const std::string& position) override {
        const auto it = best.find(position);
        return it == best.end() ? std::nullopt : std::optional(it->second);
    }
    void SetBestTimingMode(const std::string& position, std::uint32_t mode) override {
        best[position] = mode;
    }
    // Empty until a test sets it, which stands for a machine that has recorded no mode.
    std::optional<std::uint32_t> current;
    std::map<std::string, std::uint32_t> best;
};

TEST(DeviceDmaTest, TimingModeRows) {
    FakeDmaRecords records;
    TAbstractDevice device(std::make_shared<testing::CannedTransport>(), nullptr, &records);
    device.SetAddress(0, 1, 1, 0);
    EXPECT_EQ(device.GetDma().Name, "DMA is not available on this bus type");
    device.SetBusType(2);
    EXPECT_EQ(device.GetDma().Name, "Unspecified Mode"); // nothing recorded
    records.current = 0x2000;
    // The address above has 1 as its host and 1 as its target, which the device must turn into
    // this position name to find the best mode.
    records.best["secondarySlave"] = 0x4000;
    const DMA_entry entry = device.GetDma();
    EXPECT_EQ(entry.Name, "Ultra DMA mode 2 (ATA33)");
    EXPECT_EQ(entry.Default, 0x2000u);
    EXPECT_EQ(device.BestDMA(), 0x4000u);
    EXPECT_TRUE(device.ResetDma(0x400));

    // No records are passed here. Reading the mode then gives the unspecified entry and a reset
    // reports failure.
    TAbstractDevice linuxDevice(std::make_shared<testing::CannedTransport>());
    linuxDevice.SetBusType(2);
    EXPECT_EQ(linuxDevice.GetDma().Name, "Unspecified Mode");
    EXPECT_FALSE(linuxDevice.ResetDma(0x400));
}

} // namespace abstract_device_test
} // namespace pelvor
