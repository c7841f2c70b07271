/*
 * Sends raw ASPI request blocks to a layer loaded over a fake inventory and checks the returned
 * status, the fields written back and the drive's command count. The fixture adds one drive and
 * loads the layer, and its Inquiry helper builds a valid execute block that the tests alter.
 * Buffers and events are not passed as pointers: a ScopedToken yields a 32-bit value that goes
 * into the block, and the token object has to live until the command has been sent.
 */
#include "platform/aspi_layer/aspi_layer.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "foundation/byte_order.h"
#include "platform/address_tokens.h"
#include "platform/aspi_layer/aspi_records.h"
#include "tests/common/fake_drive_inventory.h"

namespace pelvor::platform::aspi {
namespace aspi_layer_test {

class AspiLayerTest : public ::testing::Test {
protected:
    AspiLayerTest() {
        drive = inventory->Add("dvd-rom");
        layer = LoadAspiLayer("ntaspi32.dll", inventory);
    }

    // An execute block for INQUIRY of `length` bytes into the buffer behind `token`.
    std::array<std::uint8_t, exec::kSize> Inquiry(std::uint32_t length, std::uint32_t token,
                                                  std::uint8_t flags = SRB_DIR_IN) {
        // Zeroed first, so the target and other fields left unset are 0, which addresses the
        // fixture's drive.
        std::array<std::uint8_t, exec::kSize> srb{};
        srb[kCmd] = SC_EXEC_SCSI_CMD;
        srb[kHaId] = 0;
        srb[kFlags] = flags;
        StoreLE32(&srb[exec::kBufLen], length);
        StoreLE32(&srb[exec::kBufPointer], token);
        srb[exec::kSenseLen] = 32;
        srb[exec::kCdbLen] = 6;
        srb[exec::kCdb] = 0x12;
        // Byte 4 of the six-byte INQUIRY command is the allocation length, so a length above 255
        // would be cut here though not in kBufLen. The 96 used by the tests fits both.
        srb[exec::kCdb + 4] = static_cast<std::uint8_t>(length);
        return srb;
    }

    std::shared_ptr<test::FakeDriveInventory> inventory =
        std::make_shared<test::FakeDriveInventory>();
    std::shared_ptr<VirtualDrive> drive;
    std::shared_ptr<AspiLayer> layer;
};

TEST_F(AspiLayerTest, OnlyTheLibraryNamesLoad) {
    ASSERT_NE(layer, nullptr);
    EXPECT_NE(LoadAspiLayer("WNASPI32.DLL", inventory), nullptr);
    EXPECT_EQ(LoadAspiLayer("other.dll", inventory), nullptr);
    // The high byte is the status, SS_COMP, and the low byte the number of host adapters, here
    // one.
    EXPECT_EQ(layer->GetASPI32SupportInfo(), 0x0101u);
}

TEST_F(AspiLayerTest, CommandsCompleteAndSignalTheirEvent) {
    // The 0xEE filling shows that data[0] was written: 5 is the peripheral type of CD and DVD
    // drives.
    std::vector<std::uint8_t> data(96, 0xEE);
    const ScopedToken buffer(data);
    auto event = std::make_shared<CompletionEvent>();
    const ScopedToken eventToken(event);
    auto srb =
        Inquiry(96, buffer.Value(), SRB_DIR_IN | SRB_EVENT_NOTIFY | SRB_ENABLE_RESIDUAL_COUNT);
    StoreLE32(&srb[exec::kPostProc], eventToken.Value());
    EXPECT_EQ(layer->SendASPI32Command(srb), SS_COMP);
    EXPECT_EQ(srb[kStatus], SS_COMP);
    // A wait of 0 passes only if the event was already signalled when the send returned.
    EXPECT_TRUE(event->WaitFor(0));
    EXPECT_EQ(data[0], 5);
    // The drive answers its 96 bytes; nothing is left over.
    EXPECT_EQ(LoadLE32(&srb[exec::kBufLen]), 0u);
}

// Blocks are untrusted: a short block, a buffer smaller than the block says, two data
// directions or an unknown target are refused before the drive hears anything.
TEST_F(AspiLayerTest, BadBlocksAreRefused) {
    std::vector<std::uint8_t> small(16);
    const ScopedToken smallToken(small);
    std::vector<std::uint8_t> big(96);
    const ScopedToken bigToken(big);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> srb;
        std::uint8_t status;
    };
    // Each case made here breaks one field of a block that is otherwise valid, so the status can
    // be traced to that field.
    auto make = [&](auto change) {
        auto srb = Inquiry(96, bigToken.Value());
        change(srb);
        return std::vector<std::uint8_t>(srb.begin(), srb.end());
    };
    const std::vector<Case> cases{
        {"short block", std::vector<std::uint8_t>(40, 0), SS_INVALID_SRB},
        {"buffer smaller than its length",
         make([&](auto& srb) { StoreLE32(&srb[exec::kBufPointer], smallToken.Value()); }),
         SS_INVALID_SRB},
        {"unknown buffer", make([](auto& srb) { StoreLE32(&srb[exec::kBufPointer], 0); }),
         SS_INVALID_SRB},
        {"both directions", make([](auto& srb) { srb[kFlags] = SRB_DIR_IN | SRB_DIR_OUT; }),
         SS_INVALID_SRB},
        {"CDB too long", make([](auto& srb) { srb[exec::kCdbLen] = 17; }), SS_INVALID_SRB},
        {"no such target", make([](auto& srb) { srb[exec::kTarget] = 5; }), SS_NO_DEVICE},
        {"unknown command", make([](auto& srb) { srb[kCmd] = 0x09; }), SS_INVALID_CMD},
    };
    const std::uint64_t before = drive->CommandCount();
    // Copied by value, since the call needs a block it can write to.
    for (auto c : cases) {
        EXPECT_EQ(layer->SendASPI32Command(c.srb), c.status) << c.what;
    }
    EXPECT_EQ(drive->CommandCount(), before);
}

TEST_F(AspiLayerTest, HostInquiryDescribesPresentAdaptersOnly) {
    std::array<std::uint8_t, inquiry::kSize> srb{};
    srb[kCmd] = SC_HA_INQUIRY;
    EXPECT_EQ(layer->SendASPI32Command(srb), SS_COMP);
    EXPECT_EQ(srb[inquiry::kCount], 1);
    EXPECT_EQ(srb[inquiry::kMaxTargets], 8);
    srb[kHaId] = 3;
    EXPECT_EQ(layer->SendASPI32Command(srb), SS_INVALID_HA);
}

} // namespace aspi_layer_test
} // namespace pelvor::platform::aspi
