/*
 * Assesses what a drive holds against the current project mode and puts the verdict into words.
 * Populate clears the last result, rules out drives with no usable medium, reads the disc and
 * judges it, then builds the status text and the description from FReadyStatusID. FSuitable starts
 * false and is set only where a medium or the image destination passes. FMultisessionStatus can
 * outlive a single assessment, so that a decision about earlier sessions holds while the same disc
 * stays in the drive. Nothing here takes a lock, so two assessments of one entry must not overlap.
 */
#include "drives/writer_list/media_inserted_details.h"

#include <algorithm>

#include "drives/device/abstract_device.h"
#include "drives/device/device_support_identifier.h"
#include "drives/media/media_identifier.h"
#include "drives/pages/disc_information.h"
#include "drives/pages/disc_structures.h"
#include "drives/pages/mode_page_2a.h"
#include "drives/pages/session_info.h"
#include "drives/reading/scsi_device_stream.h"
#include "drives/writer_list/media_infos.h"
#include "drives/writing/write_engine.h"
#include "foundation/format.h"
#include "foundation/localise_string.h"
#include "foundation/log.h"
#include "platform/mmc_profiles.h"
#include "storage/image_tree.h"

namespace pelvor {
namespace {

constexpr std::int64_t kSectorBytes = mmc::kDataSectorSize;
constexpr const char* kCr = "\r";
constexpr const char* kIndent = "\r     ";

// Engine disc status values.
constexpr std::uint8_t kDiscBlank = 0;
constexpr std::uint8_t kDiscAppendable = 1;
constexpr std::uint8_t kDiscComplete = 2;
constexpr std::uint8_t kDiscOther = 3;

std::string NotReady(const std::string& reason) {
    return localise_string("Not ready:") + kIndent + reason;
}

// Sense key 2 is NOT READY and 30h/00h an incompatible medium. The values belong to the last
// failed command, so this is meaningful right after Ready has returned false.
bool IsIncompatibleMediumSense(const TAbstractDevice& device) {
    return device.SenseKey() == 2 && device.Asc() == 0x30 && device.AscQ() == 0;
}

// The status numbers of a medium's class: suitable and not suitable.
struct TClassStatus {
    std::int32_t suitable;
    std::int32_t unsuitable;
};

TClassStatus ClassStatus(e_media_type type) {
    switch (type) {
    case MT_CD:
        return {RSI_CdSuitable, RSI_CdNotSuitable};
    case MT_DVD:
        return {RSI_DvdSuitable, RSI_DvdNotSuitable};
    default:
        return {RSI_OtherSuitable, RSI_OtherNotSuitable};
    }
}

std::string ReadyToBurnText(e_media_type type, bool erasable) {
    switch (type) {
    case MT_CD:
        return erasable ? localise_string("Rewritable CD: ready to burn")
                        : localise_string("Writable CD: ready to burn");
    case MT_DVD:
        return erasable ? localise_string("Rewritable DVD: ready to burn")
                        : localise_string("Writable DVD: ready to burn");
    default:
        return erasable ? localise_string("Rewritable Blu-ray: ready to burn")
                        : localise_string("Writable Blu-ray: ready to burn");
    }
}

// Disc kinds by profile; the sequential DVD-R and the BD profiles are decided elsewhere.
struct TProfileKind {
    std::uint16_t profile;
    TDiscKind kind;
};
// A CD-R profile does not tell the length of the disc, so each CD-R is treated as the 80-minute
// kind.
constexpr TProfileKind kProfileKinds[] = {
    {0x09, TDiscKind::CdR80},      {0x0A, TDiscKind::CdRw},        {0x13, TDiscKind::DvdMinusRw},
    {0x14, TDiscKind::DvdMinusRw}, {0x15, TDiscKind::DvdMinusRDl}, {0x1A, TDiscKind::DvdPlusRw},
    {0x1B, TDiscKind::DvdPlusRSl}, {0x2A, TDiscKind::DvdPlusRwDl}, {0x2B, TDiscKind::DvdPlusRDl},
};

// Upper bounds for telling small DVD-R discs by blank size: the first is 1,468,006,400 bytes, a
// little above the table's 1,463,386,112; the second is 2,926,772,224, exactly the table's size
// for Mini DVD DL.
constexpr std::int64_t kMiniDvdSlBytes = 0x57800000;
constexpr std::int64_t kMiniDvdDlBytes = 0xAE730000;

TDiscKind BdKind(std::uint8_t structure) {
    switch (structure) {
    case 0x11:
    case 0x12:
    case 0x14:
        return TDiscKind::Bd25;
    case 0x21:
    case 0x22:
    case 0x24:
        return TDiscKind::Bd50;
    default:
        return TDiscKind::Bd75;
    }
}

} // namespace

// Runs inside the constructor of TMediaInfos, so it may store the reference but must not call the
// parent, whose own set-up is not finished.
TMediaInsertedDetails::TMediaInsertedDetails(TMediaInfos& aParent)
    : FParent(aParent), FDiscInformation(DiscInfosOf(TDiscKind::NoDisk)),
      FPrevisousSessions(std::make_unique<TImageTree>()) {}

// Defined here because destroying the unique_ptr members needs their complete types, which the
// includes above provide.
TMediaInsertedDetails::~TMediaInsertedDetails() = default;

std::uint8_t TMediaInsertedDetails::ProjectMode() const {
    return FParent.Context().AllowedBurnMode;
}

bool TMediaInsertedDetails::StatusChanged() {
    TAbstractDevice* const device = FParent.Device();
    if (!device || device->Used_exclusively()) return false;
    TDevBusyStatus busy = DEV_NOT_BUSY;
    return device->ReadyStatus(busy) != FReadyStatus;
}

// The multisession decision and the default speed are left alone, since both may carry over to the
// next assessment. FReadyStatusID is also left, because each later path sets it.
void TMediaInsertedDetails::Reset() {
    FReadyStatus = READYSTATUS_NOMEDIA;
    FMediaID = "---";
    FSpeeds.clear();
    FSessionCount = 0;
    FDiscInformation = DiscInfosOf(TDiscKind::NoDisk);
    FSuitable = false;
    FHDBurnSupported = false;
    FBlankSize = FFreeSize = 0;
    FMediaProfile = 0;
}

// False is returned only when the disc information page could not be read; an empty drive or an
// unsuitable disc still counts as a complete assessment.
bool TMediaInsertedDetails::Populate() {
    Reset();
    if (FParent.IsISO()) {
        AssessImageDestination();
        return true;
    }
    TAbstractDevice& device = *FParent.Device();
    TDevBusyStatus busy = DEV_NOT_BUSY;
    FReadyStatus = device.ReadyStatus(busy);
    bool pageRead = true;
    if (!DriveStatusWithoutMedium(device)) pageRead = AssessMedium(device);
    // An unsuitable result drops the multisession decision, so the next assessment decides afresh.
    if (!FSuitable) FMultisessionStatus = Ms_None;
    // A speed already set is kept; only a zero is replaced by the default for the medium's type.
    if (FSuitable && FDefaultSpeed == 0)
        FDefaultSpeed = FParent.Context().DefaultSpeedFor(FDiscInformation.EMediaType);
    // Comes before BuildDescription, which copies FReadyStatusAsString into the header.
    SetStatusText(device);
    BuildDescription();
    return pageRead;
}

void TMediaInsertedDetails::AssessImageDestination() {
    FReadyStatusID = RSI_ImageFile;
    FReadyStatusAsString = localise_string("ISO image creation mode.");
    FDiscInformation = DiscInfosOf(TDiscKind::Iso);
    FSuitable = true;
    FParent.SetSelected(true);
    BuildDescription();
}

// True means that FReadyStatusID is settled and there is no medium to read. The first match wins,
// and Ready comes first because the sense test reads what that call left behind.
bool TMediaInsertedDetails::DriveStatusWithoutMedium(TAbstractDevice& device) {
    if (!device.Ready(0) && IsIncompatibleMediumSense(device))
        FReadyStatusID = RSI_NoWritableDisc;
    else if (device.GetExclusiveUseState() == DEU_EXTERNALLY_OWNED)
        FReadyStatusID = RSI_UsedByOther;
    else if (device.IsTrayOpen())
        FReadyStatusID = RSI_TrayOpen;
    else if (device.IsTrayClosedAndNoMediaInserted())
        FReadyStatusID = RSI_NoDisc;
    else if (device.IsTrayClosedAndInvalidMedia())
        FReadyStatusID = RSI_NoWritableDisc;
    else if (FReadyStatus == READYSTATUS_CHANGING)
        FReadyStatusID = RSI_BecomingReady;
    else
        return false;
    return true;
}

bool TMediaInsertedDetails::AssessMedium(TAbstractDevice& device) {
    FDi = std::make_unique<TDiscInformation>(&device);
    if (!FDi->ReadPage()) {
        AddLogFmtFrom(this, LK_ERROR, "Can't read disk Information page - %s",
                      device.GetSenseDetails());
        FReadyStatusID = RSI_NoWritableDisc;
        return false;
    }
    TWriteEngine engine(&device);
    FMediaProfile = engine.GetProfile();
    TClassStatus status = ClassStatus(ProfileMediaType(FMediaProfile));

    FDSI = std::make_unique<TDeviceSupportIdentifier>(&device);
    FMP2A = std::make_unique<TModePage2A>(&device);
    FHDBurnSupported = FMP2A->ReadPage() && FMP2A->HdBurn();

    // kSectorBytes is 64 bits wide, which the product needs: the table's BD-25 size,
    // 25,025,314,816 bytes, is far above what 32 bits can count.
    FFreeSize = engine.RealFreeSpace() * kSectorBytes;
    FBlankSize = std::max(FFreeSize, engine.BlankFreeSpace() * kSectorBytes);
    // Depends on FMediaProfile and, for DVD-R, on FBlankSize, so both are set above.
    FDiscInformation = DiscInfosForProfile(device);
    // Has to run before JudgeDiscStatus, which overwrites FFreeSize; the fingerprint would
    // otherwise differ for the same disc, and the old decision would already have been used.
    ForgetDecisionsOfAnotherDisc(engine);

    // The tests go from the drive to the medium to the project, and the first failure gives the
    // text. Only the last branch can set FSuitable.
    if (!device.Ready(0)) {
        AddLogFmtFrom(this, LK_ERROR, "Drive not ready after getting the disk profile - %s",
                      device.GetSenseDetails());
        // Whatever the last assessment said no longer holds.
        FReadyStatusAsString = NotReady(localise_string("drive not ready."));
    } else if (FDiscInformation.EMediaType == MT_NONE) {
        FReadyStatusAsString = NotReady(localise_string("disk not writable"));
    } else if (!FDSI->CanBurnMedia(FMediaProfile)) {
        // Sends BuildDescription to the list of media this burner can write instead of the discs
        // that suit the project.
        status.unsuitable = RSI_CannotWriteMedium;
        FReadyStatusAsString =
            NotReady(localise_string("Your burner in not able to burn this disk"));
    } else if (!FDiscInformation.ProjectModeCompatible.Contains(ProjectMode())) {
        FReadyStatusAsString = NotReady(localise_string("disk is incompatible with project"));
    } else {
        IdentifyMedium(device);
        JudgeDiscStatus(engine);
    }
    FReadyStatusID = FSuitable ? status.suitable : status.unsuitable;
    return true;
}

// What was decided about earlier sessions (and the sessions read) belongs to one disc; a
// disc swapped between two assessments must not inherit it.
void TMediaInsertedDetails::ForgetDecisionsOfAnotherDisc(TWriteEngine& engine) {
    // The disc is taken to be the same when profile, session count, first sector, free size and
    // blank size all agree. One that went from 1 session to 2 counts as another, and its sessions
    // are read again.
    const std::string disc = SafeFormat("%u %u %d %d %d", FMediaProfile, engine.SessionCount(),
                                        engine.FirstSectorIndex(), FFreeSize, FBlankSize);
    if (!FMultisessionDisc.empty() && disc != FMultisessionDisc) {
        FMultisessionStatus = Ms_None;
        FPrevisousSessions->Clear();
    }
    FMultisessionDisc = disc;
}

void TMediaInsertedDetails::IdentifyMedium(TAbstractDevice& device) {
    FMi = std::make_unique<TMediaIdentifier>(&device);
    FMi->SetProfile(FMediaProfile);
    FMi->Populate();
    std::vector<TSpeedText> speeds;
    FMi->WriteSpeedStringListWithSpeed(speeds);
    for (const TSpeedText& speed : speeds) {
        if (!FSpeeds.empty()) FSpeeds += "\r\n";
        FSpeeds += speed.text;
    }
    FMediaID = FMi->MediaIdValid() ? FMi->MediaID() : std::string();
}

void TMediaInsertedDetails::SetReady() {
    FReadyStatusAsString = localise_string("Ready");
    FSuitable = true;
}

// FSuitable needs no change, as Reset has already cleared it.
void TMediaInsertedDetails::SetNotWritable() {
    FReadyStatusAsString = NotReady(localise_string("disk is not writable or finalized"));
}

void TMediaInsertedDetails::JudgeDiscStatus(TWriteEngine& engine) {
    const bool rewritable = engine.Rewritable();
    switch (engine.DiscStatus()) {
    case kDiscBlank:
        FReadyStatusAsString = localise_string("Ready to burn");
        FSuitable = true;
        break;
    case kDiscAppendable:
        if (FFreeSize > 0) {
            JudgeAppendableDisc(engine);
        } else if (rewritable) {
            // No room is left, but a rewritable disc can be overwritten, so its whole blank size
            // counts as free.
            SetReady();
            FFreeSize = FBlankSize;
        } else {
            SetNotWritable();
            FFreeSize = 0;
        }
        break;
    case kDiscComplete:
        // A full rewritable disc offers its blank size: a complete DVD+RW with 0 bytes free and
        // 4,700,372,992 blank becomes ready with all 4,700,372,992. A complete write-once disc
        // gets 0 and is refused.
        FFreeSize = rewritable ? FBlankSize : 0;
        FMultisessionStatus = Ms_SkipPreviousSession;
        if (rewritable)
            SetReady();
        else
            SetNotWritable();
        break;
    case kDiscOther:
        FReadyStatusAsString = localise_string("Multisession not supported.");
        break;
    default:
        SetNotWritable();
        break;
    }
}

void TMediaInsertedDetails::JudgeAppendableDisc(TWriteEngine& engine) {
    const bool rewritable = engine.Rewritable();
    // Skipping earlier sessions means starting over, which only a rewritable disc allows. With a
    // write-once disc the size becomes 0, SetReady is not called and the entry stays unsuitable.
    if (FMultisessionStatus == Ms_SkipPreviousSession) {
        FReadyStatusAsString = localise_string("Multisession disk status ignored");
        FFreeSize = rewritable ? FBlankSize : 0;
        if (FFreeSize > 0) SetReady();
        return;
    }
    const std::uint8_t mode = ProjectMode();
    // Only the data and multisession modes can continue a disc; other modes need one that can be
    // overwritten.
    if (mode != kModeDataDisc && mode != kModeMultisessionDisc) {
        if (rewritable)
            SetReady();
        else
            SetNotWritable();
        return;
    }
    FSessionCount = static_cast<std::int16_t>(engine.SessionCount() - 1);
    // Ms_None means undecided. A decision already made for this disc is kept, and the sessions are
    // not read again. A rewritable disc gets Ms_AskForImport, as it could also be overwritten.
    if (FMultisessionStatus == Ms_None) {
        if (!ReadPreviousSessions())
            FMultisessionStatus = Ms_SkipPreviousSession;
        else
            FMultisessionStatus = rewritable ? Ms_AskForImport : Ms_ImportPreviousSessions;
    }
    if (FMultisessionStatus == Ms_SkipPreviousSession) {
        FReadyStatusAsString = localise_string("Multisession disk status ignored.");
        return;
    }
    FReadyStatusAsString =
        SafeFormat(localise_string("Incomplete disk : %d sessions"), FSessionCount);
    FSuitable = true;
}

TDiscInfos TMediaInsertedDetails::DiscInfosForProfile(TAbstractDevice& device) const {
    for (const TProfileKind& row : kProfileKinds)
        if (row.profile == FMediaProfile) return DiscInfosOf(row.kind);
    switch (FMediaProfile) {
    // DVD-R discs of different sizes share this profile, so the blank size decides: 1,463,386,112
    // bytes gives MiniDvdSl, 2,000,000,000 MiniDvdDl and 4,700,372,992 DvdMinusRSl.
    case 0x11:
        if (FBlankSize <= kMiniDvdSlBytes) return DiscInfosOf(TDiscKind::MiniDvdSl);
        if (FBlankSize <= kMiniDvdDlBytes) return DiscInfosOf(TDiscKind::MiniDvdDl);
        return DiscInfosOf(TDiscKind::DvdMinusRSl);
    case 0x41:
    case 0x42:
    case 0x43: {
        // The BD profiles do not tell the capacity, so the structure is read from the disc.
        TBdStructure00h structure(&device);
        // NoDisk has type MT_NONE, which AssessMedium reports as a disk that is not writable.
        if (!structure.ReadPage()) return DiscInfosOf(TDiscKind::NoDisk);
        return DiscInfosOf(BdKind(structure.DIU_BD_Structure()));
    }
    default:
        return DiscInfosOf(TDiscKind::NoDisk);
    }
}

// Writes the text for the statuses that have a fixed one. The remaining statuses keep the text
// that the assessment has already given.
void TMediaInsertedDetails::SetStatusText(TAbstractDevice& device) {
    switch (FReadyStatusID) {
    case RSI_TrayOpen:
        FReadyStatusAsString = NotReady(localise_string("tray opened.")) + kCr;
        break;
    case RSI_BecomingReady:
        FReadyStatusAsString =
            localise_string("Please, wait while the disk is being parsed...") + kCr;
        break;
    case RSI_UsedByOther: {
        const std::string owner = device.GetExclusiveUseOwner();
        if (owner.find("Dastrel") != std::string::npos)
            FReadyStatusAsString =
                localise_string("Selected drive is already used by Pelvor") + kCr + kCr;
        else
            FReadyStatusAsString =
                localise_string("Selected drive is currently used by:") + kCr + "  " + owner + kCr;
        break;
    }
    case RSI_NoWritableDisc:
        FReadyStatusAsString =
            NotReady(localise_string("no writable disk in selected device.")) + kCr;
        break;
    case RSI_NoDisc:
        FReadyStatusAsString = NotReady(localise_string("no disk found in selected device.")) + kCr;
        break;
    default:
        break;
    }
}

bool TMediaInsertedDetails::BuildDescription() {
    FHeader.clear();
    FDescription.clear();
    const std::uint8_t mode = ProjectMode();
    if (mode == kModeMultisessionDisc) {
        if (FSuitable) {
            FDescription =
                FSessionCount > 0
                    ? kCr +
                          SafeFormat(
                              localise_string("Multisession disk inserted, %d sessions found"),
                              FSessionCount) +
                          kCr + kCr
                    : kCr + localise_string("Inserted disk can be used to start multisession") +
                          kCr + kCr;
            // FDi is null for the image destination, which is suitable without a disc having been
            // read.
            const bool erasable = FDi && FDi->Erasable();
            FHeader = std::string(kCr) + kCr +
                      (erasable ? localise_string("Rewritable disk: ready to burn")
                                : localise_string("Writable disk: ready to burn")) +
                      kCr;
        } else {
            FDescription =
                kCr + localise_string("Multisession feature can't be used with inserted disk") +
                kCr + kCr;
        }
    }
    switch (FReadyStatusID) {
    case RSI_ImageFile:
        FHeader = std::string(kCr) + kCr + kCr + localise_string("ISO image creation mode.") + kCr;
        break;
    case RSI_CdSuitable:
    case RSI_DvdSuitable:
    case RSI_OtherSuitable:
        FDescription += SafeFormat(localise_string("* Media ID : %s"),
                                   FMediaID.empty() ? std::string("---") : FMediaID);
        // The multisession part above may have set a header already, and that one is kept.
        if (FHeader.empty())
            FHeader = std::string(kCr) + kCr +
                      ReadyToBurnText(FDiscInformation.EMediaType, FDi && FDi->Erasable()) + kCr;
        break;
    case RSI_BecomingReady:
        if (FHeader.empty()) FHeader = std::string(kCr) + kCr + FReadyStatusAsString;
        FDescription = localise_string("*Your disk will be available soon...");
        break;
    case RSI_UsedByOther:
        if (FHeader.empty()) FHeader = kCr + FReadyStatusAsString;
        break;
    default: // statuses that need another disc
        FHeader += kCr + FReadyStatusAsString + kCr + kCr + localise_string("How to solve:") +
                   kIndent + localise_string("insert a suitable disk");
        if (FReadyStatusID == RSI_CannotWriteMedium)
            FDescription = localise_string("*Compatible disks with your burner: ") + kCr +
                           (FDSI ? FDSI->SupportedMediaNames() : std::string());
        else
            FDescription = localise_string("*Compatible disks for this project: ") + kCr +
                           GetSuitableMediaList(mode);
        break;
    }
    return !(FDescription + FHeader).empty();
}

bool TMediaInsertedDetails::ReadPreviousSessions() {
    TAbstractDevice* const device = FParent.Device();
    // A tree left from another disc or an earlier read must not mix with this one.
    FPrevisousSessions->Clear();
    if (!device) return false;
    TSessionInfo sessions(device);
    if (!sessions.ReadPage()) {
        AddLogFmtFrom(this, LK_ERROR, "Can't read the session information - %s",
                      device->GetSenseDetails());
        return false;
    }
    const std::int32_t lastSessionStart = sessions.LbaOfFirstTrackInLastSession();
    // A negative address is rejected before the cast below, which would turn -1 into
    // 4,294,967,295.
    if (lastSessionStart < 0) return false;
    TSCSIDevice_Stream stream(device);
    if (FPrevisousSessions->ReadFileSystem(&stream, static_cast<std::uint32_t>(lastSessionStart)))
        return true;
    // A failed read may leave part of a tree, so it is emptied before the failure is reported.
    FPrevisousSessions->Clear();
    return false;
}

} // namespace pelvor
