// The one interface through which every SCSI command block reaches a drive.
//
// Real transports (SG_IO, the ASPI and driver stand-ins) and the virtual MMC drive implement
// it; the device classes never know which one carries their commands. A command either
// completes with GOOD status (true) or fails (false) with fixed-format sense data in `sense`
// when the drive reported a CHECK CONDITION.
#pragma once

#include <cstdint>
#include <span>

namespace pelvor::platform {

enum class ScsiDataDirection : std::uint8_t { None, FromDevice, ToDevice };

// One command as the caller hands it over. `data` is `dataLength` bytes, read by the drive
// for ToDevice and written for FromDevice; `sense` receives the sense bytes of a failure
// (zero-filled first, at most its size).
struct ScsiCommand {
    std::span<const std::uint8_t> cdb;
    std::uint32_t timeoutMs = 0;
    ScsiDataDirection direction = ScsiDataDirection::None;
    std::uint8_t* data = nullptr;
    std::uint32_t dataLength = 0;
    std::span<std::uint8_t> sense;
    // When given, receives the number of data bytes the command moved; a transport that
    // cannot tell leaves it as the caller set it.
    std::uint32_t* transferred = nullptr;
};

class IScsiTransport {
public:
    virtual ~IScsiTransport() = default;

    // Sends the command and waits for it; true on GOOD status.
    virtual bool SendCommand(const ScsiCommand& command) = 0;

    // The host path that can be opened exclusively for this drive ("/dev/sr0"), or empty
    // when the drive has none (a virtual drive).
    virtual const char* DevicePath() const { return ""; }
};

} // namespace pelvor::platform
