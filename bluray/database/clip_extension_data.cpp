/*
 * Converts the extension block of a clip information file between bytes and its model. A fixed
 * header is followed directly by the clip info bytes, while program info and maker's private data
 * are found through addresses counted from the block's start, 0 meaning absent. Program info nests
 * sequences, and these nest per-stream coding infos. Lengths and addresses are worked out afresh
 * in writing, not taken from the values read.
 */
#include "bluray/database/clip_extension_data.h"

namespace pelvor {

namespace {

constexpr std::uint8_t kH264 = 0x1B;
// The bytes after the length byte of an H.264 coding info, and of any other.
constexpr std::uint8_t kH264InfoLength = 11;
constexpr std::uint8_t kOtherInfoLength = 1;

void ReadCodingInfo(THdRecordCursor& block, TblkStreamCodingInfoExt& info) {
    info.StreamPID = block.ReadWord();
    info.Length = block.ReadByte();
    // A zero length means that not even a coding type follows; the other fields keep their
    // defaults.
    if (info.Length == 0) return;
    // The next coding info follows after Length bytes, whatever this one holds.
    const std::size_t next = block.Position() + info.Length;
    info.StreamCodingType = block.ReadByte();
    if (info.StreamCodingType == kH264) {
        info.HorizontalSize = block.ReadByte();
        info.ProfileIDC = block.ReadByte();
        const std::uint8_t flags = block.ReadByte();
        // The four flags fill the high half of the byte, set 0 topmost: 0xA0 sets flags 0 and 2.
        info.ConstraintSet0Flag = flags >> 7 & 1;
        info.ConstraintSet1Flag = flags >> 6 & 1;
        info.ConstraintSet2Flag = flags >> 5 & 1;
        info.ConstraintSet3Flag = flags >> 4 & 1;
        info.LevelIDC = block.ReadByte();
    }
    // An H.264 info uses 5 bytes here, so a length of 11 leaves 6 to skip. The seek also moves
    // back when Length is shorter than the fields just read.
    block.Seek(next);
}

void WriteCodingInfo(THdRecordWriter& writer, const TblkStreamCodingInfoExt& info) {
    writer.WriteWord(info.StreamPID);
    const bool h264 = info.StreamCodingType == kH264;
    writer.WriteByte(h264 ? kH264InfoLength : kOtherInfoLength);
    writer.WriteByte(info.StreamCodingType);
    if (!h264) return;
    writer.WriteByte(info.HorizontalSize);
    writer.WriteByte(info.ProfileIDC);
    writer.WriteByte(static_cast<std::uint8_t>(
        (info.ConstraintSet0Flag & 1) << 7 | (info.ConstraintSet1Flag & 1) << 6 |
        (info.ConstraintSet2Flag & 1) << 5 | (info.ConstraintSet3Flag & 1) << 4));
    writer.WriteByte(info.LevelIDC);
    // Fills the info up to its declared length: 11 bytes less the 5 written above.
    writer.WriteZeroBits(6 * 8);
}

void ReadProgramInfoExt(THdRecordCursor& block, TblkProgramInfoExt& ext) {
    ext.Length = block.ReadCardinal();
    if (ext.Length == 0) return;
    block.SkipBytes(1);
    ext.NumberOfProgramSequences = block.ReadByte();
    // Both loops also stop once the cursor has failed, so a large count in a truncated block does
    // not go on adding empty items.
    for (std::size_t s = 0; s < ext.NumberOfProgramSequences && block.ok(); ++s) {
        TProgramSequence& sequence = ext.Items.emplace_back();
        sequence.NumberOfStreamCodingInfoExtInPS = block.ReadByte();
        block.SkipBytes(1);
        for (std::size_t i = 0; i < sequence.NumberOfStreamCodingInfoExtInPS && block.ok(); ++i)
            ReadCodingInfo(block, sequence.StreamCodingInfoExts.emplace_back());
    }
}

void WriteProgramInfoExt(THdRecordWriter& writer, const TblkProgramInfoExt& ext) {
    const std::size_t lengthOffset = writer.ReserveCardinal();
    writer.WriteByte(0);
    writer.WriteByte(static_cast<std::uint8_t>(ext.Items.size()));
    for (const TProgramSequence& sequence : ext.Items) {
        writer.WriteByte(static_cast<std::uint8_t>(sequence.StreamCodingInfoExts.size()));
        writer.WriteByte(0);
        for (const TblkStreamCodingInfoExt& info : sequence.StreamCodingInfoExts)
            WriteCodingInfo(writer, info);
    }
    // The length counts what follows its own field: one sequence with a single H.264 stream gives
    // 2 + 2 + 14 = 18.
    writer.PatchCardinal(lengthOffset,
                         static_cast<std::uint32_t>(writer.Position() - lengthOffset - 4));
}

} // namespace

// Adds a directory entry and a block together, because WriteBlock picks the block by index and the
// two lists have to stay parallel.
TblkClipInfoExtensionData& TClipInfoExtensionData::AddBlock() {
    ExtDataEntries.AddInit(kKnownType, kKnownVersion, 0, 0);
    return blkClipInfoExtensionData.emplace_back();
}

void TClipInfoExtensionData::AssignTo(TExtensionData& destination) const {
    // A destination of another extension kind is left untouched.
    if (auto* clip = dynamic_cast<TClipInfoExtensionData*>(&destination)) {
        ExtDataEntries.AssignTo(clip->ExtDataEntries);
        clip->blkClipInfoExtensionData = blkClipInfoExtensionData;
    }
}

bool TClipInfoExtensionData::ReadBlock(THdRecordCursor& block, const TExtDataEntry&) {
    TblkClipInfoExtensionData& data = blkClipInfoExtensionData.emplace_back();
    block.SkipBytes(4);
    data.ProgramInfoExtStartAddress = block.ReadCardinal();
    data.MakersPrivateDataStartAddress = block.ReadCardinal();
    block.SkipBytes(24);
    // The clip info has no address of its own: its length sits at offset 4 + 4 + 4 + 24 = 36 and
    // its bytes start at 40.
    const std::uint32_t clipInfoExtLength = block.ReadCardinal();
    block.ReadBlob(clipInfoExtLength, data.blkClipInfoExt);
    // The address is used as a cursor position as it stands, so the cursor has to begin at the
    // block's first byte.
    if (data.ProgramInfoExtStartAddress != 0) {
        block.Seek(data.ProgramInfoExtStartAddress);
        ReadProgramInfoExt(block, data.blkProgramInfoExt);
    }
    if (data.MakersPrivateDataStartAddress != 0) {
        block.Seek(data.MakersPrivateDataStartAddress);
        const std::uint32_t length = block.ReadCardinal();
        block.ReadBlob(length, data.ClipInfoMakerPrivateData);
    }
    return true;
}

void TClipInfoExtensionData::WriteBlock(THdRecordWriter& writer, std::size_t index) const {
    const TblkClipInfoExtensionData& data = blkClipInfoExtensionData[index];
    const std::size_t blockStart = writer.Position();
    writer.WriteFixedString(data.ExtTypeIndicator, 4);
    writer.WriteZeroBits(32);
    const std::size_t programAddress = writer.ReserveCardinal();
    const std::size_t privateAddress = writer.ReserveCardinal();
    writer.WriteZeroBits(24 * 8);
    writer.WriteCardinal(static_cast<std::uint32_t>(data.blkClipInfoExt.Count()));
    writer.WriteBlob(data.blkClipInfoExt);
    // Sub-blocks without content are left out, their addresses 0.
    if (!data.blkProgramInfoExt.Items.empty()) {
        // With 10 bytes of clip info the program info starts at 40 + 10 = 50, and that number
        // replaces the reserved field.
        writer.PatchCardinal(programAddress,
                             static_cast<std::uint32_t>(writer.Position() - blockStart));
        WriteProgramInfoExt(writer, data.blkProgramInfoExt);
    }
    if (!data.ClipInfoMakerPrivateData.Empty()) {
        writer.PatchCardinal(privateAddress,
                             static_cast<std::uint32_t>(writer.Position() - blockStart));
        writer.WriteCardinal(static_cast<std::uint32_t>(data.ClipInfoMakerPrivateData.Count()));
        writer.WriteBlob(data.ClipInfoMakerPrivateData);
    }
}

} // namespace pelvor
