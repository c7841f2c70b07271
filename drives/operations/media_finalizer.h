// Closing a medium after writing: the cache flush, then closing the track, the session
// and, for a disc that takes no more sessions, the disc, as the profile needs them. The
// steps run one after the other, each started by the end of the one before; a failed
// step does not stop the chain. The owner's timer calls Tick (or WaitCompletion ticks).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drives/operations/long_operation.h"

namespace pelvor {

class TMediaFinalizer {
public:
    using TProgressEvent = std::function<void(TMediaFinalizer& Sender, TDateTime Elapsed,
                                              TDateTime remaining, std::uint16_t Progress)>;
    using TNotifyEvent = std::function<void(TMediaFinalizer& Sender)>;

    TMediaFinalizer();
    explicit TMediaFinalizer(TAbstractDevice* aDevice);
    explicit TMediaFinalizer(TAbstractAspi* aAspi);
    ~TMediaFinalizer();
    TMediaFinalizer(const TMediaFinalizer&) = delete;
    TMediaFinalizer& operator=(const TMediaFinalizer&) = delete;

    // Whether the first step started.
    bool StartFinalize();
    void Tick();
    // Ticks until the chain ends; false when the wait was abandoned.
    bool WaitCompletion();

    bool InProgress() const { return FInProgress; }
    bool Success() const { return FSuccess; }
    const std::vector<std::string>& Report() const { return FReport; }

    // The setters are ignored while a finalization runs.
    TAbstractDevice* Device() const;
    void SetDevice(TAbstractDevice* device);
    bool Multisession() const { return FMultisession; }
    void SetMultisession(bool value);
    std::uint16_t MediaProfile() const { return FMediaProfile; }
    void SetMediaProfile(std::uint16_t value);
    bool TaoWritingMode() const { return FTaoWritingMode; }
    void SetTaoWritingMode(bool value);

    TProgressEvent OnProgress;
    TNotifyEvent OnStart;
    TNotifyEvent OnCompleted;

private:
    enum class Step : std::uint8_t { Flush, CloseTrack, CloseSession, CloseDisc };

    TMediaFinalizer(TAbstractDevice* aDevice, TAbstractAspi* aAspi);
    std::vector<Step> Chain() const;
    TLongOp& Operation(Step step);
    bool StartStep(Step step);
    void StepCompleted(TLongOp& op);
    void StepProgress(std::uint16_t progress);
    void Finish();
    void AddReport(const std::string& message);
    std::uint64_t NowMs() const;

    bool FSuccess = false;
    bool FMultisession = false;
    bool FTaoWritingMode = false;
    bool FInProgress = false;
    bool FStarting = false;
    std::uint16_t FMediaProfile = 0;
    TAbstractDevice* FDev = nullptr;
    TAbstractAspi* FAspi = nullptr;
    std::unique_ptr<TSynchronizeCache> FSyncCache;
    std::unique_ptr<TCloseTrack> FCloseTrack;
    std::unique_ptr<TCloseSession> FCloseSession;
    std::unique_ptr<TCloseDisc> FCloseMedia;
    std::vector<Step> FChain;
    std::int32_t FDivisor = 0;
    std::int32_t FOpNum = 0;
    std::int32_t FStep = 0;
    std::uint64_t FDbtMs = 0;
    std::vector<std::string> FReport;
};

} // namespace pelvor
