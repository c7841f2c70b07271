// SCSI pass-through on Linux: command blocks go to a real drive through the SG_IO request
// of its device node (/dev/sr* or /dev/sg*).
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "platform/scsi_transport.h"

namespace pelvor::platform {

class SgIoTransport : public IScsiTransport {
public:
    // Opens the node (read-write when allowed, else read-only, never waiting for a disc);
    // null when it cannot be opened or does not take SG_IO.
    static std::shared_ptr<SgIoTransport> Open(const std::filesystem::path& node);
    ~SgIoTransport() override;
    SgIoTransport(const SgIoTransport&) = delete;
    SgIoTransport& operator=(const SgIoTransport&) = delete;

    bool SendCommand(const ScsiCommand& command) override;
    const char* DevicePath() const override { return path_.c_str(); }

private:
    SgIoTransport(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

    int fd_;
    std::string path_;
    std::mutex mutex_; // one command at a time per node, as the drive takes them
};

} // namespace pelvor::platform
