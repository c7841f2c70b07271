// The assessment of the medium of one writer-list entry against the current project: is
// the drive ready, what disc it holds, how much can be written, whether the project can go
// to it now, what to do with the earlier sessions of an appendable disc, and the status
// texts the writer selector shows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "drives/device/scsi_types.h"
#include "drives/writer_list/disc_kinds.h"

namespace pelvor {

class TAbstractDevice;
class TDeviceSupportIdentifier;
class TDiscInformation;
class TImageTree;
class TMediaIdentifier;
class TMediaInfos;
class TModePage2A;
class TWriteEngine;

enum TMultisessionDiscStatus : std::uint8_t {
    Ms_None,                   // nothing decided
    Ms_ImportPreviousSessions, // the earlier sessions were read and are to be imported
    Ms_SkipPreviousSession,    // the earlier sessions are ignored
    Ms_AskForImport,           // the earlier sessions of a rewritable disc were read
};

// The entry's status number; also the picture the writer selector shows for it.
enum TReadyStatusId : std::int32_t {
    RSI_ImageFile = 0,
    RSI_CdSuitable = 1,
    RSI_CdNotSuitable = 2,
    RSI_DvdSuitable = 3,
    RSI_DvdNotSuitable = 4,
    RSI_OtherSuitable = 5,
    RSI_OtherNotSuitable = 6,
    RSI_TrayOpen = 7,
    RSI_BecomingReady = 8,
    RSI_UsedByOther = 9,
    RSI_NoWritableDisc = 10,
    RSI_NoDisc = 11,
    RSI_CannotWriteMedium = 12,
};

class TMediaInsertedDetails {
public:
    explicit TMediaInsertedDetails(TMediaInfos& aParent);
    ~TMediaInsertedDetails();
    TMediaInsertedDetails(const TMediaInsertedDetails&) = delete;
    TMediaInsertedDetails& operator=(const TMediaInsertedDetails&) = delete;

    // Assesses the medium; false only when the drive's disc-information page cannot be read.
    bool Populate();
    // The drive's ready status differs from the one of the last assessment (never for the
    // image-file destination or a drive this program holds).
    bool StatusChanged();
    bool MultisessionSupported() const { return FSuitable; }
    static std::string GetSuitableMediaList(unsigned mode) {
        return pelvor::GetSuitableMediaList(mode);
    }

    TReadyStatus ReadyStatus() const { return FReadyStatus; }
    std::int32_t ReadyStatusID() const { return FReadyStatusID; }
    bool Suitable() const { return FSuitable; }
    // One line of status, with CR and five blanks inside.
    const std::string& ReadyStatusAsString() const { return FReadyStatusAsString; }
    const std::string& DescriptionHeader() const { return FHeader; }
    const std::string& DescriptionBody() const { return FDescription; }
    const TDiscInfos& DiscInformation() const { return FDiscInformation; }
    std::int64_t BlankSize() const { return FBlankSize; }
    std::int64_t FreeSize() const { return FFreeSize; }
    std::uint16_t MediaProfile() const { return FMediaProfile; }
    // The drive's write speeds for this medium, CR LF between lines.
    const std::string& Speeds() const { return FSpeeds; }
    // "---" until the medium is identified.
    const std::string& MediaID() const { return FMediaID; }
    std::int16_t SessionCount() const { return FSessionCount; }
    bool HDBurnSupported() const { return FHDBurnSupported; }

    float DefaultSpeed() const { return FDefaultSpeed; }
    void SetDefaultSpeed(float value) { FDefaultSpeed = value; }
    TMultisessionDiscStatus MultisessionStatus() const { return FMultisessionStatus; }
    void SetMultisessionStatus(TMultisessionDiscStatus value) { FMultisessionStatus = value; }
    // The file system of the earlier sessions of an appendable disc.
    TImageTree& PrevisousSessions() { return *FPrevisousSessions; }

    const TDeviceSupportIdentifier* DeviceSupportIdent() const { return FDSI.get(); }
    const TDiscInformation* DiscInformations() const { return FDi.get(); }
    const TModePage2A* ModePage2A() const { return FMP2A.get(); }
    const TMediaIdentifier* DiscIdentifier() const { return FMi.get(); }

private:
    void Reset();
    void AssessImageDestination();
    // The status of a drive that holds no medium to assess (tray open, no disc, ...).
    bool DriveStatusWithoutMedium(TAbstractDevice& device);
    bool AssessMedium(TAbstractDevice& device);
    void ForgetDecisionsOfAnotherDisc(TWriteEngine& engine);
    void IdentifyMedium(TAbstractDevice& device);
    void JudgeDiscStatus(TWriteEngine& engine);
    void JudgeAppendableDisc(TWriteEngine& engine);
    void SetReady();
    void SetNotWritable();
    TDiscInfos DiscInfosForProfile(TAbstractDevice& device) const;
    void SetStatusText(TAbstractDevice& device);
    bool BuildDescription();
    // Reads the file system of the last session into PrevisousSessions.
    bool ReadPreviousSessions();
    std::uint8_t ProjectMode() const;

    TReadyStatus FReadyStatus = READYSTATUS_NOMEDIA;
    float FDefaultSpeed = 0;
    TMediaInfos& FParent;
    std::unique_ptr<TDeviceSupportIdentifier> FDSI;
    std::unique_ptr<TDiscInformation> FDi;
    std::unique_ptr<TModePage2A> FMP2A;
    std::unique_ptr<TMediaIdentifier> FMi;
    std::int64_t FBlankSize = 0;
    std::int64_t FFreeSize = 0;
    std::uint16_t FMediaProfile = 0;
    std::string FHeader;
    std::string FDescription;
    std::string FSpeeds;
    TDiscInfos FDiscInformation;
    std::int32_t FReadyStatusID = RSI_NoDisc;
    bool FSuitable = false;
    std::string FReadyStatusAsString;
    std::string FMediaID = "---";
    TMultisessionDiscStatus FMultisessionStatus = Ms_None;
    std::string FMultisessionDisc; // the disc the status was decided for
    std::unique_ptr<TImageTree> FPrevisousSessions;
    std::int16_t FSessionCount = 0;
    bool FHDBurnSupported = false;
};

} // namespace pelvor
