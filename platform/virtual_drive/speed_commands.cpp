// The speed commands (GET PERFORMANCE, SET CD SPEED, SET STREAMING) and REPORT KEY's
// region state.
#include <algorithm>
#include <array>
#include <vector>

#include "foundation/byte_order.h"
#include "platform/mmc_opcodes.h"
#include "platform/virtual_drive/command_table.h"
#include "platform/virtual_drive/virtual_drive.h"

namespace pelvor::platform {
namespace {

constexpr std::size_t kPerformanceHeader = 8;
constexpr std::size_t kDescriptorLength = 16;
constexpr std::uint16_t kFastest = 0xFFFF;

std::vector<std::uint8_t> PerformanceAnswer(std::size_t descriptors) {
    std::vector<std::uint8_t> answer(kPerformanceHeader + kDescriptorLength * descriptors, 0);
    StoreBE32(&answer[0], static_cast<std::uint32_t>(answer.size() - 4));
    return answer;
}

std::uint32_t LastSector(const VirtualDrive& drive) {
    const VirtualMedium* medium = drive.Medium();
    return medium && medium->capacity ? medium->capacity - 1 : 0;
}

// Type 00h: the nominal performance over the medium, rising from the inside out (CAV).
void NominalPerformance(VirtualDrive& drive, CommandContext& context) {
    const bool write = context.Cdb(1) & 0x04;
    const MediaSpeeds speeds = drive.Model().SpeedsFor(drive.Medium());
    const std::uint32_t fastest =
        write ? (speeds.write.empty() ? 0 : speeds.write.front()) : speeds.maxRead;
    auto answer = PerformanceAnswer(1);
    answer[4] = write ? 0x02 : 0;
    std::uint8_t* descriptor = &answer[kPerformanceHeader];
    StoreBE32(&descriptor[4], fastest * 2 / 5);
    StoreBE32(&descriptor[8], LastSector(drive));
    StoreBE32(&descriptor[12], fastest);
    context.Reply(answer, static_cast<std::uint32_t>(kPerformanceHeader +
                                                     kDescriptorLength * context.CdbBE16(8)));
}

// Type 03h: one descriptor per write speed the drive offers for the medium. The length
// reports them all; the transfer stops at the number of descriptors asked for.
void WriteSpeeds(VirtualDrive& drive, CommandContext& context) {
    const MediaSpeeds speeds = drive.Model().SpeedsFor(drive.Medium());
    auto answer = PerformanceAnswer(speeds.write.size());
    for (std::size_t i = 0; i < speeds.write.size(); ++i) {
        std::uint8_t* descriptor = &answer[kPerformanceHeader + kDescriptorLength * i];
        StoreBE32(&descriptor[4], LastSector(drive));
        StoreBE32(&descriptor[8], speeds.maxRead);
        StoreBE32(&descriptor[12], speeds.write[i]);
    }
    context.Reply(answer, static_cast<std::uint32_t>(kPerformanceHeader +
                                                     kDescriptorLength * context.CdbBE16(8)));
}

void GetPerformance(VirtualDrive& drive, CommandContext& context) {
    switch (context.Cdb(10)) {
    case 0x00:
        return NominalPerformance(drive, context);
    case 0x03:
        return WriteSpeeds(drive, context);
    default: // vendor types among them
        return context.Fail(sense::kInvalidFieldInCdb);
    }
}

// The speed the drive settles on for a request: the fastest it has that does not exceed
// it, or its slowest.
std::uint16_t SettleSpeed(std::uint16_t asked, std::vector<std::uint16_t> offered) {
    if (offered.empty()) return 0;
    std::sort(offered.begin(), offered.end());
    if (asked == kFastest) return offered.back();
    const auto above = std::upper_bound(offered.begin(), offered.end(), asked);
    return above == offered.begin() ? offered.front() : *(above - 1);
}

void ApplySpeeds(VirtualDrive& drive, std::uint16_t read, std::uint16_t write) {
    const MediaSpeeds speeds = drive.Model().SpeedsFor(drive.Medium());
    const std::uint16_t readSpeed =
        read == kFastest ? speeds.maxRead : std::min(read, speeds.maxRead);
    drive.SetCurrentSpeeds(readSpeed, SettleSpeed(write, speeds.write));
}

void SetCdSpeed(VirtualDrive& drive, CommandContext& context) {
    if ((context.Cdb(1) & 0x03) > 1) return context.Fail(sense::kInvalidFieldInCdb);
    ApplySpeeds(drive, context.CdbBE16(2), context.CdbBE16(4));
}

std::uint16_t RateOf(std::uint32_t sizeKb, std::uint32_t timeMs) {
    const std::uint64_t rate = std::uint64_t{sizeKb} * 1000 / timeMs;
    return static_cast<std::uint16_t>(std::min<std::uint64_t>(rate, kFastest - 1));
}

// SET STREAMING with a performance descriptor. The drive has no write rotation control
// beyond the default, so a descriptor asking for another is refused.
void SetStreaming(VirtualDrive& drive, CommandContext& context) {
    constexpr std::size_t kDescriptor = 28;
    if (context.Cdb(8) != 0) return context.Fail(sense::kInvalidFieldInCdb);
    if (context.CdbBE16(9) < kDescriptor) return context.Fail(sense::kParameterListLength);
    const auto list = context.ParameterList(kDescriptor);
    if (!list) return context.Fail(sense::kParameterListLength);
    const auto& d = *list;
    const std::uint32_t readSize = LoadBE32(&d[12]), readTime = LoadBE32(&d[16]);
    const std::uint32_t writeSize = LoadBE32(&d[20]), writeTime = LoadBE32(&d[24]);
    if ((d[0] >> 3 & 0x03) != 0 || readTime == 0 || writeTime == 0)
        return context.Fail(sense::kInvalidFieldInParameters);
    ApplySpeeds(drive, RateOf(readSize, readTime), RateOf(writeSize, writeTime));
}

// REPORT KEY, RPC state only: the drive's region and the changes left.
void ReportKey(VirtualDrive& drive, CommandContext& context) {
    constexpr std::uint8_t kRpcState = 0x08;
    if ((context.Cdb(10) & 0x3F) != kRpcState) return context.Fail(sense::kInvalidFieldInCdb);
    const VirtualDriveModel& model = drive.Model();
    std::array<std::uint8_t, 8> answer{};
    StoreBE16(&answer[0], 6);
    const std::uint8_t typeCode = model.region ? 1 : 0; // region set, or none yet
    answer[4] = static_cast<std::uint8_t>(typeCode << 6 | 4 << 3 | (model.regionChangesLeft & 7));
    answer[5] = model.region ? static_cast<std::uint8_t>(~(1u << (model.region - 1))) : 0xFF;
    answer[6] = 0x01; // RPC phase II
    context.Reply(answer, context.CdbBE16(8));
}

constexpr std::array kSpeedCommands{
    CommandEntry{mmc::kReportKey, CommandGate::NoMedium, &ReportKey},
    CommandEntry{mmc::kGetPerformance, CommandGate::NoMedium, &GetPerformance},
    CommandEntry{mmc::kSetStreaming, CommandGate::NoMedium, &SetStreaming},
    CommandEntry{mmc::kSetCdSpeed, CommandGate::NoMedium, &SetCdSpeed},
};

} // namespace

std::span<const CommandEntry> SpeedCommands() {
    return kSpeedCommands;
}

} // namespace pelvor::platform
