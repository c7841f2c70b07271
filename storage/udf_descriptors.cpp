/*
 * Turns volume, file set and file parameters into UDF descriptors in the caller's buffer, and
 * reads file entries, times and names back. A builder checks the room, stores its fields at fixed
 * byte offsets and ends in Finish, because the tag's CRC covers those fields and must come last.
 * It answers the descriptor's length, or 0 when there is no usable descriptor. Bytes without a
 * store keep what the buffer held, so callers should pass it zeroed. The traits table supplies the
 * values that depend on the UDF revision; names go through the CS0 coding and times through the
 * 12-byte timestamp.
 */
#include "storage/udf_descriptors.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "foundation/byte_order.h"
#include "foundation/crc.h"
#include "foundation/log.h"

namespace pelvor {
namespace {

constexpr char kImplementationId[] = "*ZelSoftware";
constexpr char kDomainId[] = "*OSTA UDF Compliant";

// Indexed by the TUDF_Revision value itself, so the rows must keep the enum's order.
// RevisionNumber and IntegrityRevision differ in the 2.01 row (0x0201, 0x0200) and the 2.60 row
// (0x0260, 0x0250).
constexpr UdfRevisionTraits kTraits[] = {
    {0, 0, 0, 0, "", false, false},                 // UDF_NONE
    {2, 0, 0x0102, 0x0102, "+NSR02", false, false}, // UDF_102
    {2, 0, 0x0150, 0x0150, "+NSR02", false, false}, // UDF_150
    {2, 0, 0x0200, 0x0200, "+NSR03", false, false}, // UDF_200
    {2, 0, 0x0201, 0x0200, "+NSR03", false, false}, // UDF_201
    {3, 1, 0x0250, 0x0250, "+NSR03", true, true},   // UDF_250
    {3, 1, 0x0260, 0x0250, "+NSR03", true, true},   // UDF_260
};

// The CRC of descriptor tags: CRC-CCITT (x^16 + x^12 + x^5 + 1) in normal bit order,
// starting from 0, through the CRC engine's sliced tables.
const CrcContext& TagCrc() {
    // Built on the first call and reused afterwards; a function-local static is initialised once
    // even when several threads arrive together.
    static const CrcContext context = [] {
        CrcContext built;
        CrcInitPreset(built, CRC_PRESET_CRC16_CCITT, false);
        return built;
    }();
    return context;
}

std::uint8_t* At(std::span<std::uint8_t> buffer, std::size_t offset) {
    return buffer.data() + offset;
}

// Entity identifier: flags, 23 identifier bytes, 8 suffix bytes.
void WriteEntityId(std::uint8_t* p, std::string_view text, std::uint16_t suffixRevision = 0,
                   std::uint8_t domainFlags = 0) {
    // Longer texts are cut at the 23 bytes of the field. A shorter one leaves the rest of the
    // field, and the flags byte p[0], as the buffer had them.
    std::memcpy(p + 1, text.data(), std::min<std::size_t>(text.size(), 23));
    StoreLE16(p + 24, suffixRevision);
    p[26] = domainFlags;
}

void WriteCharSpec(std::uint8_t* p) {
    static constexpr char kOsta[] = "OSTA Compressed Unicode";
    p[0] = 0;
    // sizeof counts the closing zero byte, so one less copies just the 23 characters.
    std::memcpy(p + 1, kOsta, sizeof(kOsta) - 1);
}

// Writes the first 10 bytes of a 16-byte long allocation descriptor. The 6 implementation-use
// bytes stay as they are; a file identifier descriptor puts its unique id in the last four of
// them.
void WriteLongAd(std::uint8_t* p, std::uint32_t length, std::uint32_t block,
                 std::uint16_t partition) {
    StoreLE32(p, length);
    StoreLE32(p + 4, block);
    StoreLE16(p + 8, partition);
}

std::span<std::uint8_t, 12> Stamp(std::span<std::uint8_t> buffer, std::size_t offset) {
    return std::span<std::uint8_t, 12>(buffer.data() + offset, 12);
}

// Partition reference for the addresses of file entries. With a metadata partition the logical
// volume has two maps, 0 for the physical partition and 1 for the metadata partition, and the
// entries are addressed through the second.
std::uint16_t MetadataReference(TUDF_Revision revision) {
    return UdfTraits(revision).MetadataPartition ? 1 : 0;
}

std::size_t Finish(std::span<std::uint8_t> buffer, TUDF_Revision revision, UdfTag id,
                   std::uint32_t location, std::size_t length) {
    BuildTag(buffer, revision, id, location, length);
    return length;
}

// The 16-bit sum of an implementation-use attribute's 48 header bytes.
std::uint16_t AttributeHeaderChecksum(const std::uint8_t* header) {
    std::uint16_t sum = 0;
    for (int i = 0; i < 48; ++i)
        sum = static_cast<std::uint16_t>(sum + header[i]);
    return sum;
}

void WriteImplementationUseAttribute(std::uint8_t* p, std::uint32_t length, std::uint32_t useLength,
                                     std::string_view identifier, std::uint16_t revision) {
    StoreLE32(p, 2048);
    p[4] = 1;
    StoreLE32(p + 8, length);
    StoreLE32(p + 12, useLength);
    WriteEntityId(p + 16, identifier, revision);
    // The checksum covers bytes 0 to 47, so it goes in after the identifier and opens the use area
    // at byte 48. The length passed in is therefore 48 + useLength, as in 52 = 48 + 4.
    StoreLE16(p + 48, AttributeHeaderChecksum(p));
}

// Extended attributes of a File Entry at Buffer[176]; answers their length.
std::size_t WriteExtendedAttributes(std::span<std::uint8_t> buffer, TUDF_Revision revision,
                                    std::uint32_t location, const UdfFileEntryParams& p) {
    // The 24-byte header and the 32-byte file times attribute make 56; the two implementation-use
    // attributes add 52 + 56 = 108, which gives 164.
    const std::size_t length = p.Cgms ? 164 : 56;
    std::span<std::uint8_t> header = buffer.subspan(176, 24);
    // Offsets, from the header's start, of the implementation-use and the application-use
    // attributes. Without Cgms both are 56, the end of the area.
    StoreLE32(header.data() + 16, 56);
    StoreLE32(header.data() + 20, static_cast<std::uint32_t>(length));
    BuildTag(header, revision, UdfTag::ExtendedAttributeHeader, location, 24);
    std::uint8_t* times = At(buffer, 200);
    // Type 5, subtype 1 is the file times attribute. The 1 at its byte 16 marks the creation time
    // as the one recorded, and the timestamp follows at 200 + 20 = 220. A plain File Entry has no
    // field of its own for that time.
    StoreLE32(times, 5);
    times[4] = 1;
    StoreLE32(times + 8, 32);
    StoreLE32(times + 12, 12);
    StoreLE32(times + 16, 1);
    WriteTimestamp(Stamp(buffer, 220), p.Times.Biais, true, p.Times.Creation_time);
    if (p.Cgms) {
        const std::uint16_t suffix = UdfTraits(revision).RevisionNumber;
        WriteImplementationUseAttribute(At(buffer, 232), 52, 4, "*UDF FreeEASpace", suffix);
        WriteImplementationUseAttribute(At(buffer, 284), 56, 8, "*UDF DVD CGMS Info", suffix);
    }
    return length;
}

// Allocation descriptors for the data: extents of at most kUdfMaxExtentBytes, one after the
// other from the first data sector. Answers their length, or npos when they do not fit.
std::size_t WriteAllocationDescriptors(std::span<std::uint8_t> buffer, std::size_t offset,
                                       bool longDescriptors, std::uint64_t length,
                                       std::uint32_t sector) {
    const std::size_t size = longDescriptors ? 16 : 8;
    std::size_t written = 0;
    while (length > 0) {
        // Checked before the stores, so a descriptor is written whole or not at all; earlier ones
        // stay in the buffer when the answer is npos.
        if (!RangeFits(buffer.size(), offset + written, size)) return std::string::npos;
        const auto extent = static_cast<std::uint32_t>(std::min(length, kUdfMaxExtentBytes));
        std::uint8_t* p = At(buffer, offset + written);
        StoreLE32(p, extent);
        StoreLE32(p + 4, sector);
        // The next extent begins right after this one, so the file's data must lie in consecutive
        // sectors. A length of zero writes no descriptor and answers 0.
        sector += BytesToSectors(extent);
        length -= extent;
        written += size;
    }
    return written;
}

struct IcbKind {
    std::uint8_t RecordedType;
    std::uint16_t Flags;
    std::uint32_t Permissions;
};

// The low two flag bits choose the allocation descriptors, 0 short and 1 long; 0x20 is the archive
// bit. Permissions are groups of five bits for other, group and owner: 0x14A5 is 5 in each, read
// and execute, and 0x1084 is 4 in each, read alone. Files with extended entries need long
// descriptors, because the entry lies in the metadata partition and the data in the physical one,
// and a short descriptor cannot name a partition.
IcbKind ClassifyEntry(UdfFileType type, bool extended) {
    switch (type) {
    case UdfFileType::Directory:
        return {4, 0x20, 0x14A5};
    case UdfFileType::File:
        return {5, static_cast<std::uint16_t>(extended ? 0x21 : 0x20), 0x1084};
    case UdfFileType::RealTimeFile:
        // Real-time files get type 249 only in extended entries; elsewhere they are recorded as
        // ordinary files of type 5.
        return {static_cast<std::uint8_t>(extended ? 249 : 5),
                static_cast<std::uint16_t>(extended ? 0x21 : 0x20), 0x1084};
    default:
        return {static_cast<std::uint8_t>(type), 0x20, 0x14A5};
    }
}

} // namespace

const UdfRevisionTraits& UdfTraits(TUDF_Revision revision) {
    // Values past the last row fall back to UDF_NONE instead of indexing outside the table.
    return kTraits[revision <= UDF_260 ? revision : UDF_NONE];
}

// ---- TOn_Media_File_Time ----

void TOn_Media_File_Time::Now() {
    // Biais is what WriteTimestamp adds to UTC to get local time, hence the change of sign. The
    // times themselves stay in UTC.
    Biais = -TimeZoneBiasMinutes;
    All(NowUtc());
}

void TOn_Media_File_Time::All(TDateTime time) {
    Creation_time = Access_time = modification_time = time;
    attributes_time = Creation_time;
}

// Fills the unset times, those not above 0, then pulls the creation time back to the earliest of
// the four. Creation is filled first because the modification and attribute times fall back on it.
// With creation 45000 and modification 44000, creation becomes 44000 and the answer is true.
bool TOn_Media_File_Time::fix_time() {
    const TDateTime now = NowUtc();
    if (Creation_time <= 0) Creation_time = now;
    if (Access_time <= 0) Access_time = now;
    if (modification_time <= 0) modification_time = Creation_time;
    if (attributes_time <= 0) attributes_time = Creation_time;
    // Taken after the gaps are filled, so filling in a missing time is not in itself reported as a
    // change.
    const TDateTime before = Creation_time;
    for (const TDateTime t : {Access_time, modification_time, attributes_time})
        if (t < Creation_time) Creation_time = t;
    return Creation_time != before;
}

// ---- tag ----

std::uint16_t UdfCrc(std::span<const std::uint8_t> bytes) {
    // The engine keeps a normal-order CRC left-aligned with its bytes reversed.
    const std::uint32_t crc = CrcUpdate(TagCrc(), bytes.data(), bytes.size(), 0);
    return static_cast<std::uint16_t>(__builtin_bswap32(crc) >> 16);
}

void BuildTag(std::span<std::uint8_t> d, TUDF_Revision revision, UdfTag identifier,
              std::uint32_t location, std::size_t length) {
    const UdfRevisionTraits& traits = UdfTraits(revision);
    // The CRC starts after the 16-byte tag and stops at byte 512 at the latest: a 24-byte
    // descriptor has 8 bytes under it, one of 600 bytes has 496. The length must be at least 16,
    // or the subtraction wraps.
    const std::size_t crcLength = std::min<std::size_t>(length, 512) - 16;
    StoreLE16(At(d, 0), static_cast<std::uint16_t>(identifier));
    StoreLE16(At(d, 2), traits.DescriptorVersion);
    d[4] = 0;
    d[5] = 0;
    if (revision != UDF_NONE) StoreLE16(At(d, 6), traits.TagSerialNumber);
    StoreLE16(At(d, 8), UdfCrc(d.subspan(16, crcLength)));
    StoreLE16(At(d, 10), static_cast<std::uint16_t>(crcLength));
    StoreLE32(At(d, 12), location);
    // Summed last, while byte 4 is still 0, so the checksum takes in the CRC, its length and the
    // location. Changing one of them afterwards makes the tag invalid.
    std::uint8_t sum = 0;
    for (int i = 0; i < 16; ++i)
        sum = static_cast<std::uint8_t>(sum + d[i]);
    d[4] = sum;
}

// Recomputes the checksum without its own byte, then the CRC. The CRC length is read from the
// descriptor itself, so RangeFits must stand before the subspan that uses it. Identifier and
// location are left for the caller to compare.
bool TagIsValid(std::span<const std::uint8_t> d) {
    if (d.size() < 16) return false;
    std::uint8_t sum = 0;
    for (int i = 0; i < 16; ++i)
        if (i != 4) sum = static_cast<std::uint8_t>(sum + d[i]);
    const std::size_t crcLength = LoadLE16(d.data() + 10);
    return sum == d[4] && RangeFits(d.size(), 16, crcLength) &&
           UdfCrc(d.subspan(16, crcLength)) == LoadLE16(d.data() + 8);
}

// ---- texts ----

bool NeedsUnicode(std::u16string_view text) {
    return std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 0xFF; });
}

std::size_t Cs0Length(std::u16string_view text) {
    if (text.empty()) return 0;
    // One byte for the compression id, then one or two per character. Three characters take 4
    // bytes, but 7 if one of them lies above 0xFF, since the width holds for the whole text. An
    // empty text takes no bytes, not even the id.
    return std::min<std::size_t>(NeedsUnicode(text) ? 2 * text.size() + 1 : text.size() + 1, 1023);
}

template <typename Text> Text ShortenKeeping(const Text& name, std::size_t maxLength) {
    if (name.size() <= maxLength) return name;
    const std::size_t dot = name.rfind(typename Text::value_type('.'));
    // The extension counts from the last dot, dot included: "longname.txt" cut to 8 becomes
    // "long.txt". Without a dot, or with an extension longer than the limit, the name is simply
    // cut at its end, which also keeps the subtraction below from going under zero.
    if (dot == Text::npos || name.size() - dot > maxLength) return name.substr(0, maxLength);
    const Text extension = name.substr(dot);
    return name.substr(0, maxLength - extension.size()) + extension;
}

std::u16string ShortenKeepingExtension(std::u16string_view name, std::size_t maxLength) {
    return ShortenKeeping(std::u16string(name), maxLength);
}

std::string ShortenKeepingExtension8(std::string_view name, std::size_t maxLength) {
    return ShortenKeeping(std::string(name), maxLength);
}

// Answers the bytes used, compression id included, or 0 for an empty text or a buffer under 2
// bytes. The whole buffer is cleared first, so the bytes after the text are zero.
std::size_t EncodeCs0(std::span<std::uint8_t> buffer, std::u16string_view text) {
    std::fill(buffer.begin(), buffer.end(), 0);
    if (text.empty() || buffer.size() < 2) return 0;
    const std::size_t room = buffer.size() - 1;
    std::size_t used = 0;
    if (NeedsUnicode(text)) {
        buffer[0] = 16;
        // The width was chosen from the whole text, so it stays 16-bit even if the wide characters
        // are cut away. The division drops an odd byte: a 32-byte buffer has room 31, which takes
        // 15 characters and uses 31 bytes.
        const std::u16string shortened = ShortenKeepingExtension(text, room / 2);
        for (const char16_t c : shortened) {
            StoreBE16(At(buffer, 1 + used), c);
            used += 2;
        }
    } else {
        buffer[0] = 8;
        const std::u16string shortened = ShortenKeepingExtension(text, room);
        for (const char16_t c : shortened)
            buffer[1 + used++] = static_cast<std::uint8_t>(c);
    }
    return used + 1;
}

std::u16string DecodeCs0(std::span<const std::uint8_t> bytes) {
    // Ids 8 and 16 are decoded; another id answers an empty text. The bytes after the id all count
    // as characters, so the span should end at the recorded length and not take in a field's
    // padding. In 16-bit text an odd last byte is dropped.
    if (bytes.empty() || bytes[0] == 0) return {};
    const std::span<const std::uint8_t> chars = bytes.subspan(1);
    std::u16string text;
    if (bytes[0] == 8) {
        for (const std::uint8_t b : chars)
            text += static_cast<char16_t>(b);
    } else if (bytes[0] == 16) {
        for (std::size_t i = 0; i + 1 < chars.size(); i += 2)
            text += static_cast<char16_t>(LoadBE16(chars.data() + i));
    }
    return text;
}

void WriteDString(std::span<std::uint8_t> field, std::u16string_view text) {
    if (field.empty()) return;
    // The field's last byte is kept for the used length, so a 32-byte field takes up to 30
    // eight-bit characters and then records 31. An empty text records 0.
    const std::size_t used = EncodeCs0(field.first(field.size() - 1), text);
    field.back() = static_cast<std::uint8_t>(used);
}

std::size_t UdfIdentifierLength(std::u16string_view name) {
    // The file identifier descriptor has a single byte for this length, hence the limit of 255.
    return std::min<std::size_t>(Cs0Length(name), 255);
}

// ---- timestamps ----

void WriteTimestamp(std::span<std::uint8_t, 12> field, std::int32_t bias, bool local,
                    TDateTime utc) {
    std::fill(field.begin(), field.end(), 0);
    // A time of 0 means not recorded and leaves the field all zero.
    if (utc == 0) return;
    const TDateParts p = DecodeDateTime(local ? utc + bias / kMinutesPerDay : utc);
    // The top four bits hold the zone type, 1 for local time, and the low twelve the bias in two's
    // complement: -300 minutes give 0xED4, stored as 0x1ED4. Bytes 9 to 11, the parts of a second,
    // keep the zero from the fill.
    const std::uint16_t zone = static_cast<std::uint16_t>(bias & 0x0FFF) | (local ? 0x1000 : 0);
    StoreLE16(field.data(), zone);
    StoreLE16(field.data() + 2, static_cast<std::uint16_t>(p.Year));
    field[4] = static_cast<std::uint8_t>(p.Month);
    field[5] = static_cast<std::uint8_t>(p.Day);
    field[6] = static_cast<std::uint8_t>(p.Hour);
    field[7] = static_cast<std::uint8_t>(p.Minute);
    field[8] = static_cast<std::uint8_t>(p.Second);
}

UdfTimestamp ReadTimestamp(std::span<const std::uint8_t, 12> field) {
    const std::uint16_t zone = LoadLE16(field.data());
    UdfTimestamp result;
    // Extends the sign of the 12-bit bias: 0xED4 is 3796, and 3796 - 4096 = -300. It is set before
    // the checks below, so a rejected time still answers its bias.
    result.Bias = (zone & 0x0800) ? static_cast<std::int32_t>(zone & 0x0FFF) - 4096 : zone & 0x0FFF;
    TDateParts p;
    p.Year = LoadLE16(field.data() + 2);
    p.Month = field[4];
    p.Day = field[5];
    p.Hour = field[6];
    p.Minute = field[7];
    p.Second = field[8];
    // Centiseconds, hundreds of microseconds and microseconds each run from 0 to 99.
    if (field[9] > 99 || field[10] > 99 || field[11] > 99) {
        AddLog(LK_WARNING, "A UDF time with sub-second fields out of range is ignored");
        return result;
    }
    // Bytes 12, 34 and 56 stand for 0.123456 s: 120 + 3 = 123 milliseconds here, and 4 * 100 + 56
    // = 456 microseconds, which are added after the encoding because TDateParts is filled to the
    // millisecond only.
    p.Millisecond = field[9] * 10 + field[10] / 10;
    const int extraMicroseconds = (field[10] % 10) * 100 + field[11];
    if (p.Year == 0 || p.Year > 3000 || p.Month == 0 || p.Month > 12 || p.Day == 0 || p.Day > 31 ||
        p.Hour > 24 || p.Minute > 59 || p.Second > 59)
        return result;
    TDateTime value = 0;
    // Fields in range one by one but not together (31 April, hour 24): not a time.
    if (!TryEncodeDateTime(p, value)) return result;
    value += extraMicroseconds / 86'400'000'000.0;
    // Takes the bias off again, the reverse of WriteTimestamp. A bias of -2047 stands for an
    // unspecified zone, so that time is kept as recorded, as are times of other zone types.
    if ((zone >> 12) == 1 && result.Bias != -2047) value -= result.Bias / kMinutesPerDay;
    result.Utc = value;
    return result;
}

std::string DosDateTimeHex(TDateTime time) {
    const TDateParts p = DecodeDateTime(time);
    // Packs the time as DOS does: 7 bits of years from 1980, 4 of month, 5 of day, 5 of hour, 6 of
    // minute and 5 of half seconds. 2024-03-15 10:30:20 gives 586F53CA. Because seconds are
    // halved, 20 and 21 give the same text.
    const std::uint32_t packed =
        (static_cast<std::uint32_t>(p.Year - 1980) << 25) |
        (static_cast<std::uint32_t>(p.Month) << 21) | (static_cast<std::uint32_t>(p.Day) << 16) |
        (static_cast<std::uint32_t>(p.Hour) << 11) | (static_cast<std::uint32_t>(p.Minute) << 5) |
        static_cast<std::uint32_t>(p.Second / 2);
    char text[9];
    std::snprintf(text, sizeof text, "%08X", packed);
    return text;
}

// ---- descriptors ----

std::size_t BuildPrimaryVolumeDescriptor(std::span<std::uint8_t> b, TUDF_Revision revision,
                                         std::uint32_t location, const UdfPrimaryVolumeParams& p) {
    if (b.size() < 512) return 0;
    StoreLE32(At(b, 16), p.SequenceNumber);
    WriteDString(b.subspan(24, 32), p.VolumeId);
    // A set of one volume: sequence number 1 of at most 1, interchange level 2 of at most 2, then
    // the two character set lists with CS0 alone.
    StoreLE16(At(b, 56), 1);
    StoreLE16(At(b, 58), 1);
    StoreLE16(At(b, 60), 2);
    StoreLE16(At(b, 62), 2);
    StoreLE32(At(b, 64), 1);
    StoreLE32(At(b, 68), 1);
    WriteDString(b.subspan(72, 128), p.VolumeSetId);
    WriteCharSpec(At(b, 200));
    WriteCharSpec(At(b, 264));
    if (UdfTraits(revision).MetadataPartition) WriteEntityId(At(b, 344), p.ApplicationId);
    WriteTimestamp(Stamp(b, 376), p.Bias, true, p.Recording);
    WriteEntityId(At(b, 388), kImplementationId);
    return Finish(b, revision, UdfTag::PrimaryVolume, location, 512);
}

std::size_t BuildImplementationUseVolumeDescriptor(std::span<std::uint8_t> b,
                                                   TUDF_Revision revision, std::uint32_t location,
                                                   std::uint32_t sequenceNumber,
                                                   std::u16string_view logicalVolumeId) {
    if (b.size() < 512) return 0;
    StoreLE32(At(b, 16), sequenceNumber);
    WriteEntityId(At(b, 20), "*UDF LV Info", UdfTraits(revision).RevisionNumber);
    WriteCharSpec(At(b, 52));
    WriteDString(b.subspan(116, 128), logicalVolumeId);
    // Bytes 244 to 351, between the name and this identifier, belong to three information texts
    // that are not stored here.
    WriteEntityId(At(b, 352), kImplementationId);
    return Finish(b, revision, UdfTag::ImplementationUse, location, 512);
}

std::size_t BuildPartitionDescriptor(std::span<std::uint8_t> b, TUDF_Revision revision,
                                     std::uint32_t location, std::uint32_t sequenceNumber,
                                     std::uint32_t partitionStart, std::uint32_t partitionLength) {
    if (b.size() < 512) return 0;
    StoreLE32(At(b, 16), sequenceNumber);
    // Flag 1 marks the space as allocated. The partition number at byte 22 is not stored; it has
    // to be 0 to match the number in the logical volume's partition maps.
    StoreLE16(At(b, 20), 1);
    WriteEntityId(At(b, 24), UdfTraits(revision).PartitionContents);
    // Access type 1 is read-only, in line with the write-protect flags, 3, in the logical volume's
    // domain identifier.
    StoreLE32(At(b, 184), 1);
    StoreLE32(At(b, 188), partitionStart);
    StoreLE32(At(b, 192), partitionLength);
    WriteEntityId(At(b, 196), kImplementationId);
    return Finish(b, revision, UdfTag::Partition, location, 512);
}

std::size_t BuildLogicalVolumeDescriptor(std::span<std::uint8_t> b, TUDF_Revision revision,
                                         std::uint32_t location, const UdfLogicalVolumeParams& p) {
    if (b.size() < 512) return 0;
    const UdfRevisionTraits& traits = UdfTraits(revision);
    const bool metadata = traits.MetadataPartition;
    StoreLE32(At(b, 16), p.SequenceNumber);
    WriteCharSpec(At(b, 20));
    WriteDString(b.subspan(84, 128), p.LogicalVolumeId);
    StoreLE32(At(b, 212), 2048);
    WriteEntityId(At(b, 216), kDomainId, traits.RevisionNumber, 3);
    // Points to the file set through the metadata map, reference 1, or the physical one, reference
    // 0. The location is a block within that partition, not a sector of the disc.
    WriteLongAd(At(b, 248), metadata ? 4096 : p.FileSetSectors * 2048, p.FileSetLocation,
                metadata ? 1 : 0);
    // The type 1 map takes 6 bytes and the metadata map 64, so the table with both is 70 bytes
    // long.
    StoreLE32(At(b, 264), metadata ? 70 : 6);
    StoreLE32(At(b, 268), metadata ? 2 : 1);
    WriteEntityId(At(b, 272), kImplementationId);
    StoreLE32(At(b, 432), 4096);
    StoreLE32(At(b, 436), p.IntegritySequenceLocation);
    b[440] = 1;
    b[441] = 6;
    StoreLE16(At(b, 442), 1);
    StoreLE16(At(b, 444), 0);
    if (metadata) {
        // The second map, for the metadata partition, lies on physical partition 0. The 0xFFFFFFFF
        // says there is no metadata bitmap, allocation and alignment units are 32 blocks, and flag
        // 1 says the mirror has sectors of its own. It must stay second, since MetadataReference
        // answers 1 for it.
        b[446] = 2;
        b[447] = 64;
        WriteEntityId(At(b, 450), "*UDF Metadata Partition", traits.RevisionNumber);
        StoreLE16(At(b, 482), 1);
        StoreLE16(At(b, 484), 0);
        StoreLE32(At(b, 486), p.MetadataFileLocation);
        StoreLE32(At(b, 490), p.MetadataMirrorFileLocation);
        StoreLE32(At(b, 494), 0xFFFFFFFF);
        StoreLE32(At(b, 498), 32);
        StoreLE16(At(b, 502), 32);
        b[504] = 1;
    }
    const std::size_t length = revision == UDF_102 || revision == UDF_150 ? 446 : 510;
    return Finish(b, revision, UdfTag::LogicalVolume, location, length);
}

std::size_t BuildUnallocatedSpaceDescriptor(std::span<std::uint8_t> b, TUDF_Revision revision,
                                            std::uint32_t location, std::uint32_t sequenceNumber) {
    if (b.size() < 24) return 0;
    StoreLE32(At(b, 16), sequenceNumber);
    // At 24 bytes the descriptor has no extent list. The extent count at byte 20 is not stored; 0
    // there means no unallocated space.
    return Finish(b, revision, UdfTag::UnallocatedSpace, location, 24);
}

std::size_t BuildTerminatingDescriptor(std::span<std::uint8_t> b, TUDF_Revision revision,
                                       std::uint32_t location) {
    if (b.size() < 512) return 0;
    return Finish(b, revision, UdfTag::Terminating, location, 512);
}

std::size_t BuildAnchorVolumeDescriptorPointer(std::span<std::uint8_t> b, TUDF_Revision revision,
                                               std::uint32_t location, std::uint32_t mainSequence,
                                               std::uint32_t reserveSequence) {
    if (b.size() < 512) return 0;
    // Both sequences are given as 32768 bytes, which is 16 sectors of 2048.
    StoreLE32(At(b, 16), 32768);
    StoreLE32(At(b, 20), mainSequence);
    StoreLE32(At(b, 24), 32768);
    StoreLE32(At(b, 28), reserveSequence);
    return Finish(b, revision, UdfTag::AnchorPointer, location, 512);
}

std::size_t BuildLogicalVolumeIntegrityDescriptor(std::span<std::uint8_t> b, TUDF_Revision revision,
                                                  std::uint32_t location,
                                                  const UdfIntegrityParams& p) {
    const std::size_t n = p.PartitionSizes.size();
    // 80 fixed bytes, two tables of n 32-bit values and 46 bytes of implementation use: one
    // partition gives 134, two give 142. A buffer under 512 bytes is refused even so.
    const std::size_t length = 126 + 8 * n;
    if (b.size() < std::max<std::size_t>(length, 512)) return 0;
    WriteTimestamp(Stamp(b, 16), p.Bias, true, p.Recording);
    // Integrity type 1 marks the logical volume as closed.
    StoreLE32(At(b, 28), 1);
    StoreLE64(At(b, 40), p.NextUniqueId);
    StoreLE32(At(b, 72), static_cast<std::uint32_t>(n));
    StoreLE32(At(b, 76), 46);
    for (std::size_t i = 0; i < n; ++i)
        StoreLE32(At(b, 80 + 4 * n + 4 * i), p.PartitionSizes[i]);
    std::uint8_t* use = At(b, 80 + 8 * n);
    WriteEntityId(use, kImplementationId);
    StoreLE32(use + 32, p.FileCount);
    StoreLE32(use + 36, p.DirectoryCount);
    const std::uint16_t r = UdfTraits(revision).IntegrityRevision;
    // The lowest revision for reading, the lowest for writing and the highest for writing, in that
    // order.
    StoreLE16(use + 40, r);
    StoreLE16(use + 42, r);
    StoreLE16(use + 44, r);
    return Finish(b, revision, UdfTag::LogicalVolumeIntegrity, location, length);
}

std::size_t BuildFileSetDescriptor(std::span<std::uint8_t> b, TUDF_Revision revision,
                                   std::uint32_t location, const UdfFileSetParams& p) {
    if (b.size() < 512) return 0;
    WriteTimestamp(Stamp(b, 16), p.Bias, true, p.Recording);
    StoreLE16(At(b, 28), 3);
    StoreLE16(At(b, 30), 3);
    StoreLE32(At(b, 32), 1);
    StoreLE32(At(b, 36), 1);
    WriteCharSpec(At(b, 48));
    WriteDString(b.subspan(112, 128), p.LogicalVolumeId);
    WriteCharSpec(At(b, 240));
    // The volume name serves as the file set identifier too. This field holds 30 characters at 8
    // bits or 15 at 16 bits, so a long name is shortened here while the 128-byte field above may
    // keep it whole.
    WriteDString(b.subspan(304, 32), p.LogicalVolumeId);
    WriteLongAd(At(b, 400), 2048, p.RootDirectoryLocation, MetadataReference(revision));
    WriteEntityId(At(b, 416), kDomainId, UdfTraits(revision).RevisionNumber);
    return Finish(b, revision, UdfTag::FileSet, location, 512);
}

std::size_t FileIdentifierDescriptorLength(const std::u16string* name) {
    return FileIdentifierDescriptorLengthOf(name ? UdfIdentifierLength(*name) : 0);
}

std::size_t FileIdentifierDescriptorLengthOf(std::size_t identifierBytes) {
    // 38 fixed bytes and the identifier, rounded up to a multiple of 4. "a.txt" has 6 identifier
    // bytes, so 44 stays 44; a parent entry without a name goes from 38 to 40.
    return (38 + identifierBytes + 3) & ~std::size_t{3};
}

std::size_t BuildFileIdentifierDescriptor(std::span<std::uint8_t> b, TUDF_Revision revision,
                                          std::uint32_t location,
                                          const UdfFileIdentifierParams& p) {
    const std::size_t length = FileIdentifierDescriptorLength(p.Name);
    if (b.size() < length) return 0;
    StoreLE16(At(b, 16), 1);
    // 2 marks a directory and 8 the parent entry, which is the one passed without a name.
    b[18] = static_cast<std::uint8_t>((p.Directory ? 2 : 0) | (p.Name ? 0 : 8));
    WriteLongAd(At(b, 20), 2048, p.IcbLocation, MetadataReference(revision));
    StoreLE32(At(b, 32), p.UniqueId);
    std::size_t identifierLength = 0;
    // The subspan has just the length counted in the size above, so a name beyond 255 bytes is
    // shortened inside EncodeCs0 and cannot run past the descriptor.
    if (p.Name) identifierLength = EncodeCs0(b.subspan(38, UdfIdentifierLength(*p.Name)), *p.Name);
    b[19] = static_cast<std::uint8_t>(identifierLength);
    return Finish(b, revision, UdfTag::FileIdentifier, location, length);
}

std::size_t BuildFileEntry(std::span<std::uint8_t> b, TUDF_Revision revision,
                           std::uint32_t location, const UdfFileEntryParams& p) {
    if (revision == UDF_NONE || b.size() < 512) return 0;
    const bool extended = UdfTraits(revision).ExtendedFileEntries;
    const IcbKind kind = ClassifyEntry(p.FileType, extended);
    const TOn_Media_File_Time& t = p.Times;
    StoreLE16(At(b, 20), 4);
    StoreLE16(At(b, 24), 1);
    b[27] = kind.RecordedType;
    StoreLE16(At(b, 34), kind.Flags);
    // All ones in the user and group ids mean that no owner is recorded.
    StoreLE32(At(b, 36), 0xFFFFFFFF);
    StoreLE32(At(b, 40), 0xFFFFFFFF);
    StoreLE32(At(b, 44), kind.Permissions);
    StoreLE16(At(b, 48), p.LinkCount);
    StoreLE64(At(b, 56), p.InformationLength);
    const bool longDescriptors = (kind.Flags & 3) == 1;
    // An extended entry has a creation time field at byte 104, so no extended attributes are
    // written. Their length at byte 208 is not stored and must be 0 for a reader to find the
    // descriptors at 216.
    if (extended) {
        StoreLE64(At(b, 64), p.InformationLength);
        StoreLE64(At(b, 72), BytesToSectors(p.InformationLength));
        WriteTimestamp(Stamp(b, 80), t.Biais, true, t.Access_time);
        WriteTimestamp(Stamp(b, 92), t.Biais, true, t.modification_time);
        WriteTimestamp(Stamp(b, 104), t.Biais, true, t.Creation_time);
        WriteTimestamp(Stamp(b, 116), t.Biais, true, t.attributes_time);
        StoreLE32(At(b, 128), 1);
        WriteEntityId(At(b, 168), kImplementationId);
        StoreLE64(At(b, 200), p.UniqueId);
        const std::size_t ads = WriteAllocationDescriptors(b, 216, longDescriptors,
                                                           p.InformationLength, p.FirstDataSector);
        // The buffer is partly filled by now but has no tag, so after a 0 it must not go into the
        // image. A 2048-byte buffer has room for (2048 - 216) / 16 = 114 long descriptors.
        if (ads == std::string::npos) return 0;
        StoreLE32(At(b, 212), static_cast<std::uint32_t>(ads));
        return Finish(b, revision, UdfTag::ExtendedFileEntry, location, 216 + ads);
    }
    StoreLE64(At(b, 64), BytesToSectors(p.InformationLength));
    WriteTimestamp(Stamp(b, 72), t.Biais, true, t.Access_time);
    WriteTimestamp(Stamp(b, 84), t.Biais, true, t.modification_time);
    WriteTimestamp(Stamp(b, 96), t.Biais, true, t.attributes_time);
    StoreLE32(At(b, 108), 1);
    WriteEntityId(At(b, 128), kImplementationId);
    StoreLE64(At(b, 160), p.UniqueId);
    // The allocation descriptors start behind the attributes, at 176 + 56 = 232, or 340 with Cgms.
    // The attribute header has a tag of its own, which must be finished before the entry's tag
    // because the outer CRC covers it.
    const std::size_t eas = WriteExtendedAttributes(b, revision, location, p);
    StoreLE32(At(b, 168), static_cast<std::uint32_t>(eas));
    const std::size_t ads = WriteAllocationDescriptors(b, 176 + eas, longDescriptors,
                                                       p.InformationLength, p.FirstDataSector);
    if (ads == std::string::npos) return 0;
    StoreLE32(At(b, 172), static_cast<std::uint32_t>(ads));
    return Finish(b, revision, UdfTag::FileEntry, location, 176 + eas + ads);
}

// ---- reading ----

namespace {

// Byte offsets that differ between the File Entry and the Extended File Entry, so that one reader
// serves both. They must agree with the offsets BuildFileEntry stores to.
struct EntryLayout {
    std::size_t Access, Modification, Creation, Attribute; // Creation 0: from the attributes
    std::size_t UniqueId, EaLength, AdLength, Descriptors;
    bool RoundUpCount;
};

constexpr EntryLayout kFileEntryLayout{72, 84, 0, 96, 160, 168, 172, 176, true};
constexpr EntryLayout kExtendedLayout{80, 92, 104, 116, 200, 208, 212, 216, false};

TDateTime ReadTime(std::span<const std::uint8_t> b, std::size_t offset, std::int32_t& bias) {
    const UdfTimestamp t = ReadTimestamp(std::span<const std::uint8_t, 12>(b.data() + offset, 12));
    // Overwrites the caller's bias, so after several reads the bias of the last time stays.
    bias = t.Bias;
    return t.Utc;
}

// The creation time of a File Entry: the first file-times attribute that records one.
TDateTime CreationFromAttributes(std::span<const std::uint8_t> ea, std::int32_t& bias) {
    std::size_t position = 24; // after the extended attribute header descriptor
    while (RangeFits(ea.size(), position, 12)) {
        const std::uint32_t type = LoadLE32(ea.data() + position);
        const std::uint8_t subtype = ea[position + 4];
        const std::uint32_t length = LoadLE32(ea.data() + position + 8);
        // A zero length would hold the position in place forever, and one reaching past the area
        // would lead to reads outside it; either ends the search.
        if (length == 0 || !RangeFits(ea.size(), position, length)) break;
        // 32 bytes are the 20 before the timestamp and its 12, so the read below stays inside the
        // attribute.
        if (type == 5 && subtype == 1 && length >= 32 && LoadLE32(ea.data() + position + 16) != 0)
            return ReadTime(ea, position + 20, bias);
        position += length;
    }
    return 0;
}

} // namespace

bool ReadFileEntry(std::span<const std::uint8_t> b, UdfFileEntryInfo& info) {
    // 216 is the end of the longer fixed part, so the fixed offsets of both layouts lie inside the
    // buffer. Of the tag only the identifier is looked at; checksum and CRC are checked by
    // TagIsValid.
    if (b.size() < 216) return false;
    const std::uint16_t tag = LoadLE16(b.data());
    if (tag != static_cast<std::uint16_t>(UdfTag::FileEntry) &&
        tag != static_cast<std::uint16_t>(UdfTag::ExtendedFileEntry))
        return false;
    const EntryLayout& l =
        tag == static_cast<std::uint16_t>(UdfTag::FileEntry) ? kFileEntryLayout : kExtendedLayout;
    info = UdfFileEntryInfo();
    const std::uint8_t fileType = b[27];
    info.Directory = fileType == 4 || fileType == 250;
    info.LinkCount = LoadLE16(b.data() + 48);
    std::int32_t& bias = info.Times.Biais;
    info.Times.Access_time = ReadTime(b, l.Access, bias);
    info.Times.modification_time = ReadTime(b, l.Modification, bias);
    info.Times.attributes_time = ReadTime(b, l.Attribute, bias);
    // Takes the low 32 bits of the 64-bit id.
    info.UniqueId = LoadLE32(b.data() + l.UniqueId);
    const std::uint32_t eaLength = LoadLE32(b.data() + l.EaLength);
    const std::uint32_t adLength = LoadLE32(b.data() + l.AdLength);
    // Attributes that do not fit leave the entry accepted, but without a creation time, size or
    // fragments from the buffer.
    if (!RangeFits(b.size(), l.Descriptors, eaLength)) return true;
    if (l.Creation) {
        info.Times.Creation_time = ReadTime(b, l.Creation, bias);
    } else {
        // The modification time stands in unless an attribute gives a creation time.
        info.Times.Creation_time = info.Times.modification_time;
        const TDateTime created = CreationFromAttributes(b.subspan(l.Descriptors, eaLength), bias);
        if (created != 0) info.Times.Creation_time = created;
    }
    const std::uint16_t kind = LoadLE16(b.data() + 34) & 3;
    // Kinds 0 and 1 are short and long descriptors. With the other kinds the answer is still true,
    // but there are no fragments and Size is not added up.
    if (kind > 1) return true;
    const std::size_t size = kind == 0 ? 8 : 16;
    // A partial descriptor at the end counts in a File Entry and is dropped in an extended one: 20
    // bytes of short descriptors give 3 or 2. RangeFits in the loop still ends the list at the
    // buffer's end, whatever length was recorded.
    const std::size_t count = l.RoundUpCount ? (adLength + size - 1) / size : adLength / size;
    const std::size_t start = l.Descriptors + eaLength;
    for (std::size_t i = 0; i < count && RangeFits(b.size(), start + i * size, size); ++i) {
        const std::uint8_t* ad = b.data() + start + i * size;
        // The top two bits hold the extent's type, so only the low 30 are its length in bytes.
        const std::int64_t length = LoadLE32(ad) & 0x3FFFFFFF;
        info.Fragments.push_back(
            {LoadLE32(ad + 4), BytesToSectors(static_cast<std::uint64_t>(length)), length});
        info.Size += length;
    }
    return true;
}

} // namespace pelvor
