// The commands of the device itself: readiness, sense, identity, tray, lock, events, cache.
#include <algorithm>
#include <array>
#include <string>

#include "foundation/byte_order.h"
#include "platform/mmc_opcodes.h"
#include "platform/virtual_drive/command_table.h"
#include "platform/virtual_drive/virtual_drive.h"

namespace pelvor::platform {
namespace {

void TestUnitReady(VirtualDrive&, CommandContext&) {}

// REQUEST SENSE reports what the next command would run into: a pending unit attention
// (which it clears), else the reason the medium is not ready, else no sense.
void RequestSense(VirtualDrive& drive, CommandContext& context) {
    SenseCode code = sense::kNone;
    std::optional<std::uint16_t> progress;
    if (const auto attention = drive.TakeUnitAttention()) {
        code = *attention;
    } else if (const auto running = drive.RunningOperation()) {
        code = running->code;
        progress = running->progress;
    } else if (const auto notReady = drive.NotReadyCondition()) {
        code = *notReady;
    }
    context.Reply(FixedSense(code, progress), context.Cdb(4));
}

void PutInquiryText(std::uint8_t* at, std::size_t width, const std::string& text) {
    std::fill(at, at + width, std::uint8_t{' '});
    std::copy_n(text.begin(), std::min(width, text.size()), at);
}

void Inquiry(VirtualDrive& drive, CommandContext& context) {
    if (context.Cdb(1) & 0x01) return context.Fail(sense::kInvalidFieldInCdb); // no VPD pages
    const VirtualDriveModel& model = drive.Model();
    std::array<std::uint8_t, 96> answer{};
    answer[0] = 0x05; // CD/DVD device
    answer[1] = 0x80; // removable medium
    answer[2] = model.inquiryVersion;
    answer[3] = 0x02; // response data format
    answer[4] = static_cast<std::uint8_t>(answer.size() - 5);
    PutInquiryText(&answer[8], 8, model.vendor);
    PutInquiryText(&answer[16], 16, model.product);
    PutInquiryText(&answer[32], 4, model.revision);
    PutInquiryText(&answer[36], 20, model.firmwareDate);
    context.Reply(answer, context.CdbBE16(3));
}

void StartStopUnit(VirtualDrive& drive, CommandContext& context) {
    const bool loadEject = context.Cdb(4) & 0x02;
    const bool start = context.Cdb(4) & 0x01;
    if (loadEject && !start) {
        if (drive.RemovalPrevented()) return context.Fail(sense::kRemovalPrevented);
        return drive.OpenTray();
    }
    if (loadEject) return drive.CloseTray();
    if (!start) return drive.SetSpinning(false);
    if (const auto notReady = drive.NotReadyCondition();
        notReady && *notReady != sense::kBecomingReady)
        return context.Fail(*notReady);
    drive.SetSpinning(true);
}

void PreventAllowMediumRemoval(VirtualDrive& drive, CommandContext& context) {
    drive.SetRemovalPrevented(context.Cdb(4) & 0x01);
}

// The cache holds nothing; an immediate flush still runs as an operation the caller polls.
void SynchronizeCache(VirtualDrive& drive, CommandContext& context) {
    if (context.Cdb(1) & 0x02) drive.StartLongOperation(sense::kOperationInProgress, nullptr);
}

// GET EVENT STATUS NOTIFICATION, polled, media class only.
void GetEventStatusNotification(VirtualDrive& drive, CommandContext& context) {
    constexpr std::uint8_t kMediaClass = 0x10;
    if (!(context.Cdb(1) & 0x01)) return context.Fail(sense::kInvalidFieldInCdb);
    std::array<std::uint8_t, 8> answer{};
    answer[3] = kMediaClass; // supported classes
    if (!(context.Cdb(4) & kMediaClass)) {
        answer[2] = 0x80; // no event available
        return context.Reply(std::span(answer).first(4), context.CdbBE16(7));
    }
    StoreBE16(&answer[0], 6);
    answer[2] = 0x04; // media class
    if (const auto event = drive.TakeMediaEvent()) answer[4] = *event ? 0x02 : 0x03;
    answer[5] = static_cast<std::uint8_t>((drive.Medium() ? 0x02 : 0) | (drive.TrayOpen() ? 1 : 0));
    context.Reply(answer, context.CdbBE16(7));
}

constexpr std::array kDeviceCommands{
    CommandEntry{mmc::kTestUnitReady, CommandGate::ReadyMedium, &TestUnitReady},
    CommandEntry{mmc::kRequestSense, CommandGate::Always, &RequestSense},
    CommandEntry{mmc::kInquiry, CommandGate::Always, &Inquiry},
    CommandEntry{mmc::kStartStopUnit, CommandGate::NoMedium, &StartStopUnit},
    CommandEntry{mmc::kPreventAllowMediumRemoval, CommandGate::NoMedium,
                 &PreventAllowMediumRemoval},
    CommandEntry{mmc::kSynchronizeCache, CommandGate::ReadyMedium, &SynchronizeCache},
    CommandEntry{mmc::kGetEventStatusNotification, CommandGate::Always,
                 &GetEventStatusNotification},
};

} // namespace

std::span<const CommandEntry> DeviceCommands() {
    return kDeviceCommands;
}

} // namespace pelvor::platform
