// Sends one command block straight to a virtual drive and keeps what came back.
#pragma once

#include <array>
#include <vector>

#include "platform/virtual_drive/virtual_drive.h"
#include "platform/virtual_drive/virtual_drive_model.h"

namespace pelvor::platform {

struct Outcome {
    bool ok;
    std::vector<std::uint8_t> data;
    SenseCode sense;
};

// `dataIn` bytes of answer buffer (prefilled with EEh, so untouched bytes show), or the
// `dataOut` parameter list.
inline Outcome Send(VirtualDrive& drive, std::vector<std::uint8_t> cdb, std::size_t dataIn = 0,
                    std::vector<std::uint8_t> dataOut = {}) {
    Outcome outcome{false, std::vector<std::uint8_t>(dataIn, 0xEE), {}};
    std::array<std::uint8_t, 32> sense{};
    ScsiCommand command;
    command.cdb = cdb;
    if (!dataOut.empty()) {
        command.direction = ScsiDataDirection::ToDevice;
        command.data = dataOut.data();
        command.dataLength = static_cast<std::uint32_t>(dataOut.size());
    } else if (dataIn) {
        command.direction = ScsiDataDirection::FromDevice;
        command.data = outcome.data.data();
        command.dataLength = static_cast<std::uint32_t>(dataIn);
    }
    command.sense = sense;
    outcome.ok = drive.SendCommand(command);
    outcome.sense = {static_cast<std::uint8_t>(sense[2] & 0x0F), sense[12], sense[13]};
    return outcome;
}

const std::vector<std::uint8_t> kTestUnitReady{0x00, 0, 0, 0, 0, 0};

// A BD writer holding `medium`, past its "becoming ready" commands.
struct ReadyDrive {
    explicit ReadyDrive(VirtualMedium medium) : drive(StandardWriterModel(MediumFamily::Bd)) {
        drive.InsertMedium(std::move(medium));
        while (!Send(drive, kTestUnitReady).ok) {
        }
    }
    VirtualDrive drive;
};

} // namespace pelvor::platform
