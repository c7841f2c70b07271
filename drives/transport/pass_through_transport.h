// SCSI pass-through on the drive's own node: the command goes straight to SG_IO (or to
// the virtual drive behind the letter), after the rules every transport applies to the
// command block. The command's time-out is passed on in milliseconds as it is.
#pragma once

#include <memory>

#include "platform/scsi_transport.h"

namespace pelvor {

class TPassThroughTransport : public platform::IScsiTransport {
public:
    explicit TPassThroughTransport(std::shared_ptr<platform::IScsiTransport> node)
        : node_(std::move(node)) {}

    bool SendCommand(const platform::ScsiCommand& command) override;
    const char* DevicePath() const override { return node_ ? node_->DevicePath() : ""; }
    bool Opened() const { return node_ != nullptr; }

private:
    std::shared_ptr<platform::IScsiTransport> node_;
};

} // namespace pelvor
