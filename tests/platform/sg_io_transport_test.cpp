#include "platform/sg_io_transport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace pelvor::platform {
namespace sg_io_transport_test {

// The first optical drive node of the machine that opens, if any.
std::shared_ptr<SgIoTransport> FirstRealDrive() {
    std::vector<std::filesystem::path> nodes;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("sr") || name.starts_with("sg")) nodes.push_back(entry.path());
    }
    std::sort(nodes.begin(), nodes.end());
    for (const auto& node : nodes)
        if (auto transport = SgIoTransport::Open(node)) return transport;
    return nullptr;
}

TEST(SgIoTransportTest, NodesThatDoNotTakeSgIoAreRefused) {
    EXPECT_EQ(SgIoTransport::Open("/dev/null"), nullptr);
    EXPECT_EQ(SgIoTransport::Open("/nonexistent/sr0"), nullptr);
}

// The one test allowed to skip: build and CI machines have no optical drive.
TEST(SgIoTransportTest, RealDriveAnswersInquiryAndReportsSense) {
    const auto drive = FirstRealDrive();
    if (!drive) GTEST_SKIP() << "this machine has no SCSI or optical drive node that opens";

    std::array<std::uint8_t, 96> answer{};
    std::array<std::uint8_t, 32> sense{};
    std::uint32_t transferred = 0;
    const std::array<std::uint8_t, 6> inquiry{0x12, 0, 0, 0, 96, 0};
    ScsiCommand command;
    command.cdb = inquiry;
    command.timeoutMs = 10000;
    command.direction = ScsiDataDirection::FromDevice;
    command.data = answer.data();
    command.dataLength = answer.size();
    command.sense = sense;
    command.transferred = &transferred;
    ASSERT_TRUE(drive->SendCommand(command)) << drive->DevicePath();
    EXPECT_GE(transferred, 36u);
    EXPECT_LE(transferred, 96u);

    // An opcode no drive knows ends in CHECK CONDITION with sense (illegal request).
    const std::array<std::uint8_t, 12> unknown{0xFF};
    command.cdb = unknown;
    command.direction = ScsiDataDirection::None;
    command.data = nullptr;
    command.dataLength = 0;
    EXPECT_FALSE(drive->SendCommand(command));
    EXPECT_EQ(sense[2] & 0x0F, 5);
}

} // namespace sg_io_transport_test
} // namespace pelvor::platform
