// Preparing a drive to write one medium: the medium's profile, whether it is rewritable or
// blank, and how many sectors can be written as the disc stands (RealFreeSpace) and after
// erasing or formatting it (BlankFreeSpace); then the write set-up for that medium (write
// method, write parameters page, speed, cue sheet, reserved track), formatting and
// finalizing. The engine owns the long operations it prepares a medium with and the
// finalizer that closes it.
//
// After a successful set-up FirstSectorIndex, LastSectorIndex, WriteSectorSize,
// WriteMethod, BurnProofOk and RawData say where and how the data is to be written. Every
// set-up answers false, with a log line through OnLog, when a step it needs fails.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "drives/media/media_profiles.h"
#include "drives/operations/long_operation.h"
#include "drives/operations/media_finalizer.h"
#include "drives/writing/write_method.h"
#include "foundation/date_time.h"
#include "foundation/format.h"
#include "foundation/log.h"

namespace pelvor {

class TAbstractDevice;
class TDiscInformation;
class TModePage5;
class TReadFormatCapacities;
class TTrackInformation;

class TWriteEngine {
public:
    using TLogAddFormatedEvent =
        std::function<void(TWriteEngine& Sender, TLog_Kind Kind, std::string_view Text,
                           std::span<const FormatArg> Params)>;
    using TNotifyEvent = std::function<void(TWriteEngine& Sender)>;
    using TSuccessNotifyEvent = std::function<void(TWriteEngine& Sender, bool success)>;
    using TProgressEvent = std::function<void(TWriteEngine& Sender, TDateTime Elapsed,
                                              TDateTime remaining, std::uint16_t Progress)>;

    // Sends nothing to the drive.
    explicit TWriteEngine(TAbstractDevice* aDev);
    ~TWriteEngine();
    TWriteEngine(const TWriteEngine&) = delete;
    TWriteEngine& operator=(const TWriteEngine&) = delete;

    TAbstractDevice* Device() const { return FDev; }
    // Also gives the drive to the owned operations and the finalizer.
    void SetDevice(TAbstractDevice* aDev);

    // The medium's current profile (GET CONFIGURATION, else guessed from the disc
    // information); sets LastProfile, LastMediaType and ReferenceSpeed.
    std::uint16_t GetProfile();
    std::uint16_t Profile() { return GetProfile(); }
    bool Rewritable();
    // 2048-byte sectors writable now, and after erasing or formatting.
    std::int64_t RealFreeSpace();
    std::int64_t BlankFreeSpace();
    std::int64_t FreeSpace(bool WhenBlank) {
        return WhenBlank ? BlankFreeSpace() : RealFreeSpace();
    }
    bool IsBlank();
    std::uint8_t MediumType();
    std::string_view MediaName() { return ProfileName(GetProfile()); }

    std::uint8_t GetSenseData(std::size_t Index) const {
        return Index < FSenseData.size() ? FSenseData[Index] : 0;
    }
    void DoLog(TLog_Kind Severity, std::string_view Text, std::span<const FormatArg> Params = {});

    // A drive that fails after reading its format capacities is taken out and back in
    // only when the caller asks for it (never during a routine assessment).
    bool ReloadTrayWhenStuck() const { return FReloadTrayWhenStuck; }
    void SetReloadTrayWhenStuck(bool value) { FReloadTrayWhenStuck = value; }

    std::uint8_t SessionCount() const { return FSessionCount; }
    std::uint8_t DiscStatus() const { return FDiscStatus; }
    std::uint8_t LastSessionStatus() const { return FLastSessionStatus; }
    std::int32_t FirstSectorIndex() const { return FFirstSectorIndex; }
    void SetFirstSectorIndex(std::int32_t value) { FFirstSectorIndex = value; }
    bool MediaIsPacketFormatted() const { return FMediaIsPacketFormatted; }
    bool MediaTrackPartiallyWritten() const { return FMediaTrackPartiallyWritten; }
    std::uint8_t LastTrackNumber() const { return FLastTrackNumber; }
    std::uint16_t LastProfile() const { return FLastProfile; }
    e_media_type LastMediaType() const { return FLastMediaType; }
    float ReferenceSpeed() const { return FReferenceSpeed; }
    void SetReferenceSpeed(float value) { FReferenceSpeed = value; }
    std::int32_t BlockCount() const { return FBlockCount; }
    void SetBlockCount(std::int32_t value) { FBlockCount = value; }
    bool Multisession() const { return FMultisession; }
    void SetMultisession(bool value) { FMultisession = value; }
    bool HdBurn() const { return FHdBurn; }
    void SetHdBurn(bool value) { FHdBurn = value; }

    // The write set-up for the medium GetProfile found last.
    bool InitDataWrite();
    // CD-R/RW session-at-once with a cue sheet; `TrackList` holds the start sector of each
    // track and, last, the end of the last track.
    bool InitDataWriteWithCue(const std::vector<std::int32_t>& TrackList);
    bool InitAudioWrite(const std::vector<std::int32_t>& TrackList);
    // Formats or blanks the medium where it needs it; true when nothing was needed.
    bool Format(bool QuickOp);
    bool Format();
    // Closes the written medium; the answer of the finalizer's start.
    bool Finalize();
    bool ApplyCdSpeedSetting();
    bool ApplyDVDSpeedSetting(std::int32_t EndLba);
    // SET CD SPEED in kB/s, with and without rotation control and the read speed.
    bool MMCSetWriteSpeed(std::uint16_t Ws, std::uint16_t Rs);
    std::string_view WritingModeName() const { return WriteMethodName(FWriteMethod); }

    // Where and how the set-up says to write.
    std::int32_t LastSectorIndex() const { return FLastSectorIndex; }
    std::int32_t WriteSectorSize() const { return FWriteSectorSize; }
    TWriteMethod WriteMethod() const { return FWriteMethod; }
    bool BurnProofOk() const { return FBurnProofOk; }
    bool RawData() const { return FRawData; }
    std::int32_t CurWs() const { return FCurWs; } // kB/s
    std::uint8_t LastCmd() const { return FLastCmd; }

    // What the caller asks of the set-up.
    TDateTime TimeStamp() const { return FTimeStamp; }
    void SetTimeStamp(TDateTime value) { FTimeStamp = value; }
    bool CdXa() const { return FCdXa; }
    void SetCdXa(bool value) { FCdXa = value; }
    bool No_Audio_Gap() const { return FNo_Audio_Gap; }
    void SetNo_Audio_Gap(bool value) { FNo_Audio_Gap = value; }
    float UserFloatSpeed() const { return FUserFloatSpeed; } // x; 0 = fastest
    void SetUserFloatSpeed(float value) { FUserFloatSpeed = value; }
    std::int32_t RecommendedLayerBreak() const { return FRecommendedLayerBreak; }
    void SetRecommendedLayerBreak(std::int32_t value) { FRecommendedLayerBreak = value; }
    eDVDRWritingAffinity DVDRWriteAffinity() const { return FDVDRWriteAffinity; }
    void SetDVDRWriteAffinity(eDVDRWritingAffinity value) { FDVDRWriteAffinity = value; }
    // CD write modes the caller forbids.
    bool ExcludeDaoPw() const { return FExcludeDaoPw; }
    void SetExcludeDaoPw(bool value) { FExcludeDaoPw = value; }
    bool ExcludeSaoCooked() const { return FExcludeSaoCooked; }
    void SetExcludeSaoCooked(bool value) { FExcludeSaoCooked = value; }
    bool ExcludeDaoPq() const { return FExcludeDaoPq; }
    void SetExcludeDaoPq(bool value) { FExcludeDaoPq = value; }
    bool ExcludeSaoRaw() const { return FExcludeSaoRaw; }
    void SetExcludeSaoRaw(bool value) { FExcludeSaoRaw = value; }
    bool ExcludeTao() const { return FExcludeTao; }
    void SetExcludeTao(bool value) { FExcludeTao = value; }

    TSynchronizeCache& SyncCache() { return *FSyncCache; }
    TMediaFinalizer& Finalise() { return *FFinalize; }
    TFormatMedia& FormatDisc() { return *FFormatDisc; }
    TBlankMedia& BlankMedia() { return *FBlankMedia; }
    TBlankPlusRW& BlankPlusMedia() { return *FBlankPlusMedia; }

    TLogAddFormatedEvent OnLog;
    TNotifyEvent OnFormatStart;
    TProgressEvent OnFormatProgress;
    TSuccessNotifyEvent OnFormatDone;
    TNotifyEvent OnFinalizeStart;
    TProgressEvent OnFinalizeProgress;
    TSuccessNotifyEvent OnFinalizeDone;

private:
    // What a set-up routine's log lines begin with ("Init DVD-R SAO ").
    struct SetupTexts {
        std::string_view prefix;
    };
    static constexpr SetupTexts kPlain{""};
    // The CD set-ups tried in turn for data without a cue sheet.
    enum class CdMode : std::uint8_t { Tao, SaoCooked, SaoRaw, DaoPq, DaoPw };

    // Where a packet-written track stands, for going on in a track reserved before.
    struct TrackRoom {
        std::int32_t start;
        std::int32_t freeBlocks;
        std::int32_t nextWritable;
    };

    // Set-up steps (write_setup_steps.cpp); each logs its failure with the routine's texts.
    bool SendCommand(std::span<const std::uint8_t> cdb, std::uint32_t timeOutMs, bool dataOut,
                     std::uint8_t* data, std::uint32_t length);
    void Log(TLog_Kind kind, const SetupTexts& texts, std::string_view text,
             std::span<const FormatArg> params = {});
    // Logs `text` with the drive's sense details in its %s.
    void LogSense(TLog_Kind kind, const SetupTexts& texts, std::string_view text);
    bool WaitReady(std::int32_t seconds, const SetupTexts& texts,
                   std::string_view notReady = "Unit not ready. %s");
    bool ReadLastSession(TDiscInformation& info, const SetupTexts& texts);
    bool CheckLastSession(const SetupTexts& texts);
    bool ReadTrackStart(TTrackInformation& track);
    void FlushCache(const SetupTexts& texts);
    bool ReadWriteParameters(TModePage5& page, const SetupTexts& texts);
    bool ReadWriteParametersSettled(TModePage5& page, const SetupTexts& texts);
    bool WriteWriteParameters(TModePage5& page);
    void LogPageRefused(const SetupTexts& texts);
    void ApplySpeed();
    void SendTimeStamp(TDateTime stamp, const SetupTexts& texts);
    bool ReserveTrack(std::int32_t sectors);
    bool ReserveOrAcceptTrack(const TrackRoom& room, const SetupTexts& texts);
    void Succeed(TWriteMethod method, std::int32_t lastSector, std::string_view text);
    // The multi-session field of page 05h.
    std::uint8_t MultisessionRule() const;
    std::uint8_t CdMultisessionRule() const;

    // Set-ups by medium (write_setup_dvd.cpp, write_setup_cd.cpp).
    bool RefuseJumpRecording();
    bool RefuseDvdPlusRwDualLayer();
    bool InitDvdRam();
    bool InitDvdRw();
    bool InitDvdRwSequential();
    bool InitDvdMinusR();
    bool InitDvdMinusRDualLayer();
    bool InitDvdMinusRDao(const SetupTexts& texts, TWriteMethod method, bool packetTest);
    bool InitDvdMinusRPacket(const SetupTexts& texts, TWriteMethod method);
    bool InitHdDvdR();
    bool InitDvdPlusRw();
    bool PrepareAppendableDisc(const SetupTexts& texts);
    bool InitDvdPlusR();
    bool InitDvdPlusRDualLayer();
    bool SetLayerBreak();
    bool WriteBdParameters();
    bool InitBdR();
    bool InitBdRe();
    bool InitCd();
    bool InitCdMode(CdMode mode);
    bool InitCdTao();
    bool InitCdHdBurn();
    bool SetUpHdBurnPage(std::uint8_t multisession);
    bool CueProfileAccepted(std::string_view readOnlyText, std::string_view incompatibleText);
    bool SetUpCuePage(std::uint8_t trackMode, std::uint8_t multisession, std::uint16_t pause,
                      std::uint8_t sessionFormat);
    bool CueSheetBuilt(const std::vector<std::uint8_t>& sheet);
    bool SendCueSheet(const std::vector<std::uint8_t>& sheet);
    void SucceedWithCue(TWriteMethod method, const std::vector<std::uint8_t>& sheet);

    // Formatting (write_format_finalize.cpp).
    bool RunFormat(TLongOp& operation, const std::function<bool()>& start);
    bool FormatDone(bool success);
    bool FormatHdBurnCd();
    bool FormatBdRe(bool QuickOp);
    bool LastSessionEmptyOrComplete() const;

    static bool ReadTrack(TTrackInformation& track, std::int32_t number);
    bool ReadDiscInformation(TDiscInformation& info);
    void TakeDiscState(const TDiscInformation& info);
    bool ReadCapacities(TReadFormatCapacities& capacities);
    void CheckCapacityReading(bool waitForReadiness);
    std::int64_t LeadOutLimit(const TDiscInformation& info) const;
    std::int64_t SequentialFreeSpace();
    std::int64_t AtipFreeSpace();
    std::int64_t LastTrackSize();
    bool ReadOpenTrackRoom(std::int64_t& room);
    std::int64_t PlusFreeSpace();
    std::int64_t DoubleLayerPlusFreeSpace();
    std::int64_t BdReFreeSpace();

    TAbstractDevice* FDev;
    std::unique_ptr<TSynchronizeCache> FSyncCache;
    std::unique_ptr<TMediaFinalizer> FFinalize;
    std::unique_ptr<TFormatMedia> FFormatDisc;
    std::unique_ptr<TBlankMedia> FBlankMedia;
    std::unique_ptr<TBlankPlusRW> FBlankPlusMedia;
    std::int32_t FBlockCount = 0;
    TDateTime FTimeStamp = 0;
    std::array<std::uint8_t, 18> FSenseData{};
    std::uint8_t FLastCmd = 0;
    bool FMultisession = false;
    std::uint8_t FSessionCount = 0;
    std::uint8_t FDiscStatus = 0;
    bool FBurnProofOk = false;
    std::int32_t FLastSectorIndex = 0;
    std::int32_t FFirstSectorIndex = 0;
    bool FMediaIsPacketFormatted = false;
    bool FCdXa = false;
    bool FExcludeDaoPw = false;
    bool FExcludeSaoCooked = false;
    bool FExcludeDaoPq = false;
    bool FExcludeSaoRaw = false;
    bool FExcludeTao = false;
    std::int32_t FWriteSectorSize = 2048;
    TWriteMethod FWriteMethod = WRM_UNKNOWN;
    std::uint8_t FLastTrackNumber = 0;
    std::uint8_t FLastSessionStatus = 0;
    bool FRawData = false;
    bool FHdBurn = false;
    std::uint16_t FLastProfile = 0;
    e_media_type FLastMediaType = MT_NONE;
    std::int32_t FRecommendedLayerBreak = 0;
    std::int32_t FCurWs = 0;
    bool FMediaTrackPartiallyWritten = false;
    bool FNo_Audio_Gap = false;
    float FUserFloatSpeed = 0;
    float FReferenceSpeed = 0;
    eDVDRWritingAffinity FDVDRWriteAffinity = WRITE_AFFINITY_AUTOMATIC;
    bool FReloadTrayWhenStuck = false;
};

} // namespace pelvor
