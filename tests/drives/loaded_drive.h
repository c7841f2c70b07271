// A device over a virtual drive holding a given medium, ready for commands.
#pragma once

#include <memory>
#include <vector>

#include "device_test_support.h"
#include "drives/device/abstract_device.h"
#include "platform/virtual_drive/virtual_drive.h"

namespace pelvor::testing {

struct LoadedDrive {
    explicit LoadedDrive(platform::VirtualMedium medium,
                         platform::VirtualDriveModel model =
                             platform::StandardWriterModel(platform::MediumFamily::Bd))
        : drive(std::make_shared<platform::VirtualDrive>(std::move(model))), device(drive, &wait) {
        drive->InsertMedium(std::move(medium));
        device.WaitForNewlyInsertedMediaReadiness(30);
    }

    FakeWait wait;
    std::shared_ptr<platform::VirtualDrive> drive;
    TAbstractDevice device;
};

// Keeps every command block, and what each data-out command carried, then lets the drive
// answer it.
class RecordingTransport : public platform::IScsiTransport {
public:
    explicit RecordingTransport(std::shared_ptr<platform::IScsiTransport> next)
        : next_(std::move(next)) {}
    bool SendCommand(const platform::ScsiCommand& command) override {
        opcodes.push_back(command.cdb.empty() ? 0 : command.cdb[0]);
        cdbs.emplace_back(command.cdb.begin(), command.cdb.end());
        if (command.direction == platform::ScsiDataDirection::ToDevice)
            sent.push_back(
                {std::vector<std::uint8_t>(command.cdb.begin(), command.cdb.end()),
                 std::vector<std::uint8_t>(command.data, command.data + command.dataLength)});
        return next_->SendCommand(command);
    }

    struct Sent {
        std::vector<std::uint8_t> cdb, data;
    };
    std::vector<Sent> sent;
    std::vector<std::uint8_t> opcodes;
    std::vector<std::vector<std::uint8_t>> cdbs;

private:
    std::shared_ptr<platform::IScsiTransport> next_;
};

// A device whose every command gets the same canned answer.
struct CannedDevice {
    CannedDevice() : transport(std::make_shared<CannedTransport>()), device(transport, &wait) {}

    FakeWait wait;
    std::shared_ptr<CannedTransport> transport;
    TAbstractDevice device;
};

} // namespace pelvor::testing
