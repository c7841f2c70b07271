// Operations a drive runs for seconds to an hour after accepting a command with the
// immediate bit: formatting, blanking, flushing the cache, closing tracks, sessions and
// discs, and the erase of a DVD+RW by overwriting it.
//
// An operation sends its command, then polls the drive on a timer: the owner's timer
// calls Tick every PollIntervalMs (a synchronous start ticks itself). Every wait and
// every reading of the clock goes through the device's IDeviceWaitServices, so a test
// with a fake clock runs an hour-long format at once. How long an operation took is kept
// per drive, medium and speed (registry, "Software\Zel\<operation name>") to make the
// next progress estimate better.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "foundation/date_time_utc.h"

namespace pelvor {

class TAbstractAspi;
class TAbstractDevice;
class IDeviceWaitServices;
class TLongOp;

// Elapsed and remaining time as date-time spans (days).
using TLongOpProgressEvent = std::function<void(TLongOp& Sender, TDateTime Elapsed,
                                                TDateTime remaining, std::uint16_t Progress)>;
using TLongOpNotifyEvent = std::function<void(TLongOp& Sender)>;

class TLongOp {
public:
    virtual ~TLongOp();
    TLongOp(const TLongOp&) = delete;
    TLongOp& operator=(const TLongOp&) = delete;

    // The connector's selected device when one was given, else the device.
    TAbstractDevice* Device() const;
    // Stores the drive and forgets the connector.
    void SetDevice(TAbstractDevice* device);

    // The poll timer: polls once the poll start has come.
    void Tick();
    std::uint32_t PollIntervalMs() const { return FTimerIntervalMs; }

    bool Synchronous() const { return FSynchronous; }
    void SetSynchronous(bool value) { FSynchronous = value; }
    bool InProgress() const { return FInProgress; }
    bool Success() const { return FSuccess; }
    const std::string& ErrorText() const { return FErrorText; }
    const std::string& OpName() const { return FOpName; }
    bool QuickOp() const { return FQuickOp; }
    void SetQuickOp(bool value) { FQuickOp = value; }
    std::uint32_t CompletionTimeOutMs() const { return FCompletionTimeOutMs; }
    void SetCompletionTimeOutMs(std::uint32_t value) { FCompletionTimeOutMs = value; }
    // Milliseconds since the start while running; afterwards the last value.
    std::uint64_t ElapsedMs();
    TDateTime Elapsed();
    // The expected duration in milliseconds, as the last estimate made it.
    double EstimatedMs() const { return FEstimatedMs; }
    const std::string& Uid() const { return FUid; }
    // Not running: the operation did not succeed. Running: longer than the time-out.
    bool IsTimedOut();

    TLongOpProgressEvent OnProgress;
    TLongOpNotifyEvent OnCompleted;
    TLongOpNotifyEvent OnStart;

protected:
    TLongOp(TAbstractDevice* aDevice, TAbstractAspi* aAspi, std::string opName, float normalWork,
            std::uint32_t timerIntervalMs = 800);

    virtual void Poll() = 0;
    void DoStart();
    void DoComplete(bool success);
    // Without Synchronous: true at once. Otherwise ticks until the end: true when it came.
    virtual bool WaitCompletion();
    // The poll starts `delayMs` from now.
    void SetPollDelay(std::uint32_t delayMs);
    void Estimate();
    void Record();
    // Progress from the drive's sense-key-specific indication, else from the estimate.
    void ReportProgress();
    void ReportEstimatedProgress();
    // The drive's sense of its last command, for the pollers.
    bool SenseIs(std::uint8_t key, std::uint8_t asc,
                 std::initializer_list<std::uint8_t> ascqs) const;
    // Completes a start whose command was refused.
    bool Refused();
    // Timed out with no progress from the drive for the whole time-out: a drive that
    // keeps reporting an operation without advancing it is given up on.
    bool Stalled();
    IDeviceWaitServices& Clock() const;
    std::uint64_t NowMs() const;
    void RaiseProgress(std::uint64_t elapsedMs, double remainingMs, std::uint16_t progress);

    std::string FErrorText;
    float FQuickOpDefaultTime = 31680;
    float FNormalOpDefaultTime;

private:
    bool FSynchronous = true;
    TAbstractAspi* FInternalAspi;
    TAbstractDevice* FDevice;
    std::uint32_t FTimerIntervalMs;
    bool FTimerEnabled = false;
    bool FInProgress = false;
    std::uint64_t FStartMs = 0;
    std::uint64_t FPollStartMs = 0;
    std::uint64_t FElapsedMs = 0;
    double FEstimatedMs = 0;
    std::uint16_t FWriteSpeed = 706;
    std::string FUid;
    bool FQuickOp = false;
    std::string FOpName;
    bool FSuccess = false;
    std::uint32_t FCompletionTimeOutMs = 180000;
    std::optional<std::uint16_t> FLastDriveProgress;
    std::uint64_t FLastAdvanceMs = 0;
};

class TFormatMedia : public TLongOp {
public:
    explicit TFormatMedia(TAbstractDevice* aDevice);
    explicit TFormatMedia(TAbstractAspi* aAspi);

    bool StartFormat(std::uint16_t Profile);
    void AbortFormat();
    bool IsUnFormatted();
    bool ReadyToFormat();
    bool CanFormat() const { return false; }
    bool HdBurn() const { return FHdBurn; }
    void SetHdBurn(bool value) { FHdBurn = value; }

protected:
    void Poll() override;

private:
    bool FormatInProgress();
    bool FHdBurn = false;
    std::uint16_t FProfile = 0;
};

class TBlankMedia : public TLongOp {
public:
    explicit TBlankMedia(TAbstractDevice* aDevice);
    explicit TBlankMedia(TAbstractAspi* aAspi);

    bool StartBlank();
    bool CanBlank();
    bool IsBlank();

protected:
    void Poll() override;
};

class TSynchronizeCache : public TLongOp {
public:
    explicit TSynchronizeCache(TAbstractDevice* aDevice);
    explicit TSynchronizeCache(TAbstractAspi* aAspi);

    bool StartSync();

protected:
    void Poll() override;

private:
    std::int32_t ReadDiscInFoOkCount = 0;
};

class TCloseTrack : public TLongOp {
public:
    explicit TCloseTrack(TAbstractDevice* aDevice)
        : TCloseTrack(aDevice, nullptr, "Close track", 5280) {}
    explicit TCloseTrack(TAbstractAspi* aAspi) : TCloseTrack(nullptr, aAspi, "Close track", 5280) {}

    bool StartCloseTrack(std::uint16_t aProfile);

protected:
    TCloseTrack(TAbstractDevice* aDevice, TAbstractAspi* aAspi, std::string opName, float work)
        : TLongOp(aDevice, aAspi, std::move(opName), work) {}
    void Poll() override;
    // Sends CLOSE TRACK/SESSION with the immediate bit, or settles a profile that needs
    // no command (SucceedAtOnce) or cannot take one (Fail).
    enum class Plan : std::uint8_t { Send, SucceedAtOnce, Fail };
    bool Close(Plan plan, std::uint8_t function, std::uint16_t trackNumber);
};

class TCloseSession : public TCloseTrack {
public:
    explicit TCloseSession(TAbstractDevice* aDevice)
        : TCloseTrack(aDevice, nullptr, "Close session", 10560) {}
    explicit TCloseSession(TAbstractAspi* aAspi)
        : TCloseTrack(nullptr, aAspi, "Close session", 10560) {}

    bool StartCloseSession(std::uint16_t aProfile);
};

class TCloseDisc : public TCloseTrack {
public:
    explicit TCloseDisc(TAbstractDevice* aDevice)
        : TCloseTrack(aDevice, nullptr, "Close disc", 21120) {}
    explicit TCloseDisc(TAbstractAspi* aAspi) : TCloseTrack(nullptr, aAspi, "Close disc", 21120) {}

    bool StartCloseDisc(std::uint16_t aProfile);
    bool EnforceMinBurnRadius() const { return FEnforceMinBurnRadius; }
    void SetEnforceMinBurnRadius(bool value) { FEnforceMinBurnRadius = value; }

private:
    bool FEnforceMinBurnRadius = false;
};

// Erases a DVD+RW by writing zero sectors over it on a worker thread (with an empty ISO
// 9660 volume at sector 16). The thread's end is taken up by the next Tick.
class TBlankPlusRW : public TLongOp {
public:
    explicit TBlankPlusRW(TAbstractDevice* aDevice);
    explicit TBlankPlusRW(TAbstractAspi* aAspi);
    ~TBlankPlusRW() override;

    bool StartBlank();
    void Cancel();
    std::int32_t LastLba() const { return FLastLba; }
    std::int32_t CurrentLba() const { return FCurrentLba; }

protected:
    void Poll() override;

private:
    bool Work();
    bool WriteSixteen(std::uint8_t* buffer);
    void Join();

    std::atomic<bool> FCancelRequested = false;
    std::atomic<bool> FThreadDone = false;
    bool FThreadResult = false;
    std::thread RWBT;
    std::atomic<std::int32_t> FLastLba = 0;
    std::atomic<std::int32_t> FCurrentLba = 0;
    std::int64_t FWriteCompletionTicks = 0;
};

} // namespace pelvor
