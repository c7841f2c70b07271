/*
 * Normalises the command block and forwards the command to the drive's node, refusing it when no
 * node was opened.
 */
#include "drives/transport/pass_through_transport.h"

#include <algorithm>

#include "drives/transport/command_block.h"

namespace pelvor {

bool TPassThroughTransport::SendCommand(const platform::ScsiCommand& command) {
    std::fill(command.sense.begin(), command.sense.end(), std::uint8_t{0});
    const auto block = MakeCommandBlock(command.cdb);
    if (!block || !node_) return false;
    platform::ScsiCommand sent = command;
    // The view points into the local block, which lives until the forwarded call returns.
    sent.cdb = block->View();
    return node_->SendCommand(sent);
}

} // namespace pelvor
