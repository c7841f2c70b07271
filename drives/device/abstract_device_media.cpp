// The device operations built on the configuration and disc-structure answers.
#include <array>
#include <vector>

#include "drives/device/abstract_device.h"
#include "drives/pages/profile_list.h"
#include "foundation/byte_order.h"
#include "platform/mmc_opcodes.h"

namespace pelvor {
namespace {

constexpr std::uint8_t kDvdCopyrightFormat = 0x01;
constexpr std::uint8_t kBdProtectionFormat = 0x83;
constexpr std::uint8_t kBdProtected = 0x10;
constexpr std::uint8_t kUnknownProtection = 0xFF;
constexpr std::uint16_t kProtectionAnswerLength = 32772;
constexpr std::uint32_t kStructureTimeoutMs = 120000;

bool KnownDvdProtection(std::uint8_t type) {
    return type <= 3 || type == 0x10;
}

} // namespace

std::uint16_t TAbstractDevice::CurrentProfile() {
    TProfileList profiles(this);
    // A failed read gives 0, so callers cannot tell it from a drive that itself reports profile 0.
    return profiles.ReadPage() ? profiles.CurrentProfile() : 0;
}

bool TAbstractDevice::MediaProtectionStatus(std::uint8_t& protection, std::uint8_t& regionInfo) {
    protection = 0;
    regionInfo = 0;
    if (!Ready(0)) return false;
    TProfileList profiles(this);
    // Success with both outputs left at 0 covers a medium that is neither DVD nor BD and also a
    // profile list that cannot be read; false is left to a drive that is not ready and to a failed
    // structure command.
    if (!profiles.ReadPage() || !(profiles.BdType() || profiles.DvdType())) return true;

    std::vector<std::uint8_t> answer(kProtectionAnswerLength, 0);
    std::array<std::uint8_t, 12> cdb{mmc::kReadDiscStructure};
    cdb[7] = profiles.BdType() ? kBdProtectionFormat : kDvdCopyrightFormat;
    StoreBE16(&cdb[8], kProtectionAnswerLength);
    if (!FastSendCommand(cdb, kStructureTimeoutMs, false, answer.data(),
                         static_cast<std::uint32_t>(answer.size())))
        return false;
    // For a BD the success of the command is itself the answer: its bytes are not looked at and
    // regionInfo stays 0.
    if (profiles.BdType()) {
        protection = kBdProtected;
        return true;
    }
    // The structure follows a 4-byte header. Type 02h is passed on as it is, while 05h becomes
    // FFh.
    protection = KnownDvdProtection(answer[4]) ? answer[4] : kUnknownProtection;
    regionInfo = answer[5];
    return true;
}

} // namespace pelvor
