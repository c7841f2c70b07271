/*
 * Loads, copies and saves the index of a disc. Loading runs front to back over the whole file in
 * memory: the header gives the addresses, the application info follows it directly, and the
 * Indexes block and the extension are reached by address. Each stage can end the load with its own
 * result code, and the extension decides the final one. Saving builds all bytes in ToBytes and
 * computes addresses and lengths afresh, so the values kept as read never reach the file. Copies
 * go through AssignTo, which leaves those values out as well.
 */
#include "bluray/database/index_file.h"

#include "bluray/database/stream_bytes.h"

namespace pelvor {

namespace {

constexpr std::size_t kBdjNameBytes = 5;
constexpr std::size_t kIndexHeaderReservedBytes = 24;

// Reads one 12-byte object record; `title` records carry the access type too.
void ReadObject(THdRecordCursor& cursor, TIndexObject& object, bool title) {
    // Kept so that a record of another type can be read again from its first byte.
    const std::size_t start = cursor.Position();
    const std::uint32_t word = cursor.ReadCardinal();
    // The type is in the top two bits and the access type in the next two: 0x60000000 gives type 1
    // and access type 2.
    object.ObjectType = static_cast<std::uint8_t>(word >> 30);
    if (title) object.AccessType = static_cast<std::uint8_t>((word >> 28) & 3);
    if (object.ObjectType == TIndexObject::kMovieObject) {
        // Only the top two bits of this word are kept, so 0x4000 gives 1; WriteObject writes the
        // other bits as zero.
        object.PlaybackType = static_cast<std::uint8_t>(cursor.ReadWord() >> 14);
        object.MObjIDRef = cursor.ReadWord();
        cursor.SkipBytes(4);
    } else if (object.ObjectType == TIndexObject::kBdjObject) {
        object.PlaybackType = static_cast<std::uint8_t>(cursor.ReadWord() >> 14);
        object.BDJOFileName = cursor.ReadString(kBdjNameBytes);
        cursor.SkipBytes(1);
    } else {
        // Goes back over the type word, since Raw must hold the whole record for WriteObject to
        // return it unchanged. Near the end of the file fewer than 12 bytes are copied and the
        // rest of Raw keeps its value.
        cursor.Seek(start);
        const std::span<const std::uint8_t> raw = cursor.File().subspan(
            start, std::min(TIndexObject::kRecordBytes, cursor.Size() - start));
        std::copy(raw.begin(), raw.end(), object.Raw.begin());
        cursor.SkipBytes(TIndexObject::kRecordBytes);
    }
}

// Both known forms fill 12 bytes: 4 + 2 + 2 + 4 for a movie object, 4 + 2 + 5 + 1 for a BD-J
// object.
void WriteObject(THdRecordWriter& writer, const TIndexObject& object, bool title) {
    const bool known = object.ObjectType == TIndexObject::kMovieObject ||
                       object.ObjectType == TIndexObject::kBdjObject;
    // For other types only Raw counts; changes to AccessType or PlaybackType have no effect. A
    // default object has type 0 and gives 12 zero bytes.
    if (!known) return writer.WriteBytes(object.Raw);
    std::uint32_t word = std::uint32_t{object.ObjectType} << 30;
    if (title) word |= std::uint32_t{object.AccessType & 3u} << 28;
    writer.WriteCardinal(word);
    writer.WriteWord(static_cast<std::uint16_t>((object.PlaybackType & 3u) << 14));
    if (object.ObjectType == TIndexObject::kMovieObject) {
        writer.WriteWord(object.MObjIDRef);
        writer.WriteCardinal(0);
    } else {
        writer.WriteFixedString(object.BDJOFileName, kBdjNameBytes);
        writer.WriteByte(0);
    }
}

// True when a block of `length` bytes after its 4-byte length field at `start` lies in the
// file and, when `next` is not 0, ends before the block at `next`.
bool BlockFits(std::size_t fileSize, std::size_t start, std::uint32_t length, std::uint32_t next) {
    // A block at 40 with length 34 ends at 78: a next block at 78 is accepted, one at 77 is not.
    const std::size_t end = start + 4 + std::size_t{length};
    return end <= fileSize && (next == 0 || end <= next);
}

} // namespace

// Fields that AssignTo leaves out, such as the addresses and IsKnownExtensionData, keep the values
// this object had before.
THdIndex& THdIndex::operator=(const THdIndex& other) {
    if (this != &other) other.AssignTo(*this);
    return *this;
}

std::uint16_t THdIndex::Load(const std::string& fileName) {
    return LoadHostFile(fileName, kIndexNotIndex,
                        [&](const auto& bytes) { return LoadFromBytes(bytes); });
}

std::uint16_t THdIndex::Load(TStream& stream) {
    return LoadStream(stream, [&](const auto& bytes) { return LoadFromBytes(bytes); });
}

// Appends titles to the list without clearing it first, which is why an object is loaded only
// once.
std::uint16_t THdIndex::LoadFromBytes(std::span<const std::uint8_t> bytes) {
    THdRecordCursor cursor(bytes);
    TypeIndicator = cursor.ReadString(kHdTypeIndicatorBytes);
    if (!cursor.ok() || TypeIndicator != "INDX") return kIndexNotIndex;
    TypeIndicator2 = cursor.ReadString(kHdTypeIndicatorBytes);
    IndexesStartAddress = cursor.ReadCardinal();
    ExtensionDataStartAddress = cursor.ReadCardinal();
    IsKnownExtensionData = ExtensionDataStartAddress != 0;
    cursor.SkipBytes(kIndexHeaderReservedBytes);

    TblkAppInfoBDMV& appInfo = blkAppInfoBDMV;
    const std::size_t appInfoStart = cursor.Position();
    appInfo.Length = cursor.ReadCardinal();
    // Checked before the user data is read, so the length can neither pass the end of the file nor
    // reach into the Indexes block.
    if (!cursor.ok() || !BlockFits(bytes.size(), appInfoStart, appInfo.Length, IndexesStartAddress))
        return kHdResultOverrun;
    if (appInfo.Length != 0) {
        appInfo.FUnKn = cursor.ReadWord();
        // The flag word is part of the length, so 34 means 32 bytes of user data. At 2 there is
        // none, and the test keeps the subtraction from wrapping below that.
        if (appInfo.Length > 2)
            cursor.ReadBlob(appInfo.Length - 2, appInfo.ContentProviderUserData);
    }

    const std::uint16_t indexes = ReadIndexes(cursor);
    if (indexes != kIndexRead) return indexes;
    // This is the normal end for a Blu-ray index, not an error, although the code is not 0.
    if (ExtensionDataStartAddress == 0) return kIndexBluRay;
    return ReadExtension(cursor);
}

std::uint16_t THdIndex::ReadIndexes(THdRecordCursor& cursor) {
    cursor.Seek(IndexesStartAddress);
    blkIndexes.Length = cursor.ReadCardinal();
    if (!cursor.ok() || !BlockFits(cursor.Size(), IndexesStartAddress, blkIndexes.Length,
                                   ExtensionDataStartAddress))
        return kHdResultOverrun;
    // An empty block is accepted: no objects are read, and the load goes on to the extension.
    if (blkIndexes.Length == 0) return kIndexRead;
    const std::size_t end = IndexesStartAddress + 4 + std::size_t{blkIndexes.Length};
    // First playback, top menu and title count need 26 bytes. A length of 26 thus holds no titles
    // and 38 holds one.
    if (cursor.Position() + 2 * TIndexObject::kRecordBytes + 2 > end) return kIndexTitlesPast;
    ReadObject(cursor, blkIndexes.FirstPlayBackTitle, false);
    ReadObject(cursor, blkIndexes.TopMenuObject, false);
    blkIndexes.NumberOfTitles = cursor.ReadWord();
    for (std::size_t i = 0; i < blkIndexes.NumberOfTitles; ++i) {
        // Checked for each title, because the count may promise more than the block holds. With
        // length 38 and a count of 2, the first title is kept and the load stops at the second.
        if (cursor.Position() + TIndexObject::kRecordBytes > end) return kIndexTitlesPast;
        ReadObject(cursor, blkIndexes.MovieTitle.emplace_back().TitleObject, true);
    }
    return cursor.ok() ? kIndexRead : kHdResultOverrun;
}

// Turns the outcome of the extension read into a load result. A foreign block and a foreign entry
// share one code; IsKnownExtensionData tells them apart, as it stays true for the block.
std::uint16_t THdIndex::ReadExtension(THdRecordCursor& cursor) {
    switch (IndexExtensionData.Read(cursor, ExtensionDataStartAddress)) {
    case TExtensionReadResult::Read:
    case TExtensionReadResult::Empty:
        return kIndexRead;
    case TExtensionReadResult::ForeignBlock:
        return kIndexForeignExtension;
    case TExtensionReadResult::ForeignEntry:
    case TExtensionReadResult::Overrun:
        IsKnownExtensionData = false;
        return kIndexForeignExtension;
    case TExtensionReadResult::Truncated:
        break;
    }
    return kHdResultOverrun;
}

std::vector<std::uint8_t> THdIndex::ToBytes() const {
    THdRecordWriter writer;
    writer.WriteFixedString(TypeIndicator, kHdTypeIndicatorBytes);
    writer.WriteFixedString(TypeIndicator2, kHdTypeIndicatorBytes);
    const std::size_t indexesAddress = writer.ReserveCardinal();
    const std::size_t extensionAddress = writer.ReserveCardinal();
    writer.WriteZeroBits(8 * kIndexHeaderReservedBytes);

    // The flag word and at least the 32 bytes of provider data the format reserves.
    const THDByteCollection& userData = blkAppInfoBDMV.ContentProviderUserData;
    // Shorter user data is filled up to 32 bytes, while longer data is kept whole. Empty data
    // therefore gives a length of 34.
    const std::size_t userBytes = std::max(userData.Count(), TblkAppInfoBDMV::kUserDataBytes);
    writer.WriteCardinal(static_cast<std::uint32_t>(2 + userBytes));
    writer.WriteWord(blkAppInfoBDMV.FUnKn);
    writer.WriteFixedBytes(userData.Bytes(), userBytes);

    // The address can be filled in only now, since it depends on the size of the user data before
    // it.
    writer.PatchCardinal(indexesAddress, static_cast<std::uint32_t>(writer.Position()));
    const std::size_t indexesLength = writer.ReserveCardinal();
    WriteObject(writer, blkIndexes.FirstPlayBackTitle, false);
    WriteObject(writer, blkIndexes.TopMenuObject, false);
    writer.WriteWord(static_cast<std::uint16_t>(blkIndexes.MovieTitle.size()));
    for (const TMovieTitle& title : blkIndexes.MovieTitle)
        WriteObject(writer, title.TitleObject, true);
    // Position minus the field's offset would include the four bytes of the length field itself,
    // which the reader does not count.
    writer.PatchCardinal(indexesLength,
                         static_cast<std::uint32_t>(writer.Position() - indexesLength - 4));

    // Taken before Write moves the position. If Write reports that there is nothing to store, the
    // address stays unpatched.
    const std::size_t areaStart = writer.Position();
    if (IndexExtensionData.Write(writer))
        writer.PatchCardinal(extensionAddress, static_cast<std::uint32_t>(areaStart));
    return std::vector<std::uint8_t>(writer.Bytes().begin(), writer.Bytes().end());
}

std::uint16_t THdIndex::Save(const std::string& fileName) const {
    return SaveFileBytes(fileName, ToBytes());
}

std::uint16_t THdIndex::Save(TStream& stream) const {
    return SaveStreamBytes(stream, ToBytes());
}

// Copies the content field by field for both the copy constructor and assignment, so a new field
// must be added here or copies lose it. Lengths, addresses and the title count as read are not
// carried over.
void THdIndex::AssignTo(THdIndex& destination) const {
    destination.TypeIndicator = TypeIndicator;
    destination.TypeIndicator2 = TypeIndicator2;
    destination.blkAppInfoBDMV.FUnKn = blkAppInfoBDMV.FUnKn;
    destination.blkAppInfoBDMV.ContentProviderUserData = blkAppInfoBDMV.ContentProviderUserData;
    destination.blkIndexes.FirstPlayBackTitle = blkIndexes.FirstPlayBackTitle;
    destination.blkIndexes.TopMenuObject = blkIndexes.TopMenuObject;
    destination.blkIndexes.MovieTitle = blkIndexes.MovieTitle;
    IndexExtensionData.AssignTo(destination.IndexExtensionData);
}

} // namespace pelvor
