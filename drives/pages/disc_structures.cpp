/*
 * Builds the READ DISC STRUCTURE command for each page class and turns the maker fields of the
 * answers into text. The Command overrides differ only in media type, layer and format; the
 * allocation length is the current buffer size. The text getters cut a range with Bytes, which
 * stops at the valid data, and pass it to AnswerText with the filter chosen for that page. In
 * TDvdStructure00h the BDROM flag steers both the command and the field offsets, so it must be set
 * before the read and stay unchanged while fields are fetched.
 */
#include "drives/pages/disc_structures.h"

#include <array>

#include "drives/device/answer_text.h"
#include "foundation/byte_order.h"
#include "platform/mmc_opcodes.h"

namespace pelvor {
namespace {

constexpr std::uint8_t kMediaTypeBd = 0x01;

// Bytes not set here stay zero, among them the address in bytes 2-5. The allocation length goes
// big-endian into bytes 8-9.
std::vector<std::uint8_t> StructureCommand(std::uint8_t mediaType, std::uint8_t layer,
                                           std::uint8_t format, std::uint16_t allocation) {
    std::vector<std::uint8_t> cdb(12, 0);
    cdb[0] = mmc::kReadDiscStructure;
    cdb[1] = mediaType;
    cdb[6] = layer;
    cdb[7] = format;
    StoreBE16(&cdb[8], allocation);
    return cdb;
}

// Book types by the high nibble of byte 4; the others are "Unknown".
constexpr std::array<std::string_view, 16> kBookTypes{
    "DVD-ROM", "DVD-RAM", "DVD-R", "DVD-RW",  "Unknown", "Unknown",   "Unknown",  "Unknown",
    "Unknown", "DVD+RW",  "DVD+R", "Unknown", "Unknown", "DVD+RW DL", "DVD+R DL", "Unknown"};

// Where the maker fields of format 00h lie: in a DVD's physical format, or in a BD's disc
// information unit (its bytes 100-115, after the 4-byte header).
struct MakerFields {
    // The media type has no length here because MediaTypeId takes 3 bytes in both layouts.
    std::size_t manufacturer, manufacturerLength, mediaType, revision;
};
constexpr MakerFields kDvdMakerFields{23, 8, 31, 34};
// Offsets count from the start of the answer: 104 is byte 100 of the unit plus the 4-byte header.
constexpr MakerFields kBdMakerFields{104, 6, 110, 115};

} // namespace

// ---- format 00h --------------------------------------------------------------------

std::vector<std::uint8_t> TDvdStructure00h::Command() const {
    return StructureCommand(FBDROM ? kMediaTypeBd : 0, FLayerNumber, 0x00, FAllocSize);
}

// A nibble is 0 to 15, so the index always fits the table: A1h gives entry 10, "DVD+R". A byte
// that reads as 0 gives "DVD-ROM", so check ReadOk first.
std::string TDvdStructure00h::BookType() const {
    return std::string(kBookTypes[Byte(4) >> 4]);
}

std::string TDvdStructure00h::ManufacturerId() const {
    const MakerFields& fields = FBDROM ? kBdMakerFields : kDvdMakerFields;
    return AnswerText(Bytes(fields.manufacturer, fields.manufacturerLength),
                      AnswerBytes::Printable);
}

std::string TDvdStructure00h::MediaTypeId() const {
    const MakerFields& fields = FBDROM ? kBdMakerFields : kDvdMakerFields;
    return AnswerText(Bytes(fields.mediaType, 3), AnswerBytes::Printable);
}

std::string TDvdStructure00h::ProductRevision() const {
    return HexByte(Byte(FBDROM ? kBdMakerFields.revision : kDvdMakerFields.revision));
}

// ---- format 04h --------------------------------------------------------------------

std::vector<std::uint8_t> TDvdStructure04h::Command() const {
    return StructureCommand(0, 0, 0x04, FAllocSize);
}

// The FReadOk test makes the text empty after a failed read, whatever bytes the buffer still
// holds.
std::string TDvdStructure04h::Text(std::size_t at, std::size_t length) const {
    if (!FReadOk) return {};
    return AnswerText(Bytes(at, length), AnswerBytes::UpToZero);
}

// The three texts lie end to end: 4-131, 132-259 and 260-323.
std::string TDvdStructure04h::ManufacturerID() const {
    return Text(4, 128);
}

std::string TDvdStructure04h::FactoryLocation() const {
    return Text(132, 128);
}

std::string TDvdStructure04h::MediaTypeId() const {
    return Text(260, 64);
}

// ---- format 0Eh --------------------------------------------------------------------

std::vector<std::uint8_t> TDvdStructure0Eh::Command() const {
    return StructureCommand(0, 0, 0x0E, FAllocSize);
}

// The pieces are joined before the filter runs, so a name split over several fields is treated as
// one text. A field beyond the valid data adds fewer bytes or none.
std::string TDvdStructure0Eh::Printable(
    std::initializer_list<std::pair<std::size_t, std::size_t>> fields) const {
    std::vector<std::uint8_t> joined;
    for (const auto& [at, length] : fields) {
        const auto bytes = Bytes(at, length);
        joined.insert(joined.end(), bytes.begin(), bytes.end());
    }
    return AnswerText(joined, AnswerBytes::Printable);
}

// The whole of byte 10 is tested, so a nonzero extension code alone also selects the longer form
// of 4 + 6 bytes.
std::string TDvdStructure0Eh::WriteStrategyCode() const {
    if (Byte(10) != 0) return Printable({{15, 4}, {37, 6}});
    return Printable({{15, 4}});
}

// The test mirrors the one in WriteStrategyCode, so bytes 37-42 belong to exactly one of the two
// texts. Keep both in step.
std::string TDvdStructure0Eh::ManufacturerId() const {
    if (Byte(10) == 0) return Printable({{21, 6}, {29, 6}, {37, 6}});
    return Printable({{21, 6}, {29, 6}});
}

// ---- format 11h --------------------------------------------------------------------

std::vector<std::uint8_t> TDvdStructure11h::Command() const {
    return StructureCommand(0, 0, 0x11, FAllocSize);
}

// The maker fields sit at the same offsets as in kDvdMakerFields: 23-30, 31-33 and 34.
std::string TDvdStructure11h::ManufacturerID() const {
    return AnswerText(Bytes(23, 8), AnswerBytes::Printable);
}

std::string TDvdStructure11h::MediaTypeId() const {
    return AnswerText(Bytes(31, 3), AnswerBytes::Printable);
}

std::string TDvdStructure11h::ProductRevision() const {
    return HexByte(Byte(34));
}

// ---- BD format 00h -----------------------------------------------------------------

std::vector<std::uint8_t> TBdStructure00h::Command() const {
    // Format 00h is also the DVD physical format; the media type byte is what asks for the BD
    // answer.
    return StructureCommand(kMediaTypeBd, 0, 0x00, FAllocSize);
}

std::string TBdStructure00h::Text(std::size_t at, std::size_t length) const {
    if (!FReadOk) return {};
    return AnswerText(Bytes(at, length), AnswerBytes::All);
}

} // namespace pelvor
