// One command sequence through each transport to a virtual drive: the ASPI layer, the
// drive driver and pass-through must give the answers and the sense the drive gives
// when asked directly.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "device_test_support.h"
#include "drive_test_environment.h"
#include "drives/transport/aspi.h"
#include "drives/transport/command_block.h"
#include "tests/common/fake_drive_inventory.h"

namespace pelvor {
namespace transport_test {

using platform::SenseCode;
using platform::VirtualDrive;

struct Step {
    // The defaults describe a command without data, so such steps need just a name and a command
    // block.
    Step(const char* what, std::vector<std::uint8_t> cdb, std::uint32_t dataLength = 0,
         bool dataOut = false, std::function<void(VirtualDrive&)> arrange = {})
        : what(what), cdb(std::move(cdb)), dataLength(dataLength), dataOut(dataOut),
          arrange(std::move(arrange)) {}
    const char* what;
    std::vector<std::uint8_t> cdb;
    std::uint32_t dataLength;
    bool dataOut;
    std::function<void(VirtualDrive&)> arrange; // done to the drive before the command
};

struct Outcome {
    bool ok;
    std::uint8_t key, asc, ascq;
    std::vector<std::uint8_t> data;
    // Part of the comparison, so a transport that must refuse a command also has to refuse it
    // before the drive sees it.
    bool reachedDrive;
    bool operator==(const Outcome&) const = default;
};

const std::vector<Step>& Sequence() {
    // The order matters because the steps share one drive. A unit attention or fault set by one
    // step is used up by that step's own command, and the medium is removed last because TEST UNIT
    // READY has no medium from then on.
    static const std::vector<Step> steps{
        {"INQUIRY", {0x12, 0, 0, 0, 96, 0}, 96},
        {"TEST UNIT READY", {0x00, 0, 0, 0, 0, 0}},
        {"unit attention",
         {0x00, 0, 0, 0, 0, 0},
         0,
         false,
         [](VirtualDrive& drive) { drive.RaiseUnitAttention(platform::sense::kMediumChanged); }},
        {"REQUEST SENSE", {0x03, 0, 0, 0, 18, 0}, 18},
        {"MODE SENSE(10) page 2Ah", {0x5A, 0, 0x2A, 0, 0, 0, 0, 0x01, 0x00, 0}, 256},
        {"MODE SENSE(10) short allocation", {0x5A, 0, 0x2A, 0, 0, 0, 0, 0, 12, 0}, 12},
        {"unknown opcode", {0xBB - 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"vendor opcode never sent", {0x7F, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"injected fault",
         {0x4A, 0x01, 0, 0, 0x10, 0, 0, 0, 8, 0},
         8,
         false,
         [](VirtualDrive& drive) {
             // Sense 3/11/00, an unrecovered read error. The same command is repeated as the next
             // step to show that the fault is gone.
             drive.InjectFault(SenseCode{3, 0x11, 0});
         }},
        {"GET EVENT STATUS NOTIFICATION", {0x4A, 0x01, 0, 0, 0x10, 0, 0, 0, 8, 0}, 8},
        {"MODE SELECT(10) without its list", {0x55, 0x10, 0, 0, 0, 0, 0, 0, 68, 0}, 0, true},
        {"no medium",
         {0x00, 0, 0, 0, 0, 0},
         0,
         false,
         [](VirtualDrive& drive) { drive.RemoveMedium(); }},
    };
    return steps;
}

// Runs the sequence on `device` over `drive`, on a deliberately unaligned buffer.
std::vector<Outcome> RunSequence(TAbstractDevice& device, VirtualDrive& drive) {
    std::vector<Outcome> outcomes;
    for (const Step& step : Sequence()) {
        SCOPED_TRACE(step.what);
        if (step.arrange) step.arrange(drive);
        // One extra byte lets the data start at offset 1. The EE filling shows which bytes a
        // command left alone, and those bytes are compared between transports too.
        std::vector<std::uint8_t> storage(step.dataLength + 1, 0xEE);
        // A step without data passes a null pointer, and its outcome then holds an empty vector.
        std::uint8_t* data = step.dataLength ? storage.data() + 1 : nullptr;
        // The drive counts the commands it receives, so an unchanged count means the command was
        // stopped on the way.
        const std::uint64_t before = drive.CommandCount();
        const bool ok = device.FastSendCommand(step.cdb, 8000, step.dataOut, data, step.dataLength);
        outcomes.push_back({ok, device.SenseKey(), device.Asc(), device.AscQ(),
                            std::vector<std::uint8_t>(storage.begin() + 1, storage.end()),
                            drive.CommandCount() != before});
    }
    return outcomes;
}

// The drive's own answers, with nothing between the device and the drive but the rules
// on the command block that every transport applies.
class BlockRulesOnly : public platform::IScsiTransport {
public:
    explicit BlockRulesOnly(std::shared_ptr<VirtualDrive> drive) : drive_(std::move(drive)) {}
    bool SendCommand(const platform::ScsiCommand& command) override {
        // The sense is cleared before the block is checked, so a refused command reports zeros and
        // not the sense of an earlier one.
        std::fill(command.sense.begin(), command.sense.end(), std::uint8_t{0});
        const auto block = MakeCommandBlock(command.cdb);
        if (!block) return false;
        platform::ScsiCommand sent = command;
        // The copy points into `block`, which therefore has to live until the drive has returned.
        sent.cdb = block->View();
        return drive_->SendCommand(sent);
    }

private:
    std::shared_ptr<VirtualDrive> drive_;
};

// Sends TEST UNIT READY, six zero bytes, until the drive accepts it, so that pending start-up
// conditions do not show up in the sequence. The limit of 64 ends the loop if the drive does not
// become ready.
void BringToReady(VirtualDrive& drive) {
    const std::array<std::uint8_t, 6> tur{};
    std::array<std::uint8_t, 32> sense{};
    platform::ScsiCommand command;
    command.cdb = tur;
    command.sense = sense;
    for (int i = 0; i < 64 && !drive.SendCommand(command); ++i) {
    }
}

// Runs the sequence on a new drive reached through TAspi with the given interface. The starting
// state matches the direct run because the drive is new and BringToReady() has been called.
std::vector<Outcome> ThroughTransport(SCSI_INTERFACE_TYPE transport) {
    test::ForgetDriveLetters();
    auto inventory = std::make_shared<test::FakeDriveInventory>();
    auto drive = inventory->Add("dvd-rom");
    BringToReady(*drive);
    testing::FakeWait wait;
    TAspi aspi({.inventory = inventory, .wait = &wait});
    aspi.Setnotify_device_arrival_removal(false);
    // The interface is chosen before Connect(); the check after it makes sure that no other one
    // was used instead.
    aspi.Setcnx_interface(transport);
    EXPECT_TRUE(aspi.Connect());
    EXPECT_EQ(aspi.Getcnx_interface(), transport);
    EXPECT_EQ(aspi.GetDeviceCount(), 1);
    // The empty result makes the caller's size check fail, and device 0 is not touched when the
    // count is wrong.
    if (aspi.GetDeviceCount() != 1) return {};
    TAbstractDevice& device = *aspi.GetDevices(0);
    EXPECT_EQ(device.Interface_Type(), transport);
    EXPECT_EQ(device.DosDevice(), 'D');
    // The INQUIRY product field is 16 characters wide, and its two padding spaces are kept.
    EXPECT_EQ(device.ProductID(), "VIRTUAL DVD-RW  ");
    return RunSequence(device, *drive);
}

TEST(TransportTest, EveryTransportAnswersAsTheDriveItself) {
    auto drive =
        std::make_shared<VirtualDrive>(platform::StandardWriterModel(platform::MediumFamily::Dvd));
    drive->InsertMedium(
        platform::MakeMedium(platform::MediumProfile::DvdRom, platform::MediumState::Closed));
    BringToReady(*drive);
    testing::FakeWait wait;
    TAbstractDevice direct(std::make_shared<BlockRulesOnly>(drive), &wait);
    const std::vector<Outcome> expected = RunSequence(direct, *drive);

    // The sequence shows what it is meant to.
    ASSERT_EQ(expected.size(), Sequence().size());
    // The numbers are positions in Sequence(): 2 is the unit attention, 7 the vendor opcode that
    // is stopped early, 8 the injected fault and 11 the missing medium. Steps inserted before them
    // shift these indexes.
    EXPECT_TRUE(expected[0].ok);
    EXPECT_EQ(expected[2].key, 6);
    EXPECT_FALSE(expected[7].ok);
    EXPECT_FALSE(expected[7].reachedDrive);
    EXPECT_EQ(expected[8].asc, 0x11);
    EXPECT_EQ(expected[11].asc, 0x3A);

    for (const SCSI_INTERFACE_TYPE transport : {SIT_AspiDll, SIT_Brevanne, SIT_Spti}) {
        SCOPED_TRACE(static_cast<int>(transport));
        const std::vector<Outcome> got = ThroughTransport(transport);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], expected[i]) << Sequence()[i].what;
    }
}

TEST(CommandBlockTest, LengthFollowsTheOpcodeGroup) {
    // The top three bits of the opcode select the length: 0x5A is in group 2 with 10 bytes, 0x88
    // in group 4 with 16, 0xBE in group 5 with 12. Group 3, 0x60 to 0x7F, has no fixed length and
    // gives nullopt.
    const std::vector<std::pair<std::uint8_t, std::optional<std::uint8_t>>> cases{
        {0x00, 6},  {0x1F, 6},  {0x5A, 10}, {0x5F, 10}, {0x60, std::nullopt}, {0x7F, std::nullopt},
        {0x88, 16}, {0xBE, 12}, {0xE9, 12}};
    for (const auto& [opcode, length] : cases)
        EXPECT_EQ(CdbLengthOfOpcode(opcode), length) << int(opcode);
}

// Only the bytes the drive moved reach the caller's buffer through a bounce buffer;
// the rest keeps what the caller had there.
TEST(CommandBlockTest, BounceBufferCopiesBackOnlyWhatMoved) {
    std::array<std::uint8_t, 17> storage{};
    storage.fill(0xAA);
    platform::ScsiCommand command;
    command.direction = platform::ScsiDataDirection::FromDevice;
    command.data = storage.data() + 1;
    command.dataLength = 16;
    TTransferBuffer buffer(command, 3);
    ASSERT_TRUE(buffer.Bounced());
    std::memset(buffer.Data(), 0x55, 16);
    // Four of the 16 bytes count as moved, so storage[1] to storage[4] change and storage[5]
    // onwards keep AA.
    buffer.Finish(true, 4);
    EXPECT_EQ(storage[1], 0x55);
    EXPECT_EQ(storage[4], 0x55);
    EXPECT_EQ(storage[5], 0xAA);
    EXPECT_EQ(storage[16], 0xAA);

    command.data = storage.data();
    // With a mask of 0 any address is acceptable, so the transfer uses the caller's memory
    // directly.
    TTransferBuffer aligned(command, 0);
    EXPECT_FALSE(aligned.Bounced());
    EXPECT_EQ(aligned.Data(), storage.data());
}

} // namespace transport_test
} // namespace pelvor
