/*
 * Converts the AVCHD block of an index between its bytes and its structures, with a reader and a
 * writer for each part that follow the same field order. ReadBlock and WriteBlock drive them: a
 * fixed header with two addresses counted from the block's start, then the user interface data,
 * the table of playlists and the optional maker data. The readers share one cursor, and a count or
 * length that cannot be right marks it damaged instead of throwing. The writers take lengths and
 * counts from the content, not from the values kept as read, so edited lists need no bookkeeping.
 */
#include "bluray/database/index_extension_data.h"

#include <algorithm>

namespace pelvor {

namespace {

constexpr std::size_t kPlaylistNameBytes = 5;
// The five name bytes and one filler byte.
constexpr std::size_t kListEntryBytes = 6;
// Name 5, attribute 1, reserved 2 and title reference 2.
constexpr std::size_t kPairBytes = 10;
constexpr std::size_t kRecordDateBytes = 7;
// Start address 4, reserved 3 and entry count 1; the length field in front of them is not counted.
constexpr std::size_t kMakerHeaderBytes = 8;

// Fails the cursor when `count` records of `size` bytes do not fit what remains, so a count
// read from the file never drives a loop past the end.
bool RecordsFit(THdRecordCursor& cursor, std::size_t count, std::size_t size) {
    if (cursor.Holds(count * size)) return true;
    cursor.MarkDamaged();
    return false;
}

// A zero length means that no fields follow, so the rest of the structure keeps its defaults.
// Otherwise the fields are read in fixed order, and Length is stored but does not limit them.
void ReadUIAppInfo(THdRecordCursor& block, TblkUIAppInfoAVCHD& info) {
    info.Length = block.ReadCardinal();
    if (info.Length == 0) return;
    info.MakerID = block.ReadWord();
    info.MakerModelCode = block.ReadWord();
    block.ReadBlob(TblkUIAppInfoAVCHD::kMakerPrivateAreaBytes, info.MakerPrivateArea);
    info.AVCHDWriteProtectFlag = block.ReadWord();
    info.RefToMenuThumbnailIndex = block.ReadWord();
    info.TimeZone = block.ReadByte();
    block.ReadBlob(kRecordDateBytes, info.RecordTimeAndDate);
    block.SkipBytes(1);
    info.AVCHDCharacterSet = block.ReadByte();
    info.AVCHDNameLength = block.ReadByte();
    // The name field is 255 bytes whatever the name's length, an empty name included.
    info.AVCHDName = block.ReadString(info.AVCHDNameLength);
    // The length byte is at most 255, so the difference cannot go below zero: a 10-byte name
    // leaves 245 bytes to skip, a 255-byte name none. Without the skip the RFFU length would be
    // read from inside the name field.
    block.SkipBytes(TblkUIAppInfoAVCHD::kNameBytes - info.AVCHDNameLength);
    const std::uint32_t rffuLength = block.ReadCardinal();
    info.RFFU = block.ReadString(rffuLength);
}

// Writes the full layout even for a structure that was read with length zero. The length is
// patched in at the end and leaves out its own four bytes: 310 with an empty RFFU, 314 when RFFU
// holds four bytes.
void WriteUIAppInfo(THdRecordWriter& writer, const TblkUIAppInfoAVCHD& info) {
    const std::size_t lengthOffset = writer.ReserveCardinal();
    const std::size_t start = writer.Position();
    writer.WriteWord(info.MakerID);
    writer.WriteWord(info.MakerModelCode);
    writer.WriteFixedBytes(info.MakerPrivateArea.Bytes(),
                           TblkUIAppInfoAVCHD::kMakerPrivateAreaBytes);
    writer.WriteWord(info.AVCHDWriteProtectFlag);
    writer.WriteWord(info.RefToMenuThumbnailIndex);
    writer.WriteByte(info.TimeZone);
    writer.WriteFixedBytes(info.RecordTimeAndDate.Bytes(), kRecordDateBytes);
    writer.WriteByte(0);
    writer.WriteByte(info.AVCHDCharacterSet);
    const std::vector<std::uint8_t> name = TextToLowBytes(info.AVCHDName);
    // The limit keeps the length byte within its range; a 256-byte name would otherwise be
    // recorded with length 0 after the cast.
    const std::size_t nameLength = std::min(name.size(), TblkUIAppInfoAVCHD::kNameBytes);
    writer.WriteByte(static_cast<std::uint8_t>(nameLength));
    writer.WriteFixedString(info.AVCHDName, TblkUIAppInfoAVCHD::kNameBytes);
    const std::vector<std::uint8_t> rffu = TextToLowBytes(info.RFFU);
    writer.WriteCardinal(static_cast<std::uint32_t>(rffu.size()));
    writer.WriteBytes(rffu);
    writer.PatchCardinal(lengthOffset, static_cast<std::uint32_t>(writer.Position() - start));
}

void ReadPlayListNames(THdRecordCursor& block, TFPAndMTPlayLists& list) {
    list.Length = block.ReadCardinal();
    list.NumberOfPlayLists = block.ReadWord();
    // The check comes before the loop, so a count too large for the remaining data adds no names
    // at all. NumberOfPlayLists still shows the count that was read.
    if (!RecordsFit(block, list.NumberOfPlayLists, kListEntryBytes)) return;
    for (std::size_t i = 0; i < list.NumberOfPlayLists; ++i) {
        list.PlayListsFileNames.push_back(block.ReadString(kPlaylistNameBytes));
        block.SkipBytes(1);
    }
}

void WritePlayListNames(THdRecordWriter& writer, const TFPAndMTPlayLists& list) {
    const auto count = static_cast<std::uint16_t>(list.PlayListsFileNames.size());
    // The two count bytes plus six per name, so three names give 20. The length is known in
    // advance here and needs no patching.
    writer.WriteCardinal(static_cast<std::uint32_t>(2 + kListEntryBytes * count));
    writer.WriteWord(count);
    for (std::size_t i = 0; i < count; ++i) {
        writer.WriteFixedString(list.PlayListsFileNames[i], kPlaylistNameBytes);
        writer.WriteByte(0);
    }
}

// The two name lists and the pairs lie one behind the other without addresses of their own. Each
// part therefore starts where the cursor stopped, and the order of the calls is the file's order.
void ReadTableOfPlayLists(THdRecordCursor& block, TblkTableOfPlayLists& table) {
    table.Length = block.ReadCardinal();
    ReadPlayListNames(block, table.blkFirstPlayBackTitlePlayLists);
    ReadPlayListNames(block, table.blkMenuTitlePlayLists);
    table.NumberOfTitlePlayListPair = block.ReadWord();
    if (!RecordsFit(block, table.NumberOfTitlePlayListPair, kPairBytes)) return;
    for (std::size_t i = 0; i < table.NumberOfTitlePlayListPair; ++i) {
        TblkMovieTitlePlayListPair& pair = table.blkMovieTitlePlayListPair.emplace_back();
        pair.PlayListFileName = block.ReadString(kPlaylistNameBytes);
        pair.PlayListAttribute = block.ReadByte();
        block.SkipBytes(2);
        pair.RefToTitleID = block.ReadWord();
    }
}

// The length covers both lists, with their own length fields, and the pairs. With everything empty
// it is 6 + 6 + 2 = 14, and each pair adds 10.
void WriteTableOfPlayLists(THdRecordWriter& writer, const TblkTableOfPlayLists& table) {
    const std::size_t lengthOffset = writer.ReserveCardinal();
    const std::size_t start = writer.Position();
    WritePlayListNames(writer, table.blkFirstPlayBackTitlePlayLists);
    WritePlayListNames(writer, table.blkMenuTitlePlayLists);
    writer.WriteWord(static_cast<std::uint16_t>(table.blkMovieTitlePlayListPair.size()));
    for (const TblkMovieTitlePlayListPair& pair : table.blkMovieTitlePlayListPair) {
        writer.WriteFixedString(pair.PlayListFileName, kPlaylistNameBytes);
        writer.WriteByte(pair.PlayListAttribute);
        writer.WriteWord(0);
        writer.WriteWord(pair.RefToTitleID);
    }
    writer.PatchCardinal(lengthOffset, static_cast<std::uint32_t>(writer.Position() - start));
}

void ReadMakersPrivateData(THdRecordCursor& block, TblkIndexMakersPrivateData& data) {
    data.Length = block.ReadCardinal();
    if (data.Length == 0) return;
    data.DataBlockStartAddress = block.ReadCardinal();
    block.SkipBits(24);
    data.NumberOfMakerEntries = block.ReadByte();
    // Must stand before the subtraction, which is unsigned and would wrap to a huge size for a
    // length below 8. A length of 20 leaves a 12-byte blob.
    if (data.Length < kMakerHeaderBytes) return block.MarkDamaged();
    block.ReadBlob(data.Length - kMakerHeaderBytes, data.Blob);
}

void WriteMakersPrivateData(THdRecordWriter& writer, const TblkIndexMakersPrivateData& data) {
    // Data that was read with a header but no blob has a nonzero Length, so it still gets its
    // header back, with length 8.
    if (data.Length == 0 && data.Blob.Empty()) {
        writer.WriteCardinal(0);
        return;
    }
    writer.WriteCardinal(static_cast<std::uint32_t>(data.Blob.Count() + kMakerHeaderBytes));
    writer.WriteCardinal(data.DataBlockStartAddress);
    writer.WriteZeroBits(24);
    writer.WriteByte(data.NumberOfMakerEntries);
    writer.WriteBlob(data.Blob);
}

} // namespace

// The returned reference points into the vector and can become invalid when another pair is added.
TblkMovieTitlePlayListPair& TblkTableOfPlayLists::AddInit(std::string name, std::uint8_t attribute,
                                                          std::uint16_t ref) {
    return blkMovieTitlePlayListPair.emplace_back(
        TblkMovieTitlePlayListPair{std::move(name), attribute, ref});
}

// Adds the entry and the block together, so that both lists grow in step; a block pushed straight
// into the vector would have no entry. The reference holds only until the vector grows again.
TblkIndexExtensionData& TIndexExtensionData::AddBlock() {
    ExtDataEntries.AddInit(kKnownType, kKnownVersion, 0, 0);
    return blkindexExtensionData.emplace_back();
}

// The blocks are copied only if the destination is an index extension too; for another type the
// work ends with the base class's part.
void TIndexExtensionData::AssignTo(TExtensionData& destination) const {
    TExtensionData::AssignTo(destination);
    if (auto* index = dynamic_cast<TIndexExtensionData*>(&destination)) {
        ExtDataEntries.AssignTo(index->ExtDataEntries);
        index->blkindexExtensionData = blkindexExtensionData;
    }
}

// Expects the cursor just past the type indicator: the four bytes skipped first are the zeros that
// WriteBlock puts after it. The block joins the list before its fields are read, so a damaged one
// stays there partly filled. The result is true even then, and the damage shows in the cursor.
bool TIndexExtensionData::ReadBlock(THdRecordCursor& block, const TExtDataEntry&) {
    TblkIndexExtensionData& data = blkindexExtensionData.emplace_back();
    block.SkipBytes(4);
    data.TableOfPlayListStartAddress = block.ReadCardinal();
    data.MakersPrivateDataStartAddress = block.ReadCardinal();
    block.SkipBytes(24);
    ReadUIAppInfo(block, data.blkUIAppInfoAVCHD);
    // The table is found by its address, not by where the user interface data ended, so a gap
    // between the two does no harm.
    block.Seek(data.TableOfPlayListStartAddress);
    ReadTableOfPlayLists(block, data.blkTableOfPlayLists);
    if (data.MakersPrivateDataStartAddress != 0) {
        block.Seek(data.MakersPrivateDataStartAddress);
        ReadMakersPrivateData(block, data.blkIndexMakersPrivateData);
    }
    return true;
}

void TIndexExtensionData::WriteBlock(THdRecordWriter& writer, std::size_t index) const {
    const TblkIndexExtensionData& data = blkindexExtensionData[index];
    const std::size_t blockStart = writer.Position();
    writer.WriteFixedString(data.ExtTypeIndicator, 4);
    writer.WriteZeroBits(32);
    const std::size_t tableAddress = writer.ReserveCardinal();
    const std::size_t privateAddress = writer.ReserveCardinal();
    writer.WriteZeroBits(24 * 8);
    WriteUIAppInfo(writer, data.blkUIAppInfoAVCHD);
    // Counted from the block's start, as ReadBlock seeks it. The header takes 40 bytes and user
    // interface data with an empty RFFU 314, which gives 354.
    writer.PatchCardinal(tableAddress, static_cast<std::uint32_t>(writer.Position() - blockStart));
    WriteTableOfPlayLists(writer, data.blkTableOfPlayLists);
    // Without private data the reserved address is not patched and no bytes follow the table.
    if (data.HasMakersPrivateData()) {
        writer.PatchCardinal(privateAddress,
                             static_cast<std::uint32_t>(writer.Position() - blockStart));
        WriteMakersPrivateData(writer, data.blkIndexMakersPrivateData);
    }
}

} // namespace pelvor
