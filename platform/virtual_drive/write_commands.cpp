// The commands that change the medium: WRITE(10), FORMAT UNIT, BLANK, CLOSE TRACK/SESSION,
// RESERVE TRACK, SEND CUE SHEET and SEND DISC STRUCTURE. Immediate forms start an operation
// the caller polls (VirtualDrive::StartLongOperation); the medium changes when it ends.
#include <algorithm>
#include <array>
#include <functional>

#include "foundation/byte_order.h"
#include "platform/mmc_opcodes.h"
#include "platform/virtual_drive/command_table.h"
#include "platform/virtual_drive/cue_sheet_form.h"
#include "platform/virtual_drive/medium_data.h"
#include "platform/virtual_drive/medium_layout.h"
#include "platform/virtual_drive/virtual_drive.h"

namespace pelvor::platform {
namespace {

// The numbers are the SCSI sense key, additional sense code and qualifier: key 7 is data protect,
// key 5 illegal request.
constexpr SenseCode kWriteProtected{7, 0x27, 0x00};
constexpr SenseCode kCommandSequenceError{5, 0x2C, 0x00};
constexpr SenseCode kCannotWriteIncompatible{5, 0x30, 0x05};

using MediumChange = std::function<void(VirtualMedium&)>;

// Runs the change now, or as an operation the caller polls.
void Apply(VirtualDrive& drive, bool immediate, SenseCode progressSense, MediumChange change) {
    // In the immediate form the change runs after the command has returned, so it takes the medium
    // as an argument instead of holding a reference from the handler.
    if (immediate) return drive.StartLongOperation(progressSense, std::move(change));
    change(*drive.Medium());
}

// Media written in place once formatted, rather than in sessions.
bool WrittenInPlace(MediumProfile profile) {
    // For these profiles Write10 takes any range within the capacity, CloseTrackSession changes
    // nothing and ReserveTrack fails. A DVD-RW belongs here only in its restricted profile, so
    // formatting or blanking one can move it into or out of this group.
    return profile == MediumProfile::DvdPlusRw || profile == MediumProfile::BdRe ||
           profile == MediumProfile::DvdMinusRwRestricted;
}

// A medium formatted for writing in place: one complete track over all of it.
void MarkFormatted(VirtualMedium& medium) {
    medium.state = MediumState::Closed;
    // Replaces whatever sessions there were. The track covers the whole capacity even if nothing
    // is written yet: a medium of 1000 sectors gets sectors 0 to 999.
    medium.sessions = {VirtualSession{{VirtualTrack{0, medium.capacity}}, true}};
}

// The session the next sequential write goes to, opened when the last one is closed.
VirtualSession& OpenSession(VirtualMedium& medium, std::uint32_t start) {
    if (medium.sessions.empty() || medium.sessions.back().closed)
        medium.sessions.push_back(VirtualSession{{}, false});
    VirtualSession& session = medium.sessions.back();
    // `start` counts only for a session without a track. An existing last track is left as it is
    // for the caller to extend or follow, so tracks.back() is valid on return either way.
    if (session.tracks.empty()) session.tracks.push_back({start, 0});
    medium.state = MediumState::Appendable;
    return session;
}

// On false the failure is already reported and the handler just returns. The test goes by drive
// model and profile, not by state: a closed disc of a writable profile passes, and handlers such
// as SendCueSheet check the state themselves.
bool CheckWritable(VirtualDrive& drive, CommandContext& context) {
    if (!drive.Model().CanWrite(drive.Medium()->profile)) {
        context.Fail(kWriteProtected);
        return false;
    }
    return true;
}

// After the common checks there are two paths: media written in place take any range within the
// capacity, sequential media take data only at the start of the invisible track. The medium is
// touched only once the checks of its path have passed, so a refused write leaves it unchanged.
void Write10(VirtualDrive& drive, CommandContext& context) {
    if (!CheckWritable(drive, context)) return;
    VirtualMedium& medium = *drive.Medium();
    const std::uint32_t lba = context.CdbBE32(2);
    const std::uint32_t count = context.CdbBE16(7);
    // A transfer length of zero is a success without data, and returning here keeps a blank medium
    // blank.
    if (count == 0) return;
    const auto data = context.ParameterList(count * std::uint32_t{kUserSectorSize});
    if (!data) return context.Fail(sense::kParameterListLength);
    // The sum is taken in 64 bits: in 32 bits, lba FFFFFFFFh with a count of 1 would wrap to 0 and
    // pass.
    if (std::uint64_t{lba} + count > medium.capacity) return context.Fail(sense::kLbaOutOfRange);

    if (WrittenInPlace(medium.profile)) {
        if (medium.state == MediumState::Blank) MarkFormatted(medium); // formats as it writes
        return WriteUserSectors(medium, lba, *data);
    }
    const MediumLayout layout = LayOut(medium);
    // Invisible() returns a pointer, so the layout is kept in a named local for as long as the
    // pointer is used.
    const LaidOutTrack* invisible = layout.Invisible();
    if (!invisible || lba != invisible->start) return context.Fail(sense::kInvalidAddressForWrite);
    if (count > invisible->length) return context.Fail(sense::kLbaOutOfRange);
    VirtualSession& session = OpenSession(medium, lba);
    VirtualTrack& track = session.tracks.back();
    // Makes the track end where this write ends. A track at 0 with 32 sectors, written with 16
    // more at 32, becomes 32 + 16 - 0 = 48 long; a track just opened at lba gets exactly `count`.
    track.length = lba + count - track.start;
    WriteUserSectors(medium, lba, *data);
}

// Whether closing a session of this CD or DVD-R leaves room for another one: the
// multi-session field of the write parameters page.
bool NextSessionAllowed(VirtualDrive& drive) {
    const MediumProfile profile = drive.Medium()->profile;
    if (FamilyOf(profile) == MediumFamily::Cd || profile == MediumProfile::DvdMinusR ||
        profile == MediumProfile::DvdMinusRwSequential) {
        // The field is the top two bits of byte 3: C0h gives 3 and leaves room for another
        // session, 00h does not. A missing or short page also answers no, so the disc is
        // finalized.
        const StoredModePage* page = drive.ModePages().Find(0x05);
        return page && page->current.size() > 3 && (page->current[3] >> 6) != 0;
    }
    // The other profiles do not depend on the mode page.
    return true;
}

// The session is marked closed before the layout is made, so the room left is measured on the
// medium as it will be. Even without `finalize` the disc ends up closed when the invisible track
// has no sectors left.
void CloseLastSession(VirtualMedium& medium, bool finalize) {
    if (!medium.sessions.empty()) medium.sessions.back().closed = true;
    const MediumLayout layout = LayOut(medium);
    const LaidOutTrack* invisible = layout.Invisible();
    const bool full = invisible && invisible->length == 0;
    medium.state = finalize || full ? MediumState::Closed : MediumState::Appendable;
}

// The medium is looked at before the function code, and only an appendable disc reaches the
// switch. Cases that change nothing still go through Apply, so a caller that set the immediate bit
// gets an operation to poll, as for a real close.
void CloseTrackSession(VirtualDrive& drive, CommandContext& context) {
    if (!CheckWritable(drive, context)) return;
    const VirtualMedium& medium = *drive.Medium();
    const bool immediate = context.Cdb(1) & 0x01;
    const std::uint8_t function = context.Cdb(2) & 0x07;
    if (WrittenInPlace(medium.profile)) // nothing to close; the drive ends its formatting
        return Apply(drive, immediate, sense::kOperationInProgress, [](VirtualMedium&) {});
    if (medium.state == MediumState::Blank) return context.Fail(kCommandSequenceError);
    // Closing a session of a disc already complete changes nothing.
    if (medium.state == MediumState::Closed) {
        if (function == 1) return context.Fail(kCommandSequenceError);
        return Apply(drive, immediate, sense::kOperationInProgress, [](VirtualMedium&) {});
    }
    switch (function) {
    case 1: // close track: the session stays open
        return Apply(drive, immediate, sense::kOperationInProgress, [](VirtualMedium&) {});
    case 2: {
        // Read now and captured by value, so a mode page changed while the operation runs does not
        // alter its outcome.
        const bool finalize = !NextSessionAllowed(drive);
        return Apply(drive, immediate, sense::kOperationInProgress,
                     [finalize](VirtualMedium& m) { CloseLastSession(m, finalize); });
    }
    // These three finalize the disc whatever the multi-session field says.
    case 3:
    case 5:
    case 6:
        return Apply(drive, immediate, sense::kOperationInProgress,
                     [](VirtualMedium& m) { CloseLastSession(m, true); });
    default:
        return context.Fail(sense::kInvalidFieldInCdb);
    }
}

// Narrower than Formattable: DVD+RW and BD-RE can be formatted but not blanked.
bool Erasable(MediumProfile profile) {
    return profile == MediumProfile::CdRw || profile == MediumProfile::DvdMinusRwSequential ||
           profile == MediumProfile::DvdMinusRwRestricted;
}

// Shared by Blank and the formats that end in a blank medium. The image and the sectors written
// over it both have to go, or old data would remain; capacity and identity stay, as they belong to
// the disc itself.
void EraseMedium(VirtualMedium& medium) {
    medium.state = MediumState::Blank;
    medium.sessions.clear();
    medium.written.clear();
    medium.image.clear();
    // A blanked DVD-RW returns to sequential recording. Left restricted, it would count as written
    // in place, and the next Write10 would format it instead of opening a session.
    if (medium.profile == MediumProfile::DvdMinusRwRestricted)
        medium.profile = MediumProfile::DvdMinusRwSequential;
}

void Blank(VirtualDrive& drive, CommandContext& context) {
    if (!CheckWritable(drive, context)) return;
    if (!Erasable(drive.Medium()->profile)) return context.Fail(kCannotWriteIncompatible);
    // Blanking types 0 (whole disc) and 1 (minimal) are accepted and have the same effect. Bit 10h
    // of the same byte is the immediate bit.
    if ((context.Cdb(1) & 0x07) > 1) return context.Fail(sense::kInvalidFieldInCdb);
    Apply(drive, context.Cdb(1) & 0x10, sense::kOperationInProgress, &EraseMedium);
}

bool Formattable(MediumProfile profile) {
    return profile == MediumProfile::DvdPlusRw || profile == MediumProfile::BdRe ||
           profile == MediumProfile::CdRw || profile == MediumProfile::DvdMinusRwSequential ||
           profile == MediumProfile::DvdMinusRwRestricted;
}

// FORMAT UNIT with a format list: a 4-byte header (immediate bit, or a stop request) and
// one 8-byte format descriptor.
void FormatUnit(VirtualDrive& drive, CommandContext& context) {
    constexpr std::uint8_t kStopFormat = 0x10, kImmediate = 0x02;
    if (!CheckWritable(drive, context)) return;
    // Asks for the format-data bit (10h) and format code 1. The mask leaves out bit 08h, which may
    // have either value.
    if ((context.Cdb(1) & 0x17) != 0x11) return context.Fail(sense::kInvalidFieldInCdb);
    // The header is read alone first, so a stop request needs no descriptor. The later read of 12
    // bytes covers the header again and the descriptor after it.
    const auto header = context.ParameterList(4);
    if (!header) return context.Fail(sense::kParameterListLength);
    // Has to come before the test for a running operation, which would otherwise refuse the
    // request meant to stop it.
    if ((*header)[1] & kStopFormat) return drive.StopLongOperation();
    if (const auto running = drive.RunningOperation())
        return context.Fail(running->code, running->progress);
    const auto list = context.ParameterList(12);
    if (!list) return context.Fail(sense::kParameterListLength);
    const MediumProfile profile = drive.Medium()->profile;
    if (!Formattable(profile)) return context.Fail(sense::kCannotFormat);

    // The descriptor starts at byte 4 of the list, and its fifth byte holds the format type in the
    // upper six bits: 54h >> 2 is 15h.
    const std::uint8_t type = (*list)[8] >> 2;
    MediumChange change;
    if (profile == MediumProfile::CdRw || type == 0x15) {
        change = &EraseMedium; // a CD-RW or a quick DVD-RW format leaves it blank
    } else {
        change = [](VirtualMedium& m) {
            m.written.clear();
            m.image.clear();
            // From here on the disc counts as written in place, so Write10 no longer ties it to
            // the invisible track.
            if (m.profile == MediumProfile::DvdMinusRwSequential)
                m.profile = MediumProfile::DvdMinusRwRestricted;
            MarkFormatted(m);
        };
    }
    Apply(drive, (*header)[1] & kImmediate, sense::kFormatInProgress, std::move(change));
}

void ReserveTrack(VirtualDrive& drive, CommandContext& context) {
    if (!CheckWritable(drive, context)) return;
    VirtualMedium& medium = *drive.Medium();
    if (WrittenInPlace(medium.profile)) return context.Fail(kCannotWriteIncompatible);
    const std::uint32_t size = context.CdbBE32(5);
    const MediumLayout layout = LayOut(medium);
    const LaidOutTrack* invisible = layout.Invisible();
    if (!invisible || size == 0) return context.Fail(kCommandSequenceError);
    if (size > invisible->length) return context.Fail(sense::kLbaOutOfRange);
    VirtualSession& session = OpenSession(medium, invisible->start);
    // A length of 0 marks the track OpenSession has just added. Reserving 1000 and then 500
    // sectors on a blank disc sets that track to 1000 and adds a second one of 500.
    if (session.tracks.back().length == 0)
        session.tracks.back().length = size;
    else
        session.tracks.push_back({invisible->start, size});
}

void SendCueSheet(VirtualDrive& drive, CommandContext& context) {
    constexpr std::uint32_t kEntry = 8;
    if (!CheckWritable(drive, context)) return;
    const VirtualMedium& medium = *drive.Medium();
    if (FamilyOf(medium.profile) != MediumFamily::Cd) return context.Fail(kCannotWriteIncompatible);
    if (medium.state == MediumState::Closed) return context.Fail(kCommandSequenceError);
    // A 24-bit length in bytes 6 to 8: 00 00 18h is 24 bytes, or three entries.
    const std::uint32_t length = std::uint32_t{context.Cdb(6)} << 16 | context.CdbBE16(7);
    if (length == 0 || length % kEntry != 0) return context.Fail(sense::kInvalidFieldInCdb);
    const auto sheet = context.ParameterList(length);
    if (!sheet) return context.Fail(sense::kParameterListLength);
    // A cue sheet belongs to session-at-once writing only.
    const StoredModePage* parameters = drive.ModePages().Find(0x05);
    constexpr std::uint8_t kSessionAtOnce = 2;
    // The write type is in the low four bits of byte 2. A missing or short page is treated like
    // any other write type and refused.
    if (!parameters || parameters->current.size() < 3 ||
        (parameters->current[2] & 0x0F) != kSessionAtOnce)
        return context.Fail(kCommandSequenceError);
    // The sheet is checked and then dropped; accepting it leaves the medium unchanged.
    if (!CueSheetWellFormed(*sheet)) return context.Fail(sense::kInvalidFieldInParameters);
}

// SEND DISC STRUCTURE of a DVD: the time stamp (0Fh) and the layer boundary (20h).
void SendDiscStructure(VirtualDrive& drive, CommandContext& context) {
    if (!CheckWritable(drive, context)) return;
    if (FamilyOf(drive.Medium()->profile) != MediumFamily::Dvd)
        return context.Fail(kCannotWriteIncompatible);
    const std::uint8_t format = context.Cdb(7);
    const std::uint16_t length = context.CdbBE16(8);
    const bool known = (format == 0x0F && length == 22) || (format == 0x20 && length == 12);
    if (!known) return context.Fail(sense::kInvalidFieldInCdb);
    // The data has to arrive in full but is not stored.
    if (!context.ParameterList(length)) return context.Fail(sense::kParameterListLength);
}

// The handlers dereference drive.Medium() without testing it, so they rely on the gate to let them
// run only with a medium present.
constexpr std::array kWriteCommands{
    CommandEntry{mmc::kFormatUnit, CommandGate::ReadyMedium, &FormatUnit},
    CommandEntry{mmc::kWrite10, CommandGate::ReadyMedium, &Write10},
    CommandEntry{mmc::kReserveTrack, CommandGate::ReadyMedium, &ReserveTrack},
    CommandEntry{mmc::kCloseTrackSession, CommandGate::ReadyMedium, &CloseTrackSession},
    CommandEntry{mmc::kSendCueSheet, CommandGate::ReadyMedium, &SendCueSheet},
    CommandEntry{mmc::kBlank, CommandGate::ReadyMedium, &Blank},
    CommandEntry{mmc::kSendDiscStructure, CommandGate::ReadyMedium, &SendDiscStructure},
};

} // namespace

// The span views a static array and stays valid for the life of the program.
std::span<const CommandEntry> WriteCommands() {
    return kWriteCommands;
}

} // namespace pelvor::platform
