// Setting the write speed: SET CD SPEED for CD media, SET STREAMING (falling back to SET CD
// SPEED) for the others, and the log line that compares what was asked with what the
// drive now reports.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "drives/device/abstract_device.h"
#include "drives/device/drive_speed.h"
#include "drives/device/speed_factors.h"
#include "drives/pages/get_performance.h"
#include "drives/pages/mode_page_2a.h"
#include "drives/pages/set_streaming.h"
#include "drives/writing/write_engine.h"
#include "foundation/byte_order.h"
#include "platform/mmc_opcodes.h"

namespace pelvor {
namespace {

constexpr std::uint16_t kMaxSpeed = 0xFFFF; // the drive's fastest
constexpr std::uint32_t kWriteSpeedTimeOutMs = 360000;
constexpr std::uint16_t kMaxDescriptors = 50;
// A factor of 8 on a reference rate of 1000 asks for 8400. The margin goes only on speeds the user
// chose; the drive's own figures are asked as they were read.
constexpr float kSpeedMargin = 1.05f; // asked a little above the nominal rate

// The older field answers only when the newer one holds 0. With both at 0 the result is 0, which
// ApplyDVDSpeedSetting takes as no reading.
std::uint16_t CurrentWriteSpeed(const TModePage2A& capabilities) {
    const std::uint16_t current = capabilities.Current_Write_speed();
    return current != 0 ? current : capabilities.Current_Write_speed_Obsolete();
}

// The write speeds the drive offers for the medium, fastest first as it lists them.
std::vector<std::uint16_t> WriteSpeeds(TAbstractDevice* device) {
    TWriteSpeedPerformance performance(device);
    performance.SetMaxNumberOfDescriptors(kMaxDescriptors);
    std::vector<std::uint16_t> speeds;
    // An unreadable page gives the same empty list as a medium without descriptors, and both
    // callers then rely on the figure from mode page 2A.
    if (!performance.ReadPage()) return speeds;
    for (std::int32_t i = 0; i < performance.AvailableDescriptorCount(); ++i) {
        const std::int32_t speed = performance.GetWriteSpeed(static_cast<std::size_t>(i));
        // Clamped before the narrowing cast: a speed of 70000 would otherwise wrap to 4464, and
        // becomes kMaxSpeed instead.
        speeds.push_back(static_cast<std::uint16_t>(std::clamp<std::int32_t>(speed, 0, kMaxSpeed)));
    }
    return speeds;
}

std::uint16_t AskedSpeed(float factor, float oneX) {
    const long asked = std::lround(oneX * factor * kSpeedMargin);
    return static_cast<std::uint16_t>(std::clamp<long>(asked, 0, kMaxSpeed));
}

// The log line comparing the speed asked with the one the drive reports; CD speeds are
// whole factors, the others have a decimal.
struct SpeedTexts {
    // The placeholders must suit what the factor callback returns, an integer for %d and a double
    // for %.1f, and `neither` takes the asked speed before the effective one.
    std::string_view bothMax, maxEffective, maxAsked, neither;
};
constexpr SpeedTexts kCdSpeedTexts{
    "Max Writing speed requested and effective", "Writing speed requested x%d, Max effective",
    "Max Writing speed requested, effective %d", "Writing speed requested x%d, effective x%d"};
constexpr SpeedTexts kOtherSpeedTexts{"Max Writing speed requested and effective",
                                      "Writing speed requested x%.1f, Max effective",
                                      "Max Writing speed requested, effective %.1f",
                                      "Writing speed requested x%.1f, effective x%.1f"};

void LogSpeedOutcome(TWriteEngine& engine, const SpeedTexts& texts, std::uint16_t asked,
                     std::uint16_t effective,
                     const std::function<FormatArg(std::uint16_t)>& factor) {
    // This test has to come first: with both speeds at kMaxSpeed the single tests below would
    // match too and log a factor worked out from 0xFFFF.
    if (effective == kMaxSpeed && asked == kMaxSpeed) return engine.DoLog(LK_INFO, texts.bothMax);
    if (effective == kMaxSpeed) {
        const FormatArg args[] = {factor(asked)};
        return engine.DoLog(LK_INFO, texts.maxEffective, args);
    }
    if (asked == kMaxSpeed) {
        const FormatArg args[] = {factor(effective)};
        return engine.DoLog(LK_INFO, texts.maxAsked, args);
    }
    const FormatArg args[] = {factor(asked), factor(effective)};
    engine.DoLog(LK_INFO, texts.neither, args);
}

} // namespace

// Sends the same write speed up to four times, first with the caller's read speed and then with
// the maximum one, each with rotation 0 before 1, and stops at the first command that succeeds.
bool TWriteEngine::MMCSetWriteSpeed(std::uint16_t Ws, std::uint16_t Rs) {
    struct Attempt {
        std::uint16_t read;
        std::uint8_t rotation;
    };
    const std::array kAttempts{Attempt{Rs, 0}, Attempt{Rs, 1}, Attempt{kMaxSpeed, 0},
                               Attempt{kMaxSpeed, 1}};
    for (const Attempt& attempt : kAttempts) {
        std::array<std::uint8_t, 12> cdb{mmc::kSetCdSpeed, attempt.rotation};
        // Bytes 2 and 3 carry the read speed and bytes 4 and 5 the write speed, high byte first;
        // the rest stay zero from the initialiser.
        StoreBE16(&cdb[2], attempt.read);
        StoreBE16(&cdb[4], Ws);
        if (SendCommand(cdb, kWriteSpeedTimeOutMs, false, nullptr, 0)) return true;
    }
    return false;
}

bool TWriteEngine::ApplyCdSpeedSetting() {
    if (!FDev) return false;
    // Cleared first so that a failed page read does not leave the speed of an earlier call behind.
    FCurWs = 0;
    TModePage2A capabilities(FDev);
    std::uint16_t readSpeed = 0, pageMaxWrite = 0;
    if (capabilities.ReadPage(FSenseData)) {
        readSpeed = capabilities.ComputedMaxReadSpeed();
        pageMaxWrite = capabilities.ComputedMaxWriteSpeed();
        FCurWs = CurrentWriteSpeed(capabilities);
    }
    std::uint16_t asked = pageMaxWrite;
    // Entries at kMaxSpeed are skipped so that they cannot displace a real figure: a page maximum
    // of 4000 and a list of 65535, 7000 and 3500 give 7000.
    for (const std::uint16_t speed : WriteSpeeds(FDev))
        if (speed < kMaxSpeed) asked = std::max(asked, speed);
    if (FUserFloatSpeed > 0)
        asked = AskedSpeed(FUserFloatSpeed, FReferenceSpeed > 0 ? FReferenceSpeed : kCdSpeed1x);

    if (!MMCSetWriteSpeed(asked, readSpeed)) {
        DoLog(LK_WARNING, "Writing speed has not been set.");
        return false;
    }
    // Success of the command does not tell which speed the drive settled on, so the page is read
    // again for the log line.
    if (capabilities.ReadPage(FSenseData)) FCurWs = CurrentWriteSpeed(capabilities);
    LogSpeedOutcome(*this, kCdSpeedTexts, asked, static_cast<std::uint16_t>(FCurWs),
                    [](std::uint16_t kBps) {
                        return FormatArg(std::int64_t{KBpsToSpeedFactor(kBps, kCdSpeed1x)});
                    });
    return true;
}

// An EndLba of 0 or less makes the method find the end itself. It returns false only without a
// device or when SET STREAMING and the SET CD SPEED fallback both fail.
bool TWriteEngine::ApplyDVDSpeedSetting(std::int32_t EndLba) {
    if (!FDev) return false;
    TModePage2A capabilities(FDev);
    const bool capabilitiesRead = capabilities.ReadPage(FSenseData);
    const std::uint16_t readSpeed = capabilitiesRead ? capabilities.ComputedMaxReadSpeed() : 0;
    const std::vector<std::uint16_t> speeds = WriteSpeeds(FDev);
    std::uint16_t fastest = capabilitiesRead ? capabilities.ComputedMaxWriteSpeed() : 0;
    // Unlike the CD path, which takes the larger of the two, a list that is not empty replaces the
    // page figure.
    if (!speeds.empty()) fastest = *std::max_element(speeds.begin(), speeds.end());

    const std::int32_t writeEnd = FFirstSectorIndex + FBlockCount;
    if (EndLba <= 0) {
        TGetPerformance performance(FDev);
        performance.SetDataType(0x10);
        performance.SetStartingLba(0);
        // The range is stretched to cover this write: a descriptor ending at 1000 and a write
        // ending at 1500 give 1500.
        if (performance.ReadPage() && performance.DescriptorCount() > 0)
            EndLba = std::max(performance.GetEndLba(0), writeEnd);
    }
    if (EndLba <= 0) EndLba = writeEnd;

    std::uint16_t asked = fastest;
    if (FUserFloatSpeed > 0)
        asked =
            AskedSpeed(FUserFloatSpeed,
                       FReferenceSpeed > 0 ? FReferenceSpeed : MediaTypeRefSpeed(FLastMediaType));

    bool set = false;
    for (const std::uint8_t wrc : {0, 1}) {
        TSetStreaming streaming(FDev);
        streaming.ClearPage();
        streaming.SetWRC(wrc);
        streaming.SetStartLba(0);
        streaming.SetEndLba(EndLba);
        streaming.SetReadSize(readSpeed);
        // Size and time together form a rate: a size of 5540 with a time of 1000 means 5540
        // kilobytes in 1000 milliseconds.
        streaming.SetReadTime(1000);
        streaming.SetWriteSize(asked);
        streaming.SetWriteTime(1000);
        FLastCmd = mmc::kSetStreaming;
        if ((set = streaming.WritePage(FSenseData))) break;
    }
    if (!set && !MMCSetWriteSpeed(asked, readSpeed)) {
        DoLog(LK_WARNING, "Writing speed has not been set.");
        return false;
    }

    // kMaxSpeed stands for an unknown speed until the page yields one that is not zero.
    std::uint16_t current = kMaxSpeed;
    if (capabilities.ReadPage(FSenseData) && CurrentWriteSpeed(capabilities) != 0)
        current = CurrentWriteSpeed(capabilities);
    if (current == kMaxSpeed && !speeds.empty() && speeds.front() < current)
        current = speeds.front();
    FCurWs = std::max(current, fastest);

    LogSpeedOutcome(*this, kOtherSpeedTexts, asked, static_cast<std::uint16_t>(FCurWs),
                    [this](std::uint16_t kBps) {
                        return FormatArg(static_cast<double>(SpeedFactor(FLastMediaType, kBps)));
                    });
    return true;
}

} // namespace pelvor
