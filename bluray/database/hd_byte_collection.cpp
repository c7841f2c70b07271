/*
 * Holds a run of bytes and converts it to text, number lists and dates. Texts map one byte to one
 * character code; dates go through a packed form of two decimal digits per byte, written by
 * fromDate and read by TryToDate, on which toDate builds.
 */
#include "bluray/database/hd_byte_collection.h"

#include "bluray/database/hd_errors.h"
#include "foundation/format.h"
#include "foundation/unicode_text.h"
#include "storage/latin1_text.h"

namespace pelvor {

namespace {

constexpr std::size_t kDateBytes = 7;

// 59 becomes 0x59: the tens go to the high four bits, the units to the low ones. Hundreds are
// dropped, so a year has to be split before it comes here.
std::uint8_t ToBcd(int value) {
    const int twoDigits = value % 100;
    return static_cast<std::uint8_t>((twoDigits / 10) << 4 | twoDigits % 10);
}

// The two hexadecimal digits of a BCD byte read as a decimal number; false for A to F.
bool FromBcd(std::uint8_t byte, int& value) {
    const int high = byte >> 4;
    const int low = byte & 0x0F;
    if (high > 9 || low > 9) return false;
    value = high * 10 + low;
    return true;
}

std::string HexPiece(std::uint8_t byte) {
    return SafeFormat(" %.2x", byte);
}

} // namespace

std::string BytesToText(std::span<const std::uint8_t> bytes) {
    return Latin1ToUtf8(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::vector<std::uint8_t> TextToLowBytes(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    // Codes up to U+00FF survive unchanged; U+20AC leaves 0xAC, and a character outside the basic
    // plane takes two units and so gives two bytes.
    for (char16_t unit : Utf8ToUtf16(text))
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    return bytes;
}

std::uint8_t THDByteCollection::GetItem(std::size_t index) const {
    return CheckedItem(FBytes, index);
}

void THDByteCollection::SetItem(std::size_t index, std::uint8_t value) {
    CheckedItem(FBytes, index) = value;
}

std::string THDByteCollection::toNumericString() const {
    std::string text;
    for (std::uint8_t byte : FBytes)
        text += " " + std::to_string(byte);
    return text;
}

std::string THDByteCollection::toHexaNumericString(int tabSize) const {
    // The lower limit of 0 keeps a tabSize below -4 from turning into a huge unsigned count.
    const std::string lineBreak =
        "\r" + std::string(static_cast<std::size_t>(std::max(tabSize + 4, 0)), ' ');
    std::string text;
    for (std::size_t i = 0; i < FBytes.size(); ++i) {
        text += HexPiece(FBytes[i]);
        // The break follows the byte just added, so a run of exactly 17 bytes ends in one.
        if (i > 0 && i % 16 == 0) text += lineBreak;
    }
    return text;
}

void THDByteCollection::toHexaNumericStringList(std::vector<std::string>& lines,
                                                int lineSize) const {
    if (FBytes.empty()) RaiseListIndexError(0, 0);
    // A lineSize of zero or less puts all bytes on one line, as no index reaches perLine.
    const std::size_t perLine = lineSize > 0 ? static_cast<std::size_t>(lineSize) : FBytes.size();
    std::string line;
    for (std::size_t i = 0; i < FBytes.size(); ++i) {
        // The full line is pushed before the next byte is added: 40 bytes at 16 per line give 16,
        // 16 and, after the loop, 8.
        if (i > 0 && i % perLine == 0) {
            lines.push_back(line);
            line.clear();
        }
        line += HexPiece(FBytes[i]);
    }
    if (!line.empty()) lines.push_back(line);
}

// Existing bytes stay in front, and TryToDate reads the first seven, so the collection should be
// empty for the date to be read back. Milliseconds are not recorded.
void THDByteCollection::fromDate(TDateTime source) {
    const TDateParts parts = DecodeDateTime(source);
    for (int value : {parts.Year / 100, parts.Year % 100, parts.Month, parts.Day, parts.Hour,
                      parts.Minute, parts.Second})
        FBytes.push_back(ToBcd(value));
}

bool THDByteCollection::TryToDate(TDateTime& result) const {
    if (FBytes.size() < kDateBytes) return false;
    int values[kDateBytes];
    // Bytes after the seventh are ignored.
    for (std::size_t i = 0; i < kDateBytes; ++i)
        if (!FromBcd(FBytes[i], values[i])) return false;
    TDateParts parts;
    parts.Year = values[0] * 100 + values[1];
    parts.Month = values[2];
    parts.Day = values[3];
    parts.Hour = values[4];
    parts.Minute = values[5];
    parts.Second = values[6];
    parts.Millisecond = 0;
    // Digits can be decimal and still name no day, such as 0x02 0x30 for month and day; the
    // encoder decides that.
    return TryEncodeDateTime(parts, result);
}

TDateTime THDByteCollection::toDate() const {
    TDateTime result = 0;
    // The message appends the bytes in hex; their leading space separates them from the words.
    if (!TryToDate(result))
        throw EHdConvertError("The recorded bytes hold no valid date" + toHexaNumericString(0));
    return result;
}

} // namespace pelvor
