/*
 * Holds a volume descriptor as its raw 2048 bytes and reads or writes fields in place at fixed
 * offsets, with no decoded copy beside them. Whether texts are 8-bit or UTF-16 is decided from the
 * escape sequence in those same bytes, so the Joliet level has to be set before texts are stored;
 * changing it later does not convert them. Dates share one time offset: SetDate records the
 * current one, and Date replaces it with the one it finds.
 */
#include "storage/iso_volume_descriptor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "foundation/byte_order.h"
#include "foundation/format.h"
#include "foundation/unicode_text.h"
#include "storage/latin1_text.h"

namespace pelvor {
namespace {

// Size is in bytes, also for Joliet, where it holds half as many characters. DCharacters picks the
// narrower d-character set over the a-character set.
struct TextField {
    std::size_t Offset;
    std::size_t Size;
    bool DCharacters;
    bool CheckedInJoliet;
};

// Indexed by the value of IsoText, so the rows must keep the order of that enum.
constexpr TextField kTextFields[] = {
    {8, 32, false, false},    // SystemIdentifier
    {40, 32, true, false},    // VolumeIdentifier
    {190, 128, true, false},  // VolumeSetId
    {318, 128, false, true},  // PublisherId
    {446, 128, false, true},  // DataPreparerId
    {574, 128, false, false}, // ApplicationId
    {702, 37, true, false},   // CopyrightFileId
    {739, 37, false, false},  // AbstractFileId
    {776, 37, false, false},  // BibliographicFileId
};

// Indexed by the value of IsoDate. A date takes 17 bytes, 16 digits and an offset byte, hence the
// step from 813 to 830.
constexpr std::size_t kDateOffsets[] = {813, 830, 847, 864};
// Third byte of the escape sequence, at index level - 1.
constexpr std::uint8_t kJolietEscapes[] = {0x40, 0x43, 0x45};

bool IsACharacter(unsigned c) {
    return (c >= 32 && c <= 34) || (c >= 37 && c <= 90) || c == 95;
}
// The blank is not in this set, which matters for the padding in CheckCharacters.
bool IsDCharacter(unsigned c) {
    return c == '.' || (c >= '0' && c <= '9') || c == ';' || (c >= 'A' && c <= 'Z') || c == '_';
}

// Fills from the right with leading zeros: 7 in two digits gives "07". Higher digits that do not
// fit are dropped.
void WriteDigits(std::uint8_t* p, int value, int digits) {
    for (int i = digits - 1; i >= 0; --i) {
        p[i] = static_cast<std::uint8_t>('0' + value % 10);
        value /= 10;
    }
}

// A single non-digit makes the whole number 0, which Date refuses for a year, month or day.
int ReadDigits(const std::uint8_t* p, int digits) {
    int value = 0;
    for (int i = 0; i < digits; ++i) {
        if (p[i] < '0' || p[i] > '9') return 0;
        value = value * 10 + (p[i] - '0');
    }
    return value;
}

} // namespace

// 2048 is stored as the bytes 00 08 08 00. The getters below read just the little-endian half, so
// both halves must be written together.
void StoreBoth16(std::uint8_t* p, std::uint16_t value) {
    StoreLE16(p, value);
    StoreBE16(p + 2, value);
}

void StoreBoth32(std::uint8_t* p, std::uint32_t value) {
    StoreLE32(p, value);
    StoreBE32(p + 4, value);
}

TIsoVD::TIsoVD() {
    SetVolumeDescriptorType(1);
    IsoVD[6] = 1;
    // Kept in quarter hours, as it is recorded, with the sign turned: a bias of -60 minutes
    // becomes 4.
    FTimeBiais = static_cast<std::int8_t>(-TimeZoneBiasMinutes / 15);
}

// The copy overwrites the type and version set by the default constructor; what remains of it is
// the time offset.
TIsoVD::TIsoVD(std::span<const std::uint8_t, kSize> sourceData) : TIsoVD() {
    std::copy(sourceData.begin(), sourceData.end(), IsoVD.begin());
}

// Wipes the type and the "CD001" mark as well, so SetVolumeDescriptorType has to follow. The time
// offset and the character policy are kept.
void TIsoVD::Clear() {
    IsoVD.fill(0);
}

void TIsoVD::SetVolumeDescriptorType(std::uint8_t type) {
    IsoVD[0] = type;
    std::memcpy(&IsoVD[1], "CD001", 5);
}

std::uint32_t TIsoVD::VolumeSpaceSize() const {
    return LoadLE32(&IsoVD[80]);
}
void TIsoVD::SetVolumeSpaceSize(std::uint32_t v) {
    StoreBoth32(&IsoVD[80], v);
}
std::uint16_t TIsoVD::VolumeSetSize() const {
    return LoadLE16(&IsoVD[120]);
}
void TIsoVD::SetVolumeSetSize(std::uint16_t v) {
    StoreBoth16(&IsoVD[120], v);
}
std::uint16_t TIsoVD::VolumeSequenceNumber() const {
    return LoadLE16(&IsoVD[124]);
}
void TIsoVD::SetVolumeSequenceNumber(std::uint16_t v) {
    StoreBoth16(&IsoVD[124], v);
}
std::uint16_t TIsoVD::LogicalBlockSize() const {
    return LoadLE16(&IsoVD[128]);
}
void TIsoVD::SetLogicalBlockSize(std::uint16_t v) {
    StoreBoth16(&IsoVD[128], v);
}
std::uint32_t TIsoVD::PathTableSize() const {
    return LoadLE32(&IsoVD[132]);
}
void TIsoVD::SetPathTableSize(std::uint32_t v) {
    StoreBoth32(&IsoVD[132], v);
}
std::uint32_t TIsoVD::LPathTableLocation() const {
    return LoadLE32(&IsoVD[140]);
}
// Unlike the both-endian numbers above, L table locations are stored little-endian only and M
// table locations big-endian only.
void TIsoVD::SetLPathTableLocation(std::uint32_t v) {
    StoreLE32(&IsoVD[140], v);
}
std::uint32_t TIsoVD::OptLPathTableLocation() const {
    return LoadLE32(&IsoVD[144]);
}
void TIsoVD::SetOptLPathTableLocation(std::uint32_t v) {
    StoreLE32(&IsoVD[144], v);
}
std::uint32_t TIsoVD::MPathTableLocation() const {
    return LoadBE32(&IsoVD[148]);
}
void TIsoVD::SetMPathTableLocation(std::uint32_t v) {
    StoreBE32(&IsoVD[148], v);
}
std::uint32_t TIsoVD::OptMPathTableLocation() const {
    return LoadBE32(&IsoVD[152]);
}
void TIsoVD::SetOptMPathTableLocation(std::uint32_t v) {
    StoreBE32(&IsoVD[152], v);
}

// A view into the descriptor's own bytes: it shows later changes and must not outlive the object.
std::span<const std::uint8_t, TIsoVD::kRootRecordSize> TIsoVD::DirRecordForRootDirectory() const {
    return std::span<const std::uint8_t, kRootRecordSize>(&IsoVD[kRootRecordOffset],
                                                          kRootRecordSize);
}

void TIsoVD::SetDirRecordForRootDirectory(std::span<const std::uint8_t, kRootRecordSize> record) {
    std::copy(record.begin(), record.end(), IsoVD.begin() + kRootRecordOffset);
}

void TIsoVD::BuildEmptyRootDirectoryRecord() {
    std::uint8_t* r = &IsoVD[kRootRecordOffset];
    r[0] = kRootRecordSize;
    r[1] = 0;
    StoreLE32(r + 2, 0);
    StoreLE32(r + 10, 0);
    const TDateParts now = DecodeDateTime(UtcToLocal(NowUtc()));
    // The year is one byte counted from 1900, so 2024 is stored as 124.
    r[18] = static_cast<std::uint8_t>(now.Year - 1900);
    r[19] = static_cast<std::uint8_t>(now.Month);
    r[20] = static_cast<std::uint8_t>(now.Day);
    r[21] = static_cast<std::uint8_t>(now.Hour);
    r[22] = static_cast<std::uint8_t>(now.Minute);
    r[23] = static_cast<std::uint8_t>(now.Second);
    r[24] = 0;
    // Marks the record as a directory.
    r[25] = 2;
    r[26] = r[27] = 0;
    StoreLE16(r + 28, 0);
    // The root's name is a single zero byte, which brings the record to 33 + 1 = 34 bytes, the
    // value of kRootRecordSize.
    r[32] = 1;
    r[33] = 0;
}

// Returns 0 for a descriptor that is not Joliet. Text and SetText rely on this through Joliet() to
// choose the stored form.
int TIsoVD::JolietLevel() const {
    if (IsoVD[88] != 0x25 || IsoVD[89] != 0x2F) return 0;
    // Anything after the escape sequence makes it another one.
    if (!std::all_of(&IsoVD[91], &IsoVD[120], [](std::uint8_t b) { return b == 0; })) return 0;
    for (int level = 1; level <= 3; ++level)
        if (IsoVD[90] == kJolietEscapes[level - 1]) return level;
    return 0;
}

void TIsoVD::SetJolietLevel(int level) {
    // Clears the whole 32-byte field first, because JolietLevel refuses a sequence followed by
    // anything but zeros.
    std::fill_n(&IsoVD[88], 32, 0);
    if (level < 1 || level > 3) return;
    IsoVD[88] = 0x25;
    IsoVD[89] = 0x2F;
    IsoVD[90] = kJolietEscapes[level - 1];
}

// A level already present is kept; level 3 is written only where there was none.
void TIsoVD::SetJoliet(bool value) {
    if (!value)
        SetJolietLevel(0);
    else if (JolietLevel() == 0)
        SetJolietLevel(3);
}

void TIsoVD::SetBoot(bool value) {
    // False changes nothing; another type has to be set through SetVolumeDescriptorType.
    if (value) IsoVD[0] = 0;
}

// The result has exactly capacity characters under each policy: a longer value is cut and a
// shorter one padded with blanks.
std::u16string TIsoVD::CheckCharacters(std::u16string_view value, std::size_t capacity,
                                       bool dCharacters, ISO_CHARSET_COMPLIANCE policy) {
    std::u16string text(value.substr(0, std::min(value.size(), capacity)));
    // Remembers where the padding starts. Blanks are not d-characters, so under ICC_FAIL_ON_ERRORS
    // the padding itself would otherwise raise the error.
    const std::size_t given = text.size();
    text.resize(capacity, u' ');
    if (policy == ICC_IGNORE_ERRORS) return text;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t& c = text[i];
        // Done before the check, so small letters are converted rather than blanked or refused.
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        const unsigned low = c & 0xFF;
        if (dCharacters ? IsDCharacter(low) : IsACharacter(low)) continue;
        if (policy == ICC_CORRECT_ERRORS) {
            c = u' ';
        } else if (i < given) {
            const std::string character = Utf16ToUtf8(std::u16string(1, c));
            throw EIsoCharset(Format(
                dCharacters ? "ISO rule : char at position %d (%s) in \"%s\" is not in the D-CHAR"
                            : "ISO rule : char at position %d (%s) in \"%s\" is not in the A-CHAR",
                static_cast<int>(i + 1), character, Utf16ToUtf8(value)));
        }
    }
    return text;
}

// A field that starts with a zero character counts as unset and gives an empty string. The blanks
// that pad a shorter text are not trimmed here.
std::string TIsoVD::Text(IsoText field) const {
    const TextField& f = kTextFields[static_cast<int>(field)];
    const std::uint8_t* p = &IsoVD[f.Offset];
    if (Joliet()) {
        if (p[0] == 0 && p[1] == 0) return {};
        std::u16string text;
        // An odd-sized field leaves its last byte unread: 37 bytes give 18 characters.
        for (std::size_t i = 0; i + 1 < f.Size; i += 2)
            text += static_cast<char16_t>(LoadBE16(p + i));
        return Utf16ToUtf8(text);
    }
    if (p[0] == 0) return {};
    return Latin1ToUtf8({reinterpret_cast<const char*>(p), f.Size});
}

// The check runs before the descriptor is touched, so when EIsoCharset is raised the field keeps
// its old text.
void TIsoVD::SetText(IsoText field, std::string_view value) {
    const TextField& f = kTextFields[static_cast<int>(field)];
    const bool joliet = Joliet();
    const std::size_t capacity = joliet ? f.Size / 2 : f.Size;
    std::u16string text = Utf8ToUtf16(value);
    if (!joliet || f.CheckedInJoliet)
        text = CheckCharacters(text, capacity, f.DCharacters, FCharsetCompliance);
    // Pads or cuts the Joliet texts that skipped the check; after CheckCharacters the length
    // already fits.
    text.resize(capacity, u' ');
    std::uint8_t* p = &IsoVD[f.Offset];
    if (joliet) {
        for (std::size_t i = 0; i < capacity; ++i)
            StoreBE16(p + 2 * i, text[i]);
        // The byte left over in a 37-byte field belongs to no character and is zeroed.
        if (f.Size % 2) p[f.Size - 1] = 0;
    } else {
        const std::string latin1 = Utf8ToLatin1(Utf16ToUtf8(text), '?');
        std::memcpy(p, latin1.data(), f.Size);
    }
}

// Not const, because the offset found here replaces FTimeBiais even if the date is then refused. A
// SetDate that follows records this offset unless SetTimeBiais is called in between.
TDateTime TIsoVD::Date(IsoDate field) {
    const std::uint8_t* p = &IsoVD[kDateOffsets[static_cast<int>(field)]];
    FTimeBiais = static_cast<std::int8_t>(p[16]);
    TDateParts parts;
    parts.Year = ReadDigits(p, 4);
    parts.Month = ReadDigits(p + 4, 2);
    parts.Day = ReadDigits(p + 6, 2);
    parts.Hour = ReadDigits(p + 8, 2);
    parts.Minute = ReadDigits(p + 10, 2);
    parts.Second = ReadDigits(p + 12, 2);
    // The field counts hundredths of a second, so "25" gives 250 milliseconds.
    parts.Millisecond = ReadDigits(p + 14, 2) * 10;
    if (parts.Year == 0 || parts.Year > 3000 || parts.Month < 1 || parts.Month > 12 ||
        parts.Day < 1 || parts.Day > 31)
        return 0;
    TDateTime local = 0;
    if (!TryEncodeDateTime(parts, local)) return 0;
    // An offset byte of 8 is 120 minutes, so 14:00 local is returned as 12:00 UTC.
    return local - FTimeBiais * 15 / kMinutesPerDay;
}

void TIsoVD::SetDate(IsoDate field, TDateTime local) {
    std::uint8_t* p = &IsoVD[kDateOffsets[static_cast<int>(field)]];
    if (local == 0) {
        // The form for "no date" is sixteen '0' digits and a zero offset; Date reads year 0 from
        // it and returns 0.
        std::fill_n(p, 16, '0');
        p[16] = 0;
        return;
    }
    const TDateParts parts = DecodeDateTime(local);
    WriteDigits(p, parts.Year, 4);
    WriteDigits(p + 4, parts.Month, 2);
    WriteDigits(p + 6, parts.Day, 2);
    WriteDigits(p + 8, parts.Hour, 2);
    WriteDigits(p + 10, parts.Minute, 2);
    WriteDigits(p + 12, parts.Second, 2);
    WriteDigits(p + 14, 0, 2);
    // The offset is recorded beside the digits but not applied to them, so it must be the one that
    // local was expressed in.
    p[16] = static_cast<std::uint8_t>(FTimeBiais);
}

std::int32_t TIsoVD::TimeBiais() const {
    // Offset byte of the creation date, 813 + 16; when it is 0, that of the modification date, 830
    // + 16, is used. A byte of 0xFC is -4 and gives -60 minutes.
    std::uint8_t offset = IsoVD[829];
    if (offset == 0) offset = IsoVD[846];
    return static_cast<std::int8_t>(offset) * 15;
}

} // namespace pelvor
