// Preparing a drive to write one medium: the medium's profile, whether it is rewritable or
// blank, and how many sectors can be written as the disc stands (RealFreeSpace) and after
// erasing or formatting it (BlankFreeSpace). The engine owns the long operations it
// prepares a medium with and the finalizer that closes it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "drives/media/media_profiles.h"
#include "drives/operations/long_operation.h"
#include "drives/operations/media_finalizer.h"
#include "foundation/format.h"
#include "foundation/log.h"

namespace pelvor {

class TAbstractDevice;
class TDiscInformation;
class TReadFormatCapacities;

class TWriteEngine {
public:
    using TLogAddFormatedEvent =
        std::function<void(TWriteEngine& Sender, TLog_Kind Kind, std::string_view Text,
                           std::span<const FormatArg> Params)>;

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

    TSynchronizeCache& SyncCache() { return *FSyncCache; }
    TMediaFinalizer& Finalise() { return *FFinalize; }
    TFormatMedia& FormatDisc() { return *FFormatDisc; }
    TBlankMedia& BlankMedia() { return *FBlankMedia; }
    TBlankPlusRW& BlankPlusMedia() { return *FBlankPlusMedia; }

    TLogAddFormatedEvent OnLog;

private:
    bool ReadDiscInformation(TDiscInformation& info);
    void TakeDiscState(const TDiscInformation& info);
    bool ReadCapacities(TReadFormatCapacities& capacities);
    void CheckCapacityReading(bool waitForReadiness);
    std::int64_t LeadOutLimit(const TDiscInformation& info) const;
    std::int64_t SequentialFreeSpace();
    std::int64_t AtipFreeSpace();
    std::int64_t LastTrackSize();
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
    std::array<std::uint8_t, 18> FSenseData{};
    bool FMultisession = false;
    std::uint8_t FSessionCount = 0;
    std::uint8_t FDiscStatus = 0;
    std::int32_t FFirstSectorIndex = 0;
    bool FMediaIsPacketFormatted = false;
    std::uint8_t FLastTrackNumber = 0;
    std::uint8_t FLastSessionStatus = 0;
    bool FHdBurn = false;
    std::uint16_t FLastProfile = 0;
    e_media_type FLastMediaType = MT_NONE;
    bool FMediaTrackPartiallyWritten = false;
    float FReferenceSpeed = 0;
    bool FReloadTrayWhenStuck = false;
};

} // namespace pelvor
