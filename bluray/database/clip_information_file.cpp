/*
 * Converts a clip information file between its bytes and the objects that model it, and keeps a
 * list of such files. Loading takes names and 3D state first, then the header, whose addresses
 * lead ReadBlocks from block to block; a Read helper fills the matching structure. ToBytes goes
 * the other way, laying the blocks down in the same order and filling in the addresses as their
 * positions become known. The collection hands its borrowed disc structure to the files it
 * creates, and the 3D flag comes from that structure.
 */
#include "bluray/database/clip_information_file.h"

#include <filesystem>

#include "bluray/database/hd_paths.h"
#include "bluray/database/hd_texts.h"
#include "bluray/database/record_writer.h"
#include "bluray/database/stream_bytes.h"
#include "foundation/host_file_lookup.h"
#include "foundation/path_names.h"
#include "foundation/unicode_text.h"
#include "storage/path_text.h"

namespace pelvor {

namespace {

constexpr std::size_t kClipInfoStart = 40;
// Brings the header to 40 bytes: two 4-byte indicators, five 4-byte addresses and these 12.
constexpr std::size_t kClipHeaderReservedBytes = 12;
// The sum of the fields written after the length: 1 + 4 + 9 + 16 = 30.
constexpr std::uint16_t kTsTypeInfoLength = 30;
// One sequence record: a 2-byte PID and three 4-byte values, 2 + 3 * 4 = 14.
constexpr std::size_t kSequenceBytes = 14;

// Expects a cursor just past the block's length field. Nothing is returned: an overrun shows in
// block.ok(), which ReadBlocks tests afterwards. The order and the skipped gaps must stay in step
// with WriteClipInfo.
void ReadClipInfo(THdRecordCursor& block, TblkClipInfo& info) {
    block.SkipBytes(2);
    info.ClipstreamType = block.ReadByte();
    info.ApplicationType = block.ReadByte();
    // The flag is the lowest bit of a 32-bit field; the other 31 bits are dropped, so a loaded
    // IsCC5 is 0 or 1.
    info.IsCC5 = block.ReadCardinal() & 1;
    info.TSRecordingRate = block.ReadCardinal();
    info.NumberOfSourcePackets = block.ReadCardinal();
    block.SkipBytes(128);
    TTSTypeInfoBlock& ts = info.TSTypeInfoBlock;
    ts.Length = block.ReadWord();
    // A zero length means the type info has no body, so the cursor stays put and the strings keep
    // their defaults.
    if (ts.Length != 0) {
        ts.ValidityFlag = block.ReadByte();
        ts.Formatidentifier = block.ReadString(4);
        ts.NetworkInformation = block.ReadString(9);
        ts.StreamFormatName = block.ReadString(16);
    }
    // The following-clip part takes 1 + 1 + 4 + 5 + 4 + 1 = 16 bytes and is present only with the
    // flag; reading it without the flag could run past the end of a valid block.
    if (info.IsCC5 != 1) return;
    block.SkipBytes(1);
    info.FollowingClipStreamType = block.ReadByte();
    block.SkipBytes(4);
    info.FollowingClipInformationFileName = block.ReadString(5);
    info.FollowingClipCodecIdentifier = block.ReadString(4);
    block.SkipBytes(1);
}

// Writes the type info at its full 30 bytes even if the loaded file had none, so a rewritten block
// can be longer than the one read.
void WriteClipInfo(THdRecordWriter& writer, const TblkClipInfo& info) {
    const std::size_t lengthOffset = writer.ReserveCardinal();
    writer.WriteWord(0);
    writer.WriteByte(info.ClipstreamType);
    writer.WriteByte(info.ApplicationType);
    writer.WriteCardinal(info.IsCC5 & 1u);
    writer.WriteCardinal(info.TSRecordingRate);
    writer.WriteCardinal(info.NumberOfSourcePackets);
    writer.WriteZeroBits(128 * 8);
    const TTSTypeInfoBlock& ts = info.TSTypeInfoBlock;
    writer.WriteWord(kTsTypeInfoLength);
    writer.WriteByte(ts.ValidityFlag);
    writer.WriteFixedString(ts.Formatidentifier, 4);
    writer.WriteFixedString(ts.NetworkInformation, 9);
    writer.WriteFixedString(ts.StreamFormatName, 16);
    if (info.IsCC5 == 1) {
        writer.WriteByte(0);
        writer.WriteByte(info.FollowingClipStreamType);
        writer.WriteCardinal(0);
        writer.WriteFixedString(info.FollowingClipInformationFileName, 5);
        writer.WriteFixedString(info.FollowingClipCodecIdentifier, 4);
        writer.WriteByte(0);
    }
    // The stored length leaves out its own four bytes, hence the - 4. Without the following-clip
    // part it is 16 + 128 + 2 + 30 = 176, with it 192.
    writer.PatchCardinal(lengthOffset,
                         static_cast<std::uint32_t>(writer.Position() - lengthOffset - 4));
}

bool ReadSequenceInfo(THdRecordCursor& block, TblkSequenceInfo& info) {
    block.SkipBytes(1);
    info.One = block.ReadByte();
    info.SPN_ATC_Start = block.ReadCardinal();
    info.NumberOfSTCSequences = block.ReadByte();
    info.Zero = block.ReadByte();
    // The count comes from the file, so the space is checked before any record is added: 3
    // sequences need 42 bytes. A count that does not fit leaves Items empty.
    if (!block.Holds(std::size_t{info.NumberOfSTCSequences} * kSequenceBytes)) return false;
    for (std::size_t i = 0; i < info.NumberOfSTCSequences; ++i) {
        TSTCSequence& sequence = info.Items.emplace_back();
        sequence.PCR_PID = block.ReadWord();
        sequence.SPN_STC_Start = block.ReadCardinal();
        sequence.PresentationStartTime = block.ReadCardinal();
        sequence.PresentationEndTime = block.ReadCardinal();
    }
    return block.ok();
}

// Mirrors ReadSequenceInfo field by field; the skipped first byte is written as zero.
void WriteSequenceInfo(THdRecordWriter& writer, const TblkSequenceInfo& info) {
    const std::size_t lengthOffset = writer.ReserveCardinal();
    writer.WriteByte(0);
    writer.WriteByte(info.One);
    writer.WriteCardinal(info.SPN_ATC_Start);
    // The count is taken from Items, not from NumberOfSTCSequences, so edits to the list need no
    // second update. The field is one byte, so Items must not exceed 255 entries.
    writer.WriteByte(static_cast<std::uint8_t>(info.Items.size()));
    writer.WriteByte(info.Zero);
    for (const TSTCSequence& sequence : info.Items) {
        writer.WriteWord(sequence.PCR_PID);
        writer.WriteCardinal(sequence.SPN_STC_Start);
        writer.WriteCardinal(sequence.PresentationStartTime);
        writer.WriteCardinal(sequence.PresentationEndTime);
    }
    writer.PatchCardinal(lengthOffset,
                         static_cast<std::uint32_t>(writer.Position() - lengthOffset - 4));
}

// False when the block ends inside a stream record; `unclassified` tells whether a stream
// of a coding type the model does not interpret was read.
bool ReadProgramInfo(THdRecordCursor& block, TblkProgramInfo& info, bool& unclassified) {
    info.One = static_cast<std::uint8_t>(block.ReadWord());
    info.SPNProgramSequebceStart = block.ReadCardinal();
    info.ProgramMapPID = block.ReadWord();
    info.NumberOfStreamsInPS = block.ReadByte();
    block.SkipBytes(1);
    for (std::size_t i = 0; i < info.NumberOfStreamsInPS; ++i) {
        // The stream is added before it is read, so after a failed read the last entry of Streams
        // may be only partly filled.
        TblkStreamCodingInfo& stream = info.Streams.emplace_back();
        if (!stream.Read(block)) return false;
        // Once set, the flag stays set; reading goes on, so the streams after an unclassified one
        // are loaded as well.
        unclassified = unclassified || stream.IsUnclassified();
    }
    return block.ok();
}

void WriteProgramInfo(THdRecordWriter& writer, const TblkProgramInfo& info) {
    const std::size_t lengthOffset = writer.ReserveCardinal();
    // One goes out as a 16-bit field whose high byte is zero, matching the word that
    // ReadProgramInfo reads. The stream count is again taken from the list rather than from the
    // value read.
    writer.WriteWord(info.One);
    writer.WriteCardinal(info.SPNProgramSequebceStart);
    writer.WriteWord(info.ProgramMapPID);
    writer.WriteByte(static_cast<std::uint8_t>(info.Streams.size()));
    writer.WriteByte(0);
    for (const TblkStreamCodingInfo& stream : info.Streams)
        stream.Write(writer);
    writer.PatchCardinal(lengthOffset,
                         static_cast<std::uint32_t>(writer.Position() - lengthOffset - 4));
}

// The transport stream of a clip found at `location`: the location itself, or the stream
// file beside a clip information file.
std::string StreamFileOf(const std::string& location) {
    // Upper-casing first lets ".clpi" and ".CLPI" match alike. The test is needed because Load
    // stores the path of the information file itself in SourceM2TSLocation.
    const std::string extension = Utf8UpperCase(ExtractFileExt(location));
    return extension == ".CLPI" || extension == ".CPI" ? ClipInfPathToStreamPath(location)
                                                       : location;
}

// Gives -1 both when no file matches the path, letter case aside, and when its size cannot be
// read; the error_code overload keeps file_size from throwing.
std::int64_t HostFileSize(const std::string& path) {
    const std::string found = FindHostPathIgnoringCase(path);
    std::error_code error;
    const auto size = found.empty() ? std::uintmax_t(-1) : std::filesystem::file_size(found, error);
    return error || found.empty() ? -1 : static_cast<std::int64_t>(size);
}

} // namespace

// The pointer is borrowed from the stream record, so it must not be kept once Streams is changed.
const TStreamAttributeType* TblkProgramInfo::FindStreamByPID(std::uint16_t iPID) const {
    for (const TblkStreamCodingInfo& stream : Streams)
        if (stream.StreamPID == iPID) return stream.blkStreamCodingType.get();
    return nullptr;
}

std::uint16_t THdClipInformationFile::Load(const std::string& fileName, bool loadEPMap) {
    std::vector<std::uint8_t> bytes;
    const THostFileRead read = ReadHostFile(fileName, bytes);
    // Leaves before any member is set, so a missing file does not alter the object. A file that
    // exists but cannot be read gets its names and size below before the error is returned.
    if (read == THostFileRead::Missing) return kClipInfMissing;
    // The name and location must be set before LoadFromBytes, because the 3D state is worked out
    // from them at its start.
    ClipInfFileName = RemoveFileExt(ExtractFileName(fileName));
    OriginalStructurePath = IndexFilePathOf(fileName);
    SourceM2TSLocation = fileName;
    FFileSize = HostFileSize(ClipInfPathToStreamPath(fileName));
    if (read == THostFileRead::Failed) return kHdResultOverrun;
    return LoadFromBytes(bytes, loadEPMap);
}

// Sets no name, location or size. A caller that wants the 3D flag settled must fill
// ClipInfFileName and SourceM2TSLocation beforehand.
std::uint16_t THdClipInformationFile::Load(TStream& stream, bool loadEPMap) {
    return LoadStream(stream, [&](const auto& bytes) { return LoadFromBytes(bytes, loadEPMap); });
}

bool THdClipInformationFile::probe(const std::string& src) {
    return IsClipInfFile(src);
}

bool THdClipInformationFile::probe(TStream& src) {
    return IsClipInfStream(src);
}

void THdClipInformationFile::TakeStereoscopicState() {
    Is3D = false;
    if (!FStructure) return;
    // Only an undecided structure is asked to settle its state, so later clips reuse the answer.
    // The state is queried again on the next line because this call may have changed it.
    if (FStructure->Is3D() == E3dState::tdUK) FStructure->Set3DState(SourceM2TSLocation);
    Is3D = FStructure->Is3D() == E3dState::tdYes && FStructure->IsIn3DList(ClipInfFileName);
}

std::uint16_t THdClipInformationFile::LoadFromBytes(std::span<const std::uint8_t> bytes,
                                                    bool loadEPMap) {
    TakeStereoscopicState();
    THdRecordCursor cursor(bytes);
    TypeIndicator = cursor.ReadString(kHdTypeIndicatorBytes);
    // The indicator is checked before the addresses are read, so foreign data is rejected without
    // following any of them. TypeIndicator then holds what was read, not "HDMV".
    if (!cursor.ok() || TypeIndicator != "HDMV") return kClipInfNotClipInf;
    TypeIndicator2 = cursor.ReadString(kHdTypeIndicatorBytes);
    SequenceInfoStartAddress = cursor.ReadCardinal();
    ProgramInfoStartAddress = cursor.ReadCardinal();
    CPIStartAddress = cursor.ReadCardinal();
    ClipMarkStartAddress = cursor.ReadCardinal();
    ExtensionDataStartAddress = cursor.ReadCardinal();
    cursor.SkipBytes(kClipHeaderReservedBytes);
    return ReadBlocks(cursor, loadEPMap);
}

// Reads the blocks in file order and returns at the first that fails. AcceptBlock is given the
// block's length and the header address of the block after it; a header address of zero means the
// block is absent and its step is skipped.
std::uint16_t THdClipInformationFile::ReadBlocks(THdRecordCursor& cursor, bool loadEPMap) {
    // The clip info has no address in the header: it follows directly, so the cursor is already in
    // place and no seek is needed.
    blkClipInfo.Length = cursor.ReadCardinal();
    if (!AcceptBlock(cursor, blkClipInfo.Length, SequenceInfoStartAddress)) return kHdResultOverrun;
    if (blkClipInfo.Length != 0) {
        THdRecordCursor block = TakeBlock(cursor, blkClipInfo.Length);
        ReadClipInfo(block, blkClipInfo);
        if (!block.ok()) return kHdResultOverrun;
    }

    if (SequenceInfoStartAddress != 0) {
        cursor.Seek(SequenceInfoStartAddress);
        blkSequenceInfo.Length = cursor.ReadCardinal();
        if (!AcceptBlock(cursor, blkSequenceInfo.Length, ProgramInfoStartAddress))
            return kHdResultOverrun;
        THdRecordCursor block = TakeBlock(cursor, blkSequenceInfo.Length);
        // A length of zero is accepted as an empty block; parsing it would overrun at once and
        // reject the file.
        if (blkSequenceInfo.Length != 0 && !ReadSequenceInfo(block, blkSequenceInfo))
            return kHdResultOverrun;
    }

    bool unclassified = false;
    if (ProgramInfoStartAddress != 0) {
        cursor.Seek(ProgramInfoStartAddress);
        blkProgramInfo.Length = cursor.ReadCardinal();
        if (!AcceptBlock(cursor, blkProgramInfo.Length, CPIStartAddress)) return kHdResultOverrun;
        THdRecordCursor block = TakeBlock(cursor, blkProgramInfo.Length);
        if (blkProgramInfo.Length != 0 && !ReadProgramInfo(block, blkProgramInfo, unclassified))
            return kHdResultOverrun;
    }

    if (CPIStartAddress != 0) {
        cursor.Seek(CPIStartAddress);
        const std::uint32_t length = cursor.ReadCardinal();
        if (!AcceptBlock(cursor, length, ClipMarkStartAddress)) return kHdResultOverrun;
        // The length was read only for the check. The cursor goes back to the start of the block
        // because blkCPI.Read takes it from there, length field included.
        cursor.Seek(CPIStartAddress);
        if (!blkCPI.Read(cursor, loadEPMap)) return kHdResultOverrun;
    }

    if (ClipMarkStartAddress != 0) {
        cursor.Seek(ClipMarkStartAddress);
        blkClipMark.Length = cursor.ReadCardinal();
        if (!AcceptBlock(cursor, blkClipMark.Length, ExtensionDataStartAddress))
            return kHdResultOverrun;
        // The marks are not interpreted; their bytes are kept as they are so that ToBytes can
        // write them back.
        cursor.ReadBlob(blkClipMark.Length, blkClipMark.Blob);
    }

    if (ExtensionDataStartAddress != 0) {
        // An empty area counts as success. Foreign content gives its own result, which takes
        // precedence over kClipInfUnclassified because it returns first.
        switch (ClipInfoExtensionData.Read(cursor, ExtensionDataStartAddress)) {
        case TExtensionReadResult::Read:
        case TExtensionReadResult::Empty:
            break;
        case TExtensionReadResult::ForeignEntry:
        case TExtensionReadResult::ForeignBlock:
            return kClipInfForeignExtension;
        case TExtensionReadResult::Overrun:
        case TExtensionReadResult::Truncated:
            return kHdResultOverrun;
        }
    }
    // Reported last, so with this result every block present has already been read and the object
    // is usable.
    return unclassified ? kClipInfUnclassified : 0;
}

std::vector<std::uint8_t> THdClipInformationFile::ToBytes() {
    THdRecordWriter writer;
    writer.WriteFixedString(TypeIndicator, kHdTypeIndicatorBytes);
    writer.WriteFixedString(TypeIndicator2, kHdTypeIndicatorBytes);
    // Holds five address slots in the order LoadFromBytes reads them: sequence info, program info,
    // CPI, clip marks, extension data. The slot numbers below must keep to it.
    THdHeaderAddresses addresses(writer, 5);
    writer.WriteZeroBits(8 * kClipHeaderReservedBytes);

    WriteClipInfo(writer, blkClipInfo);
    // Stores the current position in slot 0 and in the member. With a 176-byte clip info the
    // address is 40 + 4 + 176 = 220.
    SequenceInfoStartAddress = addresses.PlaceHere(0);
    WriteSequenceInfo(writer, blkSequenceInfo);
    ProgramInfoStartAddress = addresses.PlaceHere(1);
    WriteProgramInfo(writer, blkProgramInfo);
    CPIStartAddress = addresses.PlaceHere(2);
    blkCPI.Write(writer);
    ClipMarkStartAddress = addresses.PlaceHere(3);
    // The length comes from the bytes held, not from blkClipMark.Length, which may be out of date
    // after an edit.
    writer.WriteCardinal(static_cast<std::uint32_t>(blkClipMark.Blob.Count()));
    writer.WriteBlob(blkClipMark.Blob);
    ExtensionDataStartAddress = 0;
    // The start is noted before writing, since the position has moved on by the time Write tells
    // whether there was anything to write. If not, the address stays 0, which ReadBlocks takes as
    // absent.
    const std::size_t areaStart = writer.Position();
    if (ClipInfoExtensionData.Write(writer))
        ExtensionDataStartAddress = addresses.Set(4, areaStart);
    return std::vector<std::uint8_t>(writer.Bytes().begin(), writer.Bytes().end());
}

// ToBytes runs before the file is touched, so the address members change even if the write then
// fails.
std::uint16_t THdClipInformationFile::save(const std::string& fileName) {
    return SaveFileBytes(fileName, ToBytes());
}

std::uint16_t THdClipInformationFile::save(TStream& stream) {
    return SaveStreamBytes(stream, ToBytes());
}

std::int64_t THdClipInformationFile::FileSize() {
    // A failed lookup leaves -1, so the next call tries again; a known size, including one given
    // through SetFileSize, is returned without going to the disk.
    if (FFileSize == -1 && !SourceM2TSLocation.empty())
        FFileSize = HostFileSize(StreamFileOf(SourceM2TSLocation));
    return FFileSize;
}

std::string THdClipInformationFile::strFileSize() {
    return HdSizeToString(FileSize());
}

// The destination keeps its own FStructure, so a copy can belong to another disc's structure.
void THdClipInformationFile::AssignTo(THdClipInformationFile& destination) const {
    destination.TypeIndicator = TypeIndicator;
    destination.TypeIndicator2 = TypeIndicator2;
    destination.ClipInfFileName = ClipInfFileName;
    destination.SourceM2TSLocation = SourceM2TSLocation;
    destination.OriginalStructurePath = OriginalStructurePath;
    destination.blkClipInfo = blkClipInfo;
    destination.blkSequenceInfo = blkSequenceInfo;
    destination.blkProgramInfo = blkProgramInfo;
    destination.blkCPI = blkCPI;
    destination.blkClipMark = blkClipMark;
    ClipInfoExtensionData.AssignTo(destination.ClipInfoExtensionData);
}

THdClipInformationFile& THDClipInfCollection::add() {
    // Files are held through unique_ptr, so references handed out here stay valid when the vector
    // grows.
    return *FItems.emplace_back(std::make_unique<THdClipInformationFile>(FStructure));
}

// Matches by address, not by content. The file is destroyed, so `item` and other references to it
// must not be used afterwards.
void THDClipInfCollection::Remove(const THdClipInformationFile& item) {
    std::erase_if(FItems, [&](const auto& file) { return file.get() == &item; });
}

// With duplicate names the file added first is returned.
THdClipInformationFile* THDClipInfCollection::FindByClipInfFileName(const std::string& value) {
    for (const auto& file : FItems)
        if (file->ClipInfFileName == value) return file.get();
    return nullptr;
}

THdClipInformationFile*
THDClipInfCollection::FindByLocation(const std::string& iSourceLocationPath) {
    for (const auto& file : FItems)
        if (file->SourceM2TSLocation == iSourceLocationPath) return file.get();
    return nullptr;
}

void THDClipInfCollection::AssignTo(THDClipInfCollection& destination) const {
    // The old files are destroyed, so pointers to them end here, and the destination must not be
    // this same collection. The new files take the destination's structure through add().
    destination.FItems.clear();
    for (const auto& file : FItems)
        file->AssignTo(destination.add());
}

} // namespace pelvor
