// Formatting or blanking a medium before writing, and finalizing it after, through the
// engine's long operations and finalizer; their events are relayed as the engine's.
#include "drives/device/abstract_device.h"
#include "drives/device/device_wait_services.h"
#include "drives/writing/write_engine.h"
#include "platform/mmc_profiles.h"

namespace pelvor {
namespace {

constexpr std::uint8_t kSessionEmpty = 0, kSessionComplete = 3;
// Five minutes, in milliseconds.
constexpr std::uint32_t kBdReFormatTimeOutMs = 300000;

} // namespace

// Returns its argument so that a caller can report the outcome and return it in one statement.
// Paths that start no operation come through here too, so OnFormatDone can fire without
// OnFormatStart.
bool TWriteEngine::FormatDone(bool success) {
    if (OnFormatDone) OnFormatDone(*this, success);
    return success;
}

// Runs a synchronous long operation with the engine's format events; its answer is the
// operation's success.
bool TWriteEngine::RunFormat(TLongOp& operation, const std::function<bool()>& start) {
    operation.OnStart = [this](TLongOp&) {
        if (OnFormatStart) OnFormatStart(*this);
    };
    operation.OnProgress = [this](TLongOp&, TDateTime elapsed, TDateTime remaining,
                                  std::uint16_t progress) {
        if (OnFormatProgress) OnFormatProgress(*this, elapsed, remaining, progress);
    };
    bool completed = false;
    // Captures the local flag by reference, so this handler must be removed before RunFormat
    // returns; the other two capture only the engine and may stay.
    operation.OnCompleted = [this, &completed](TLongOp& done) {
        completed = true;
        FormatDone(done.Success());
    };
    operation.SetSynchronous(true);
    const bool started = start();
    const bool success = started && operation.Success();
    operation.OnCompleted = nullptr;
    // An operation that ended without calling OnCompleted, such as one whose start was refused, is
    // reported here, so the listener still hears an end and hears it once.
    if (!completed) FormatDone(success);
    return success;
}

// The write parameters page must be accepted first, or nothing is formatted. The answer of the
// speed setting is ignored, so a refused speed doesn't stop the format.
bool TWriteEngine::FormatHdBurnCd() {
    if (!SetUpHdBurnPage(FMultisession ? 3 : 1)) return FormatDone(false);
    ApplyCdSpeedSetting();
    FFormatDisc->SetHdBurn(true);
    FFormatDisc->SetQuickOp(true);
    return RunFormat(*FFormatDisc, [this] { return FFormatDisc->StartFormat(FLastProfile); });
}

bool TWriteEngine::FormatBdRe(bool QuickOp) {
    // The HD-BURN path sets this flag on the same FFormatDisc object, so it has to be cleared
    // here.
    FFormatDisc->SetHdBurn(false);
    FFormatDisc->SetQuickOp(QuickOp);
    FFormatDisc->SetCompletionTimeOutMs(kBdReFormatTimeOutMs);
    return RunFormat(*FFormatDisc, [this] { return FFormatDisc->StartFormat(mmc::kBdRe); });
}

bool TWriteEngine::LastSessionEmptyOrComplete() const {
    return FLastSessionStatus == kSessionEmpty || FLastSessionStatus == kSessionComplete;
}

// Media that match no branch count as success: a DVD-RW with last session status 1 is left
// untouched and true is returned. Without a device the answer is false and no event fires.
bool TWriteEngine::Format(bool QuickOp) {
    if (!FDev) return false;
    const std::uint16_t profile = GetProfile();
    if (ProfileIsOneOf(profile, {mmc::kCdR, mmc::kCdRw}) && FHdBurn && FSessionCount == 1)
        return FormatHdBurnCd();
    if (ProfileIsOneOf(profile, {mmc::kDvdMinusRwRestricted, mmc::kDvdMinusRwSequential}) &&
        LastSessionEmptyOrComplete()) {
        FBlankMedia->SetQuickOp(QuickOp);
        return RunFormat(*FBlankMedia, [this] { return FBlankMedia->StartBlank(); });
    }
    if (profile == mmc::kDvdPlusRw) {
        FBlankPlusMedia->SetQuickOp(QuickOp);
        const bool blanked =
            RunFormat(*FBlankPlusMedia, [this] { return FBlankPlusMedia->StartBlank(); });
        // RunFormat has already fired OnFormatDone, so its handler runs before this pause. The
        // readiness answer is dropped; the result stays that of the blanking.
        FDev->Wait().SleepMs(500);
        FDev->Ready(5);
        return blanked;
    }
    if (profile == mmc::kBdRe && FDiscStatus == 0 && LastSessionEmptyOrComplete())
        return FormatBdRe(QuickOp);
    return FormatDone(true);
}

// Differs from the overload with QuickOp: DVD-RW is never blanked, and DVD+RW is formatted through
// FFormatDisc, only when its last session is empty or complete.
bool TWriteEngine::Format() {
    if (!FDev) return false;
    const std::uint16_t profile = GetProfile();
    if (ProfileIsOneOf(profile, {mmc::kCdR, mmc::kCdRw}) && FHdBurn && FSessionCount == 1)
        return FormatHdBurnCd();
    if (profile == mmc::kDvdPlusRw && LastSessionEmptyOrComplete()) {
        FFormatDisc->SetHdBurn(false);
        FFormatDisc->SetQuickOp(true);
        return RunFormat(*FFormatDisc,
                         [this] { return FFormatDisc->StartFormat(mmc::kDvdPlusRw); });
    }
    if (profile == mmc::kBdRe && FDiscStatus == 0 && LastSessionEmptyOrComplete())
        return FormatBdRe(true);
    return FormatDone(true);
}

bool TWriteEngine::Finalize() {
    if (!FDev) return false;
    // Depends on the method the last set-up chose: WRM_TAO gives true, WRM_UNKNOWN gives false.
    FFinalize->SetTaoWritingMode(FWriteMethod == WRM_DVDRPACKET || FWriteMethod == WRM_TAO ||
                                 FWriteMethod == WRM_HDDVD);
    FFinalize->SetMediaProfile(FLastProfile);
    FFinalize->SetMultisession(FMultisession);
    FFinalize->OnStart = [this](TMediaFinalizer&) {
        if (OnFinalizeStart) OnFinalizeStart(*this);
    };
    FFinalize->OnProgress = [this](TMediaFinalizer&, TDateTime elapsed, TDateTime remaining,
                                   std::uint16_t progress) {
        if (OnFinalizeProgress) OnFinalizeProgress(*this, elapsed, remaining, progress);
    };
    // Success arrives here, separately from the return value, which only tells whether finalizing
    // started.
    FFinalize->OnCompleted = [this](TMediaFinalizer& finalizer) {
        if (OnFinalizeDone) OnFinalizeDone(*this, finalizer.Success());
    };
    return FFinalize->StartFinalize();
}

} // namespace pelvor
