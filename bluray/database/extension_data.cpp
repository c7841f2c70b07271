/*
 * Parses an extension area into entries and blocks and builds it again from them. Read takes the
 * header, hands over to ReadEntriesAndBlocks for the table and then the blocks, and on a foreign
 * result lets KeepForeignArea swap what was parsed for a raw copy. Write prefers that copy;
 * without one it lays out header, table and blocks in turn and patches addresses and lengths once
 * they are known. Derived classes supply the block contents through ReadBlock and WriteBlock and
 * must keep their blocks in the order of the entries.
 */
#include "bluray/database/extension_data.h"

#include <algorithm>

#include "bluray/database/hd_errors.h"
#include "foundation/byte_order.h"

namespace pelvor {

namespace {

// The area's Length does not count its own field, so an area at offset 100 with Length 40 ends at
// 100 + 4 + 40 = 144.
constexpr std::size_t kLengthFieldBytes = 4;
// Type and version take two bytes each, start address and length four each.
constexpr std::size_t kEntryBytes = 12;
// Length, data block start, three skipped bytes and the entry count; the table follows directly.
constexpr std::size_t kAreaHeaderBytes = 12;

// Blocks may run past the area's Length (older writers left their alignment out of it), so a
// kept area reaches to the end of the farthest block its entry table names that lies in the
// file: nothing a block holds is cut off when the area is written back.
std::size_t KeptAreaEnd(const THdRecordCursor& cursor, std::size_t areaStart, std::size_t areaEnd,
                        std::size_t entryCount) {
    // Starting from the stated end means the result can grow but not shrink. With the area at 100
    // ending at 144, a block at relative 32 of 14 bytes moves the end to 146.
    std::size_t end = areaEnd;
    THdRecordCursor entries(cursor.File());
    entries.Seek(areaStart + kAreaHeaderBytes);
    // The count comes from the file, so the scan also stops where the stated area has no room for
    // another entry.
    for (std::size_t i = 0; i < entryCount && entries.Position() + kEntryBytes <= areaEnd; ++i) {
        entries.SkipBytes(4);
        const std::size_t start = areaStart + entries.ReadCardinal();
        const std::uint32_t length = entries.ReadCardinal();
        if (!entries.ok()) break;
        // A block reaching outside the file is passed over; it does not stop the rest of the area
        // from being kept.
        if (RangeFits(cursor.Size(), start, length)) end = std::max(end, start + length);
    }
    return end;
}

} // namespace

// The reference points into the vector, so a later Add may invalidate it; fill the entry before
// adding the next.
TExtDataEntry& THDExtDataEntriesCollection::Add() {
    return FItems.emplace_back();
}

TExtDataEntry& THDExtDataEntriesCollection::AddInit(std::uint16_t EDType, std::uint16_t EDVersion,
                                                    std::uint32_t EDStartAddress,
                                                    std::uint32_t EDLength) {
    TExtDataEntry& entry = Add();
    entry.ExtDataType = EDType;
    entry.ExtDataVersion = EDVersion;
    entry.ExtDataStartAddress = EDStartAddress;
    entry.ExtDataLength = EDLength;
    return entry;
}

TExtDataEntry& THDExtDataEntriesCollection::getExtDataItem(std::size_t index) {
    return CheckedItem(FItems, index);
}

const TExtDataEntry& THDExtDataEntriesCollection::getExtDataItem(std::size_t index) const {
    return CheckedItem(FItems, index);
}

TExtDataEntry& THDExtDataEntriesCollection::Last() {
    return CheckedLast(FItems);
}

void THDExtDataEntriesCollection::AssignTo(THDExtDataEntriesCollection& destination) const {
    destination.Clear();
    // The copies keep zero addresses and lengths, because an entry copies its type and version
    // only; Write works out the rest from the blocks.
    for (const TExtDataEntry& entry : FItems)
        entry.AssignTo(destination.Add());
}

// Length, DataBlockStartAddress and NumberOfExtDataEntries keep their last values; Write does not
// consult them.
void TExtensionData::Clear() {
    ExtDataEntries.Clear();
    ClearBlocks();
    Blob.Clear();
}

TExtensionReadResult TExtensionData::Read(THdRecordCursor& cursor, std::size_t areaStart) {
    // A Blob left from an earlier read would take precedence in Write, so old contents go before
    // anything is parsed.
    Clear();
    cursor.Seek(areaStart);
    Length = cursor.ReadCardinal();
    if (!cursor.ok()) return TExtensionReadResult::Truncated;
    if (Length == 0) return TExtensionReadResult::Empty;
    const std::size_t areaEnd = areaStart + kLengthFieldBytes + Length;
    const TExtensionReadResult result = ReadEntriesAndBlocks(cursor, areaStart, areaEnd);
    if (result == TExtensionReadResult::ForeignEntry ||
        result == TExtensionReadResult::ForeignBlock)
        return KeepForeignArea(cursor, areaStart, areaEnd, result);
    // Overrun and Truncated may leave some entries and blocks behind. Dropping them makes a later
    // Write return false instead of writing half an area.
    if (result != TExtensionReadResult::Read) {
        ExtDataEntries.Clear();
        ClearBlocks();
    }
    return result;
}

// The table is read completely before the first block. Blocks get cursors of their own, so they
// may lie in any order in the file, and the caller's cursor ends up after the table, not after the
// area.
TExtensionReadResult TExtensionData::ReadEntriesAndBlocks(THdRecordCursor& cursor,
                                                          std::size_t areaStart,
                                                          std::size_t areaEnd) {
    // Blocks are found through the entries' own addresses, not through this value.
    DataBlockStartAddress = cursor.ReadCardinal();
    cursor.SkipBits(24);
    NumberOfExtDataEntries = cursor.ReadByte();
    for (std::size_t i = 0; i < NumberOfExtDataEntries; ++i) {
        // With the area at 0 and Length 20 the end is 24: the entry at 12 fits exactly, a second
        // one would need 36 and gives Overrun.
        if (cursor.Position() + kEntryBytes > areaEnd) return TExtensionReadResult::Overrun;
        const std::uint16_t type = cursor.ReadWord();
        const std::uint16_t version = cursor.ReadWord();
        if (!cursor.ok()) return TExtensionReadResult::Truncated;
        if (type != kKnownType || version != kKnownVersion)
            return TExtensionReadResult::ForeignEntry;
        const std::uint32_t start = cursor.ReadCardinal();
        const std::uint32_t length = cursor.ReadCardinal();
        ExtDataEntries.AddInit(type, version, start, length);
    }
    // The loop tests the cursor before an entry's start and length are read, so a file ending
    // inside the last entry's two fields shows up here.
    if (!cursor.ok()) return TExtensionReadResult::Truncated;

    for (std::size_t i = 0; i < ExtDataEntries.Count(); ++i) {
        const TExtDataEntry& entry = ExtDataEntries.getExtDataItem(i);
        // Older writers left the alignment out of the area's Length, so only a block's start
        // is held against it; its end must lie inside the file.
        const std::size_t blockStart = areaStart + entry.ExtDataStartAddress;
        // A block shorter than its indicator could not be identified, hence the lower limit on its
        // length.
        if (blockStart > areaEnd || entry.ExtDataLength < kHdTypeIndicatorBytes)
            return TExtensionReadResult::Overrun;
        if (!RangeFits(cursor.Size(), blockStart, entry.ExtDataLength))
            return TExtensionReadResult::Truncated;
        // The cursor sees the block's bytes only, so a block whose contents claim more than its
        // length cannot read into its neighbour.
        THdRecordCursor block(cursor.File().subspan(blockStart, entry.ExtDataLength));
        if (block.ReadString(kHdTypeIndicatorBytes) != BlockIndicator())
            return TExtensionReadResult::ForeignBlock;
        // The order matters: a block that is not understood is kept raw with the whole area, while
        // one that was understood but ran past its length discards the area.
        if (!ReadBlock(block, entry)) return TExtensionReadResult::ForeignBlock;
        if (!block.ok()) return TExtensionReadResult::Overrun;
    }
    return TExtensionReadResult::Read;
}

TExtensionReadResult TExtensionData::KeepForeignArea(const THdRecordCursor& cursor,
                                                     std::size_t areaStart, std::size_t areaEnd,
                                                     TExtensionReadResult foreign) {
    ExtDataEntries.Clear();
    ClearBlocks();
    // The stated area must lie wholly in the file; otherwise no partial copy is kept.
    if (!RangeFits(cursor.Size(), areaStart, areaEnd - areaStart))
        return TExtensionReadResult::Truncated;
    // The count must be the header's: the entry collection has just been emptied, and parsing may
    // have stopped at the first foreign entry.
    const std::size_t keptEnd = KeptAreaEnd(cursor, areaStart, areaEnd, NumberOfExtDataEntries);
    // The copy includes the length field, and addresses inside count from the area's start, so
    // they still hold wherever Write places it.
    Blob.Assign(cursor.File().subspan(areaStart, keptEnd - areaStart));
    return foreign;
}

bool TExtensionData::Write(THdRecordWriter& writer) const {
    if (!Blob.Empty()) {
        writer.WriteBlob(Blob);
        return true;
    }
    if (ExtDataEntries.Count() == 0) return false;

    const std::size_t areaStart = writer.Position();
    const std::size_t lengthOffset = writer.ReserveCardinal();
    const std::size_t dataBlockStartOffset = writer.ReserveCardinal();
    writer.WriteZeroBits(24);
    writer.WriteByte(static_cast<std::uint8_t>(ExtDataEntries.Count()));
    // Element i is the position of entry i's start address field; its length field lies 4 bytes
    // further on.
    std::vector<std::size_t> entryOffsets;
    for (std::size_t i = 0; i < ExtDataEntries.Count(); ++i) {
        const TExtDataEntry& entry = ExtDataEntries.getExtDataItem(i);
        writer.WriteWord(entry.ExtDataType);
        writer.WriteWord(entry.ExtDataVersion);
        entryOffsets.push_back(writer.ReserveCardinal());
        writer.ReserveCardinal(); // the block's length, known once it is written
    }

    writer.AlignTo4(areaStart);
    // With one entry the table ends at 12 + 12, so 24 is patched in.
    writer.PatchCardinal(dataBlockStartOffset,
                         static_cast<std::uint32_t>(writer.Position() - areaStart));
    for (std::size_t i = 0; i < ExtDataEntries.Count(); ++i) {
        // A block of odd length gets one more zero byte, so every block starts on a
        // multiple of 4 while the lengths stay those of the blocks.
        writer.AlignTo4(areaStart);
        // After a first block of 30 bytes at 24, the writer stands at 54 and the next block starts
        // at 56; the first one's length stays 30.
        const std::size_t blockStart = writer.Position();
        // The length is measured from how far the writer moved, so WriteBlock must append exactly
        // its block and leave the writer at its end.
        WriteBlock(writer, i);
        writer.PatchCardinal(entryOffsets[i], static_cast<std::uint32_t>(blockStart - areaStart));
        writer.PatchCardinal(entryOffsets[i] + 4,
                             static_cast<std::uint32_t>(writer.Position() - blockStart));
    }
    // No padding follows the last block. One block of 30 bytes at 24 ends at 54, which gives a
    // Length of 50.
    writer.PatchCardinal(lengthOffset, static_cast<std::uint32_t>(writer.Position() - areaStart -
                                                                  kLengthFieldBytes));
    return true;
}

} // namespace pelvor
