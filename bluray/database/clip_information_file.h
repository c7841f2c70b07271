// The clip information file (CLIPINF/<clip>.clpi, or .CPI in 8.3 naming): the transport
// stream's type and rate, its time ranges, its program with the elementary streams and their
// attributes, the entry-point map, clip marks and the AVCHD "CLEX" extension.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bluray/database/clip_entry_points.h"
#include "bluray/database/clip_extension_data.h"
#include "bluray/database/hd_byte_collection.h"
#include "bluray/database/hd_types.h"
#include "bluray/database/record_cursor.h"
#include "bluray/database/stream_coding_info.h"
#include "storage/stream.h"

namespace pelvor {

// Results of loading a clip information file besides 0 and kHdResultOverrun (21).
inline constexpr std::uint16_t kClipInfMissing = 6;       // no such file
inline constexpr std::uint16_t kClipInfNotClipInf = 60;   // no "HDMV": the caller drops it
inline constexpr std::uint16_t kClipInfUnclassified = 63; // a stream of an unknown coding type
inline constexpr std::uint16_t kClipInfForeignExtension = 64;

// What a clip information file needs of the disc structure it belongs to.
class IHdClipStructure {
public:
    virtual ~IHdClipStructure() = default;
    virtual E3dState Is3D() const = 0;
    // Settles the structure's 3D state, given the path of one of its clip information files.
    virtual void Set3DState(const std::string& clipInfPath) = 0;
    // True when the clip of this name has a stereoscopic file (letter case ignored).
    virtual bool IsIn3DList(const std::string& clipName) const = 0;
};

class TTSTypeInfoBlock {
public:
    std::uint16_t Length = 0; // as read; written as 30
    std::uint8_t ValidityFlag = 0;
    std::string Formatidentifier;   // 4 characters
    std::string NetworkInformation; // 9 characters
    std::string StreamFormatName;   // 16 characters
};

class TblkClipInfo {
public:
    std::uint32_t Length = 0; // as read
    std::uint8_t ClipstreamType = 0;
    std::uint8_t ApplicationType = 0;
    std::uint8_t IsCC5 = 0; // 1: the following-clip fields are present
    std::uint32_t TSRecordingRate = 0;
    std::uint32_t NumberOfSourcePackets = 0;
    TTSTypeInfoBlock TSTypeInfoBlock;
    std::uint8_t FollowingClipStreamType = 0;
    std::string FollowingClipInformationFileName; // 5 characters
    std::string FollowingClipCodecIdentifier;     // 4 characters
};

class TSTCSequence {
public:
    std::uint16_t PCR_PID = 0;
    std::uint32_t SPN_STC_Start = 0;
    std::uint32_t PresentationStartTime = 0; // 45 kHz ticks
    std::uint32_t PresentationEndTime = 0;

    bool operator==(const TSTCSequence&) const = default;
};

class TblkSequenceInfo {
public:
    std::uint32_t Length = 0; // as read
    std::uint8_t One = 0;
    std::uint32_t SPN_ATC_Start = 0;
    std::uint8_t NumberOfSTCSequences = 0; // as read
    std::uint8_t Zero = 0;
    std::vector<TSTCSequence> Items;
};

class TblkProgramInfo {
public:
    std::uint32_t Length = 0; // as read
    std::uint8_t One = 0;     // the low byte of its 16-bit field
    std::uint32_t SPNProgramSequebceStart = 0;
    std::uint16_t ProgramMapPID = 0;
    std::uint8_t NumberOfStreamsInPS = 0; // as read
    std::vector<TblkStreamCodingInfo> Streams;

    // The attributes of the first stream with this PID; none when no stream has it or its
    // record was empty.
    const TStreamAttributeType* FindStreamByPID(std::uint16_t iPID) const;
};

class TblkClipMark {
public:
    std::uint32_t Length = 0; // as read
    THDByteCollection Blob;
};

class THdClipInformationFile {
public:
    explicit THdClipInformationFile(IHdClipStructure* structure = nullptr)
        : FStructure(structure) {}

    std::string TypeIndicator = "HDMV";
    std::string TypeIndicator2 = "0200";
    std::string ClipInfFileName;       // the clip's name, without folder and extension
    std::string SourceM2TSLocation;    // where the clip was found
    std::string OriginalStructurePath; // the index file of the disc the clip comes from
    bool Is3D = false;
    // Header addresses as read or as last written.
    std::uint32_t SequenceInfoStartAddress = 0;
    std::uint32_t ProgramInfoStartAddress = 0;
    std::uint32_t CPIStartAddress = 0;
    std::uint32_t ClipMarkStartAddress = 0;
    std::uint32_t ExtensionDataStartAddress = 0;
    TblkClipInfo blkClipInfo;
    TblkSequenceInfo blkSequenceInfo;
    TblkProgramInfo blkProgramInfo;
    TblkCPI blkCPI;
    TblkClipMark blkClipMark;
    TClipInfoExtensionData ClipInfoExtensionData;

    // 0, kClipInfMissing, kHdResultOverrun, kClipInfNotClipInf, kClipInfUnclassified or
    // kClipInfForeignExtension. A load is made once, on a fresh object; what was read before
    // a stop stays.
    std::uint16_t Load(const std::string& fileName, bool loadEPMap);
    std::uint16_t Load(TStream& stream, bool loadEPMap);
    std::uint16_t LoadFromBytes(std::span<const std::uint8_t> bytes, bool loadEPMap);
    static bool probe(const std::string& src);
    static bool probe(TStream& src);
    // 0, or kHdResultWriteFailed (an existing file then stays as it was).
    std::uint16_t save(const std::string& fileName);
    std::uint16_t save(TStream& stream);
    // The file's bytes; the entry-point tables are rebuilt from the entry points first.
    std::vector<std::uint8_t> ToBytes();

    // The size of the clip's transport stream, looked up once; -1 while it is not known.
    std::int64_t FileSize();
    void SetFileSize(std::int64_t value) { FFileSize = value; }
    std::string strFileSize();

    // Copies names, locations and every block (not the 3D flag, size or addresses).
    void AssignTo(THdClipInformationFile& destination) const;

private:
    void TakeStereoscopicState();
    std::uint16_t ReadBlocks(THdRecordCursor& cursor, bool loadEPMap);

    IHdClipStructure* FStructure; // borrowed: the structure owns its clips
    std::int64_t FFileSize = -1;
};

class THDClipInfCollection {
public:
    explicit THDClipInfCollection(IHdClipStructure* structure = nullptr) : FStructure(structure) {}

    THdClipInformationFile& add();
    std::size_t Count() const { return FItems.size(); }
    THdClipInformationFile& GetItem(std::size_t index) { return *CheckedItem(FItems, index); }
    THdClipInformationFile& Last() { return *CheckedLast(FItems); }
    // Removes a file that did not load (kClipInfNotClipInf).
    void Remove(const THdClipInformationFile& item);
    E3dState Is3D() const { return FStructure ? FStructure->Is3D() : E3dState::tdUK; }
    // Exact comparisons: letter case counts.
    THdClipInformationFile* FindByClipInfFileName(const std::string& value);
    THdClipInformationFile* FindByLocation(const std::string& iSourceLocationPath);
    void AssignTo(THDClipInfCollection& destination) const;

private:
    IHdClipStructure* FStructure; // borrowed
    std::vector<std::unique_ptr<THdClipInformationFile>> FItems;
};

} // namespace pelvor
