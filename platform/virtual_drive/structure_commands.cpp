// READ DISC STRUCTURE and READ FORMAT CAPACITIES: what a DVD or BD says about itself and
// the formats the drive offers for the loaded medium.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "foundation/byte_order.h"
#include "platform/mmc_opcodes.h"
#include "platform/virtual_drive/command_table.h"
#include "platform/virtual_drive/medium_layout.h"
#include "platform/virtual_drive/virtual_drive.h"

namespace pelvor::platform {
namespace {

using P = MediumProfile;

// Physical address of the first data sector. Sector numbers in the DVD answers are logical numbers
// plus this offset.
constexpr std::uint32_t kDvdFirstDataSector = 0x030000;
constexpr std::size_t kDvdStructureLength = 2048;
constexpr std::size_t kBdDiscInformationLength = 3584; // 32 units of 112 bytes

// The field is filled first and the text laid over it, so short text ends in padding and long text
// is cut at the width. The answer must already reach to the end of the field.
void PutPaddedText(std::vector<std::uint8_t>& answer, std::size_t at, std::size_t width,
                   std::string_view text, std::uint8_t padding = ' ') {
    std::fill_n(answer.begin() + static_cast<std::ptrdiff_t>(at), width, padding);
    std::copy_n(text.begin(), std::min(width, text.size()),
                answer.begin() + static_cast<std::ptrdiff_t>(at));
}

// Makes a zeroed answer with the 4-byte header in front, so byte n of a structure is at answer[4 +
// n]. The length field leaves out its own two bytes: a 2048-byte structure stores 2050.
std::vector<std::uint8_t> StructureAnswer(std::size_t structureLength) {
    std::vector<std::uint8_t> answer(4 + structureLength, 0);
    StoreBE16(&answer[0], static_cast<std::uint16_t>(answer.size() - 2));
    return answer;
}

bool Is(const VirtualMedium& medium, std::initializer_list<MediumProfile> profiles) {
    return std::find(profiles.begin(), profiles.end(), medium.profile) != profiles.end();
}

// The book type nibble of the physical format: DVD-ROM 0, -R 2, -RW 3, +RW 9, +R 10,
// +R DL 14.
std::uint8_t BookType(MediumProfile profile) {
    switch (profile) {
    case P::DvdMinusR:
        return 2;
    case P::DvdMinusRwRestricted:
    case P::DvdMinusRwSequential:
        return 3;
    case P::DvdPlusRw:
        return 9;
    case P::DvdPlusR:
        return 10;
    case P::DvdPlusRDualLayer:
        return 14;
    default:
        return 0;
    }
}

// The layer type bits: embossed, recordable or rewritable.
std::uint8_t LayerType(MediumProfile profile) {
    // Read-only is tested first; what is neither read-only nor rewritable counts as recordable.
    if (IsReadOnly(profile)) return 0x01;
    return IsRewritable(profile) ? 0x04 : 0x02;
}

using StructureBuilder = std::optional<std::vector<std::uint8_t>> (*)(const VirtualMedium&,
                                                                      std::uint8_t layer);

std::optional<std::vector<std::uint8_t>> DvdPhysicalFormat(const VirtualMedium& medium,
                                                           std::uint8_t layer) {
    // Layers count from 0, so a single-layer disc accepts only layer 0. The empty result becomes
    // an invalid CDB field in ReadDiscStructure.
    if (layer >= medium.layers) return std::nullopt;
    auto answer = StructureAnswer(kDvdStructureLength);
    answer[4] = static_cast<std::uint8_t>(BookType(medium.profile) << 4 | 0x01);
    answer[5] = 0x02; // 120 mm, 10.08 Mbit/s
    // The layer count is stored minus one from bit 5 up: a dual-layer recordable disc gives 1 << 5
    // | 0x02 = 0x22.
    answer[6] = static_cast<std::uint8_t>((medium.layers - 1) << 5 | LayerType(medium.profile));
    answer[7] = 0x10; // 0.267 um/bit, 0.74 um/track
    const std::uint32_t perLayer = medium.capacity / medium.layers;
    StoreBE24(&answer[9], kDvdFirstDataSector);
    // The last sector is inclusive, hence the minus one. A single layer of 0x230540 sectors ends
    // at 0x26053F.
    StoreBE24(&answer[13], kDvdFirstDataSector + perLayer - 1);
    // The end of layer 0 stays zero on a disc with one layer.
    if (medium.layers > 1) StoreBE24(&answer[17], kDvdFirstDataSector + perLayer - 1);
    // Only the DVD+ profiles carry the maker, media type and revision here, at the same offsets as
    // in AdipInformation. Other discs leave these bytes zero.
    if (Is(medium, {P::DvdPlusR, P::DvdPlusRw, P::DvdPlusRDualLayer})) {
        PutPaddedText(answer, 23, 8, medium.identity.manufacturer, 0);
        PutPaddedText(answer, 31, 3, medium.identity.mediaType, 0);
        answer[34] = medium.identity.revision;
    }
    return answer;
}

std::optional<std::vector<std::uint8_t>> DvdCopyright(const VirtualMedium& medium, std::uint8_t) {
    auto answer = StructureAnswer(4);
    answer[4] = medium.copyProtection;
    answer[5] = medium.regionMask;
    return answer;
}

std::optional<std::vector<std::uint8_t>> ManufacturingInformation(const VirtualMedium& medium,
                                                                  std::uint8_t) {
    auto answer = StructureAnswer(kDvdStructureLength);
    PutPaddedText(answer, 4, medium.identity.manufacturer.size(), medium.identity.manufacturer);
    return answer;
}

// The pre-recorded information of a DVD-R/-RW, its manufacturer split over three fields.
std::optional<std::vector<std::uint8_t>> PreRecordedInformation(const VirtualMedium& medium,
                                                                std::uint8_t) {
    if (!Is(medium, {P::DvdMinusR, P::DvdMinusRwRestricted, P::DvdMinusRwSequential}))
        return std::nullopt;
    auto answer = StructureAnswer(kDvdStructureLength);
    answer[4] = 1;
    answer[6] = IsRewritable(medium.profile) ? 0x32 : 0x20;
    StoreBE24(&answer[7], kDvdFirstDataSector + medium.capacity - 1);
    answer[12] = 2;
    answer[13] = 0x0C; // OPC suggested code
    answer[14] = 0x10; // 650 nm
    PutPaddedText(answer, 15, 4, "WS01");
    const std::string& maker = medium.identity.manufacturer;
    const auto part = [&](std::size_t from) {
        // The bounds test is needed because substr throws when the start lies past the end. A
        // 14-character name gives parts of 6, 6 and 2 characters, and a missing part leaves its
        // field zero.
        return from < maker.size() ? std::string_view(maker).substr(from, 6) : std::string_view();
    };
    // Each of the three fields takes eight bytes: its number, six characters and a byte left zero.
    answer[20] = 3;
    PutPaddedText(answer, 21, 6, part(0), 0);
    answer[28] = 4;
    PutPaddedText(answer, 29, 6, part(6), 0);
    answer[36] = 5;
    PutPaddedText(answer, 37, 6, part(12), 0);
    return answer;
}

std::optional<std::vector<std::uint8_t>> AdipInformation(const VirtualMedium& medium,
                                                         std::uint8_t) {
    if (!Is(medium, {P::DvdPlusR, P::DvdPlusRw, P::DvdPlusRDualLayer})) return std::nullopt;
    auto answer = StructureAnswer(256);
    answer[4] = static_cast<std::uint8_t>(BookType(medium.profile) << 4 | 0x01);
    PutPaddedText(answer, 23, 8, medium.identity.manufacturer, 0);
    PutPaddedText(answer, 31, 3, medium.identity.mediaType, 0);
    answer[34] = medium.identity.revision;
    return answer;
}

// The disc information unit: "DI", the disc type, the layers and their kind, the maker.
std::optional<std::vector<std::uint8_t>> BdDiscInformation(const VirtualMedium& medium,
                                                           std::uint8_t) {
    // Only the first 112-byte unit is filled, which is answer bytes 4-115; the other units stay
    // zero.
    auto answer = StructureAnswer(kBdDiscInformationLength);
    answer[4] = 'D';
    answer[5] = 'I';
    answer[6] = 0x01;
    answer[7] = medium.layers;
    answer[10] = 0x68; // bytes in use
    const std::string_view discType = IsReadOnly(medium.profile)     ? "BDO"
                                      : IsRewritable(medium.profile) ? "BDW"
                                                                     : "BDR";
    PutPaddedText(answer, 12, 3, discType);
    answer[15] = 0x01;
    // Layer count in the upper half, kind in the lower: a dual-layer BD-R gives 0x22.
    answer[16] = static_cast<std::uint8_t>(medium.layers << 4 | LayerType(medium.profile));
    PutPaddedText(answer, 104, 6, medium.identity.manufacturer, 0);
    PutPaddedText(answer, 110, 3, medium.identity.mediaType, 0);
    StoreBE16(&answer[113], 0x1407); // a year and month of manufacture
    answer[115] = medium.identity.revision;
    return answer;
}

std::optional<std::vector<std::uint8_t>> BdProtection(const VirtualMedium& medium, std::uint8_t) {
    if (!medium.aacs) return std::nullopt;
    // The largest structure here; its length field holds 32770, which still fits in 16 bits.
    auto answer = StructureAnswer(32768);
    answer[4] = 0x10;
    return answer;
}

// Media type and format together form the lookup key and must be unique, since the search stops at
// the first match. The family is checked only after a row is found.
struct StructureRow {
    std::uint8_t mediaType; // CDB byte 1: 0 DVD, 1 BD
    std::uint8_t format;
    MediumFamily family;
    StructureBuilder build;
};

constexpr std::array kStructures{
    StructureRow{0, 0x00, MediumFamily::Dvd, &DvdPhysicalFormat},
    StructureRow{0, 0x01, MediumFamily::Dvd, &DvdCopyright},
    StructureRow{0, 0x04, MediumFamily::Dvd, &ManufacturingInformation},
    StructureRow{0, 0x0E, MediumFamily::Dvd, &PreRecordedInformation},
    StructureRow{0, 0x11, MediumFamily::Dvd, &AdipInformation},
    StructureRow{1, 0x00, MediumFamily::Bd, &BdDiscInformation},
    StructureRow{0, 0x83, MediumFamily::Bd, &BdProtection},
    StructureRow{1, 0x83, MediumFamily::Bd, &BdProtection},
};

// The order of the checks decides the error. An unknown pair of media type and format is an
// invalid CDB field, a known pair on a disc of the wrong family is an incompatible format, and a
// builder with nothing to report gives an invalid field again.
void ReadDiscStructure(VirtualDrive& drive, CommandContext& context) {
    const VirtualMedium& medium = *drive.Medium();
    const std::uint8_t mediaType = context.Cdb(1) & 0x0F;
    const std::uint8_t format = context.Cdb(7);
    const auto row = std::find_if(kStructures.begin(), kStructures.end(), [&](const auto& r) {
        return r.mediaType == mediaType && r.format == format;
    });
    if (row == kStructures.end()) return context.Fail(sense::kInvalidFieldInCdb);
    if (FamilyOf(medium.profile) != row->family) return context.Fail(sense::kIncompatibleFormat);
    const auto answer = row->build(medium, context.Cdb(6));
    if (!answer) return context.Fail(sense::kInvalidFieldInCdb);
    context.Reply(*answer, context.CdbBE16(8));
}

// ---- READ FORMAT CAPACITIES -----------------------------------------------------------

struct FormatOffer {
    std::uint8_t type;
    std::uint32_t parameter;
};

// The order here is the order of the descriptors in the answer. Profiles not listed offer no
// formats, so the host gets only the current capacity descriptor.
std::vector<FormatOffer> FormatsOf(MediumProfile profile) {
    switch (profile) {
    case P::CdRw:
        return {{0x00, 0}};
    case P::DvdMinusRwRestricted:
    case P::DvdMinusRwSequential:
        return {{0x00, 16}, {0x10, 16}};
    case P::DvdPlusRw:
        return {{0x26, 0}};
    case P::BdRe:
        return {{0x00, 0x3000}, {0x30, 0x3000}, {0x31, 0}};
    case P::BdR:
        return {{0x00, 0x3000}, {0x32, 0x3000}};
    default:
        return {};
    }
}

std::uint32_t RecordedSectors(const VirtualMedium& medium) {
    const MediumLayout layout = LayOut(medium);
    std::uint32_t end = 0;
    // The last visible track in layout order sets the end, not the highest end found; without a
    // visible track the result is 0.
    for (const LaidOutTrack& track : layout.tracks)
        if (!track.invisible) end = track.start + track.length;
    return end;
}

void ReadFormatCapacities(VirtualDrive& drive, CommandContext& context) {
    constexpr std::uint8_t kUnformatted = 1, kFormatted = 2, kNoMedium = 3;
    std::vector<std::uint8_t> answer(12, 0);
    // An open tray counts as no medium even if a disc lies in it. The command is in the table with
    // the NoMedium gate, so this null case has to be answered here.
    const VirtualMedium* medium = drive.TrayOpen() ? nullptr : drive.Medium();
    if (!medium) {
        answer[8] = kNoMedium;
    } else {
        const bool blank = medium->state == MediumState::Blank;
        const bool closed = medium->state == MediumState::Closed && !IsRewritable(medium->profile);
        // A closed write-once disc reports the sectors recorded on it; blank, open and rewritable
        // discs report the full capacity.
        StoreBE32(&answer[4], closed ? RecordedSectors(*medium) : medium->capacity);
        answer[8] = blank ? kUnformatted : kFormatted;
        for (const FormatOffer& offer : FormatsOf(medium->profile)) {
            // Kept as an index, since resize may move the buffer and leave pointers into it
            // dangling.
            const std::size_t at = answer.size();
            answer.resize(at + 8, 0);
            // Only types from 0x30 up lose their parameter from the capacity, and 0x31 is exempt.
            // A BD-RE thus offers full capacity for 0x00, 0x3000 sectors less for 0x30, and full
            // capacity for 0x31.
            const std::uint32_t spare = offer.type == 0x31 ? 0 : offer.parameter;
            StoreBE32(&answer[at], medium->capacity - (offer.type >= 0x30 ? spare : 0));
            StoreBE32(&answer[at + 4], offer.parameter);
            // Overwrites the top byte of the parameter just stored, so this must come second and
            // parameters must fit in 24 bits. Type 0x30 with 0x3000 becomes C0 00 30 00.
            answer[at + 4] = static_cast<std::uint8_t>(offer.type << 2);
        }
    }
    StoreBE24(&answer[9], 2048);
    // Set after the loop because it counts the finished list without the 4-byte header: three
    // offers make 36 bytes and store 32.
    answer[3] = static_cast<std::uint8_t>(answer.size() - 4);
    context.Reply(answer, context.CdbBE16(7));
}

constexpr std::array kStructureCommands{
    CommandEntry{mmc::kReadFormatCapacities, CommandGate::NoMedium, &ReadFormatCapacities},
    CommandEntry{mmc::kReadDiscStructure, CommandGate::ReadyMedium, &ReadDiscStructure},
};

} // namespace

std::span<const CommandEntry> StructureCommands() {
    return kStructureCommands;
}

} // namespace pelvor::platform
