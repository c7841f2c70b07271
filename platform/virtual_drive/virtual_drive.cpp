/*
 * Passes each command through a fixed chain of checks: known opcode, arranged fault, running long
 * operation, unit attention and medium readiness, with the table's handler last. The first check
 * that objects fails the command and supplies its sense; commands gated Always skip the last two.
 * Tray and disc changes set the state these checks read, so a load shows up as a unit attention
 * and then a spell of becoming ready. SendCommand and the user actions take the non-recursive
 * lock, so handlers, which run under it, must not call them.
 */
#include "platform/virtual_drive/virtual_drive.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "platform/mmc_opcodes.h"
#include "platform/virtual_drive/command_table.h"

namespace pelvor::platform {

// Members are built in the order the class declares them, so model_ must stay declared before
// modePages_ and the speeds, which read it after the parameter has been moved from.
VirtualDrive::VirtualDrive(VirtualDriveModel model)
    : model_(std::move(model)), modePages_(model_), currentReadSpeed_(model_.maxReadSpeed),
      currentWriteSpeed_(model_.writeSpeeds.empty() ? 0 : model_.writeSpeeds.front()) {}

bool VirtualDrive::SendCommand(const ScsiCommand& command) {
    const std::lock_guard lock(mutex_);
    // Cleared first, so a reused buffer holds no sense from an earlier command after a success.
    std::fill(command.sense.begin(), command.sense.end(), std::uint8_t{0});
    // Data-out is taken whole; data-in counts what a handler replied.
    if (command.transferred)
        *command.transferred =
            command.direction == ScsiDataDirection::ToDevice ? command.dataLength : 0;
    CommandContext context(command);
    ++commandCount_;

    // An unknown opcode fails before TakeFault is asked and uses up no arranged fault. A faulted
    // command never reaches the long operation, so it does not advance it.
    const CommandEntry* entry = FindCommand(context.Opcode());
    if (!entry) {
        context.Fail(sense::kInvalidOpcode);
    } else if (const auto fault = TakeFault(context.Opcode())) {
        context.Fail(*fault);
    } else if (HoldForLongOperation(context)) {
    } else if (entry->gate == CommandGate::Always) {
        entry->handler(*this, context);
    } else if (const auto attention = TakeUnitAttention()) {
        // With becomingReadyCommands at 3, a disc loaded by InsertMedium fails the first
        // ReadyMedium command with the unit attention and the next two with becoming ready, while
        // the count drops from 3 to 0; the fourth runs.
        context.Fail(*attention);
    } else if (const auto notReady = NotReadyCondition();
               notReady && entry->gate == CommandGate::ReadyMedium) {
        context.Fail(*notReady);
    } else {
        // A gate other than Always and ReadyMedium also lands here when notReady is set, so such a
        // handler cannot assume a usable medium.
        entry->handler(*this, context);
    }

    // Every command is one tick of the drive's clock.
    if (becomingReady_ > 0) --becomingReady_;

    if (!context.Failed()) return true;
    const auto bytes = FixedSense(context.Sense(), context.Progress());
    std::memcpy(command.sense.data(), bytes.data(), std::min(bytes.size(), command.sense.size()));
    return false;
}

bool VirtualDrive::HoldForLongOperation(CommandContext& context) {
    // FORMAT UNIT passes so that a running format can be stopped.
    constexpr std::array<std::uint8_t, 4> kAnswered{
        mmc::kRequestSense, mmc::kFormatUnit, mmc::kInquiry, mmc::kGetEventStatusNotification};
    if (!longOperation_ || !medium_) return false;
    if (std::find(kAnswered.begin(), kAnswered.end(), context.Opcode()) != kAnswered.end())
        return false;
    // Copied before the step is counted, because reset() below destroys the operation. With a
    // length of 4 the held commands report 0, 16384, 32768 and 49152; the fourth also runs finish
    // but still fails, and the fifth gets through.
    const OperationSense running = *RunningOperation();
    LongOperation& operation = *longOperation_;
    ++operation.done;
    if (operation.total && operation.done >= *operation.total) {
        if (operation.finish) operation.finish(*medium_);
        longOperation_.reset();
    }
    context.Fail(running.code, running.progress);
    return true;
}

void VirtualDrive::StartLongOperation(SenseCode progressSense,
                                      std::function<void(VirtualMedium&)> finish) {
    // The length is copied here, so a later SetLongOperationCommands affects only operations
    // started after it.
    longOperation_ = LongOperation{progressSense, longOperationCommands_, 0, std::move(finish)};
    // An operation of no length is done before anyone asks.
    if (longOperationCommands_ && *longOperationCommands_ == 0) {
        if (longOperation_->finish && medium_) longOperation_->finish(*medium_);
        longOperation_.reset();
    }
}

std::optional<VirtualDrive::OperationSense> VirtualDrive::RunningOperation() const {
    if (!longOperation_) return std::nullopt;
    const LongOperation& operation = *longOperation_;
    std::uint16_t progress = 0;
    // An endless operation reports 0. The product is 64 bits wide to avoid overflow, and done
    // stays below total while the operation exists, so the quotient fits 16 bits.
    if (operation.total && *operation.total > 0)
        progress =
            static_cast<std::uint16_t>(std::uint64_t{operation.done} * 65536 / *operation.total);
    return OperationSense{operation.sense, progress};
}

void VirtualDrive::InsertMedium(VirtualMedium medium) {
    const std::lock_guard lock(mutex_);
    // CloseTray does nothing on a closed tray, so the tray must be open for MediumArrived to run.
    if (!trayOpen_) OpenTray();
    medium_ = std::move(medium);
    CloseTray();
}

void VirtualDrive::RemoveMedium() {
    const std::lock_guard lock(mutex_);
    if (!trayOpen_) OpenTray();
    // Covers a disc taken from a tray that was already open; it has to come before the reset,
    // which forgets that there was a disc.
    if (medium_) mediaEvent_ = false;
    medium_.reset();
}

void VirtualDrive::PushTrayButton() {
    const std::lock_guard lock(mutex_);
    if (trayOpen_)
        CloseTray();
    else if (!removalPrevented_)
        OpenTray();
}

void VirtualDrive::InjectFault(SenseCode code, std::uint32_t count,
                               std::optional<std::uint8_t> opcode) {
    const std::lock_guard lock(mutex_);
    // A count of 0 would wrap around at the decrement in TakeFault and keep the fault alive for
    // billions of commands.
    if (count > 0) faults_.push_back({code, count, opcode});
}

void VirtualDrive::RaiseUnitAttention(SenseCode code) {
    const std::lock_guard lock(mutex_);
    unitAttention_ = code;
}

void VirtualDrive::OpenTray() {
    if (trayOpen_) return;
    trayOpen_ = true;
    spinning_ = false;
    longOperation_.reset(); // whatever ran on the disc ends with it
    becomingReady_ = 0;
    if (medium_) mediaEvent_ = false;
}

void VirtualDrive::CloseTray() {
    if (!trayOpen_) return;
    trayOpen_ = false;
    // A disc that stayed in the open tray is treated as newly arrived too.
    if (medium_) MediumArrived();
}

void VirtualDrive::MediumArrived() {
    // A drive starts every medium at the fastest speeds it has for it.
    const MediaSpeeds speeds = model_.SpeedsFor(&*medium_);
    currentReadSpeed_ = speeds.maxRead;
    currentWriteSpeed_ = speeds.write.empty() ? 0 : speeds.write.front();
    becomingReady_ = model_.becomingReadyCommands;
    unitAttention_ = sense::kMediumChanged;
    mediaEvent_ = true;
    spinning_ = true;
}

std::optional<SenseCode> VirtualDrive::NotReadyCondition() const {
    if (trayOpen_) return sense::kNoMediumTrayOpen;
    if (!medium_) return sense::kNoMediumTrayClosed;
    if (!model_.CanRead(medium_->profile)) return sense::kIncompatibleMedium;
    if (becomingReady_ > 0) return sense::kBecomingReady;
    return std::nullopt;
}

std::optional<SenseCode> VirtualDrive::TakeUnitAttention() {
    // The exchange leaves the member empty; moving from an optional would leave it engaged and
    // report the condition again.
    return std::exchange(unitAttention_, std::nullopt);
}

std::optional<bool> VirtualDrive::TakeMediaEvent() {
    return std::exchange(mediaEvent_, std::nullopt);
}

std::optional<SenseCode> VirtualDrive::TakeFault(std::uint8_t opcode) {
    const auto it = std::find_if(faults_.begin(), faults_.end(), [&](const Fault& fault) {
        return !fault.opcode || *fault.opcode == opcode;
    });
    if (it == faults_.end()) return std::nullopt;
    // Copied because erase destroys the entry. The oldest match wins, so an earlier fault without
    // an opcode is used before a later one for this opcode.
    const SenseCode code = it->code;
    if (--it->remaining == 0) faults_.erase(it);
    return code;
}

} // namespace pelvor::platform
