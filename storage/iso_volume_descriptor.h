// One 2048-byte ISO 9660 volume descriptor (primary, Joliet supplementary, boot record or
// set terminator) with typed access to its fields.
//
// Text fields pass the a- or d-character check of the descriptor's policy before they are
// stored; a Joliet descriptor holds its texts as UTF-16 big-endian and skips the check except
// for the publisher and data preparer.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "foundation/date_time_utc.h"

namespace pelvor {

enum ISO_CHARSET_COMPLIANCE : std::uint8_t {
    ICC_IGNORE_ERRORS,  // texts are written unchanged
    ICC_CORRECT_ERRORS, // letters upper-cased, disallowed characters become blanks
    ICC_FAIL_ON_ERRORS, // letters upper-cased, a disallowed character raises EIsoCharset
};

class EIsoCharset : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text fields, each with its offset, size and character class.
enum class IsoText : std::uint8_t {
    SystemIdentifier,
    VolumeIdentifier,
    VolumeSetId,
    PublisherId,
    DataPreparerId,
    ApplicationId,
    CopyrightFileId,
    AbstractFileId,
    BibliographicFileId,
};

enum class IsoDate : std::uint8_t {
    VolCreationDateTime,
    VolModificationDateTime,
    VolExpirationDateTime,
    VolEffectiveDateTime,
};

// Both-endian numbers: little-endian then big-endian.
void StoreBoth16(std::uint8_t* p, std::uint16_t Value);
void StoreBoth32(std::uint8_t* p, std::uint32_t Value);

class TIsoVD {
public:
    static constexpr std::size_t kSize = 2048;
    static constexpr std::size_t kRootRecordOffset = 156;
    static constexpr std::size_t kRootRecordSize = 34;

    TIsoVD();
    explicit TIsoVD(std::span<const std::uint8_t, kSize> SourceData);

    void Clear();
    void BuildEmptyRootDirectoryRecord();

    std::span<const std::uint8_t, kSize> pVd() const { return IsoVD; }

    std::uint8_t VolumeDescriptorType() const { return IsoVD[0]; }
    void SetVolumeDescriptorType(std::uint8_t Type); // also writes "CD001"
    std::uint8_t VolumeDescriptorVersion() const { return IsoVD[6]; }
    void SetVolumeDescriptorVersion(std::uint8_t Version) { IsoVD[6] = Version; }
    std::uint8_t FileStructureVersion() const { return IsoVD[881]; }
    void SetFileStructureVersion(std::uint8_t Version) { IsoVD[881] = Version; }

    std::uint32_t VolumeSpaceSize() const;
    void SetVolumeSpaceSize(std::uint32_t Sectors);
    std::uint16_t VolumeSetSize() const;
    void SetVolumeSetSize(std::uint16_t Value);
    std::uint16_t VolumeSequenceNumber() const;
    void SetVolumeSequenceNumber(std::uint16_t Value);
    std::uint16_t LogicalBlockSize() const;
    void SetLogicalBlockSize(std::uint16_t Value);
    std::uint32_t PathTableSize() const;
    void SetPathTableSize(std::uint32_t Bytes);
    std::uint32_t LPathTableLocation() const;
    void SetLPathTableLocation(std::uint32_t Sector);
    std::uint32_t OptLPathTableLocation() const;
    void SetOptLPathTableLocation(std::uint32_t Sector);
    std::uint32_t MPathTableLocation() const;
    void SetMPathTableLocation(std::uint32_t Sector);
    std::uint32_t OptMPathTableLocation() const;
    void SetOptMPathTableLocation(std::uint32_t Sector);

    std::span<const std::uint8_t, kRootRecordSize> DirRecordForRootDirectory() const;
    void SetDirRecordForRootDirectory(std::span<const std::uint8_t, kRootRecordSize> Record);

    int JolietLevel() const;
    void SetJolietLevel(int Level); // 1 to 3 write the escape sequence; anything else clears it
    bool Joliet() const { return JolietLevel() > 0; }
    void SetJoliet(bool Value);
    bool Boot() const { return IsoVD[0] == 0; }
    void SetBoot(bool Value);

    // Texts are UTF-8; the stored form is Latin-1 or, in a Joliet descriptor, UTF-16BE.
    std::string Text(IsoText Field) const;
    void SetText(IsoText Field, std::string_view Value);

    // Dates are given in the local time they are recorded in, and read back as UTC.
    TDateTime Date(IsoDate Field);
    void SetDate(IsoDate Field, TDateTime Local);

    // The offset of the creation (or modification) date, in minutes.
    std::int32_t TimeBiais() const;
    void SetTimeBiais(std::int32_t Minutes) { FTimeBiais = static_cast<std::int8_t>(Minutes / 15); }

    ISO_CHARSET_COMPLIANCE CharsetCompliance() const { return FCharsetCompliance; }
    void SetCharsetCompliance(ISO_CHARSET_COMPLIANCE Value) { FCharsetCompliance = Value; }
    // Where the descriptor lies in what was read: the size of the medium's physical sectors,
    // the descriptor's offset inside one, and the offsets a scan for it starts from and found.
    std::int32_t PhysicalSectorSize() const { return FPhysicalSectorSize; }
    void SetPhysicalSectorSize(std::int32_t Bytes) { FPhysicalSectorSize = Bytes; }
    std::int32_t SectorOffset() const { return FSectorOffset; }
    std::int32_t ScanFromOffset() const { return FScanFromOffset; }
    void SetScanFromOffset(std::int32_t Offset) { FScanFromOffset = Offset; }
    std::int32_t PhysicalSectorOffset() const { return FPhysicalSectorOffset; }
    void SetPhysicalSectorOffset(std::int32_t Offset) { FPhysicalSectorOffset = Offset; }

    // The a- or d-character check of a value for a field of Capacity characters.
    static std::u16string CheckCharacters(std::u16string_view Value, std::size_t Capacity,
                                          bool DCharacters, ISO_CHARSET_COMPLIANCE Policy);

private:
    std::array<std::uint8_t, kSize> IsoVD{};
    std::int32_t FPhysicalSectorSize = 2048;
    std::int32_t FSectorOffset = 0;
    std::int32_t FPhysicalSectorOffset = 0;
    std::int32_t FScanFromOffset = 0;
    std::int8_t FTimeBiais = 0;
    ISO_CHARSET_COMPLIANCE FCharsetCompliance = ICC_CORRECT_ERRORS;
};

} // namespace pelvor
