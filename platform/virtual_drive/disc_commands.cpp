// The commands that describe the recorded disc: READ DISC INFORMATION, READ TRACK
// INFORMATION and READ TOC/PMA/ATIP (session information and ATIP).
#include <array>
#include <vector>

#include "foundation/byte_order.h"
#include "platform/mmc_opcodes.h"
#include "platform/virtual_drive/command_table.h"
#include "platform/virtual_drive/medium_layout.h"
#include "platform/virtual_drive/virtual_drive.h"

namespace pelvor::platform {
namespace {

// Byte 33, the last of this fixed part, holds the number of OPC entries that follow it.
constexpr std::size_t kDiscInformationLength = 34;
constexpr std::size_t kOpcEntryLength = 8;
constexpr std::size_t kTrackInformationLength = 48;
constexpr std::uint8_t kDataTrackControl = 0x14; // ADR 1, data track, recorded uninterrupted

// Fills four bytes with the first left at zero, the same width as a 32-bit address, so either form
// fits the same field. LBA 0 becomes 00 00 02 00, because ToMsf adds the 150 frames before it.
void StoreMsf(std::uint8_t* at, std::int64_t lba) {
    const Msf msf = ToMsf(lba);
    at[0] = 0;
    at[1] = msf.minute;
    at[2] = msf.second;
    at[3] = msf.frame;
}

// A CD gives the lead-in and lead-out addresses as minute, second and frame; DVD and BD
// as plain addresses.
void StoreAddress(std::uint8_t* at, const VirtualMedium& medium, std::int64_t lba) {
    // Only the CD family takes the first branch. The cast for the others keeps the low 32 bits of
    // the address.
    if (FamilyOf(medium.profile) == MediumFamily::Cd)
        StoreMsf(at, lba);
    else
        StoreBE32(at, static_cast<std::uint32_t>(lba));
}

// Disc status (0 empty, 1 appendable, 2 complete), the state of the last session (0 empty,
// 3 complete) and the erasable bit.
std::uint8_t DiscStatusByte(const VirtualMedium& medium) {
    // Indexed by the numeric value of the medium state, so the enumerators must stay in the order
    // blank, appendable, closed. The shift binds before the OR, which makes the last entry 0x0E; a
    // closed rewritable disc therefore answers 0x1E.
    constexpr std::array<std::uint8_t, 3> kStatus{0x00, 0x01, 0x02 | 0x03 << 2};
    return static_cast<std::uint8_t>(kStatus[static_cast<std::size_t>(medium.state)] |
                                     (IsRewritable(medium.profile) ? 0x10 : 0));
}

// Describes the disc as a whole from a fresh LayOut, so the invisible track and the empty session
// of an appendable disc are counted in the last track and session numbers.
void ReadDiscInformation(VirtualDrive& drive, CommandContext& context) {
    // The low three bits select the data type; only type 0, the standard disc information, is
    // answered.
    if (context.Cdb(1) & 0x07) return context.Fail(sense::kInvalidFieldInCdb); // other kinds
    const VirtualMedium& medium = *drive.Medium();
    const MediumLayout layout = LayOut(medium);
    const bool isCd = FamilyOf(medium.profile) == MediumFamily::Cd;

    std::vector<std::uint8_t> answer(kDiscInformationLength + kOpcEntryLength * medium.opcEntries);
    // The length field doesn't count its own two bytes: with two OPC entries the answer is 50
    // bytes long and the field says 48.
    StoreBE16(&answer[0], static_cast<std::uint16_t>(answer.size() - 2));
    answer[2] = DiscStatusByte(medium);
    answer[3] = 1;
    const LaidOutTrack* last = layout.tracks.empty() ? nullptr : &layout.tracks.back();
    // The layout counts no session only for a closed medium without any. Session 1 is reported
    // then, and the track numbers below fall back to 1 in the same way.
    const std::uint16_t lastSession = layout.sessions ? layout.sessions : 1;
    const LaidOutTrack* first = layout.FirstTrackOfSession(lastSession);
    // Session and track numbers are split: the low bytes go here and in the next two fields, the
    // high bytes into bytes 9 to 11.
    answer[4] = static_cast<std::uint8_t>(lastSession);
    answer[5] = static_cast<std::uint8_t>(first ? first->number : 1);
    answer[6] = static_cast<std::uint8_t>(last ? last->number : 1);
    answer[7] = isCd && !IsReadOnly(medium.profile) ? 0x20 : 0; // unrestricted use
    answer[8] = 0x00; // CD-DA or CD-ROM; 0 for other media
    answer[9] = static_cast<std::uint8_t>(lastSession >> 8);
    answer[10] = first ? static_cast<std::uint8_t>(first->number >> 8) : 0;
    answer[11] = last ? static_cast<std::uint8_t>(last->number >> 8) : 0;
    if (const LaidOutTrack* invisible = layout.Invisible()) {
        // A blank disc with ATIP data reports the lead-in start stored there. It is already
        // minute, second and frame, so it goes straight into bytes 17 to 19, and byte 16 stays
        // zero as in StoreMsf.
        if (medium.state == MediumState::Blank && medium.identity.atipLeadIn) {
            const auto& leadIn = *medium.identity.atipLeadIn;
            answer[17] = leadIn[0];
            answer[18] = leadIn[1];
            answer[19] = leadIn[2];
        } else {
            // The lead-in of the next session starts after the lead-out of the last one.
            const std::uint32_t leadIn = isCd ? invisible->start - 4500 - 150 : invisible->start;
            // For a CD whose next track starts at 20000 the value is 15350, stored as 03:26:50.
            StoreAddress(&answer[16], medium, leadIn);
        }
        // The capacity serves as the last possible start of the lead-out.
        StoreAddress(&answer[20], medium, medium.capacity);
    } else {
        // A closed disc takes no further session, so both addresses are filled with ones to mark
        // them as not valid.
        StoreBE32(&answer[16], 0xFFFFFFFF);
        StoreBE32(&answer[20], 0xFFFFFFFF);
    }
    answer[33] = medium.opcEntries;
    for (std::size_t i = 0; i < medium.opcEntries; ++i) {
        std::uint8_t* entry = &answer[kDiscInformationLength + kOpcEntryLength * i];
        // Each entry is for half the speed of the one before: a current speed of 7056 gives 7056,
        // 3528, 1764 and so on.
        StoreBE16(entry, static_cast<std::uint16_t>(drive.CurrentWriteSpeed() >> i));
        entry[2] = static_cast<std::uint8_t>(0x40 + i); // the drive's own OPC values
    }
    context.Reply(answer, context.CdbBE16(7));
}

// Turns the address type and value of the CDB into a track of the layout. The result points into
// `layout`, or is null when nothing matches, which the caller turns into an invalid field error.
const LaidOutTrack* RequestedTrack(const MediumLayout& layout, std::uint8_t type,
                                   std::uint32_t value, bool open) {
    // The open bit wins over the address type, and the value is then ignored.
    if (open) return layout.Invisible();
    switch (type) {
    case 0:
        // The invisible track covers the free space, so an unrecorded address inside it finds that
        // track.
        return layout.TrackAt(value);
    case 1:
        // 0xFF stands for the invisible track and gives null on a closed disc.
        return value == 0xFF ? layout.Invisible() : layout.TrackNumber(value);
    case 2:
        // 0xFF stands for the last session, which may be the empty one whose only track is the
        // invisible track.
        return layout.FirstTrackOfSession(value == 0xFF ? layout.sessions : value);
    default:
        return nullptr;
    }
}

// Answers for a single track. A recorded track reports its last recorded address, the invisible
// one its next writable address and free space; the flags in byte 7 tell the host which of the two
// is valid.
void ReadTrackInformation(VirtualDrive& drive, CommandContext& context) {
    const VirtualMedium& medium = *drive.Medium();
    const MediumLayout layout = LayOut(medium);
    // Joins CDB bytes 2 to 5 into one big-endian number: 0x0001 and 0x86A0 give 100000.
    const std::uint32_t value =
        static_cast<std::uint32_t>(context.CdbBE16(2)) << 16 | context.CdbBE16(4);
    const LaidOutTrack* track =
        RequestedTrack(layout, context.Cdb(1) & 0x03, value, context.Cdb(1) & 0x08);
    if (!track) return context.Fail(sense::kInvalidFieldInCdb);

    const bool isCd = FamilyOf(medium.profile) == MediumFamily::Cd;
    std::array<std::uint8_t, kTrackInformationLength> answer{};
    StoreBE16(&answer[0], static_cast<std::uint16_t>(answer.size() - 2));
    answer[2] = static_cast<std::uint8_t>(track->number);
    answer[3] = static_cast<std::uint8_t>(track->session);
    answer[32] = static_cast<std::uint8_t>(track->number >> 8);
    answer[33] = static_cast<std::uint8_t>(track->session >> 8);
    answer[5] = 0x04;                                  // data, recorded uninterrupted
    answer[6] = track->invisible ? 0x40 | 0x0F : 0x01; // blank, or data mode 1
    // Turns 0x4F into 0x7F for the invisible track and 0x01 into 0x31 for a recorded one.
    if (!isCd) answer[6] |= 0x30;                      // DVD and BD write fixed packets
    StoreBE32(&answer[8], track->start);
    StoreBE32(&answer[24], track->length);
    if (track->invisible) {
        answer[7] = 0x01; // next writable address valid
        // Nothing has been written to the invisible track yet, so its next writable address is its
        // start and its free space is its whole length.
        StoreBE32(&answer[12], track->start);
        StoreBE32(&answer[16], track->length);
    } else {
        answer[7] = 0x02; // last recorded address valid
        // A track from 1000 with 300 sectors ends at 1299. An empty track reports its start, since
        // the subtraction would give the address before it.
        StoreBE32(&answer[28], track->length ? track->start + track->length - 1 : track->start);
    }
    // The packet size in sectors, which goes with the fixed packet bits set in byte 6.
    if (!isCd) StoreBE32(&answer[20], 16);
    context.Reply(answer, context.CdbBE16(7));
}

// Reports where the first track of the last closed session starts, which a host needs to find the
// newest file system on a multisession disc. An open session is left out, and a disc with no
// closed session is refused.
void SessionInformation(const VirtualMedium& medium, CommandContext& context) {
    const MediumLayout layout = LayOut(medium);
    if (layout.completeSessions == 0) return context.Fail(sense::kInvalidFieldInCdb);
    // The count of closed sessions doubles as a session number, which holds as long as an open
    // session comes only after the closed ones.
    const LaidOutTrack* first = layout.FirstTrackOfSession(layout.completeSessions);
    std::array<std::uint8_t, 12> answer{};
    StoreBE16(&answer[0], static_cast<std::uint16_t>(answer.size() - 2));
    answer[2] = 1;
    answer[3] = static_cast<std::uint8_t>(layout.completeSessions);
    answer[5] = kDataTrackControl;
    answer[6] = static_cast<std::uint8_t>(first->number);
    // The MSF bit of the CDB picks the address form here, whatever the medium family.
    if (context.Cdb(1) & 0x02)
        StoreMsf(&answer[8], first->start);
    else
        StoreBE32(&answer[8], first->start);
    context.Reply(answer, context.CdbBE16(7));
}

// The ATIP of a recordable CD: the writing power, the disc kind, the lead-in start that
// names its maker and the last possible lead-out.
void Atip(const VirtualMedium& medium, CommandContext& context) {
    // The stored lead-in decides whether there is an ATIP; the profile isn't checked.
    if (!medium.identity.atipLeadIn) return context.Fail(sense::kInvalidFieldInCdb);
    std::array<std::uint8_t, 28> answer{};
    StoreBE16(&answer[0], static_cast<std::uint16_t>(answer.size() - 2));
    answer[4] = 0x51;                                                      // power 5, speed 1
    answer[5] = 0x40;                                                      // unrestricted use
    // 0xC0 for CD-RW, 0x80 for anything else.
    answer[6] = 0x80 | (medium.profile == MediumProfile::CdRw ? 0x40 : 0); // disc type
    const auto& leadIn = *medium.identity.atipLeadIn;
    answer[8] = leadIn[0];
    answer[9] = leadIn[1];
    answer[10] = leadIn[2];
    // A capacity of 359849 sectors gives 79:59:74.
    const Msf leadOut = ToMsf(medium.capacity);
    answer[12] = leadOut.minute;
    answer[13] = leadOut.second;
    answer[14] = leadOut.frame;
    context.Reply(answer, context.CdbBE16(7));
}

// The low four bits of CDB byte 2 choose the format. The plain table of contents, format 0, is
// among those refused.
void ReadTocPmaAtip(VirtualDrive& drive, CommandContext& context) {
    const VirtualMedium& medium = *drive.Medium();
    switch (context.Cdb(2) & 0x0F) {
    case 0x01:
        return SessionInformation(medium, context);
    case 0x04:
        return Atip(medium, context);
    default:
        return context.Fail(sense::kInvalidFieldInCdb);
    }
}

// These handlers dereference the medium without a check, so their entries need the gate that
// demands a ready medium.
constexpr std::array kDiscCommands{
    CommandEntry{mmc::kReadTocPmaAtip, CommandGate::ReadyMedium, &ReadTocPmaAtip},
    CommandEntry{mmc::kReadDiscInformation, CommandGate::ReadyMedium, &ReadDiscInformation},
    CommandEntry{mmc::kReadTrackInformation, CommandGate::ReadyMedium, &ReadTrackInformation},
};

} // namespace

std::span<const CommandEntry> DiscCommands() {
    return kDiscCommands;
}

} // namespace pelvor::platform
