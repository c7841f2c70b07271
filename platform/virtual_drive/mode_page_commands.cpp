// MODE SENSE and MODE SELECT, in their 10- and 6-byte forms.
#include <algorithm>
#include <array>
#include <vector>

#include "foundation/byte_order.h"
#include "platform/mmc_opcodes.h"
#include "platform/virtual_drive/command_table.h"
#include "platform/virtual_drive/virtual_drive.h"

namespace pelvor::platform {
namespace {

constexpr std::uint8_t kCapabilitiesPage = 0x2A;
constexpr std::uint8_t kAllPages = 0x3F;
// The sector sizes MODE SELECT may switch to; SelectBlockFormat refuses any other.
constexpr std::array<std::uint32_t, 5> kBlockLengths{2048, 2336, 2352, 2368, 2448};

// The two layouts of the mode parameter header.
struct HeaderLayout {
    std::size_t headerLength;    // 8 or 4
    std::size_t lengthBytes;     // mode data length field: 2 or 1
    std::size_t mediumTypeAt;    // 2 or 1
    std::size_t descriptorLenAt; // 6 (two bytes) or 3 (one byte)
};
// With these offsets ModeSense and ModeSelect each handle both forms in one body.
constexpr HeaderLayout kHeader10{8, 2, 2, 6};
constexpr HeaderLayout kHeader6{4, 1, 1, 3};

std::uint8_t Bit(bool value, int position) {
    return value ? std::uint8_t(1u << position) : 0;
}

// Built anew for each request from the model, the medium and the current speeds, so it isn't kept
// in the mode page store and CollectPages has to add it.
std::vector<std::uint8_t> CapabilitiesPage(const VirtualDrive& drive, PageControl control) {
    const VirtualDriveModel& model = drive.Model();
    const MediaSpeeds mediaSpeeds = model.SpeedsFor(drive.Medium());
    const std::size_t speeds = mediaSpeeds.write.size();
    // 32 fixed bytes and four for each write speed: two speeds make a page of 40 bytes, whose
    // length byte says 38.
    std::vector<std::uint8_t> page(32 + 4 * speeds, 0);
    page[0] = kCapabilitiesPage;
    page[1] = static_cast<std::uint8_t>(page.size() - 2);
    // For changeable values a set bit marks a field the host may alter, so the zeros after the two
    // header bytes say that none can be.
    if (control == PageControl::Changeable) return page; // nothing here is changeable

    using P = MediumProfile;
    page[2] = Bit(model.CanRead(P::CdR), 0) | Bit(model.CanRead(P::CdRw), 1) |
              Bit(model.CanRead(P::DvdRom), 3) | Bit(model.CanRead(P::DvdMinusR), 4);
    page[3] = Bit(model.CanWrite(P::CdR), 0) | Bit(model.CanWrite(P::CdRw), 1) |
              Bit(!model.writable.empty(), 2) | Bit(model.CanWrite(P::DvdMinusR), 4);
    page[4] = 0x71 | Bit(!model.writable.empty(), 7); // audio, mode 2 forms, multisession
    page[5] = 0x03;                                   // CD-DA read, stream accurate
    // The lock is a momentary state, so it shows only in the current values and not in the
    // defaults.
    const bool locked = control == PageControl::Current && drive.RemovalPrevented();
    page[6] = Bit(true, 0) | Bit(locked, 1) | Bit(true, 3) |
              static_cast<std::uint8_t>(model.loadingMechanism << 5);
    // The first write speed is reported as the maximum, so the model must list the fastest first.
    const std::uint16_t maxWrite = speeds ? mediaSpeeds.write.front() : 0;
    StoreBE16(&page[8], mediaSpeeds.maxRead);
    StoreBE16(&page[10], 256);
    StoreBE16(&page[12], model.bufferKiB);
    StoreBE16(&page[14], drive.CurrentReadSpeed());
    StoreBE16(&page[18], maxWrite);
    StoreBE16(&page[20], drive.CurrentWriteSpeed());
    StoreBE16(&page[22], 1);
    StoreBE16(&page[28], drive.CurrentWriteSpeed());
    StoreBE16(&page[30], static_cast<std::uint16_t>(speeds));
    // Entry i begins at 32 + 4 * i and carries its speed in its last two bytes. The last of them
    // ends exactly at the end of the page.
    for (std::size_t i = 0; i < speeds; ++i)
        StoreBE16(&page[34 + 4 * i], mediaSpeeds.write[i]);
    return page;
}

// The requested pages, or nothing when the drive has no such page.
std::optional<std::vector<std::uint8_t>> CollectPages(VirtualDrive& drive, std::uint8_t code,
                                                      PageControl control) {
    std::vector<std::uint8_t> pages;
    for (const StoredModePage& stored : drive.ModePages().Pages()) {
        // A request for all pages takes the stored ones in store order, with the capabilities page
        // after them.
        if (code != kAllPages && code != stored.code) continue;
        const auto& values = stored.Values(control);
        pages.insert(pages.end(), values.begin(), values.end());
    }
    if (code == kAllPages || code == kCapabilitiesPage) {
        const auto page = CapabilitiesPage(drive, control);
        pages.insert(pages.end(), page.begin(), page.end());
    }
    // Reached only for a single unknown page, since a request for all pages has at least the
    // capabilities page.
    if (pages.empty()) return std::nullopt;
    return pages;
}

// The order matters: an open tray is reported before a missing disc, and the medium is
// dereferenced only once it is known to be there.
std::uint8_t HeaderMediumType(const VirtualDrive& drive) {
    if (drive.TrayOpen()) return 0x71;
    if (!drive.Medium()) return 0x70;
    return ModeMediumType(*drive.Medium());
}

// Builds the answer as header, optional block descriptor and pages, then fills in the header once
// the total size is known. `layout` supplies the offsets that differ between the two forms.
void ModeSense(VirtualDrive& drive, CommandContext& context, const HeaderLayout& layout,
               std::uint32_t allocationLength) {
    // The top two bits of CDB byte 2 are cast directly, so the enumerators must keep the values
    // the command uses for them.
    const auto control = static_cast<PageControl>(context.Cdb(2) >> 6);
    if (control == PageControl::Saved) return context.Fail(sense::kSavingNotSupported);
    const auto pages = CollectPages(drive, context.Cdb(2) & 0x3F, control);
    if (!pages) return context.Fail(sense::kInvalidFieldInCdb);

    // The descriptor is sent only if the model has one and the host has not set the bit that
    // disables it.
    const bool withDescriptor = drive.Model().blockDescriptor && !(context.Cdb(1) & 0x08);
    const std::size_t descriptorLength = withDescriptor ? 8 : 0;
    std::vector<std::uint8_t> answer(layout.headerLength + descriptorLength, 0);
    answer.insert(answer.end(), pages->begin(), pages->end());

    // The length field doesn't count itself. With a descriptor and a page of 40 bytes, the 10-byte
    // form has 56 bytes and reports 54, the 6-byte form has 52 and reports 51.
    const std::size_t modeDataLength = answer.size() - layout.lengthBytes;
    // The single length byte of the short form is capped at 255, because a plain cast would wrap
    // to a small number.
    if (layout.lengthBytes == 2)
        StoreBE16(&answer[0], static_cast<std::uint16_t>(modeDataLength));
    else
        answer[0] = static_cast<std::uint8_t>(std::min<std::size_t>(modeDataLength, 0xFF));
    answer[layout.mediumTypeAt] = HeaderMediumType(drive);
    // Addresses the low byte of the descriptor length in both forms: 6 + 2 - 1 = 7 and 3 + 1 - 1 =
    // 3. The high byte of the long form stays zero.
    answer[layout.descriptorLenAt + layout.lengthBytes - 1] =
        static_cast<std::uint8_t>(descriptorLength);
    if (withDescriptor) {
        std::uint8_t* descriptor = &answer[layout.headerLength];
        // Byte 0 is the density code and bytes 5 to 7 are the block length; the block count in
        // between stays zero.
        descriptor[0] = drive.Density();
        StoreBE24(&descriptor[5], drive.BlockLength());
    }
    context.Reply(answer, allocationLength);
}

// Fails the command itself when it returns true, so the caller only has to return.
bool Refuses10ByteForm(VirtualDrive& drive, CommandContext& context) {
    if (drive.Model().modeSense10 != ModeSense10Support::Missing) return false;
    context.Fail(sense::kInvalidOpcode);
    return true;
}

void ModeSense10(VirtualDrive& drive, CommandContext& context) {
    if (Refuses10ByteForm(drive, context)) return;
    const std::uint32_t allocationLength = context.CdbBE16(7);
    // Such a model accepts the command but sends zeros for the whole allocation length, without
    // looking at the page or control bits. Its MODE SELECT (10) still takes the normal path.
    if (drive.Model().modeSense10 == ModeSense10Support::AnswersEmpty)
        return context.Reply(std::vector<std::uint8_t>(allocationLength, 0), allocationLength);
    ModeSense(drive, context, kHeader10, allocationLength);
}

void ModeSense6(VirtualDrive& drive, CommandContext& context) {
    ModeSense(drive, context, kHeader6, context.Cdb(4));
}

// Applies a block descriptor; false when it asks for a format the drive cannot switch to.
bool SelectBlockFormat(VirtualDrive& drive, std::span<const std::uint8_t> descriptor) {
    // No descriptor means the block format stays as it is.
    if (descriptor.empty()) return true;
    // Exactly one descriptor is accepted.
    if (descriptor.size() != 8) return false;
    const std::uint32_t length = LoadBE24(&descriptor[5]);
    if (std::find(kBlockLengths.begin(), kBlockLengths.end(), length) == kBlockLengths.end())
        return false;
    drive.SetBlockFormat(length, descriptor[0]);
    return true;
}

// Checks the whole parameter list before it changes the drive. Pages are applied to a copy, then
// the block format is switched, and the copy is stored last.
void ModeSelect(VirtualDrive& drive, CommandContext& context, const HeaderLayout& layout,
                std::uint32_t listLength) {
    if (!(context.Cdb(1) & 0x10)) return context.Fail(sense::kInvalidFieldInCdb); // PF
    const auto list = context.ParameterList(listLength);
    if (!list) return context.Fail(sense::kParameterListLength);
    // An empty list is no error and changes nothing.
    if (list->empty()) return;
    if (list->size() < layout.headerLength) return context.Fail(sense::kParameterListLength);

    // Right for the short form, where the length is one byte; the next line replaces it with the
    // full two-byte value for the long form.
    std::size_t descriptorLength = (*list)[layout.descriptorLenAt + layout.lengthBytes - 1];
    if (layout.lengthBytes == 2) descriptorLength = LoadBE16(&(*list)[layout.descriptorLenAt]);
    if (!RangeFits(list->size(), layout.headerLength, descriptorLength))
        return context.Fail(sense::kParameterListLength);

    // Work on a copy so that a refused page leaves every page as it was.
    ModePageStore pages = drive.ModePages();
    // Pages follow one another without padding, so each length leads to the next page and one
    // wrong length would misplace all that follow.
    for (std::size_t at = layout.headerLength + descriptorLength; at < list->size();) {
        if (!RangeFits(list->size(), at, 2)) return context.Fail(sense::kParameterListLength);
        // The length byte leaves out the two header bytes: a value of 10 means a page of 12 bytes.
        const std::size_t pageLength = std::size_t{(*list)[at + 1]} + 2;
        if (!RangeFits(list->size(), at, pageLength))
            return context.Fail(sense::kParameterListLength);
        if (!pages.Select(list->subspan(at, pageLength)))
            return context.Fail(sense::kInvalidFieldInParameters);
        // Moves on by at least two bytes, so the loop ends even when a page has length zero.
        at += pageLength;
    }
    // Comes after the page loop because it changes the drive directly. A refused descriptor
    // returns before the pages are stored, so neither part takes effect.
    if (!SelectBlockFormat(drive, list->subspan(layout.headerLength, descriptorLength)))
        return context.Fail(sense::kInvalidFieldInParameters);
    drive.ModePages() = std::move(pages);
}

void ModeSelect10(VirtualDrive& drive, CommandContext& context) {
    if (Refuses10ByteForm(drive, context)) return;
    ModeSelect(drive, context, kHeader10, context.CdbBE16(7));
}

void ModeSelect6(VirtualDrive& drive, CommandContext& context) {
    ModeSelect(drive, context, kHeader6, context.Cdb(4));
}

// The handlers can run with no disc in the drive, so code they reach must allow for a null medium,
// as HeaderMediumType does.
constexpr std::array kModePageCommands{
    CommandEntry{mmc::kModeSelect6, CommandGate::NoMedium, &ModeSelect6},
    CommandEntry{mmc::kModeSense6, CommandGate::NoMedium, &ModeSense6},
    CommandEntry{mmc::kModeSelect10, CommandGate::NoMedium, &ModeSelect10},
    CommandEntry{mmc::kModeSense10, CommandGate::NoMedium, &ModeSense10},
};

} // namespace

std::span<const CommandEntry> ModePageCommands() {
    return kModePageCommands;
}

} // namespace pelvor::platform
