// An optical drive that lives in the process: it answers MMC command blocks the way a real
// drive does, from a drive model, a tray and a medium model.
//
// Commands reach it through IScsiTransport like any real transport. Each opcode is served
// by one handler of the command table (command_table.h); the drive itself only keeps the
// state those handlers share and decides the conditions every command is subject to (unit
// attention, not ready, injected faults). Time is counted in commands, not wall time, so a
// medium "becomes ready" after a number of commands and tests never wait.
//
// Like a real drive it takes one command at a time: SendCommand and the "user's hands"
// below hold the drive's lock; the state accessors are for handlers, which run under it.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/scsi_transport.h"
#include "platform/virtual_drive/command_context.h"
#include "platform/virtual_drive/mode_page_store.h"
#include "platform/virtual_drive/virtual_drive_model.h"
#include "platform/virtual_drive/virtual_medium.h"

namespace pelvor::platform {

class VirtualDrive : public IScsiTransport {
public:
    explicit VirtualDrive(VirtualDriveModel model);

    bool SendCommand(const ScsiCommand& command) override;

    const VirtualDriveModel& Model() const { return model_; }
    std::uint64_t CommandCount() const { return commandCount_; }

    // The user's hands: these change the drive as someone at the machine would, so they
    // raise the same conditions (unit attention, becoming ready) that a real drive does.
    void InsertMedium(VirtualMedium medium); // opens the tray if needed, loads, closes
    void RemoveMedium();                     // opens the tray and takes the disc out
    void PushTrayButton();                   // opens or closes, unless removal is prevented

    // Faults a test arranges: the next `count` commands (of `opcode` only, when given)
    // fail with `code` before their handler runs.
    void InjectFault(SenseCode code, std::uint32_t count = 1,
                     std::optional<std::uint8_t> opcode = std::nullopt);
    void RaiseUnitAttention(SenseCode code);

    // State shared by the handlers.
    bool TrayOpen() const { return trayOpen_; }
    bool RemovalPrevented() const { return removalPrevented_; }
    void SetRemovalPrevented(bool prevented) { removalPrevented_ = prevented; }
    bool Spinning() const { return spinning_; }
    void SetSpinning(bool spinning) { spinning_ = spinning; }
    const VirtualMedium* Medium() const { return medium_ ? &*medium_ : nullptr; }
    VirtualMedium* Medium() { return medium_ ? &*medium_ : nullptr; }
    ModePageStore& ModePages() { return modePages_; }
    std::uint16_t CurrentReadSpeed() const { return currentReadSpeed_; }
    std::uint16_t CurrentWriteSpeed() const { return currentWriteSpeed_; }
    void SetCurrentSpeeds(std::uint16_t read, std::uint16_t write) {
        currentReadSpeed_ = read;
        currentWriteSpeed_ = write;
    }
    // The logical block format of the block descriptor (MODE SENSE/SELECT).
    std::uint32_t BlockLength() const { return blockLength_; }
    std::uint8_t Density() const { return density_; }
    void SetBlockFormat(std::uint32_t length, std::uint8_t density) {
        blockLength_ = length;
        density_ = density;
    }

    // An immediate operation (format, blank, cache flush, close): while it runs, every
    // command but INQUIRY, REQUEST SENSE and GET EVENT STATUS NOTIFICATION fails with
    // `progressSense` and the progress made, and counts one step; after the last step
    // `finish` changes the medium. The length is set with SetLongOperationCommands.
    void StartLongOperation(SenseCode progressSense, std::function<void(VirtualMedium&)> finish);
    // Commands an immediate operation takes; none: it never ends (a hung drive).
    void SetLongOperationCommands(std::optional<std::uint32_t> commands) {
        const std::lock_guard lock(mutex_);
        longOperationCommands_ = commands;
    }
    bool LongOperationRunning() const { return longOperation_.has_value(); }
    // The sense and progress indication of the running operation, if one runs.
    struct OperationSense {
        SenseCode code;
        std::uint16_t progress;
    };
    std::optional<OperationSense> RunningOperation() const;
    // Ends the running operation without its medium change (a format stopped).
    void StopLongOperation() { longOperation_.reset(); }

    // Tray motion as START STOP UNIT asks for it.
    void OpenTray();
    void CloseTray();

    // Why the medium cannot be used now, if it cannot. Reading it is not a command: it
    // does not advance "becoming ready".
    std::optional<SenseCode> NotReadyCondition() const;

    // The pending unit attention, cleared by reporting it.
    std::optional<SenseCode> TakeUnitAttention();

    // Whether the medium changed since the last GET EVENT STATUS NOTIFICATION asked,
    // and in which direction (true = new medium, false = removed); cleared by asking.
    std::optional<bool> TakeMediaEvent();

private:
    std::optional<SenseCode> TakeFault(std::uint8_t opcode);
    void MediumArrived();
    // Fails a command that arrives while an operation runs, and advances it.
    bool HoldForLongOperation(CommandContext& context);

    struct LongOperation {
        SenseCode sense;
        std::optional<std::uint32_t> total; // none: never ends
        std::uint32_t done = 0;
        std::function<void(VirtualMedium&)> finish;
    };
    std::optional<LongOperation> longOperation_;
    std::optional<std::uint32_t> longOperationCommands_ = 4;

    VirtualDriveModel model_;
    std::optional<VirtualMedium> medium_;
    ModePageStore modePages_;
    bool trayOpen_ = false;
    bool removalPrevented_ = false;
    bool spinning_ = false;
    std::uint32_t becomingReady_ = 0;
    std::optional<SenseCode> unitAttention_;
    std::optional<bool> mediaEvent_;
    std::uint16_t currentReadSpeed_ = 0;
    std::uint16_t currentWriteSpeed_ = 0;
    std::uint32_t blockLength_ = 2048;
    std::uint8_t density_ = 0;
    std::atomic<std::uint64_t> commandCount_ = 0;
    std::mutex mutex_;

    struct Fault {
        SenseCode code;
        std::uint32_t remaining;
        std::optional<std::uint8_t> opcode;
    };
    std::deque<Fault> faults_;
};

} // namespace pelvor::platform
