/*
 * Runs the closing steps of a written disc as a chain of long operations and merges their separate
 * progress into one. StartFinalize derives the chain from the profile and the two mode flags and
 * starts its first step; Tick then drives the current operation, whose completion callback starts
 * the next. FOpNum is the position in the chain, and FStep the progress earned by finished steps.
 * Profile and modes must be set before StartFinalize, and FSuccess stays true just as long as no
 * step has failed.
 */
#include "drives/operations/media_finalizer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

#include "drives/device/abstract_device.h"
#include "drives/device/device_wait_services.h"
#include "drives/media/media_profiles.h"
#include "drives/transport/abstract_aspi.h"
#include "foundation/format.h"

namespace pelvor {

TMediaFinalizer::TMediaFinalizer() : TMediaFinalizer(nullptr, nullptr) {}
TMediaFinalizer::TMediaFinalizer(TAbstractDevice* aDevice) : TMediaFinalizer(aDevice, nullptr) {}
TMediaFinalizer::TMediaFinalizer(TAbstractAspi* aAspi) : TMediaFinalizer(nullptr, aAspi) {}

// The four operations live as long as the finalizer, and their callbacks capture its address, so
// the object must stay where it was built.
TMediaFinalizer::TMediaFinalizer(TAbstractDevice* aDevice, TAbstractAspi* aAspi)
    : FDev(aDevice), FAspi(aAspi) {
    if (aAspi) {
        FSyncCache = std::make_unique<TSynchronizeCache>(aAspi);
        FCloseTrack = std::make_unique<TCloseTrack>(aAspi);
        FCloseSession = std::make_unique<TCloseSession>(aAspi);
        FCloseMedia = std::make_unique<TCloseDisc>(aAspi);
    } else {
        FSyncCache = std::make_unique<TSynchronizeCache>(aDevice);
        FCloseTrack = std::make_unique<TCloseTrack>(aDevice);
        FCloseSession = std::make_unique<TCloseSession>(aDevice);
        FCloseMedia = std::make_unique<TCloseDisc>(aDevice);
    }
    const std::pair<TLongOp*, const char*> starts[] = {{FSyncCache.get(), "Flushing device cache"},
                                                       {FCloseTrack.get(), "Closing track"},
                                                       {FCloseSession.get(), "Closing session"},
                                                       {FCloseMedia.get(), "Closing disc"}};
    for (const auto& [op, text] : starts) {
        // Tick drives the steps, so starting one must not block until it ends.
        op->SetSynchronous(false);
        op->OnStart = [this, text = std::string(text)](TLongOp&) { AddReport(text); };
        op->OnProgress = [this](TLongOp&, TDateTime, TDateTime, std::uint16_t progress) {
            StepProgress(progress);
        };
        op->OnCompleted = [this](TLongOp& step) { StepCompleted(step); };
    }
}

TMediaFinalizer::~TMediaFinalizer() = default;

// A device set directly wins over the one selected in FAspi, which is looked up anew on each call.
TAbstractDevice* TMediaFinalizer::Device() const {
    if (FDev) return FDev;
    return FAspi ? FAspi->GetSelectedDevice() : nullptr;
}

void TMediaFinalizer::SetDevice(TAbstractDevice* device) {
    if (!FInProgress) FDev = device;
}
void TMediaFinalizer::SetMultisession(bool value) {
    if (!FInProgress) FMultisession = value;
}
void TMediaFinalizer::SetMediaProfile(std::uint16_t value) {
    if (!FInProgress) FMediaProfile = value;
}
void TMediaFinalizer::SetTaoWritingMode(bool value) {
    if (!FInProgress) FTaoWritingMode = value;
}

std::uint64_t TMediaFinalizer::NowMs() const {
    TAbstractDevice* device = Device();
    return device ? device->Wait().NowMs() : SystemWaitServices().NowMs();
}

void TMediaFinalizer::AddReport(const std::string& message) {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    // The hour is padded with a blank, minutes and seconds with a zero, so times line up: five
    // past nine and 7 seconds gives " 9:05:07".
    const std::string time =
        SafeFormat("%2d%s%.2d%s%.2d", local.tm_hour, ":", local.tm_min, ":", local.tm_sec);
    FReport.push_back(SafeFormat("FINALISATION [%s]: %s", time, message));
}

// Maps profile and flags to steps, with the flush first. A CD-R with FTaoWritingMode and
// FMultisession set gets flush, track and session; with neither set, flush and disc. An unlisted
// profile gives an empty chain, which StartFinalize treats as a failure.
std::vector<TMediaFinalizer::Step> TMediaFinalizer::Chain() const {
    using S = Step;
    const std::uint16_t p = FMediaProfile;
    const bool ms = FMultisession;
    const std::vector<S> trackSessionDisc =
        ms ? std::vector<S>{S::Flush, S::CloseTrack, S::CloseSession}
           : std::vector<S>{S::Flush, S::CloseTrack, S::CloseSession, S::CloseDisc};
    const std::vector<S> sessionOrDisc =
        ms ? std::vector<S>{S::Flush, S::CloseSession} : std::vector<S>{S::Flush, S::CloseDisc};
    if (ProfileIsOneOf(p, {mmc::kCdR, mmc::kCdAtipR, mmc::kCdAtipRw}))
        return FTaoWritingMode ? trackSessionDisc : sessionOrDisc;
    if (p == mmc::kCdRw)
        return FTaoWritingMode ? std::vector<S>{S::Flush, S::CloseTrack, S::CloseSession}
                               : sessionOrDisc;
    if (ProfileIsOneOf(p, {mmc::kDvdMinusR, mmc::kDvdMinusRDualLayer}))
        return FTaoWritingMode ? trackSessionDisc : std::vector<S>{S::Flush};
    if (ProfileIsOneOf(p, {mmc::kDvdRam, mmc::kBdRe, mmc::kHdDvdRam})) return {S::Flush};
    if (ProfileIsOneOf(p, {mmc::kDvdMinusRwRestricted, mmc::kDvdMinusRwSequential, mmc::kHdDvdRw,
                           mmc::kHdDvdRwDualLayer}))
        return {S::Flush, S::CloseTrack, S::CloseSession, S::CloseDisc};
    if (p == mmc::kDvdPlusRw) return {S::Flush, S::CloseDisc};
    if (ProfileIsOneOf(p, {mmc::kDvdPlusR, mmc::kDvdPlusRDualLayer}))
        return ms ? std::vector<S>{S::Flush, S::CloseTrack, S::CloseSession}
                  : std::vector<S>{S::Flush, S::CloseTrack, S::CloseDisc};
    if (ProfileIsOneOf(p,
                       {mmc::kBdRSequential, mmc::kBdRRandom, mmc::kHdDvdR, mmc::kHdDvdRDualLayer}))
        return trackSessionDisc;
    return {};
}

TLongOp& TMediaFinalizer::Operation(Step step) {
    switch (step) {
    case Step::Flush:
        return *FSyncCache;
    case Step::CloseTrack:
        return *FCloseTrack;
    case Step::CloseSession:
        return *FCloseSession;
    case Step::CloseDisc:
        break;
    }
    return *FCloseMedia;
}

bool TMediaFinalizer::StartStep(Step step) {
    switch (step) {
    case Step::Flush:
        return FSyncCache->StartSync();
    case Step::CloseTrack:
        return FCloseTrack->StartCloseTrack(FMediaProfile);
    case Step::CloseSession:
        return FCloseSession->StartCloseSession(FMediaProfile);
    case Step::CloseDisc:
        break;
    }
    return FCloseMedia->StartCloseDisc(FMediaProfile);
}

bool TMediaFinalizer::StartFinalize() {
    if (FInProgress) return false;
    TAbstractDevice* device = Device();
    FReport.clear();
    if (!device) {
        AddReport("No selected device");
        return false;
    }
    // The device is resolved once and handed to the four operations, so that later steps work on
    // the same drive as the first.
    for (TLongOp* op : std::initializer_list<TLongOp*>{FSyncCache.get(), FCloseTrack.get(),
                                                       FCloseSession.get(), FCloseMedia.get()})
        op->SetDevice(device);
    FDbtMs = NowMs();
    FStep = 0;
    FOpNum = 0;
    AddReport("finalisation started");
    // Set before OnStart, so setters called from that handler are ignored and cannot change the
    // chain built below.
    FInProgress = true;
    FSuccess = true;
    if (OnStart) OnStart(*this);
    FChain = Chain();
    FDivisor = static_cast<std::int32_t>(FChain.size());
    // FStarting keeps StepCompleted from moving on when the first step fails during its start;
    // Finish is then called from here.
    FStarting = true;
    const bool started = !FChain.empty() && StartStep(FChain.front());
    FStarting = false;
    if (!started) {
        FSuccess = false;
        Finish();
    }
    return started;
}

void TMediaFinalizer::StepCompleted(TLongOp& op) {
    if (!op.Success()) FSuccess = false;
    AddReport(op.Success()
                  ? SafeFormat("%s - Completed with success", op.OpName())
                  : SafeFormat("%s - Completed with warning \"%s\"", op.OpName(), op.ErrorText()));
    // A first step that could not start ends the finalization in StartFinalize.
    if (FStarting) return;
    if (FOpNum + 1 >= FDivisor) return Finish();
    ++FOpNum;
    // Share of the whole done by the finished steps: in a chain of four, the end of the first
    // gives 1 * 65535 / 4 = 16383.
    FStep = FOpNum * 65535 / FDivisor;
    // FOpNum and FStep must be up to date by now, because a step that needs no command can
    // complete inside StartStep and enter StepCompleted again.
    StartStep(FChain[static_cast<std::size_t>(FOpNum)]);
}

void TMediaFinalizer::StepProgress(std::uint16_t progress) {
    if (!FInProgress || FDivisor <= 0) return;
    // Halfway through the second of four steps, x is 32768 / 4 + 16383 = 24575. After 30 s the
    // remaining time is (65535 / 24575 - 1) * 30, about 50 s. At x = 0 there is no rate to go by,
    // and 0 is reported.
    const double x = static_cast<double>(progress) / FDivisor + FStep;
    const double elapsed = static_cast<double>(NowMs() - FDbtMs);
    const double remaining = x > 0 ? (65535.0 / x - 1) * elapsed : 0;
    if (OnProgress)
        OnProgress(*this, elapsed / kMsPerDay, remaining / kMsPerDay,
                   static_cast<std::uint16_t>(std::min(65535.0, std::round(x))));
}

// FInProgress is cleared last, so OnCompleted still sees a running finalization: StartFinalize
// called from the handler returns false, and the setters have no effect.
void TMediaFinalizer::Finish() {
    AddReport("Finalisation complete");
    if (OnProgress) OnProgress(*this, static_cast<double>(NowMs() - FDbtMs) / kMsPerDay, 0, 65535);
    if (OnCompleted) OnCompleted(*this);
    FInProgress = false;
}

void TMediaFinalizer::Tick() {
    if (!FInProgress || FOpNum >= FDivisor) return;
    Operation(FChain[static_cast<std::size_t>(FOpNum)]).Tick();
}

// Returns true after failed steps too; Success() tells the outcome. False means ProcessMessage
// ended the wait: FInProgress stays set, and further Tick calls can carry the chain on. The flush
// operation's poll interval paces the other steps as well.
bool TMediaFinalizer::WaitCompletion() {
    while (FInProgress) {
        TAbstractDevice* device = Device();
        IDeviceWaitServices& clock = device ? device->Wait() : SystemWaitServices();
        if (!clock.ProcessMessage()) return false;
        clock.SleepMs(FSyncCache->PollIntervalMs());
        Tick();
    }
    return true;
}

} // namespace pelvor
