// Byte-level UDF (ECMA-167 / OSTA UDF 1.02 to 2.60) descriptors as the image writer records
// them: the descriptor tag with its checksum and CRC, the basic field types, and one builder
// per descriptor. Builders fill a zero-filled buffer; fields they do not name stay zero. All
// numbers are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "foundation/date_time_utc.h"
#include "storage/file_fragment.h"

namespace pelvor {

enum TUDF_Revision : std::uint8_t {
    UDF_NONE,
    UDF_102,
    UDF_150,
    UDF_200,
    UDF_201,
    UDF_250,
    UDF_260
};

constexpr std::size_t kUdfSectorSize = kImageSectorSize;
// The largest extent one allocation descriptor records: 2^30 - one sector.
constexpr std::uint64_t kUdfMaxExtentBytes = 0x3FFFF800;

// Tag identifiers of ECMA-167.
enum class UdfTag : std::uint16_t {
    PrimaryVolume = 1,
    AnchorPointer = 2,
    ImplementationUse = 4,
    Partition = 5,
    LogicalVolume = 6,
    UnallocatedSpace = 7,
    Terminating = 8,
    LogicalVolumeIntegrity = 9,
    FileSet = 256,
    FileIdentifier = 257,
    FileEntry = 261,
    ExtendedAttributeHeader = 262,
    ExtendedFileEntry = 266,
};

// File types of the ICB tag the writer records.
enum class UdfFileType : std::uint8_t {
    Directory = 4,
    File = 5,
    MetadataMain = 250,
    MetadataMirror = 251,
    RealTimeFile = 249,
};

// A file's four times (UTC; 0 = none) and the offset in minutes that turns them into the
// local time of the recording.
struct TOn_Media_File_Time {
    std::int32_t Biais = 0;
    TDateTime Creation_time = 0;
    TDateTime Access_time = 0;
    TDateTime modification_time = 0;
    TDateTime attributes_time = 0;

    // The local offset and the current UTC time in all four.
    void Now();
    // Creation, access and modification := Time; attributes := creation.
    void All(TDateTime Time);
    // Fills missing times and makes the creation time the earliest; true when that moved it.
    bool fix_time();
};

// The revision-dependent values the descriptors carry.
struct UdfRevisionTraits {
    std::uint16_t DescriptorVersion;
    std::uint16_t TagSerialNumber;
    std::uint16_t RevisionNumber;    // suffix of the identifiers ("0x0250")
    std::uint16_t IntegrityRevision; // minimum read / minimum and maximum write revision
    const char* PartitionContents;   // "+NSR02" or "+NSR03"
    bool ExtendedFileEntries;        // 2.50 and 2.60 record Extended File Entries...
    bool MetadataPartition;          // ...inside a metadata partition (reference 1)
};
const UdfRevisionTraits& UdfTraits(TUDF_Revision Revision);

// CRC-CCITT (polynomial 0x1021, initial 0, no final inversion) over the bytes.
std::uint16_t UdfCrc(std::span<const std::uint8_t> Bytes);
// Fills the 16-byte tag at the start of Descriptor, covering Length bytes of it.
void BuildTag(std::span<std::uint8_t> Descriptor, TUDF_Revision Revision, UdfTag Identifier,
              std::uint32_t Location, std::size_t Length);
// True when the tag's checksum and CRC match the bytes (the CRC only as far as they reach).
bool TagIsValid(std::span<const std::uint8_t> Descriptor);

// ---- texts ----
bool NeedsUnicode(std::u16string_view Text);
// CS0 bytes of a text: 0 when empty, else compression byte + 1 or 2 bytes a character, at most
// 1023.
std::size_t Cs0Length(std::u16string_view Text);
// The text shortened to MaxLength code units, cutting the part before the last "." when
// there is one so that the extension survives.
std::u16string ShortenKeepingExtension(std::u16string_view Name, std::size_t MaxLength);
std::string ShortenKeepingExtension8(std::string_view Name, std::size_t MaxLength);
// CS0 of the text into Size bytes (compression 8: Latin-1, 16: UTF-16BE); answers bytes used.
std::size_t EncodeCs0(std::span<std::uint8_t> Buffer, std::u16string_view Text);
std::u16string DecodeCs0(std::span<const std::uint8_t> Bytes);
// A d-string of Field.size() bytes: the CS0 text then its length in the last byte.
void WriteDString(std::span<std::uint8_t> Field, std::u16string_view Text);
// The UDF file identifier bytes of a name (CS0, at most 255 bytes since its length is one byte).
std::size_t UdfIdentifierLength(std::u16string_view Name);

// ---- timestamps ----
// 12 bytes; a zero time gives zero bytes. With Local the value is UTC + Bias minutes, type 1.
void WriteTimestamp(std::span<std::uint8_t, 12> Field, std::int32_t Bias, bool Local,
                    TDateTime Utc);
struct UdfTimestamp {
    TDateTime Utc = 0;
    std::int32_t Bias = 0;
};
UdfTimestamp ReadTimestamp(std::span<const std::uint8_t, 12> Field);

// Eight upper-case hex digits of the packed MS-DOS date-time.
std::string DosDateTimeHex(TDateTime Time);
constexpr std::uint32_t BytesToSectors(std::uint64_t Bytes) {
    return static_cast<std::uint32_t>((Bytes + kUdfSectorSize - 1) / kUdfSectorSize);
}
constexpr std::uint64_t PaddingTo(std::uint64_t Value, std::uint64_t Unit) {
    return (Unit - Value % Unit) % Unit;
}

// ---- descriptors ----
// Every builder takes the buffer (zero-filled, at least the descriptor's length), the
// revision and the sector the descriptor is recorded at, and tags it last. A buffer too short
// for the descriptor is a programming error in the caller, so builders answer the length
// written, or 0 when it did not fit.

struct UdfPrimaryVolumeParams {
    std::uint32_t SequenceNumber = 0;
    std::string ApplicationId;
    std::int32_t Bias = 0;
    TDateTime Recording = 0;
    std::u16string VolumeSetId;
    std::u16string VolumeId;
};
std::size_t BuildPrimaryVolumeDescriptor(std::span<std::uint8_t> Buffer, TUDF_Revision Revision,
                                         std::uint32_t Location, const UdfPrimaryVolumeParams& P);
std::size_t BuildImplementationUseVolumeDescriptor(std::span<std::uint8_t> Buffer,
                                                   TUDF_Revision Revision, std::uint32_t Location,
                                                   std::uint32_t SequenceNumber,
                                                   std::u16string_view LogicalVolumeId);
std::size_t BuildPartitionDescriptor(std::span<std::uint8_t> Buffer, TUDF_Revision Revision,
                                     std::uint32_t Location, std::uint32_t SequenceNumber,
                                     std::uint32_t PartitionStart, std::uint32_t PartitionLength);

struct UdfLogicalVolumeParams {
    std::uint32_t SequenceNumber = 0;
    std::uint32_t FileSetSectors = 1;
    std::uint32_t FileSetLocation = 0;
    std::uint32_t MetadataFileLocation = 0;
    std::uint32_t MetadataMirrorFileLocation = 0;
    std::uint32_t IntegritySequenceLocation = 0;
    std::u16string LogicalVolumeId;
};
std::size_t BuildLogicalVolumeDescriptor(std::span<std::uint8_t> Buffer, TUDF_Revision Revision,
                                         std::uint32_t Location, const UdfLogicalVolumeParams& P);
std::size_t BuildUnallocatedSpaceDescriptor(std::span<std::uint8_t> Buffer, TUDF_Revision Revision,
                                            std::uint32_t Location, std::uint32_t SequenceNumber);
std::size_t BuildTerminatingDescriptor(std::span<std::uint8_t> Buffer, TUDF_Revision Revision,
                                       std::uint32_t Location);
std::size_t BuildAnchorVolumeDescriptorPointer(std::span<std::uint8_t> Buffer,
                                               TUDF_Revision Revision, std::uint32_t Location,
                                               std::uint32_t MainSequence,
                                               std::uint32_t ReserveSequence);

struct UdfIntegrityParams {
    std::int32_t Bias = 0;
    TDateTime Recording = 0;
    std::span<const std::uint32_t> PartitionSizes;
    std::uint32_t DirectoryCount = 0;
    std::uint32_t FileCount = 0;
    std::uint64_t NextUniqueId = 0;
};
std::size_t BuildLogicalVolumeIntegrityDescriptor(std::span<std::uint8_t> Buffer,
                                                  TUDF_Revision Revision, std::uint32_t Location,
                                                  const UdfIntegrityParams& P);

struct UdfFileSetParams {
    std::int32_t Bias = 0;
    TDateTime Recording = 0;
    std::uint32_t RootDirectoryLocation = 0;
    std::u16string LogicalVolumeId;
};
std::size_t BuildFileSetDescriptor(std::span<std::uint8_t> Buffer, TUDF_Revision Revision,
                                   std::uint32_t Location, const UdfFileSetParams& P);

struct UdfFileIdentifierParams {
    std::uint32_t UniqueId = 0;
    std::uint32_t IcbLocation = 0;
    bool Directory = false;
    const std::u16string* Name = nullptr; // null for the parent entry
};
// Answers the descriptor's length, padded to a multiple of 4.
std::size_t BuildFileIdentifierDescriptor(std::span<std::uint8_t> Buffer, TUDF_Revision Revision,
                                          std::uint32_t Location, const UdfFileIdentifierParams& P);
// The padded length BuildFileIdentifierDescriptor answers for a name (null: parent entry).
std::size_t FileIdentifierDescriptorLength(const std::u16string* Name);
// The same for an identifier of this many bytes (compression byte included).
std::size_t FileIdentifierDescriptorLengthOf(std::size_t IdentifierBytes);

struct UdfFileEntryParams {
    std::uint64_t UniqueId = 0;
    std::uint16_t LinkCount = 1;
    UdfFileType FileType = UdfFileType::File;
    TOn_Media_File_Time Times;
    std::uint64_t InformationLength = 0;
    std::uint32_t FirstDataSector = 0; // partition-relative
    bool Cgms = false;
};
// A File Entry up to 2.01, an Extended File Entry for 2.50 and 2.60, nothing for UDF_NONE.
std::size_t BuildFileEntry(std::span<std::uint8_t> Buffer, TUDF_Revision Revision,
                           std::uint32_t Location, const UdfFileEntryParams& P);

// What a File Entry or Extended File Entry read from a medium says about its file.
struct UdfFileEntryInfo {
    TOn_Media_File_Time Times;
    Tfile_fragments Fragments; // positions as recorded, relative to their partition
    std::int64_t Size = 0;
    std::uint32_t UniqueId = 0;
    std::uint16_t LinkCount = 0;
    bool Directory = false;
};

// Reads a File Entry (261) or Extended File Entry (266); false for any other tag. Every
// length in the entry is checked against the buffer: what does not fit is not read.
bool ReadFileEntry(std::span<const std::uint8_t> Buffer, UdfFileEntryInfo& Info);

} // namespace pelvor
