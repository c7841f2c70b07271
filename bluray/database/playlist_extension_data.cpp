/*
 * Reads and writes the playlist's "PLEX" extension blocks: a fixed head with two addresses, the
 * metadata, then up to two byte runs that each carry their length. The addresses count from the
 * start of the block, so reading seeks to them, while writing reserves room for them and patches
 * each one once its run's position is known. Entries and blocks are two lists that have to stay in
 * step.
 */
#include "bluray/database/playlist_extension_data.h"

#include <algorithm>

namespace pelvor {

namespace {

constexpr std::size_t kPlaylistExtensionReservedBytes = 24;

// Length is stored but does not bound the reading; the sizes of the fields alone move the cursor,
// so their order and the skips have to match WriteMeta.
void ReadMeta(THdRecordCursor& block, TblkPlayListMeta& meta) {
    meta.Length = block.ReadCardinal();
    meta.MakerID = block.ReadWord();
    meta.MakerModelCode = block.ReadWord();
    block.SkipBytes(4);
    meta.RefToMenuThumbnailIndex = block.ReadWord();
    meta.blkTimeZone.FromByte(block.ReadByte());
    block.ReadBlob(TblkPlayListMeta::kRecordDateBytes, meta.RecordTimeAndDate);
    block.SkipBytes(1);
    meta.PlayListCharacterSet = block.ReadByte();
    meta.PlayListNameLength = block.ReadByte();
    // The name field is 255 bytes whatever the name's length.
    meta.PlayListName = block.ReadString(meta.PlayListNameLength);
    // The length is a single byte, so this difference cannot go below 0. A name of 12 bytes leaves
    // 243 to skip, which brings the cursor to the count of the additional data.
    block.SkipBytes(TblkPlayListMeta::kNameBytes - meta.PlayListNameLength);
    block.ReadBlob(block.ReadCardinal(), meta.blkPlayListMetaAddData);
}

void WriteMeta(THdRecordWriter& writer, const TblkPlayListMeta& meta) {
    const std::size_t lengthOffset = writer.ReserveCardinal();
    const std::size_t start = writer.Position();
    writer.WriteWord(meta.MakerID);
    writer.WriteWord(meta.MakerModelCode);
    writer.WriteCardinal(0);
    writer.WriteWord(meta.RefToMenuThumbnailIndex);
    writer.WriteByte(meta.blkTimeZone.ToByte());
    writer.WriteFixedBytes(meta.RecordTimeAndDate.Bytes(), TblkPlayListMeta::kRecordDateBytes);
    writer.WriteByte(0);
    writer.WriteByte(meta.PlayListCharacterSet);
    // Capped before the cast to one byte, since a name of 300 bytes would otherwise store 44 as
    // its length.
    const std::size_t nameLength =
        std::min(TextToLowBytes(meta.PlayListName).size(), TblkPlayListMeta::kNameBytes);
    writer.WriteByte(static_cast<std::uint8_t>(nameLength));
    writer.WriteFixedString(meta.PlayListName, TblkPlayListMeta::kNameBytes);
    writer.WriteCardinal(static_cast<std::uint32_t>(meta.blkPlayListMetaAddData.Count()));
    writer.WriteBlob(meta.blkPlayListMetaAddData);
    writer.PatchCardinal(lengthOffset, static_cast<std::uint32_t>(writer.Position() - start));
}

// A sub-block of the block: its length, then its bytes. Its address is patched when it has
// bytes and stays 0 otherwise.
void ReadSubBlock(THdRecordCursor& block, std::uint32_t address, THDByteCollection& bytes) {
    // Address 0 means the sub-block is absent; the cursor does not move and the collection stays
    // as it was.
    if (address == 0) return;
    block.Seek(address);
    block.ReadBlob(block.ReadCardinal(), bytes);
}

void WriteSubBlock(THdRecordWriter& writer, std::size_t blockStart, std::size_t addressOffset,
                   const THDByteCollection& bytes) {
    if (bytes.Empty()) return;
    // The head takes 40 bytes and metadata without additional data 284, so a mark extension then
    // lies at 324. If it holds 10 bytes, the private data follows at 338.
    writer.PatchCardinal(addressOffset, static_cast<std::uint32_t>(writer.Position() - blockStart));
    writer.WriteCardinal(static_cast<std::uint32_t>(bytes.Count()));
    writer.WriteBlob(bytes);
}

} // namespace

// Each field is masked so that a value out of range cannot spill into its neighbour. Daylight
// saving 1, sign 0, value 9 and half hour 1 give 0x53; bit 7 is written as 0.
std::uint8_t TblkTimeZone::ToByte() const {
    return static_cast<std::uint8_t>((DayLightSavingTimeFlag & 1) << 6 | (TimeZoneSign & 1) << 5 |
                                     (TimeZoneValue & 0x0F) << 1 | (HalfHourFlag & 1));
}

void TblkTimeZone::FromByte(std::uint8_t value) {
    DayLightSavingTimeFlag = value >> 6 & 1;
    TimeZoneSign = value >> 5 & 1;
    TimeZoneValue = value >> 1 & 0x0F;
    HalfHourFlag = value & 1;
}

// The entry and the block are added as a pair because WriteBlock finds its block by index. The
// returned reference holds only until the vector grows again.
TblkPlayListExtensionData& TPlayListExtensionData::AddBlock() {
    ExtDataEntries.AddInit(kKnownType, kKnownVersion, 0, 0);
    return blkPlayListExtensionData.emplace_back();
}

void TPlayListExtensionData::AssignTo(TExtensionData& destination) const {
    TExtensionData::AssignTo(destination);
    // A destination of another class receives the base part only.
    if (auto* playlist = dynamic_cast<TPlayListExtensionData*>(&destination)) {
        ExtDataEntries.AssignTo(playlist->ExtDataEntries);
        playlist->blkPlayListExtensionData = blkPlayListExtensionData;
    }
}

bool TPlayListExtensionData::ReadBlock(THdRecordCursor& block, const TExtDataEntry&) {
    TblkPlayListExtensionData& data = blkPlayListExtensionData.emplace_back();
    // These are the four zero bytes WriteBlock puts after the indicator, so the cursor has to
    // arrive just past the indicator while its Seek still counts from the block's start.
    block.SkipBytes(4);
    data.PlayListMarkExtStartAddress = block.ReadCardinal();
    data.MakersPrivateDataStartAddress = block.ReadCardinal();
    block.SkipBytes(kPlaylistExtensionReservedBytes);
    ReadMeta(block, data.blkPlayListMeta);
    ReadSubBlock(block, data.PlayListMarkExtStartAddress, data.blkPlayListMarkExt);
    ReadSubBlock(block, data.MakersPrivateDataStartAddress, data.blkAuxMakersPrivateData);
    return true;
}

void TPlayListExtensionData::WriteBlock(THdRecordWriter& writer, std::size_t index) const {
    const TblkPlayListExtensionData& data = blkPlayListExtensionData[index];
    const std::size_t blockStart = writer.Position();
    writer.WriteFixedString(data.ExtTypeIndicator, 4);
    writer.WriteCardinal(0);
    const std::size_t markExtAddress = writer.ReserveCardinal();
    const std::size_t privateAddress = writer.ReserveCardinal();
    writer.WriteZeroBits(8 * kPlaylistExtensionReservedBytes);
    WriteMeta(writer, data.blkPlayListMeta);
    WriteSubBlock(writer, blockStart, markExtAddress, data.blkPlayListMarkExt);
    WriteSubBlock(writer, blockStart, privateAddress, data.blkAuxMakersPrivateData);
}

} // namespace pelvor
