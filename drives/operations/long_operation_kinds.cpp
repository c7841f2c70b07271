// Format, blank, cache flush and the close operations: their commands and their polls.
#include <algorithm>
#include <array>

#include "drives/device/abstract_device.h"
#include "drives/device/device_support_identifier.h"
#include "drives/device/device_wait_services.h"
#include "drives/media/media_profiles.h"
#include "drives/operations/long_operation.h"
#include "drives/pages/disc_information.h"
#include "drives/pages/profile_list.h"
#include "drives/pages/read_format_capacities.h"
#include "drives/pages/track_information.h"
#include "foundation/byte_order.h"
#include "platform/mmc_opcodes.h"

namespace pelvor {
namespace {

// Limits the commands that start or stop a job, not the job itself, which Poll follows. The FORMAT
// UNIT that starts a format gets CompletionTimeOutMs() instead.
constexpr std::uint32_t kCommandTimeOutMs = 60000;

// Asks once, without retries, since a poll comes round again anyway. After a false result the Poll
// methods look at the sense to learn why.
bool ReadDiscInformation(TDiscInformation& info) {
    info.SetRetryMax(0);
    return info.ReadPage();
}

} // namespace

// --- format --------------------------------------------------------------------------

TFormatMedia::TFormatMedia(TAbstractDevice* aDevice)
    : TLongOp(aDevice, nullptr, "Media formatting", 813120, 1800) {}
TFormatMedia::TFormatMedia(TAbstractAspi* aAspi)
    : TLongOp(nullptr, aAspi, "Media formatting", 813120, 1800) {}

// True for sense 2/04/04 alone, a format in progress. It sends its own REQUEST SENSE instead of
// relying on the sense of an earlier command; a missing device or a failed request counts as no
// format.
bool TFormatMedia::FormatInProgress() {
    std::uint8_t key = 0, asc = 0, ascq = 0;
    TAbstractDevice* device = Device();
    return device && device->Request_Sense(key, asc, ascq) && key == 2 && asc == 0x04 &&
           ascq == 0x04;
}

// Picks format type, parameter and block count for the profile, packs them into a FORMAT UNIT
// parameter list and follows the job through Poll. An unlisted profile returns false before
// anything is started.
bool TFormatMedia::StartFormat(std::uint16_t Profile) {
    TAbstractDevice* device = Device();
    if (!device) return false;
    FProfile = Profile;
    if (FormatInProgress()) { // someone started one: follow it
        DoStart();
        SetPollDelay(4000);
        return WaitCompletion();
    }
    std::uint8_t type = 0, subType = 0;
    std::uint32_t parameter = 0, blocks = 0;
    switch (Profile) {
    case mmc::kCdR:
    case mmc::kCdRw:
        // Without FHdBurn a CD counts as done: no command goes out, and neither DoStart nor
        // DoComplete runs.
        if (!FHdBurn) return true;
        type = QuickOp() ? 0x15 : 0x10;
        break;
    case mmc::kDvdMinusRwRestricted:
    case mmc::kDvdMinusRwSequential:
        type = QuickOp() ? 0x15 : 0x00;
        parameter = QuickOp() ? 16 : 2048;
        break;
    case mmc::kDvdPlusRw: {
        type = QuickOp() ? 0x26 : 0x24;
        blocks = 0xFFFFFFFF;
        TReadFormatCapacities capacities(device);
        // All ones stays as the block count unless a quick format finds a descriptor of type 0x26,
        // whose own count then replaces it. Entry 0 is left out of the search.
        if (QuickOp() && capacities.ReadPage())
            for (std::size_t i = 1; i < capacities.CapacityListLength(); ++i)
                if (capacities.GetFormatType(i) == 0x26) {
                    blocks = capacities.GetNumberOfBlocks(i);
                    break;
                }
        break;
    }
    case mmc::kBdRe: {
        type = 0x31;
        parameter = 2048;
        blocks = 0xFFFFFFFF;
        subType = QuickOp() ? 0 : 2;
        TReadFormatCapacities capacities(device);
        // Type, block count and parameter come together from the descriptor with the most blocks;
        // on a tie the earlier one stays. With counts 100, 300 and 300 at entries 1 to 3, entry 2
        // wins. If the read fails or no count is above 0, the defaults set above are sent.
        if (capacities.ReadPage()) {
            std::uint32_t best = 0;
            for (std::size_t i = 1; i < capacities.CapacityListLength(); ++i)
                if (capacities.GetNumberOfBlocks(i) > best) {
                    best = blocks = capacities.GetNumberOfBlocks(i);
                    type = capacities.GetFormatType(i);
                    parameter = capacities.GetParameter(i);
                }
        }
        break;
    }
    default:
        return false;
    }
    const std::array<std::uint8_t, 6> cdb{mmc::kFormatUnit, 0x11,
                                          static_cast<std::uint8_t>(FHdBurn ? 0x80 : 0)};
    std::array<std::uint8_t, 12> list{};
    // 0x02 is the Immed bit: the drive answers at once and Poll watches the rest. 0x80 marks the
    // option bits of this header as valid.
    list[1] = FHdBurn ? 0x02 : 0x82;
    list[3] = 8;
    if (!FHdBurn) StoreBE32(&list[4], blocks);
    // The format type takes the upper six bits and the sub-type the lower two: 0x31 with sub-type
    // 2 gives 0xC4 | 2 = 0xC6, and 0x15 with 0 gives 0x54.
    list[8] = static_cast<std::uint8_t>(type << 2 | subType);
    StoreBE24(&list[9], parameter);
    Estimate();
    DoStart();
    if (!device->FastSendCommand(cdb, CompletionTimeOutMs(), true, list.data(), list.size())) {
        DoComplete(false);
        for (int i = 0; i < 2; ++i) {
            Clock().SleepMs(50);
            device->Ready(0);
        }
        return false;
    }
    SetPollDelay(4000);
    return WaitCompletion();
}

// A ready drive ends the format with success. Sense 2/04 with a listed qualifier reports progress;
// other answers are passed over until the time-out fails the job.
void TFormatMedia::Poll() {
    TAbstractDevice* device = Device();
    if (device->Ready(0)) {
        Record();
        return DoComplete(true);
    }
    if (SenseIs(2, 0x04, {0x02, 0x04, 0x07, 0x08})) {
        ReportProgress();
        if (!IsTimedOut()) return;
        // The sense text is saved before AbortFormat sends further commands, which bring sense of
        // their own.
        FErrorText = device->GetSenseDetails();
        Clock().SleepMs(100);
        AbortFormat();
        Clock().SleepMs(1000);
        return DoComplete(false);
    }
    if (IsTimedOut()) DoComplete(false);
}

// Does nothing unless FormatInProgress confirms a running format. Drives for which StopLongOp
// holds get a close command with function 0; the others get a WRITE(10) of zero blocks, a cache
// flush and a FORMAT UNIT with a bare list header, in that order. No result comes back, and Poll
// reports failure either way.
void TFormatMedia::AbortFormat() {
    TAbstractDevice* device = Device();
    if (!device || !FormatInProgress()) return;
    if (TDeviceSupportIdentifier(device).StopLongOp()) {
        const std::array<std::uint8_t, 10> close{mmc::kCloseTrackSession, 0, 0x01};
        device->FastSendCommand(close, kCommandTimeOutMs, false, nullptr, 0);
        return;
    }
    const std::array<std::uint8_t, 10> write{mmc::kWrite10};
    if (device->FastSendCommand(write, kCommandTimeOutMs, true, nullptr, 0))
        Clock().Beep(1000, 100);
    device->SynchronizeCache();
    const std::array<std::uint8_t, 6> format{mmc::kFormatUnit, 0x11};
    std::array<std::uint8_t, 4> stop{0, 0x90, 0, 0};
    device->FastSendCommand(format, kCommandTimeOutMs, true, stop.data(), stop.size());
}

// A capacity list that cannot be read counts as unformatted, but a missing device does not.
// Descriptor type 1 stands for unformatted media.
bool TFormatMedia::IsUnFormatted() {
    TAbstractDevice* device = Device();
    if (!device) return false;
    TReadFormatCapacities capacities(device);
    if (!capacities.ReadPage()) return true;
    return capacities.CurrentDescriptorType() == 1;
}

bool TFormatMedia::ReadyToFormat() {
    // IsUnFormatted is false without a device, so it has to come first: it guards the use of
    // Device() on the right.
    return IsUnFormatted() && Device()->Ready(0);
}

// --- blank ---------------------------------------------------------------------------

TBlankMedia::TBlankMedia(TAbstractDevice* aDevice)
    : TLongOp(aDevice, nullptr, "Erase media", 813120) {}
TBlankMedia::TBlankMedia(TAbstractAspi* aAspi) : TLongOp(nullptr, aAspi, "Erase media", 813120) {}

void TBlankMedia::Poll() {
    if (Device()->Ready(0)) {
        Record();
        return DoComplete(true);
    }
    // No time-out while the drive reports progress, unless it stops advancing.
    const bool running = SenseIs(2, 0x04, {0x04, 0x07, 0x08});
    if (running) ReportProgress();
    if (running ? Stalled() : IsTimedOut()) DoComplete(false);
}

// Needs a ready drive. If an erase already runs, that one is followed and no command is sent; for
// other reasons the sense text goes to FErrorText and the method returns before DoStart.
bool TBlankMedia::StartBlank() {
    TAbstractDevice* device = Device();
    if (!device) return false;
    if (!device->Ready(0)) {
        if (SenseIs(2, 0x04, {0x07, 0x08})) { // an erase already runs: follow it
            DoStart();
            SetPollDelay(2000);
            return WaitCompletion();
        }
        FErrorText = device->GetSenseDetails();
        return false;
    }
    // 0x10 is the Immed bit, so the command returns while the erase runs. The low bits choose the
    // blanking type: 0 for the whole disc, 1 for a minimal blank.
    const std::array<std::uint8_t, 12> cdb{mmc::kBlank,
                                           static_cast<std::uint8_t>(QuickOp() ? 0x11 : 0x10)};
    Estimate();
    DoStart();
    if (!device->FastSendCommand(cdb, kCommandTimeOutMs, false, nullptr, 0)) return Refused();
    SetPollDelay(2000);
    return WaitCompletion();
}

// When the profile list can be read, the current profile alone decides; the Erasable flag is asked
// for just when that read fails.
bool TBlankMedia::CanBlank() {
    TAbstractDevice* device = Device();
    if (!device) return false;
    TProfileList profiles(device);
    profiles.SetRetryMax(0);
    if (profiles.ReadPage())
        return ProfileIsOneOf(profiles.CurrentProfile(),
                              {mmc::kCdRw, mmc::kDvdRam, mmc::kDvdMinusRwRestricted,
                               mmc::kDvdMinusRwSequential, mmc::kDvdPlusRw, mmc::kDdcdRw});
    TDiscInformation info(device);
    return ReadDiscInformation(info) && info.Erasable();
}

// Answers true when it cannot tell, with no device or unreadable disc information. Otherwise
// status 0, an empty disc, counts as blank.
bool TBlankMedia::IsBlank() {
    TAbstractDevice* device = Device();
    if (!device) return true;
    TDiscInformation info(device);
    return !ReadDiscInformation(info) || info.DiscStatus() == 0;
}

// --- cache flush ---------------------------------------------------------------------

TSynchronizeCache::TSynchronizeCache(TAbstractDevice* aDevice)
    : TLongOp(aDevice, nullptr, "Flush device cache", 2640) {
    SetCompletionTimeOutMs(15000);
}
TSynchronizeCache::TSynchronizeCache(TAbstractAspi* aAspi)
    : TLongOp(nullptr, aAspi, "Flush device cache", 2640) {
    SetCompletionTimeOutMs(15000);
}

// The Immed bit (0x02) makes the drive answer before the flush is done, so Poll has to find the
// end. The counter is cleared for each run, or answers counted in the previous flush would end
// this one early.
bool TSynchronizeCache::StartSync() {
    TAbstractDevice* device = Device();
    if (!device) return false;
    const std::array<std::uint8_t, 10> cdb{mmc::kSynchronizeCache, 0x02};
    Estimate();
    DoStart();
    ReadDiscInFoOkCount = 0;
    if (!device->FastSendCommand(cdb, kCommandTimeOutMs, false, nullptr, 0)) return Refused();
    SetPollDelay(0);
    return WaitCompletion();
}

// The counter stands at 0, 1 and 2 on the first three good answers and at 3 on the fourth, which
// completes the flush. After the time-out a good answer completes it with success at once, while a
// failed read fails it.
void TSynchronizeCache::Poll() {
    TDiscInformation info(Device());
    if (ReadDiscInformation(info)) {
        // A few answers in a row show the drive is done with its cache.
        if (IsTimedOut() || ReadDiscInFoOkCount > 2) {
            Record();
            return DoComplete(true);
        }
        ++ReadDiscInFoOkCount;
        return;
    }
    if (SenseIs(2, 0x04, {0x07, 0x08})) ReportProgress();
    if (IsTimedOut()) DoComplete(false);
}

// --- close track, session, disc --------------------------------------------------------

void TCloseTrack::Poll() {
    TAbstractDevice* device = Device();
    TDiscInformation info(device);
    if (ReadDiscInformation(info)) {
        Record();
        return DoComplete(true);
    }
    // A drive that has not answered within the time-out has not closed anything.
    if (SenseIs(2, 0x04, {0x04, 0x07, 0x08})) {
        ReportProgress();
        if (Stalled()) DoComplete(false);
        return;
    }
    // Key 0 and not-ready sense mean keep waiting. No medium (2/3A) and keys other than 0 and 2
    // end the job at once: 5/24 fails now, 2/04/01 waits for the time-out.
    if ((device->SenseKey() != 2 || device->Asc() == 0x3A) && device->SenseKey() != 0)
        return DoComplete(false);
    if (IsTimedOut()) DoComplete(false);
}

// Common path for closing a track, a session or a disc. DoStart comes before the plan is examined,
// so a profile that needs no command still passes through start and completion, and a chain
// waiting for the completion can move on.
bool TCloseTrack::Close(Plan plan, std::uint8_t function, std::uint16_t trackNumber) {
    TAbstractDevice* device = Device();
    if (!device) return false;
    Estimate();
    DoStart();
    if (plan == Plan::SucceedAtOnce) {
        DoComplete(true);
        return true;
    }
    if (plan == Plan::Fail) return Refused();
    std::array<std::uint8_t, 10> cdb{mmc::kCloseTrackSession, 0x01, function};
    // The track number is big-endian in bytes 4 and 5: track 3 is stored as 00 03.
    StoreBE16(&cdb[4], trackNumber);
    if (!device->FastSendCommand(cdb, kCommandTimeOutMs, false, nullptr, 0)) return Refused();
    SetPollDelay(2500);
    return WaitCompletion();
}

bool TCloseTrack::StartCloseTrack(std::uint16_t aProfile) {
    if (ProfileIsOneOf(aProfile, {mmc::kDvdPlusRw, mmc::kDvdPlusRwDualLayer, mmc::kHdDvdRw,
                                  mmc::kHdDvdRwDualLayer}))
        return Close(Plan::SucceedAtOnce, 0, 0);
    if (!ProfileIsOneOf(aProfile,
                        {mmc::kCdR, mmc::kCdRw, mmc::kDvdMinusR, mmc::kDvdMinusRwRestricted,
                         mmc::kDvdMinusRwSequential, mmc::kDvdMinusRDualLayer,
                         mmc::kDvdMinusRDualLayerJump, mmc::kDvdPlusR, mmc::kDdcdR, mmc::kDdcdRw,
                         mmc::kDvdPlusRDualLayer, mmc::kBdRSequential, mmc::kBdRRandom, mmc::kBdRe,
                         mmc::kHdDvdR, mmc::kHdDvdRDualLayer, mmc::kCdAtipR, mmc::kCdAtipRw}))
        return Close(Plan::Fail, 0, 0);
    // The last track, or the one before when the last is the blank one still to write.
    std::uint16_t track = 1;
    // Track 1 is kept when there is no device or the disc information cannot be read. If the last
    // track is 5 and blank, 4 is closed; a blank track 1 stays 1, as there is no lower number.
    if (TAbstractDevice* device = Device()) {
        TDiscInformation info(device);
        if (ReadDiscInformation(info)) {
            track = info.LastTrackNumberInLastSession();
            TTrackInformation last(device);
            last.SetAddressOrNumberType(1);
            last.SetLBAOrTrackNumber(track);
            if (last.ReadPage() && last.Blank() && track > 1) --track;
        }
    }
    return Close(Plan::Send, 1, track);
}

bool TCloseSession::StartCloseSession(std::uint16_t aProfile) {
    if (ProfileIsOneOf(aProfile, {mmc::kDvdPlusRw, mmc::kDvdPlusRwDualLayer, mmc::kBdRe,
                                  mmc::kHdDvdRw, mmc::kHdDvdRwDualLayer}))
        return Close(Plan::SucceedAtOnce, 0, 0);
    if (ProfileIsOneOf(aProfile,
                       {mmc::kCdR, mmc::kCdRw, mmc::kDvdMinusR, mmc::kDvdMinusRwRestricted,
                        mmc::kDvdMinusRwSequential, mmc::kDvdMinusRDualLayer,
                        mmc::kDvdMinusRDualLayerJump, mmc::kDvdPlusR, mmc::kDdcdR, mmc::kDdcdRw,
                        mmc::kDvdPlusRDualLayer, mmc::kBdRSequential, mmc::kBdRRandom, mmc::kHdDvdR,
                        mmc::kHdDvdRDualLayer, mmc::kCdAtipR, mmc::kCdAtipRw}))
        return Close(Plan::Send, 2, 0);
    return Close(Plan::Fail, 0, 0);
}

bool TCloseDisc::StartCloseDisc(std::uint16_t aProfile) {
    if (ProfileIsOneOf(aProfile,
                       {mmc::kCdR, mmc::kCdRw, mmc::kDvdMinusR, mmc::kDvdMinusRDualLayer}))
        return Close(Plan::Send, 2, 0);
    if (ProfileIsOneOf(aProfile, {mmc::kDvdMinusRwRestricted, mmc::kDvdMinusRwSequential}))
        return Close(Plan::Send, 3, 0);
    // FEnforceMinBurnRadius picks the close function one lower: 2 instead of 3 here, 5 instead of
    // 6 for DVD+R below.
    if (ProfileIsOneOf(aProfile, {mmc::kDvdPlusRw, mmc::kDvdPlusRwDualLayer}))
        return Close(Plan::Send, FEnforceMinBurnRadius ? 2 : 3, 1);
    if (ProfileIsOneOf(aProfile, {mmc::kDvdPlusR, mmc::kDvdPlusRDualLayer}))
        return Close(Plan::Send, FEnforceMinBurnRadius ? 5 : 6, 0);
    if (ProfileIsOneOf(aProfile, {mmc::kBdRSequential, mmc::kBdRRandom, mmc::kHdDvdR}))
        return Close(Plan::Send, 6, 0);
    return Close(Plan::Fail, 0, 0);
}

} // namespace pelvor
