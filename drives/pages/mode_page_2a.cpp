/*
 * Reads write speeds and rotation controls from the page's descriptors and lists the CD speeds the
 * drive offers. Where the page carries no descriptors, the list is found by trial: each factor is
 * set in the drive, the page is read again and the speed it reports is compared. Listing can
 * therefore change both the drive's speed and the page buffer.
 */
#include "drives/pages/mode_page_2a.h"

#include <array>

#include "drives/device/abstract_device.h"
#include "drives/device/drive_speed.h"
#include "platform/mmc_opcodes.h"

namespace pelvor {

TModePage2A::TModePage2A(TAbstractDevice* ADev) : TAbstractModePage(ADev) {
    FPageNum = 0x2A;
}

// Descriptors start at byte 32 and take 4 bytes each, with the speed in the last two: Index 2
// reads bytes 42 and 43.
std::uint16_t TModePage2A::GetWrite_Speeds(std::size_t Index) const {
    return Index < Number_Of_Write_Speeds() ? Word(34 + 4 * Index) : 0;
}

std::uint8_t TModePage2A::GetRotations_controls(std::size_t Index) const {
    return Index < Number_Of_Write_Speeds() ? Byte(33 + 4 * Index) & 0x03 : 0;
}

bool TModePage2A::SetCdWriteSpeed(std::uint16_t kBps) {
    // FF FF in bytes 2 and 3 asks for the highest read speed. The write speed follows high byte
    // first, so 2822 kB/s goes out as 0B 06.
    std::array<std::uint8_t, 12> cdb{mmc::kSetCdSpeed, 0, 0xFF, 0xFF};
    cdb[4] = static_cast<std::uint8_t>(kBps >> 8);
    cdb[5] = static_cast<std::uint8_t>(kBps);
    return FDev->FastSendCommand(cdb, 360000, false, nullptr, 0);
}

void TModePage2A::Allowed_Write_speeds_list(std::vector<std::string>& S) {
    S.clear();
    if (Maximum_Write_Speed_Obsolete() == 0) return;
    const std::size_t count = Number_Of_Write_Speeds();
    if (count > 0) {
        for (std::size_t i = 0; i < count; ++i)
            S.push_back(std::to_string(KBpsToSpeedFactor(GetWrite_Speeds(i), kCdSpeed1x)) + "x");
        return;
    }
    const std::int32_t fastest = KBpsToSpeedFactor(Maximum_Write_Speed_Obsolete(), kCdSpeed1x);
    for (std::int32_t factor = 1; factor <= fastest; ++factor) {
        SetCdWriteSpeed(SpeedFactorToKBps(factor, kCdSpeed1x));
        ReadPage();
        // A drive may settle on another speed than the one requested, so a factor is listed just
        // when the page reports it back.
        if (KBpsToSpeedFactor(Current_Write_speed(), kCdSpeed1x) == factor)
            S.insert(S.begin(), std::to_string(factor) + "x");
    }
}

std::string TModePage2A::Allowed_Write_speeds() {
    // MAX stands for an unstated maximum; the text is empty instead when the trial confirms no
    // factor.
    if (Maximum_Write_Speed_Obsolete() == 0) return "MAX";
    std::vector<std::string> speeds;
    Allowed_Write_speeds_list(speeds);
    std::string text;
    for (const std::string& speed : speeds) {
        if (!text.empty()) text += ",";
        text += speed.substr(0, speed.size() - 1); // the factors alone
    }
    return text;
}

} // namespace pelvor
