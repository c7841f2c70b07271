/*
 * Turns a SCSI command into an ASPI execute block, sends it and waits for the block's status byte
 * to leave SS_PENDING. SendCommand prepares the command bytes, the data buffer and the address
 * tokens, BuildExecSrb lays them out, and SendBlock and WaitSrb do the sending and waiting. The
 * status byte in the block carries the result between these steps. One event serves the whole
 * transport and is reset for each block, so blocks have to go out one at a time.
 */
#include "drives/transport/aspi_transport.h"

#include <algorithm>

#include "drives/transport/command_block.h"
#include "foundation/byte_order.h"
#include "platform/address_tokens.h"
#include "platform/aspi_layer/aspi_records.h"

namespace pelvor {

namespace aspi = platform::aspi;

std::array<std::uint8_t, aspi::exec::kSize>
BuildExecSrb(const TAspiTarget& target, std::span<const std::uint8_t> cdb,
             platform::ScsiDataDirection direction, std::uint32_t length, std::uint32_t bufferToken,
             std::uint32_t eventToken) {
    // Zero filling also sets the status to 0, which is SS_PENDING.
    std::array<std::uint8_t, aspi::exec::kSize> srb{};
    std::uint8_t flags = aspi::SRB_EVENT_NOTIFY;
    // Without data neither direction flag is set.
    if (length > 0)
        flags |= direction == platform::ScsiDataDirection::ToDevice ? aspi::SRB_DIR_OUT
                                                                    : aspi::SRB_DIR_IN;
    if (target.residualCount) flags |= aspi::SRB_ENABLE_RESIDUAL_COUNT;
    srb[aspi::kCmd] = aspi::SC_EXEC_SCSI_CMD;
    srb[aspi::kHaId] = target.ha;
    srb[aspi::kFlags] = flags;
    srb[aspi::exec::kTarget] = target.id;
    srb[aspi::exec::kLun] = target.lun;
    StoreLE32(&srb[aspi::exec::kBufLen], length);
    StoreLE32(&srb[aspi::exec::kBufPointer], bufferToken);
    srb[aspi::exec::kSenseLen] = 32;
    // The cap keeps the copy below within 16 bytes, even for a longer block from a direct caller.
    srb[aspi::exec::kCdbLen] = static_cast<std::uint8_t>(std::min<std::size_t>(cdb.size(), 16));
    StoreLE32(&srb[aspi::exec::kPostProc], eventToken);
    std::copy_n(cdb.begin(), srb[aspi::exec::kCdbLen], &srb[aspi::exec::kCdb]);
    return srb;
}

TAspiTransport::TAspiTransport(std::shared_ptr<aspi::AspiLayer> layer, TAspiTarget target,
                               IDeviceWaitServices* wait)
    : layer_(std::move(layer)), target_(target), wait_(wait ? wait : &SystemWaitServices()) {}

bool TAspiTransport::SendCommand(const platform::ScsiCommand& command) {
    std::fill(command.sense.begin(), command.sense.end(), std::uint8_t{0});
    const auto block = MakeCommandBlock(command.cdb);
    if (!block) return false;
    TTransferBuffer buffer(command, target_.alignMask);
    // Both tokens and the buffer are locals that must outlive SendBlock, since the block refers to
    // them by token.
    const platform::ScopedToken bufferToken(std::span(buffer.Data(), buffer.Length()));
    const platform::ScopedToken eventToken(event_);
    auto srb = BuildExecSrb(target_, block->View(), command.direction, buffer.Length(),
                            bufferToken.Value(), eventToken.Value());
    SendBlock(srb, command.timeoutMs);

    const bool good = srb[aspi::kStatus] == aspi::SS_COMP;
    // With residual counting the length field comes back holding what was not moved: 2048 asked
    // and 512 left gives 1536. The inner minimum stops a larger remainder from wrapping below
    // zero.
    const std::uint32_t transferred =
        target_.residualCount
            ? buffer.Length() - std::min(buffer.Length(), LoadLE32(&srb[aspi::exec::kBufLen]))
            : buffer.Length();
    buffer.Finish(good, transferred);
    if (command.transferred) *command.transferred = transferred;
    if (!good)
        std::copy_n(&srb[aspi::exec::kSenseArea], std::min<std::size_t>(command.sense.size(), 18),
                    command.sense.begin());
    return good;
}

bool TAspiTransport::SendBlock(std::span<std::uint8_t> srb, std::uint32_t timeoutMs) {
    // Reset comes before the send; done afterwards, it could wipe out a completion already
    // signalled.
    event_->Reset();
    layer_->SendASPI32Command(srb);
    return WaitSrb(srb, timeoutMs);
}

bool TAspiTransport::WaitSrb(std::span<std::uint8_t> srb, std::uint32_t timeoutMs) {
    // The layer may finish a block during the send itself, and then there is nothing to wait for.
    if (srb[aspi::kStatus] != aspi::SS_PENDING) return true;
    if (event_->WaitFor(timeoutMs + 10)) {
        // A signalled event with a status still pending is turned into an error, so the caller
        // sees a finished block.
        if (srb[aspi::kStatus] == aspi::SS_PENDING) srb[aspi::kStatus] = aspi::SS_ERR;
        return true;
    }
    // The event never came: look at the block now and then, for as long as the command
    // may take, handing the calling thread's messages on meanwhile.
    const std::uint64_t start = wait_->NowMs();
    // This second wait has its own full time-out, so a silent command can take about twice
    // timeoutMs. It ends early when ProcessMessage answers false.
    while (srb[aspi::kStatus] == aspi::SS_PENDING && wait_->NowMs() - start < timeoutMs &&
           wait_->ProcessMessage())
        wait_->SleepMs(50);
    return srb[aspi::kStatus] != aspi::SS_PENDING;
}

} // namespace pelvor
