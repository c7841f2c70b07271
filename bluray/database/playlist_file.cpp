/*
 * Loads a movie playlist from bytes into objects and builds the bytes again from them. Loading
 * checks the "MPLS" mark, takes the start addresses from the header, then reads the application
 * info, the play items and sub-paths, the marks and the optional extension data, each through a
 * cursor of its own or at its own address. Writing goes through the same order and derives
 * lengths, counts and addresses from the contents, so the values kept from loading do not steer
 * it. Each reader here has a writer with the same field order, and the two must change together.
 */
#include "bluray/database/playlist_file.h"

#include <algorithm>

#include "bluray/database/binary_number.h"
#include "bluray/database/hd_paths.h"
#include "bluray/database/record_writer.h"
#include "bluray/database/stream_bytes.h"
#include "foundation/path_names.h"
#include "storage/path_text.h"

namespace pelvor {

namespace {

// Follows two 4-byte indicators and three 4-byte addresses, so the application info starts at byte
// 40.
constexpr std::size_t kPlaylistHeaderReservedBytes = 20;
// The bytes WriteAppInfo writes after the length: 1 + 1 + 2, 8 for the operation mask and 2 for
// the flags.
constexpr std::uint32_t kAppInfoLength = 14;
constexpr std::size_t kNameBytes = 5;
constexpr std::size_t kCodecBytes = 4;
constexpr std::size_t kAngleBytes = 10;
// The size of one mark as ReadMarks and WriteMarks handle it: 1 + 1 + 2 + 4 + 2 + 4. Both compute
// with it, so a changed field needs a changed size here.
constexpr std::size_t kMarkBytes = 14;
constexpr std::size_t kSyncBytes = 6;
// Stands just above the four bits of the connection condition in the same word: 0x15 is a
// multi-angle item with condition 5.
constexpr std::uint16_t kMultiAngleBit = 0x10;
constexpr std::uint32_t kMultiClipBit = 1;

// Where each flag of a user-operation mask stands, counted from the most significant bit of
// the table's first byte.
struct UOMaskBit {
    std::int32_t position;
    std::uint8_t TblkUOMaskTable::*flag;
};
// Both Read and Write walk this table, so one row is enough to carry a flag in both directions.
// Positions 22, 32 and 34-63 have no row; they are ignored when read and written as 0.
constexpr UOMaskBit kUOMaskBits[] = {
    {0, &TblkUOMaskTable::uoMenuCall},
    {1, &TblkUOMaskTable::uoTitleSearch},
    {2, &TblkUOMaskTable::uoChapterSearch},
    {3, &TblkUOMaskTable::uoTimeSearch},
    {4, &TblkUOMaskTable::uoSkipToNextPoint},
    {5, &TblkUOMaskTable::uoSkipToPrevPoint},
    {6, &TblkUOMaskTable::uoPlayFirstPlay},
    {7, &TblkUOMaskTable::uoStop},
    {8, &TblkUOMaskTable::uoPauseOn},
    {9, &TblkUOMaskTable::uoPauseOff},
    {10, &TblkUOMaskTable::uoStill},
    {11, &TblkUOMaskTable::uoForward},
    {12, &TblkUOMaskTable::uoBackward},
    {13, &TblkUOMaskTable::uoResume},
    {14, &TblkUOMaskTable::uoMoveUp},
    {15, &TblkUOMaskTable::uoMoveDown},
    {16, &TblkUOMaskTable::uoMoveLeft},
    {17, &TblkUOMaskTable::uoMoveRight},
    {18, &TblkUOMaskTable::uoSelect},
    {19, &TblkUOMaskTable::uoActivate},
    {20, &TblkUOMaskTable::uoSelectAndActivate},
    {21, &TblkUOMaskTable::uoPrimaryAudioChange},
    {23, &TblkUOMaskTable::uoAngleChange},
    {24, &TblkUOMaskTable::uoPopupOn},
    {25, &TblkUOMaskTable::uoPopupOff},
    {26, &TblkUOMaskTable::uoPGEnableDisable},
    {27, &TblkUOMaskTable::uoPGChange},
    {28, &TblkUOMaskTable::uoSecondaryVideoEnableDisable},
    {29, &TblkUOMaskTable::uoSecondaryVideoChange},
    {30, &TblkUOMaskTable::uoSecondaryAudioEnableDisable},
    {31, &TblkUOMaskTable::uoSecondaryAudioChange},
    {33, &TblkUOMaskTable::uoPipPGChange},
};

void ReadAppInfo(THdRecordCursor& block, TblkAppInfoPlayList& info) {
    block.SkipBytes(1);
    info.PlaybackType = block.ReadByte();
    const std::uint16_t count = block.ReadWord();
    // The count is consumed for any type but kept only for types 2 and 3; otherwise it becomes 0,
    // as WriteAppInfo also writes it.
    info.PlaybackCount = info.PlaybackType == 2 || info.PlaybackType == 3 ? count : 0;
    info.blkUOMaskTable.Read(block);
    // Only the top three bits are kept. 0xA000 gives random access 1, audio mix 0 and lossless
    // bypass 1.
    const std::uint16_t flags = block.ReadWord();
    info.RandomAccessFlag = flags >> 15 & 1;
    info.AudioMixFlag = flags >> 14 & 1;
    info.LosslessBypassFlag = flags >> 13 & 1;
}

void WriteAppInfo(THdRecordWriter& writer, const TblkAppInfoPlayList& info) {
    writer.WriteCardinal(kAppInfoLength);
    writer.WriteByte(0);
    writer.WriteByte(info.PlaybackType);
    // Tested again here because a caller may have changed the type after loading; type 1 with a
    // count of 5 is written with count 0.
    const bool counted = info.PlaybackType == 2 || info.PlaybackType == 3;
    writer.WriteWord(counted ? info.PlaybackCount : 0);
    info.blkUOMaskTable.Write(writer);
    writer.WriteWord(static_cast<std::uint16_t>((info.RandomAccessFlag & 1) << 15 |
                                                (info.AudioMixFlag & 1) << 14 |
                                                (info.LosslessBypassFlag & 1) << 13));
}

void ReadAngles(THdRecordCursor& item, THDAngleCollection& angles) {
    angles.NumberOfAngles = item.ReadByte();
    const std::uint8_t flags = item.ReadByte();
    angles.isDifferentAudios = flags >> 1 & 1;
    angles.isSeamlessAngleChange = flags & 1;
    // Starts at 1 because the stored number includes the play item's own clip: a 3 is followed by
    // two entries, and 0 or 1 by none. The ok test ends the loop as soon as the item runs out of
    // bytes.
    for (std::size_t i = 1; i < angles.NumberOfAngles && item.ok(); ++i) {
        THDAngle& angle = angles.Items.emplace_back();
        angle.ClipinformationFileName = item.ReadString(kNameBytes);
        angle.ClipCodecIdentifier = item.ReadString(kCodecBytes);
        angle.RefToSTCID = item.ReadByte();
    }
}

void WriteAngles(THdRecordWriter& writer, const THDAngleCollection& angles) {
    // The count includes the play item's own clip.
    writer.WriteByte(FieldValue<std::uint8_t>(angles.Count() + 1));
    // Bit 1 is the different-audios flag and bit 0 the seamless one, the places ReadAngles takes
    // them from.
    writer.WriteByte(static_cast<std::uint8_t>((angles.isDifferentAudios & 1) << 1 |
                                               (angles.isSeamlessAngleChange & 1)));
    for (const THDAngle& angle : angles.Items) {
        writer.WriteFixedString(angle.ClipinformationFileName, kNameBytes);
        writer.WriteFixedString(angle.ClipCodecIdentifier, kCodecBytes);
        writer.WriteByte(angle.RefToSTCID);
    }
}

// One play item: `item` covers the bytes its Length counts.
bool ReadPlayItem(THdRecordCursor& item, TPlayItem& playItem) {
    playItem.ClipinformationFileName = item.ReadString(kNameBytes);
    playItem.ClipCodecIdentifier = item.ReadString(kCodecBytes);
    // One word holds the angle bit and the condition; its other bits are not kept and are written
    // back as 0.
    const std::uint16_t word = item.ReadWord();
    playItem.IsMultiAngle = (word & kMultiAngleBit) != 0;
    playItem.ConnectionCondition = word & 0x0F;
    playItem.RefToSTCID = item.ReadByte();
    playItem.InTime = item.ReadCardinal();
    playItem.OutTime = item.ReadCardinal();
    playItem.blkUOMaskTable.Read(item);
    playItem.PlayItemRandomAccesFlag = item.ReadByte();
    playItem.StillMode = item.ReadByte();
    playItem.StillTime = item.ReadWord();
    // The angle table stands between the still time and the stream table and is present only with
    // the angle bit, so a wrong decision here would shift everything read after it.
    if (playItem.IsMultiAngle) ReadAngles(item, playItem.AngleCollection);
    // The stream table is read only while the cursor is still good; an item that ran short fails
    // here without trying it.
    return item.ok() && playItem.blkSTNTable.Read(item);
}

void WritePlayItem(THdRecordWriter& writer, const TPlayItem& playItem, bool keepAngles) {
    // One decision serves both the bit in the word and the table itself, so they cannot disagree.
    // IsMultiAngle is not consulted: an item loaded with the bit set but no further angles is
    // written without it.
    const bool angles = keepAngles && playItem.AngleCollection.Count() != 0;
    WriteWithWordLength(writer, [&](THdRecordWriter& item) {
        item.WriteFixedString(playItem.ClipinformationFileName, kNameBytes);
        item.WriteFixedString(playItem.ClipCodecIdentifier, kCodecBytes);
        item.WriteWord(static_cast<std::uint16_t>((angles ? kMultiAngleBit : 0) |
                                                  (playItem.ConnectionCondition & 0x0F)));
        item.WriteByte(playItem.RefToSTCID);
        item.WriteCardinal(playItem.InTime);
        item.WriteCardinal(playItem.OutTime);
        playItem.blkUOMaskTable.Write(item);
        item.WriteByte(playItem.PlayItemRandomAccesFlag);
        item.WriteByte(playItem.StillMode);
        item.WriteWord(playItem.StillTime);
        if (angles) WriteAngles(item, playItem.AngleCollection);
        playItem.blkSTNTable.Write(item);
    });
}

// The fixed fields take 28 bytes. With bit 0 of the word set, an item of Length 40 leaves 12
// bytes, which are kept unparsed for the writer. The position is capped at the size so that the
// subtraction cannot wrap around.
void ReadSubPlayItem(THdRecordCursor& item, TSubPlayItem& subItem) {
    subItem.ClipinformationFileName = item.ReadString(kNameBytes);
    subItem.ClipCodecIdentifier = item.ReadString(kCodecBytes);
    // Bit 0 announces further clips and bits 4-1 are ZZZOne: 0x0B gives further clips and ZZZOne
    // 5. The remaining bits are not kept.
    const std::uint32_t word = item.ReadCardinal();
    subItem.ZZZOne = word >> 1 & 0x0F;
    subItem.RefToSTCID = item.ReadByte();
    subItem.InTime = item.ReadCardinal();
    subItem.OutTime = item.ReadCardinal();
    subItem.SyncPlayItemId = item.ReadWord();
    subItem.SyncStartPTS = item.ReadCardinal();
    // The further clips' table runs to the item's end; its count stands first.
    if ((word & kMultiClipBit) != 0)
        item.ReadBlob(item.Size() - std::min(item.Position(), item.Size()),
                      subItem.MultiClipEntries);
}

void WriteSubPlayItem(THdRecordWriter& writer, const TSubPlayItem& subItem) {
    WriteWithWordLength(writer, [&](THdRecordWriter& item) {
        item.WriteFixedString(subItem.ClipinformationFileName, kNameBytes);
        item.WriteFixedString(subItem.ClipCodecIdentifier, kCodecBytes);
        // The bit follows from whether there are bytes to write, so clearing MultiClipEntries is
        // enough to turn the item into a single-clip one.
        const std::uint32_t multiClip = subItem.MultiClipEntries.Empty() ? 0 : kMultiClipBit;
        item.WriteCardinal((subItem.ZZZOne & 0x0Fu) << 1 | multiClip);
        item.WriteByte(subItem.RefToSTCID);
        item.WriteCardinal(subItem.InTime);
        item.WriteCardinal(subItem.OutTime);
        item.WriteWord(subItem.SyncPlayItemId);
        item.WriteCardinal(subItem.SyncStartPTS);
        item.WriteBlob(subItem.MultiClipEntries);
    });
}

// Reads a sub-path from a cursor limited to its Length. The result is false as soon as one
// sub-play item needs more bytes than its own Length gives, or when the path itself runs out.
bool ReadSubPath(THdRecordCursor& path, TSubPath& subPath) {
    path.SkipBytes(1);
    subPath.SubPathType = path.ReadByte();
    subPath.SubPathFlags = path.ReadWord();
    path.SkipBytes(1);
    subPath.NumberOfSubPlayItems = path.ReadByte();
    for (std::size_t i = 0; i < subPath.NumberOfSubPlayItems && path.ok(); ++i) {
        TSubPlayItem& subItem = subPath.SubPlayItems.emplace_back();
        subItem.Length = path.ReadWord();
        // The item gets its own cursor, so a field cannot read on into the next item, and bytes it
        // leaves unread do not shift that item.
        THdRecordCursor item = TakeBlock(path, subItem.Length);
        ReadSubPlayItem(item, subItem);
        if (!item.ok()) return false;
    }
    return path.ok();
}

void WriteSubPath(THdRecordWriter& writer, const TSubPath& subPath) {
    const std::size_t lengthOffset = writer.ReserveCardinal();
    writer.WriteByte(0);
    writer.WriteByte(subPath.SubPathType);
    writer.WriteWord(subPath.SubPathFlags);
    writer.WriteByte(0);
    // Counted from the list, not from NumberOfSubPlayItems, which keeps the value read.
    writer.WriteByte(FieldValue<std::uint8_t>(subPath.SubPlayItems.size()));
    for (const TSubPlayItem& subItem : subPath.SubPlayItems)
        WriteSubPlayItem(writer, subItem);
    // The 4 takes out the length field itself. A sub-path without items has 6 bytes after it and
    // gets Length 6.
    writer.PatchCardinal(lengthOffset,
                         static_cast<std::uint32_t>(writer.Position() - lengthOffset - 4));
}

bool ReadMarks(THdRecordCursor& block, TblkPlayListMarkCollection& marks) {
    marks.NumberOfPlayListMarks = block.ReadWord();
    // Tested before the loop so that a count too large for the block adds no marks at all: 3 marks
    // need 42 more bytes. Marks have a fixed size, which is what makes this test possible.
    if (!block.Holds(std::size_t{marks.NumberOfPlayListMarks} * kMarkBytes)) return false;
    for (std::size_t i = 0; i < marks.NumberOfPlayListMarks; ++i) {
        TPlayListMark& mark = marks.Items.emplace_back();
        block.SkipBytes(1);
        mark.MarkType = block.ReadByte();
        mark.RefToPlayItemId = block.ReadWord();
        mark.MarkTimeStamp = block.ReadCardinal();
        mark.EntryESPID = block.ReadWord();
        mark.Duration = block.ReadCardinal();
    }
    return block.ok();
}

void WriteMarks(THdRecordWriter& writer, const TblkPlayListMarkCollection& marks) {
    const std::uint16_t count = FieldValue<std::uint16_t>(marks.Items.size());
    // The length can be written at once because it is known beforehand: 2 bytes of count and 14
    // for each mark, so 3 marks give 44 and none gives 2.
    writer.WriteCardinal(static_cast<std::uint32_t>(2 + kMarkBytes * count));
    writer.WriteWord(count);
    for (const TPlayListMark& mark : marks.Items) {
        writer.WriteByte(0);
        writer.WriteByte(mark.MarkType);
        writer.WriteWord(mark.RefToPlayItemId);
        writer.WriteCardinal(mark.MarkTimeStamp);
        writer.WriteWord(mark.EntryESPID);
        writer.WriteCardinal(mark.Duration);
    }
}

} // namespace

// The two words fill positions 0-31 and 32-63. uoMenuCall at position 0 is 0x80000000 in the first
// word, and uoPipPGChange at 33 is 0x40000000 in the second.
void TblkUOMaskTable::Read(THdRecordCursor& cursor) {
    TBinaryNumber bits;
    bits.SetNumber(0, 31, cursor.ReadCardinal());
    bits.SetNumber(32, 63, cursor.ReadCardinal());
    for (const UOMaskBit& bit : kUOMaskBits)
        this->*bit.flag = bits.GetBinArrayBit(bit.position);
}

void TblkUOMaskTable::Write(THdRecordWriter& writer) const {
    TBinaryNumber bits;
    // Clears all 64 positions before the flags are set, so those without a row in the table come
    // out as 0.
    bits.SetNumber(0, 63, 0);
    for (const UOMaskBit& bit : kUOMaskBits)
        bits.SetBinArrayBit(bit.position, this->*bit.flag & 1);
    writer.WriteCardinal(bits.GetNumber(0, 31));
    writer.WriteCardinal(bits.GetNumber(32, 63));
}

// Sets playback type 1 with no count and clears the three flags. The operation mask and Length
// keep their values, and the result is 0 in every case.
std::uint16_t TblkAppInfoPlayList::Initialize() {
    PlaybackType = 1;
    PlaybackCount = 0;
    RandomAccessFlag = 0;
    AudioMixFlag = 0;
    LosslessBypassFlag = 0;
    return 0;
}

// NumberOfAngles is not touched; WriteAngles takes its count from Items, so the new angle is
// written without further steps.
THDAngle& THDAngleCollection::AddAngle(std::string vClipName, std::string vClipCodec,
                                       std::uint8_t vRef) {
    return Items.emplace_back(THDAngle{std::move(vClipName), std::move(vClipCodec), vRef});
}

void THDAngleCollection::AssignTo(THDAngleCollection& destination) const {
    destination.isDifferentAudios = isDifferentAudios;
    destination.isSeamlessAngleChange = isSeamlessAngleChange;
    destination.Items = Items;
}

// Length, IsMultiAngle, Is3D and OriginalStructurePath stay as the destination has them. The first
// two do not affect writing, as WritePlayItem works them out from the contents.
void TPlayItem::AssignTo(TPlayItem& destination) const {
    AngleCollection.AssignTo(destination.AngleCollection);
    blkSTNTable.AssignTo(destination.blkSTNTable);
    destination.blkUOMaskTable = blkUOMaskTable;
    destination.ClipCodecIdentifier = ClipCodecIdentifier;
    destination.ClipinformationFileName = ClipinformationFileName;
    destination.ConnectionCondition = ConnectionCondition;
    destination.InTime = InTime;
    destination.OutTime = OutTime;
    destination.PlayItemRandomAccesFlag = PlayItemRandomAccesFlag;
    destination.RefToSTCID = RefToSTCID;
    destination.SourceClipInfPath = SourceClipInfPath;
    destination.StillMode = StillMode;
    destination.StillTime = StillTime;
}

// The destination is emptied first, so it must be another object than the source. Play items are
// copied through their own AssignTo, sub-paths as they are.
void TblkPlayList::AssignTo(TblkPlayList& destination) const {
    destination.PlayItems.clear();
    for (const TPlayItem& item : PlayItems)
        item.AssignTo(destination.PlayItems.emplace_back());
    destination.SubPaths = SubPaths;
}

// The structure may be null; Is3D then keeps its default, and loading asks nothing about 3D.
THdPlayList::THdPlayList(IHdClipStructure* structure) : FStructure(structure) {
    if (FStructure) Is3D = FStructure->Is3D();
}

std::uint16_t THdPlayList::Load(const std::string& fileName) {
    std::vector<std::uint8_t> bytes;
    const THostFileRead read = ReadHostFile(fileName, bytes);
    // A missing file leaves the playlist as it was, names included. A file that exists but cannot
    // be read still sets the two names before the error is returned.
    if (read == THostFileRead::Missing) return kPlayListMissing;
    PlaylistPath = fileName;
    PlaylistFileName = RemoveFileExt(ExtractFileName(fileName));
    if (read == THostFileRead::Failed) return kHdResultOverrun;
    // Both names have to be set by now, because PlaylistPath is used below for the 3D state and
    // for the origin of each play item.
    return LoadFromBytes(bytes);
}

// A stream brings no name, so PlaylistPath and PlaylistFileName keep what they held before.
std::uint16_t THdPlayList::Load(TStream& stream) {
    return LoadStream(stream, [&](const auto& bytes) { return LoadFromBytes(bytes); });
}

void THdPlayList::TakeStereoscopicState() {
    // Asks the structure only while the state is tdUK. Once an answer is known, later loads keep
    // it and Set3DState is not called again.
    if (!FStructure || Is3D != E3dState::tdUK) return;
    FStructure->Set3DState(PlaylistPath);
    Is3D = FStructure->Is3D();
}

std::uint16_t THdPlayList::LoadFromBytes(std::span<const std::uint8_t> bytes) {
    // Has to come before the blocks are read, since ReadBlocks uses Is3D to mark the single play
    // items.
    TakeStereoscopicState();
    THdRecordCursor cursor(bytes);
    TypeIndicator = cursor.ReadString(kHdTypeIndicatorBytes);
    // Anything without this mark gets its own result code, so a caller can tell another kind of
    // file from a damaged playlist.
    if (!cursor.ok() || TypeIndicator != "MPLS") return kPlayListNotPlayList;
    TypeIndicator2 = cursor.ReadString(kHdTypeIndicatorBytes);
    PlayListStartAddress = cursor.ReadCardinal();
    PlayListMarkStartAddress = cursor.ReadCardinal();
    ExtensionDataStartAddress = cursor.ReadCardinal();
    cursor.SkipBytes(kPlaylistHeaderReservedBytes);
    return ReadBlocks(cursor);
}

// Reads the blocks in file order and returns 0 or the first error. What was read before an error
// stays in the object. Each length goes through AcceptBlock, together with the address of the
// block that follows, before a cursor is cut from it.
std::uint16_t THdPlayList::ReadBlocks(THdRecordCursor& cursor) {
    blkAppInfoPlayList.Length = cursor.ReadCardinal();
    if (!AcceptBlock(cursor, blkAppInfoPlayList.Length, PlayListStartAddress))
        return kHdResultOverrun;
    THdRecordCursor appInfo = TakeBlock(cursor, blkAppInfoPlayList.Length);
    ReadAppInfo(appInfo, blkAppInfoPlayList);
    if (!appInfo.ok()) return kHdResultOverrun;

    // Goes to the address from the header instead of relying on where the application info ended,
    // so bytes between the two blocks do no harm.
    cursor.Seek(PlayListStartAddress);
    blkPlayList.Length = cursor.ReadCardinal();
    if (!AcceptBlock(cursor, blkPlayList.Length, PlayListMarkStartAddress)) return kHdResultOverrun;
    THdRecordCursor list = TakeBlock(cursor, blkPlayList.Length);
    list.SkipBytes(2);
    blkPlayList.NumberOfPlayItems = list.ReadWord();
    blkPlayList.NumberOfSubPaths = list.ReadWord();
    // The same for all play items, so it is worked out once.
    const std::string origin = IndexFilePathOf(PlaylistPath);
    for (std::size_t i = 0; i < blkPlayList.NumberOfPlayItems && list.ok(); ++i) {
        TPlayItem& playItem = blkPlayList.PlayItems.emplace_back();
        playItem.OriginalStructurePath = origin;
        playItem.Length = list.ReadWord();
        THdRecordCursor item = TakeBlock(list, playItem.Length);
        // A play item that needs more than its Length ends the load; it stays in the list partly
        // filled.
        if (!ReadPlayItem(item, playItem)) return kHdResultOverrun;
        // True only for a structure known to be 3D that lists this clip. The null test has to
        // stand before the call to IsIn3DList.
        playItem.Is3D = Is3D == E3dState::tdYes && FStructure &&
                        FStructure->IsIn3DList(playItem.ClipinformationFileName);
    }
    for (std::size_t i = 0; i < blkPlayList.NumberOfSubPaths && list.ok(); ++i) {
        TSubPath& subPath = blkPlayList.SubPaths.emplace_back();
        subPath.Length = list.ReadCardinal();
        THdRecordCursor path = TakeBlock(list, subPath.Length);
        if (!ReadSubPath(path, subPath)) return kHdResultOverrun;
    }
    // Both loops also stop when the list runs out of bytes, so reaching this point does not yet
    // mean that all items were read.
    if (!list.ok()) return kHdResultOverrun;

    cursor.Seek(PlayListMarkStartAddress);
    blkPlayListMarks.Length = cursor.ReadCardinal();
    if (!AcceptBlock(cursor, blkPlayListMarks.Length, ExtensionDataStartAddress))
        return kHdResultOverrun;
    THdRecordCursor marks = TakeBlock(cursor, blkPlayListMarks.Length);
    if (!ReadMarks(marks, blkPlayListMarks)) return kHdResultOverrun;

    // Address 0 means there is no extension data, which is a normal playlist.
    if (ExtensionDataStartAddress == 0) return 0;
    // Extension data of another kind gives a code of its own. The play items, sub-paths and marks
    // are already loaded by then, so that code can be told apart from an overrun.
    switch (PlayListExtensionData.Read(cursor, ExtensionDataStartAddress)) {
    case TExtensionReadResult::Read:
    case TExtensionReadResult::Empty:
        return 0;
    case TExtensionReadResult::ForeignEntry:
    case TExtensionReadResult::ForeignBlock:
        return kPlayListForeignExtension;
    case TExtensionReadResult::Overrun:
    case TExtensionReadResult::Truncated:
        break;
    }
    return kHdResultOverrun;
}

// Builds the whole file in one pass. It is not const because the three start addresses in the
// object are set to where the blocks land.
std::vector<std::uint8_t> THdPlayList::ToBytes() {
    THdRecordWriter writer;
    writer.WriteFixedString(TypeIndicator, kHdTypeIndicatorBytes);
    writer.WriteFixedString(TypeIndicator2, kHdTypeIndicatorBytes);
    THdHeaderAddresses addresses(writer, 3);
    writer.WriteZeroBits(8 * kPlaylistHeaderReservedBytes);

    WriteAppInfo(writer, blkAppInfoPlayList);
    // Placed only after the application info is written, since that is where the next block
    // begins.
    PlayListStartAddress = addresses.PlaceHere(0);
    const std::size_t listLength = writer.ReserveCardinal();
    writer.WriteWord(0);
    writer.WriteWord(FieldValue<std::uint16_t>(blkPlayList.PlayItems.size()));
    writer.WriteWord(FieldValue<std::uint16_t>(blkPlayList.SubPaths.size()));
    for (const TPlayItem& item : blkPlayList.PlayItems)
        WritePlayItem(writer, item, isKeepAngles);
    for (const TSubPath& subPath : blkPlayList.SubPaths)
        WriteSubPath(writer, subPath);
    // Patched once the items are written. An empty list has 2 reserved bytes and two counts after
    // the length, so it gets 6.
    writer.PatchCardinal(listLength,
                         static_cast<std::uint32_t>(writer.Position() - listLength - 4));

    PlayListMarkStartAddress = addresses.PlaceHere(1);
    WriteMarks(writer, blkPlayListMarks);
    ExtensionDataStartAddress = 0;
    // The start is noted before Write moves the position. The address is set only if Write reports
    // true; otherwise the member keeps the 0 given just above.
    const std::size_t areaStart = writer.Position();
    if (PlayListExtensionData.Write(writer))
        ExtensionDataStartAddress = addresses.Set(2, areaStart);
    return std::vector<std::uint8_t>(writer.Bytes().begin(), writer.Bytes().end());
}

std::uint16_t THdPlayList::Save(const std::string& fileName) {
    // ToBytes is passed as a function, so the bytes are built from inside SaveBuiltFile, and the
    // start addresses in this object change with it.
    return SaveBuiltFile(fileName, [&] { return ToBytes(); });
}

std::uint16_t THdPlayList::Save(TStream& stream) {
    return SaveBuiltStream(stream, [&] { return ToBytes(); });
}

// The three start addresses are not copied, since ToBytes sets them anew. For the marks only the
// items go over; their count and length are worked out when they are written.
void THdPlayList::AssignTo(THdPlayList& destination) const {
    destination.TypeIndicator = TypeIndicator;
    destination.TypeIndicator2 = TypeIndicator2;
    destination.blkAppInfoPlayList = blkAppInfoPlayList;
    blkPlayList.AssignTo(destination.blkPlayList);
    destination.blkPlayListMarks.Items = blkPlayListMarks.Items;
    PlayListExtensionData.AssignTo(destination.PlayListExtensionData);
    destination.PlaylistFileName = PlaylistFileName;
    destination.PlaylistPath = PlaylistPath;
}

// Playlists are held by pointer, so the returned reference stays valid while the collection grows.
// Each new one gets the collection's structure.
THdPlayList& THDPlayListCollection::add() {
    return *FItems.emplace_back(std::make_unique<THdPlayList>(FStructure));
}

// Compares the name exactly, letter case included. Load stores it without folder and extension, so
// 00001.mpls is found as "00001". The first match is returned and stays owned by the collection;
// null means there is none.
THdPlayList* THDPlayListCollection::FindByPlaylistName(const std::string& value) {
    for (const auto& playlist : FItems)
        if (playlist->PlaylistFileName == value) return playlist.get();
    return nullptr;
}

// Clearing destroys the destination's playlists, so pointers to them end here and the source must
// be another collection. The copies are made by the destination's add and use its structure, not
// the source's.
void THDPlayListCollection::AssignTo(THDPlayListCollection& destination) const {
    destination.FItems.clear();
    for (const auto& playlist : FItems)
        playlist->AssignTo(destination.add());
}

} // namespace pelvor
