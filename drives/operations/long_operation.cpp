/*
 * Carries the common life of a timed drive operation. A derived class calls Estimate and DoStart,
 * Tick then calls its Poll once the poll start has come, and DoComplete fixes the result and tells
 * the owner. Estimate also builds the uid under which Record stores the duration, so it has to
 * come before Record. Times are kept in milliseconds and become days only for the events and the
 * registry.
 */
#include "drives/operations/long_operation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "drives/device/abstract_device.h"
#include "drives/device/device_wait_services.h"
#include "drives/pages/mode_page_2a.h"
#include "drives/pages/profile_list.h"
#include "drives/transport/abstract_aspi.h"
#include "platform/registry.h"

namespace pelvor {
namespace {

// Used when the drive reports no write speed; it must not be 0, because Estimate divides by it.
constexpr std::uint16_t kUnknownWriteSpeed = 706;

std::string DurationKey(const std::string& opName) {
    return "Software\\Zel\\" + (opName.empty() ? std::string("LongOps") : opName);
}

// The longest duration seen for the uid, in milliseconds; stored as a date-time span.
std::optional<double> StoredDurationMs(const std::string& opName, const std::string& uid) {
    platform::TRegistry registry;
    if (!registry.OpenKeyReadOnly(DurationKey(opName))) return std::nullopt;
    const auto bytes = registry.ReadBinary(uid);
    registry.CloseKey();
    // A missing value, one of the wrong size, and a number that is not finite or not above zero
    // all count as nothing stored, so a damaged entry cannot spoil the estimate.
    if (!bytes || bytes->size() != sizeof(double)) return std::nullopt;
    double days = 0;
    std::memcpy(&days, bytes->data(), sizeof days);
    if (!std::isfinite(days) || days <= 0) return std::nullopt;
    return days * kMsPerDay;
}

void StoreDurationMs(const std::string& opName, const std::string& uid, double ms) {
    const std::optional<double> stored = StoredDurationMs(opName, uid);
    // Only a longer run replaces the stored one: after 80 s, a run of 60 s changes nothing, so
    // stored estimates never shrink.
    if (stored && *stored >= ms) return;
    platform::TRegistry registry;
    if (!registry.OpenKey(DurationKey(opName), true)) return;
    const double days = ms / kMsPerDay;
    std::vector<std::uint8_t> bytes(sizeof days);
    std::memcpy(bytes.data(), &days, sizeof days);
    registry.WriteBinary(uid, std::move(bytes));
    registry.CloseKey();
}

std::string Underscored(std::string text) {
    std::replace(text.begin(), text.end(), ' ', '_');
    return text;
}

} // namespace

TLongOp::TLongOp(TAbstractDevice* aDevice, TAbstractAspi* aAspi, std::string opName,
                 float normalWork, std::uint32_t timerIntervalMs)
    : FNormalOpDefaultTime(normalWork), FInternalAspi(aAspi), FDevice(aDevice),
      FTimerIntervalMs(timerIntervalMs), FOpName(std::move(opName)) {}

TLongOp::~TLongOp() = default;

TAbstractDevice* TLongOp::Device() const {
    // Asked anew on each call, so a change of the connector's selection takes effect at once. The
    // answer can be null, and callers test for that.
    return FInternalAspi ? FInternalAspi->GetSelectedDevice() : FDevice;
}

void TLongOp::SetDevice(TAbstractDevice* device) {
    FDevice = device;
    // Device prefers the connector, so the new drive would be ignored if the connector were kept.
    FInternalAspi = nullptr;
}

IDeviceWaitServices& TLongOp::Clock() const {
    TAbstractDevice* device = Device();
    return device ? device->Wait() : SystemWaitServices();
}

std::uint64_t TLongOp::NowMs() const {
    return Clock().NowMs();
}

std::uint64_t TLongOp::ElapsedMs() {
    if (FInProgress) FElapsedMs = NowMs() - FStartMs;
    return FElapsedMs;
}

TDateTime TLongOp::Elapsed() {
    return static_cast<double>(ElapsedMs()) / kMsPerDay;
}

bool TLongOp::IsTimedOut() {
    // An operation that was never started also answers true here, since FSuccess begins as false.
    if (!FInProgress) return !FSuccess;
    return NowMs() - FStartMs > FCompletionTimeOutMs;
}

void TLongOp::Tick() {
    if (FTimerEnabled && FInProgress && NowMs() >= FPollStartMs) Poll();
}

bool TLongOp::Stalled() {
    // Counts from the last advance, not from the start as IsTimedOut does. Only ReportProgress
    // moves that time on, so without drive progress both run out together.
    return FInProgress && NowMs() - FLastAdvanceMs > FCompletionTimeOutMs;
}

void TLongOp::DoStart() {
    FSuccess = false;
    FInProgress = true;
    FErrorText.clear();
    FStartMs = NowMs();
    FLastDriveProgress.reset();
    FLastAdvanceMs = FStartMs;
    FElapsedMs = 0;
    // Holds polling back for the whole time-out until the starter calls SetPollDelay.
    FPollStartMs = FStartMs + FCompletionTimeOutMs;
    if (OnStart) OnStart(*this);
    // Enabled after OnStart, so a Tick from inside that handler does not poll yet.
    FTimerEnabled = true;
}

void TLongOp::SetPollDelay(std::uint32_t delayMs) {
    FPollStartMs = NowMs() + delayMs;
}

void TLongOp::DoComplete(bool success) {
    // Switched off first, so that a Tick from one of the handlers below cannot poll an operation
    // that is ending.
    FTimerEnabled = false;
    // Taken while FInProgress is still set; afterwards ElapsedMs keeps answering this last value.
    const std::uint64_t elapsed = ElapsedMs();
    RaiseProgress(elapsed, 0, 65535);
    FInProgress = false;
    FSuccess = success;
    TAbstractDevice* device = Device();
    // A text the operation has set itself wins over the drive's sense details, which fill in only
    // when it is empty.
    FErrorText = success ? FOpName + " completed successfully"
                         : (FErrorText.empty() && device ? device->GetSenseDetails() : FErrorText);
    if (OnCompleted) OnCompleted(*this);
}

bool TLongOp::Refused() {
    DoComplete(false);
    return false;
}

bool TLongOp::WaitCompletion() {
    if (!FSynchronous) return true;
    IDeviceWaitServices& clock = Clock();
    while (FInProgress) {
        // A false answer ends only the wait: the operation stays in progress and is not completed.
        if (!clock.ProcessMessage()) return false;
        clock.SleepMs(FTimerIntervalMs);
        Tick();
    }
    return true;
}

void TLongOp::Estimate() {
    TAbstractDevice* device = Device();
    FWriteSpeed = kUnknownWriteSpeed;
    FUid.clear();
    if (device) {
        FUid = Underscored(device->VendorID() + device->ProductID() + device->ProductRev());
        TProfileList profiles(device);
        profiles.SetRetryMax(0);
        if (profiles.ReadPage()) FUid += "_" + std::string(ProfileName(profiles.CurrentProfile()));
        TModePage2A capabilities(device);
        if (capabilities.ReadPage()) {
            std::uint16_t speed = capabilities.Current_Write_speed();
            if (speed == 0) speed = capabilities.Maximum_Write_Speed_Obsolete();
            if (speed != 0) FWriteSpeed = speed;
        }
    }
    // Quick and full runs need separate entries: as the longest duration is kept, one full erase
    // would otherwise set the estimate of every quick one.
    if (FQuickOp) FUid += "_Q";
    FUid += "_" + std::to_string(FWriteSpeed);
    const auto stored = StoredDurationMs(FOpName, FUid);
    const float work = FQuickOp ? FQuickOpDefaultTime : FNormalOpDefaultTime;
    // With nothing stored, a quick run at speed 706 is expected to take 31680 / 706, about 44.9
    // seconds.
    FEstimatedMs = stored ? *stored : work / FWriteSpeed * 1000.0;
}

void TLongOp::Record() {
    // Works before or after DoComplete, because ElapsedMs holds its last value.
    FEstimatedMs = static_cast<double>(ElapsedMs());
    StoreDurationMs(FOpName, FUid, FEstimatedMs);
}

bool TLongOp::SenseIs(std::uint8_t key, std::uint8_t asc,
                      std::initializer_list<std::uint8_t> ascqs) const {
    const TAbstractDevice* device = Device();
    return device && device->SenseKey() == key && device->Asc() == asc &&
           std::find(ascqs.begin(), ascqs.end(), device->AscQ()) != ascqs.end();
}

void TLongOp::RaiseProgress(std::uint64_t elapsedMs, double remainingMs, std::uint16_t progress) {
    if (OnProgress)
        OnProgress(*this, static_cast<double>(elapsedMs) / kMsPerDay,
                   std::max(remainingMs, 0.0) / kMsPerDay, progress);
}

void TLongOp::ReportProgress() {
    const std::uint64_t elapsed = ElapsedMs();
    const TAbstractDevice* device = Device();
    const auto sense = device ? device->LastSense() : std::span<const std::uint8_t>();
    // Bytes 15 to 17 of fixed-format sense data: the top bit of byte 15 says that the progress in
    // the next two, high byte first, is valid. With 0x4000 after 30 s, about 90 s remain.
    if (sense.size() >= 18 && (sense[15] & 0x80)) {
        const std::uint16_t progress = static_cast<std::uint16_t>(sense[16] << 8 | sense[17]);
        // Compared with the previous report, not the highest one, so a rise after a fall also
        // counts as an advance and puts off Stalled.
        if (!FLastDriveProgress || progress > *FLastDriveProgress) FLastAdvanceMs = NowMs();
        FLastDriveProgress = progress;
        // Nothing done yet tells nothing about what is left.
        const double remaining =
            progress ? static_cast<double>(elapsed) * 65535.0 / progress - elapsed : FEstimatedMs;
        return RaiseProgress(elapsed, remaining, progress);
    }
    ReportEstimatedProgress();
}

void TLongOp::ReportEstimatedProgress() {
    const std::uint64_t elapsed = ElapsedMs();
    // The estimate grows by whole minutes while the operation outlasts it.
    if (FEstimatedMs <= 0) FEstimatedMs = 60000;
    // At 130 s an estimate of 60 s has grown to 180 s, which leaves 50 s and a progress of 47331.
    // The reported progress drops back each time the estimate grows.
    while (static_cast<double>(elapsed) > FEstimatedMs)
        FEstimatedMs += 60000;
    const double progress = std::round(static_cast<double>(elapsed) * 65535.0 / FEstimatedMs);
    RaiseProgress(elapsed, FEstimatedMs - static_cast<double>(elapsed),
                  static_cast<std::uint16_t>(std::clamp(progress, 0.0, 65535.0)));
}

} // namespace pelvor
