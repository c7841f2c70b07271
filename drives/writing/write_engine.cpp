/*
 * Asks the drive what disc is loaded, how many blocks can be written to it as it stands
 * (RealFreeSpace) or as a whole (BlankFreeSpace), and whether it is blank. Both free-space calls
 * fetch the profile first, because it selects the route and sets the media type that LeadOutLimit
 * depends on. The routes combine disc information, track information and format capacities; in
 * RealFreeSpace a failed disc-information read ends the route with 0. On the way they update
 * members such as the disc status, the first sector and the last track number, and which of these
 * are set depends on the route.
 */
#include "drives/writing/write_engine.h"

#include <algorithm>
#include <vector>

#include "drives/device/abstract_device.h"
#include "drives/media/media_profiles.h"
#include "drives/pages/disc_information.h"
#include "drives/pages/profile_list.h"
#include "drives/pages/read_format_capacities.h"
#include "drives/pages/toc_atip.h"
#include "drives/pages/track_information.h"
#include "foundation/byte_order.h"
#include "platform/mmc_opcodes.h"
#include "storage/iso_volume_descriptor.h"

namespace pelvor {
namespace {

// A lead-out above this is taken as no answer; LeadOutLimit then reports 0.
constexpr std::int64_t kInvalidLeadOut = 15'000'000;
// A CD's minute:second:frame addresses count the two seconds before its first block.
constexpr std::int64_t kCdAddressOffset = 150;

// The blocks before a CD's lead-out, from the frame count of its minute:second:frame address.
std::int64_t CdBlocksBefore(std::int64_t leadOutFrames) {
    // 80 minutes are 360,000 frames and give 359,850 blocks; a count below 150 gives 0 instead of
    // a negative room.
    return std::max<std::int64_t>(leadOutFrames - kCdAddressOffset, 0);
}
// Upper bound for a blanked DVD-R or DVD-RW, about 4.7 GB at 2048 bytes a block.
constexpr std::int64_t kDvdMinusCapacity = 2'297'888;
// Serves as the room of an unformatted rewritable dual-layer disc and as the least that
// BlankFreeSpace gives for dual-layer DVD+ media.
constexpr std::int64_t kDlDvdPlusCapacity = 4'171'104;
constexpr std::int32_t kDlDvdPlusUnformatted = 1'024'000;
constexpr std::uint8_t kDiscStatusAppendable = 1;

// The largest block count among the capacity descriptors a rule picks; 0 without one.
template <typename Pick>
std::int64_t LargestBlocks(const TReadFormatCapacities& capacities, Pick pick) {
    std::int64_t largest = 0;
    for (std::size_t i = 0; i < capacities.CapacityListLength(); ++i)
        if (pick(capacities.GetFormatType(i), capacities.GetParameter(i)))
            largest = std::max<std::int64_t>(largest, capacities.GetNumberOfBlocks(i));
    return largest;
}

// The block count of the first (or last) descriptor a rule picks; 0 without one.
template <typename Pick>
std::int64_t PickedBlocks(const TReadFormatCapacities& capacities, bool last, Pick pick) {
    std::int64_t found = 0;
    for (std::size_t i = 0; i < capacities.CapacityListLength(); ++i) {
        // Position decides here, not size: with matching descriptors of 2000 and then 1000 blocks,
        // last gives 1000 and first gives 2000, while LargestBlocks would give 2000 either way.
        if (!pick(capacities.GetFormatType(i), capacities.GetParameter(i))) continue;
        found = capacities.GetNumberOfBlocks(i);
        if (!last) break;
    }
    return found;
}

// The capacities a BD-RE is (or may be) formatted to.
constexpr auto kBdReFormatted = [](std::uint8_t type, std::uint32_t parameter) {
    // Shared by BdReFreeSpace and the fallback in BlankFreeSpace, so a change here alters both
    // figures.
    return (type == 0x00 || type == 0x30) && parameter > 0;
};

} // namespace

// Type 1 makes the drive take the number as a track number; type 0, which BdReFreeSpace uses,
// makes it a block address.
bool TWriteEngine::ReadTrack(TTrackInformation& track, std::int32_t number) {
    track.SetAddressOrNumberType(1);
    track.SetLBAOrTrackNumber(number);
    return track.ReadPage();
}

TWriteEngine::TWriteEngine(TAbstractDevice* aDev)
    : FDev(aDev), FSyncCache(std::make_unique<TSynchronizeCache>(aDev)),
      FFinalize(std::make_unique<TMediaFinalizer>(aDev)),
      FFormatDisc(std::make_unique<TFormatMedia>(aDev)),
      FBlankMedia(std::make_unique<TBlankMedia>(aDev)),
      FBlankPlusMedia(std::make_unique<TBlankPlusRW>(aDev)) {}

TWriteEngine::~TWriteEngine() = default;

// Each helper keeps a device pointer of its own. One left out here would go on sending its
// commands to the previous drive, so a new helper has to be added to this list too.
void TWriteEngine::SetDevice(TAbstractDevice* aDev) {
    FDev = aDev;
    FSyncCache->SetDevice(aDev);
    FFormatDisc->SetDevice(aDev);
    FBlankMedia->SetDevice(aDev);
    FBlankPlusMedia->SetDevice(aDev);
    FFinalize->SetDevice(aDev);
}

void TWriteEngine::DoLog(TLog_Kind Severity, std::string_view Text,
                         std::span<const FormatArg> Params) {
    // Without a handler the message is dropped.
    if (OnLog) OnLog(*this, Severity, Text, Params);
}

// Falls back in steps when the profile list cannot be read: disc information separates CD-RW
// (erasable), CD-R (status 0) and CD-ROM (the rest), and if that fails too, a ready drive counts
// as holding a CD-ROM. Without a device the profile is 0.
std::uint16_t TWriteEngine::GetProfile() {
    std::uint16_t profile = 0;
    if (FDev) {
        TProfileList profiles(FDev);
        profiles.SetRetryMax(2);
        if (profiles.ReadPage()) {
            profile = profiles.CurrentProfile();
        } else {
            TDiscInformation info(FDev);
            info.SetRetryMax(2);
            if (info.ReadPage())
                profile = info.Erasable()          ? mmc::kCdRw
                          : info.DiscStatus() == 0 ? mmc::kCdR
                                                   : mmc::kCdRom;
            else
                profile = FDev->Ready(0) ? mmc::kCdRom : mmc::kNoProfile;
        }
    }
    // The media type and reference speed are derived from the profile and must change with it,
    // also when no disc was recognised, or LeadOutLimit would judge the next disc by the type of
    // the last one.
    FLastProfile = profile;
    FLastMediaType = ProfileMediaType(profile);
    FReferenceSpeed = MediaTypeRefSpeed(FLastMediaType);
    return profile;
}

// Queries the drive on each call and so also refreshes the cached profile, media type and
// reference speed.
bool TWriteEngine::Rewritable() {
    return ProfileIsOneOf(GetProfile(), {mmc::kCdRw, mmc::kDvdRam, mmc::kDvdMinusRwRestricted,
                                         mmc::kDvdMinusRwSequential, mmc::kDvdPlusRw, mmc::kDdcdRw,
                                         mmc::kBdRe, mmc::kCdAtipRw});
}

std::uint8_t TWriteEngine::MediumType() {
    if (!FDev) return 0;
    std::int32_t size = 0;
    std::uint8_t density = 0, mediumType = 0;
    std::array<std::uint8_t, 32> page{};
    // Only the medium type delivered alongside the page is wanted; the page itself is discarded. 0
    // stands for no device or a failed command.
    return FDev->Mode_Sense(0x2A, size, density, page, 0, &mediumType) ? mediumType : 0;
}

bool TWriteEngine::ReadDiscInformation(TDiscInformation& info) {
    return info.ReadPage(FSenseData);
}

// Disc status is 0 for blank, 1 for appendable and 2 for complete. ReadOpenTrackRoom tests the
// status stored here, so it has to be called after this.
void TWriteEngine::TakeDiscState(const TDiscInformation& info) {
    FSessionCount = info.NumberOfSessions();
    FDiscStatus = info.DiscStatus();
    FLastSessionStatus = info.StateOfLastSession();
}

bool TWriteEngine::ReadCapacities(TReadFormatCapacities& capacities) {
    return capacities.ReadPage(FSenseData);
}

// Some drives stop answering after READ FORMAT CAPACITIES: say so, and take the disc out
// and back in only when the caller allowed it.
void TWriteEngine::CheckCapacityReading(bool waitForReadiness) {
    // A drive that still answers needs nothing. Callers have already worked out their figure and
    // return it whatever happens here.
    if (FDev->Ready(0)) return;
    AddLogFrom(this, LK_WARNING,
               "Read format capacities has caused the drive to fail - Check the drive firmware "
               "for an update.");
    DoLog(LK_WARNING, "Read format capacities has caused the drive to fail - Check the drive "
                      "firmware for an update.");
    if (!FReloadTrayWhenStuck) return;
    FDev->OpenTray(true, 5);
    FDev->CloseTray(true, 5);
    // The wait lets the drive recognise the disc again before the next command; its result is not
    // used.
    if (waitForReadiness) FDev->Ready(20);
}

std::int64_t TWriteEngine::LeadOutLimit(const TDiscInformation& info) const {
    // The disc information gives a CD's lead-out as the frame count of its minute:second:frame
    // address; the blocks before it are that count less the two seconds ahead of block 0, or a
    // blank disc would look 300 KB bigger than it is.
    const std::int64_t limit = info.LastPossibleLeadOutStart(FLastMediaType);
    // A result of 0 means no usable limit, and SequentialFreeSpace takes it on an appendable disc
    // as the cue to look for a packet-written track.
    if (limit > kInvalidLeadOut || limit < 0) return 0;
    return FLastMediaType == MT_CD ? CdBlocksBefore(limit) : limit;
}

std::int64_t TWriteEngine::AtipFreeSpace() {
    TDiscInformation info(FDev);
    if (!ReadDiscInformation(info)) return 0;
    TakeDiscState(info);
    // A complete disc has no room, so its ATIP is not read.
    if (FDiscStatus >= 2) return 0;
    TATIPReader atip(FDev);
    // A high-density CD holds twice the blocks its ATIP's lead-out address gives.
    return atip.ReadPage() ? 2 * CdBlocksBefore(atip.ATIPLastPossibleStartTimeOfLeadOut()) : 0;
}

// CD-R/RW, DVD-R/RW, BD-R and HD DVD-R: the open track's free blocks, a packet-written
// track's free blocks, or on a blank disc its whole room.
std::int64_t TWriteEngine::SequentialFreeSpace() {
    // The disc information gives a first figure, the lead-out limit. A packet-written track then
    // replaces it, or else the last track corrects it.
    TDiscInformation info(FDev);
    if (!ReadDiscInformation(info)) return 0;
    FFirstSectorIndex = 0;
    TakeDiscState(info);
    if (FDiscStatus >= 2) return 0;
    std::int64_t v = LeadOutLimit(info);
    const std::int32_t lastTrack = info.LastTrackNumberInLastSession();
    // An appendable disc without a usable lead-out limit may be packet-written. The track before
    // the last is asked then, and it counts only if it still has free blocks.
    if (FDiscStatus == 1 && v == 0) {
        TTrackInformation packet(FDev);
        if (ReadTrack(packet, lastTrack - 1) && packet.FreeBlocks() > 0) {
            FMediaIsPacketFormatted = true;
            FMediaTrackPartiallyWritten = true;
            FFirstSectorIndex = packet.TrackStartAddress();
            // With a valid next writable address, writing goes on from there, and the track counts
            // as partly written only if that address has moved past its start. Without one, the
            // track start and the partly written mark stay.
            if (packet.NWA_Valid()) {
                FFirstSectorIndex = packet.NewWritableAddress();
                FMediaTrackPartiallyWritten =
                    packet.NewWritableAddress() != packet.TrackStartAddress();
            }
            v = packet.FreeBlocks();
        }
    }
    // The packet track's figure is final; the last track read below would overwrite both it and
    // the first sector.
    if (FMediaIsPacketFormatted) return v;
    FLastTrackNumber = static_cast<std::uint8_t>(lastTrack);
    TTrackInformation track(FDev);
    if (ReadTrack(track, lastTrack)) {
        FFirstSectorIndex = track.TrackStartAddress();
        // On a blank disc the largest figure wins: a limit of 359,850 beats a track of 359,800. On
        // an appendable disc the limit includes the earlier sessions, so a track with 200,000 free
        // blocks gives 200,000.
        if (!(v > 0 && track.FreeBlocks() <= 0))
            v = FDiscStatus == 0
                    ? std::max<std::int64_t>({v, track.FreeBlocks(), track.TrackSize()})
                    : track.FreeBlocks();
    }
    CheckCapacityReading(true);
    return v;
}

std::int64_t TWriteEngine::RealFreeSpace() {
    // Must be cleared before the route is chosen, or the flag from an earlier disc would make
    // SequentialFreeSpace return before it reads the last track.
    FMediaIsPacketFormatted = false;
    if (!FDev) return 0;
    const std::uint16_t profile = GetProfile();
    if (ProfileIsOneOf(profile, {mmc::kCdR, mmc::kCdRw, mmc::kDvdMinusR, mmc::kDvdMinusRwRestricted,
                                 mmc::kDvdMinusRwSequential, mmc::kDvdMinusRDualLayer,
                                 mmc::kDvdMinusRDualLayerJump, mmc::kBdRSequential, mmc::kBdRRandom,
                                 mmc::kHdDvdR, mmc::kHdDvdRw, mmc::kHdDvdRDualLayer,
                                 mmc::kHdDvdRwDualLayer}))
        return SequentialFreeSpace();
    if (ProfileIsOneOf(profile, {mmc::kCdAtipR, mmc::kCdAtipRw})) return AtipFreeSpace();
    if (profile == mmc::kDvdRam) return LastTrackSize();
    if (ProfileIsOneOf(profile, {mmc::kDvdPlusRw, mmc::kDvdPlusR})) return PlusFreeSpace();
    if (ProfileIsOneOf(profile, {mmc::kDvdPlusRwDualLayer, mmc::kDvdPlusRDualLayer}))
        return DoubleLayerPlusFreeSpace();
    if (profile == mmc::kBdRe) return BdReFreeSpace();
    // Profiles without a route, read-only discs and an empty drive among them, have no room.
    return 0;
}

// DVD-RAM: the size of its last track.
std::int64_t TWriteEngine::LastTrackSize() {
    TDiscInformation info(FDev);
    if (!ReadDiscInformation(info)) return 0;
    TakeDiscState(info);
    if (FDiscStatus >= 2) FFirstSectorIndex = 0;
    FLastTrackNumber = info.LastTrackNumberInLastSession();
    TTrackInformation track(FDev);
    if (!ReadTrack(track, FLastTrackNumber)) return 0;
    FFirstSectorIndex = track.TrackStartAddress();
    // The whole size counts, not the free blocks, because DVD-RAM can be overwritten in place.
    // RealFreeSpace and BlankFreeSpace therefore give the same figure for it.
    return track.TrackSize();
}

// An appendable disc takes the next session in its open track (the last track of its last
// session): the room left is that track's free blocks. The capacities READ FORMAT
// CAPACITIES offers are the whole disc's, earlier sessions included.
bool TWriteEngine::ReadOpenTrackRoom(std::int64_t& room) {
    // Relies on FDiscStatus and FLastTrackNumber, which the caller must set first. On false the
    // room is left untouched and the caller goes on to the capacities.
    if (FDiscStatus != kDiscStatusAppendable) return false;
    TTrackInformation track(FDev);
    if (!ReadTrack(track, FLastTrackNumber)) return false;
    FFirstSectorIndex = track.TrackStartAddress();
    // A full track gives 0 together with true, so the caller returns 0 and does not fall back to
    // the capacity of the whole disc.
    room = std::max<std::int64_t>(track.FreeBlocks(), 0);
    return true;
}

// DVD+R and DVD+RW: the capacity the drive gives for the medium as it stands.
std::int64_t TWriteEngine::PlusFreeSpace() {
    TDiscInformation info(FDev);
    if (!ReadDiscInformation(info)) return 0;
    FLastTrackNumber = info.LastTrackNumberInLastSession();
    TakeDiscState(info);
    std::int64_t v = 0;
    if (ReadOpenTrackRoom(v)) return v;
    // With a session present, the last descriptor of type 0x00 gives the capacity. Without one,
    // the disc information supplies both the first sector and the lead-out. If the track or the
    // capacities cannot be read, the room stays 0.
    if (info.NumberOfSessions() >= 1) {
        TTrackInformation track(FDev);
        TReadFormatCapacities capacities(FDev);
        if (ReadTrack(track, FLastTrackNumber) && ReadCapacities(capacities)) {
            v = PickedBlocks(capacities, true, [](auto type, auto) { return type == 0x00; });
            FFirstSectorIndex = track.TrackStartAddress();
        }
    } else {
        FFirstSectorIndex = info.BinLastSessionLeadInStartLBA();
        v = info.BinLastPossibleLeadOutStartLBA();
    }
    CheckCapacityReading(true);
    return v;
}

// Dual-layer DVD+R/+RW: the free blocks of the last track.
std::int64_t TWriteEngine::DoubleLayerPlusFreeSpace() {
    TDiscInformation info(FDev);
    if (!ReadDiscInformation(info)) return 0;
    FLastTrackNumber = info.LastTrackNumberInLastSession();
    // The track's free blocks are the sole source of the figure here; format capacities are not
    // read, so no check of the drive follows.
    TakeDiscState(info);
    TTrackInformation track(FDev);
    if (!ReadTrack(track, FLastTrackNumber)) return 0;
    FFirstSectorIndex = track.TrackStartAddress();
    // A disc that reports the unformatted size has none free yet.
    if (track.FreeBlocks() == kDlDvdPlusUnformatted)
        return info.Erasable() ? kDlDvdPlusCapacity : 0;
    return track.FreeBlocks();
}

// BD-RE: the largest formatted capacity the drive offers.
std::int64_t TWriteEngine::BdReFreeSpace() {
    TDiscInformation info(FDev);
    if (!ReadDiscInformation(info)) return 0;
    FFirstSectorIndex = 0;
    FLastSessionStatus = info.StateOfLastSession();
    // A disc with at most one session whose last session is empty is treated as blank, whatever
    // status the drive reports. ReadOpenTrackRoom then declines, and the formatted capacity is
    // used in place of a track's free blocks.
    FDiscStatus = info.NumberOfSessions() > 1 || FLastSessionStatus != 0 ? info.DiscStatus() : 0;
    FSessionCount = info.NumberOfSessions();
    FLastTrackNumber = info.LastTrackNumberInLastSession();
    std::int64_t v = 0;
    if (ReadOpenTrackRoom(v)) return v;
    TTrackInformation track(FDev);
    // Type 0 with address 0 asks for the track that holds block 0, which needs no track number.
    track.SetAddressOrNumberType(0);
    track.SetLBAOrTrackNumber(0);
    if (track.ReadPage()) {
        FFirstSectorIndex = track.TrackStartAddress();
        TReadFormatCapacities capacities(FDev);
        if (ReadCapacities(capacities)) v = LargestBlocks(capacities, kBdReFormatted);
    }
    // This route does not wait for the drive to become ready after a reload.
    CheckCapacityReading(false);
    return v;
}

// Gives the room of the whole disc, so most routes rest on format capacities rather than on the
// open track. With no matching descriptor those routes give 0.
std::int64_t TWriteEngine::BlankFreeSpace() {
    FMediaIsPacketFormatted = false;
    if (!FDev) return 0;
    const std::uint16_t profile = GetProfile();
    const auto formatted2048 = [](auto type, auto parameter) {
        return type == 0x00 && parameter == 2048;
    };
    TReadFormatCapacities capacities(FDev);
    TDiscInformation info(FDev);
    std::int64_t v = 0;
    if (ProfileIsOneOf(profile, {mmc::kCdR, mmc::kCdRw})) {
        if (ReadDiscInformation(info)) v = LeadOutLimit(info);
        // Either source may be missing or too low, so the larger one counts; if both reads fail, 0
        // remains.
        if (ReadCapacities(capacities)) v = std::max(v, LargestBlocks(capacities, formatted2048));
    } else if (ProfileIsOneOf(profile, {mmc::kDvdMinusR, mmc::kDvdMinusRwRestricted,
                                        mmc::kDvdMinusRwSequential})) {
        // The cap only lowers the figure: an offer of 2,298,496 blocks becomes 2,297,888, and no
        // matching descriptor still gives 0.
        if (ReadCapacities(capacities))
            v = std::min(LargestBlocks(capacities, formatted2048), kDvdMinusCapacity);
    } else if (profile == mmc::kDvdRam) {
        return LastTrackSize();
    } else if (ProfileIsOneOf(profile,
                              {mmc::kDvdMinusRDualLayer, mmc::kDvdMinusRDualLayerJump, mmc::kHdDvdR,
                               mmc::kHdDvdRw, mmc::kHdDvdRDualLayer, mmc::kHdDvdRwDualLayer})) {
        if (ReadCapacities(capacities)) v = LargestBlocks(capacities, formatted2048);
    } else if (ProfileIsOneOf(profile, {mmc::kDvdPlusRw, mmc::kDvdPlusR})) {
        // The first descriptor of type 0x26 decides, even if a later one is larger.
        if (ReadCapacities(capacities))
            v = PickedBlocks(capacities, false, [](auto type, auto) { return type == 0x26; });
    } else if (ProfileIsOneOf(profile, {mmc::kDvdPlusRwDualLayer, mmc::kDvdPlusRDualLayer})) {
        if (!ReadDiscInformation(info)) return 0;
        FLastTrackNumber = info.LastTrackNumberInLastSession();
        TakeDiscState(info);
        TTrackInformation track(FDev);
        if (!ReadTrack(track, FLastTrackNumber)) return 0;
        FFirstSectorIndex = info.BinLastSessionLeadInStartLBA();
        // Earlier sessions shrink the track's free blocks but not the disc, so the figure never
        // falls below the full dual-layer capacity. The failed reads above still give 0.
        return std::max<std::int64_t>(track.FreeBlocks(), kDlDvdPlusCapacity);
    } else if (ProfileIsOneOf(profile, {mmc::kBdRSequential, mmc::kBdRRandom})) {
        if (ReadCapacities(capacities))
            v = LargestBlocks(capacities, [](auto type, auto parameter) {
                // Type 0x32 also comes with other parameters; only descriptors with parameter 0
                // are considered.
                return type == 0x32 && parameter == 0;
            });
    } else if (profile == mmc::kBdRe) {
        // Without a format of its own for the whole disc, formatting again gives the
        // capacity the disc is formatted to.
        if (ReadCapacities(capacities))
            v = PickedBlocks(capacities, true, [](auto type, auto parameter) {
                return type == 0x31 && parameter > 0;
            });
        if (v == 0) v = LargestBlocks(capacities, kBdReFormatted);
    } else if (ProfileIsOneOf(profile, {mmc::kCdAtipR, mmc::kCdAtipRw})) {
        return AtipFreeSpace();
    } else {
        return 0;
    }
    CheckCapacityReading(true);
    return std::max<std::int64_t>(v, 0);
}

bool TWriteEngine::IsBlank() {
    if (!FDev) return false;
    TDiscInformation info(FDev);
    // The drive's own word is enough for a blank disc. If it reports another status or cannot be
    // read, the contents are examined below.
    if (ReadDiscInformation(info) && info.DiscStatus() == 0) return true;
    // A drive that does not become ready cannot be examined, and its disc counts as not blank.
    if (!FDev->Ready(8)) return false;
    // Data still in the drive's cache is to reach the disc before the sectors are read back.
    FDev->SynchronizeCache();
    std::vector<std::uint8_t> data(16 * mmc::kDataSectorSize);
    const auto read16 = [&](std::uint32_t lba) {
        // READ(10) takes a big-endian block address at byte 2 and a block count at byte 7. The
        // count of 16 must match the buffer, 16 sectors of 2048 bytes or 32,768 bytes.
        std::array<std::uint8_t, 10> cdb{mmc::kRead10};
        StoreBE32(&cdb[2], lba);
        StoreBE16(&cdb[7], 16);
        return FDev->FastSendCommand(cdb, 140000, false, data.data(),
                                     static_cast<std::uint32_t>(data.size()));
    };
    bool blank = false;
    // ISO 9660 places its first volume descriptor in sector 16; a volume size of 0 there means no
    // file system was recorded. A failed read leaves the disc not blank at this point.
    if (read16(16)) {
        const TIsoVD descriptor(
            std::span<const std::uint8_t, TIsoVD::kSize>(data.data(), TIsoVD::kSize));
        blank = descriptor.VolumeSpaceSize() == 0;
    }
    if (read16(256) && std::all_of(data.begin(), data.end(), [](std::uint8_t b) { return b == 0; }))
        blank = true;
    return blank;
}

} // namespace pelvor
