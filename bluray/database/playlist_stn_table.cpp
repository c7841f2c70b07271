/*
 * Turns the stream table of a play item into lists of rows and back into bytes. Reading cuts the
 * table out as a block of its own Length, takes the counts, then lets ReadList fill each list
 * through the ReadPair overload for its row type: an entry, its attributes and, for secondary
 * streams, reference lists. Writing mirrors this through WriteList and WritePair and takes the
 * counts from the rows held, not from those once read. Field order is fixed only by the order of
 * calls, so a change to a read function needs the same change in its write counterpart.
 */
#include "bluray/database/playlist_stn_table.h"

#include <algorithm>

namespace pelvor {

namespace {

// Shared by Read and Write so that the first row starts at the same place in both: 2 reserved
// bytes, 7 counts and these 5 make 14 bytes after the table's Length.
constexpr std::size_t kCountsReservedBytes = 5;

// The playlist form of the video attributes: the closed-caption flag stands one bit up.
void ReadVideoFields(THdRecordCursor& fields, TStreamAttributeVideo& video) {
    const std::uint8_t formatAndRate = fields.ReadByte();
    const std::uint8_t aspectAndCC = fields.ReadByte();
    video.VideoFormat = formatAndRate >> 4;
    video.FrameRate = formatAndRate & 0x0F;
    video.AspectRatio = aspectAndCC >> 4;
    // The lowest bit is dropped and is written back as zero. A byte of 0x32 gives aspect ratio 3
    // and flag 1, and WriteVideoFields makes 0x32 of them again.
    video.CCFlag = (aspectAndCC & 0x0F) >> 1;
}

void WriteVideoFields(THdRecordWriter& writer, const TStreamAttributeVideo& video) {
    writer.WriteByte(
        static_cast<std::uint8_t>((video.VideoFormat & 0x0F) << 4 | (video.FrameRate & 0x0F)));
    writer.WriteByte(
        static_cast<std::uint8_t>((video.AspectRatio & 0x0F) << 4 | (video.CCFlag & 0x07) << 1));
}

// A list of references to other rows: its count, a reserved byte, one byte per reference and
// a zero byte after an odd count.
void ReadReferences(THdRecordCursor& cursor, std::uint8_t& count, THDByteCollection& references) {
    count = cursor.ReadByte();
    cursor.SkipBytes(1);
    cursor.ReadBlob(count, references);
    // The padding keeps the list at an even size: 3 references take 1 + 1 + 3 + 1 = 6 bytes, 2
    // take 4, none takes 2. Without this skip the next list or row would be read one byte early.
    if (count % 2 != 0) cursor.SkipBytes(1);
}

void WriteReferences(THdRecordWriter& writer, const THDByteCollection& references) {
    // Counted from the bytes held, so the count fields of the row may be stale without harm to the
    // file.
    const std::uint8_t count = FieldValue<std::uint8_t>(references.Count());
    writer.WriteByte(count);
    writer.WriteByte(0);
    writer.WriteBlob(references);
    if (count % 2 != 0) writer.WriteByte(0);
}

// Serves the plain rows. For the two secondary row types overload resolution prefers the
// non-template functions below, which also read the references.
template <typename Pair> void ReadPair(THdRecordCursor& table, Pair& pair) {
    pair.StreamEntry.Read(table);
    pair.StreamAttribute.Read(table);
}

void ReadPair(THdRecordCursor& table, TSecondaryAudioStreamInfoPair& pair) {
    pair.StreamEntry.Read(table);
    pair.StreamAttribute.Read(table);
    ReadReferences(table, pair.NumberOfRefEntries, pair.PrimaryAudioStreamIDRef);
}

void ReadPair(THdRecordCursor& table, TSecondaryVideoStreamInfoPair& pair) {
    pair.StreamEntry.Read(table);
    pair.StreamAttribute.Read(table);
    ReadReferences(table, pair.NumberOfSecondaryAudioStreamIdRef, pair.SecondaryAudioStreamIDRef);
    ReadReferences(table, pair.NumberOfPiPEntries, pair.PipPGTextStreamIdRef);
}

void WritePair(THdRecordWriter& writer, const TStreamInfoPair& pair) {
    pair.StreamEntry.Write(writer);
    pair.StreamAttribute.Write(writer);
}

void WritePair(THdRecordWriter& writer, const TSecondaryAudioStreamInfoPair& pair) {
    pair.StreamEntry.Write(writer);
    pair.StreamAttribute.Write(writer);
    WriteReferences(writer, pair.PrimaryAudioStreamIDRef);
}

void WritePair(THdRecordWriter& writer, const TSecondaryVideoStreamInfoPair& pair) {
    pair.StreamEntry.Write(writer);
    pair.StreamAttribute.Write(writer);
    WriteReferences(writer, pair.SecondaryAudioStreamIDRef);
    WriteReferences(writer, pair.PipPGTextStreamIdRef);
}

// Reads up to `count` rows, stopping at the table's end; each row learns its position.
template <typename Pair>
void ReadList(THdRecordCursor& table, std::size_t count, std::vector<Pair>& rows) {
    // A count larger than the rows present ends the list at the table's end without an error. A
    // row that runs past the end fails the cursor and stops the loop, but stays in the list, since
    // it is added before it is read.
    for (std::size_t i = 0; i < count && table.ok() && table.Position() < table.Size(); ++i) {
        Pair& pair = rows.emplace_back();
        // Only plain rows have a StreamID; the test is made at compile time, so the secondary row
        // types need no such member.
        if constexpr (requires { pair.StreamID; }) pair.StreamID = static_cast<std::uint16_t>(i);
        ReadPair(table, pair);
    }
}

std::uint8_t CountOf(const auto& rows) {
    return FieldValue<std::uint8_t>(rows.size());
}

template <typename Pair> void WriteList(THdRecordWriter& writer, const std::vector<Pair>& rows) {
    for (const Pair& pair : rows)
        WritePair(writer, pair);
}

} // namespace

std::uint16_t TStreamEntry::StreamPID() const {
    // The variant decides, not seType, so changing seType alone does not change the answer.
    if (const auto* one = std::get_if<TStreamEntryTypeOne>(&StreamEntryDefinition))
        return one->RefToStreamPIDOfMainClip;
    if (const auto* two = std::get_if<TStreamEntryTypeTwo>(&StreamEntryDefinition))
        return two->RefToStreamPIDOfSubClip;
    if (const auto* three = std::get_if<TStreamEntryTypeThree>(&StreamEntryDefinition))
        return three->RefToStreamPIDOfMainClip;
    return 0;
}

void TStreamEntry::Read(THdRecordCursor& cursor) {
    Length = cursor.ReadByte();
    THdRecordCursor entry = TakeBlock(cursor, Length);
    // Both are emptied first, so an entry read into a used object keeps nothing of its earlier
    // type.
    StreamEntryDefinition = std::monostate{};
    Raw.Clear();
    seType = entry.ReadByte();
    switch (seType) {
    case 1:
        StreamEntryDefinition = TStreamEntryTypeOne{entry.ReadWord()};
        break;
    case 2: {
        TStreamEntryTypeTwo two;
        two.RefToSubPathId = entry.ReadByte();
        two.RefToSubClipEntryId = entry.ReadByte();
        two.RefToStreamPIDOfSubClip = entry.ReadWord();
        StreamEntryDefinition = two;
        break;
    }
    case 3: {
        TStreamEntryTypeThree three;
        three.RefToSubPathId = entry.ReadByte();
        three.RefToStreamPIDOfMainClip = entry.ReadWord();
        StreamEntryDefinition = three;
        break;
    }
    default:
        // An empty entry has no type byte to subtract, and Size() - 1 would wrap around. With a
        // Length of 9, the 8 bytes after the type are kept.
        if (Length != 0) entry.ReadBlob(entry.Size() - 1, Raw);
        break;
    }
}

void TStreamEntry::Write(THdRecordWriter& writer) const {
    if (std::holds_alternative<std::monostate>(StreamEntryDefinition)) {
        // An entry read with Length 0, or never filled, goes back as a lone zero byte. An unknown
        // type with no further bytes has Length 1 and so still writes its type below.
        if (Length == 0 && Raw.Empty()) return writer.WriteByte(0);
        writer.WriteByte(FieldValue<std::uint8_t>(1 + Raw.Count()));
        writer.WriteByte(seType);
        return writer.WriteBlob(Raw);
    }
    // Known types get the fixed length whatever Length was read; bytes that followed their fields
    // were not kept and become zeros.
    writer.WriteByte(kWrittenLength);
    const std::size_t start = writer.Position();
    if (const auto* one = std::get_if<TStreamEntryTypeOne>(&StreamEntryDefinition)) {
        writer.WriteByte(1);
        writer.WriteWord(one->RefToStreamPIDOfMainClip);
    } else if (const auto* two = std::get_if<TStreamEntryTypeTwo>(&StreamEntryDefinition)) {
        writer.WriteByte(2);
        writer.WriteByte(two->RefToSubPathId);
        writer.WriteByte(two->RefToSubClipEntryId);
        writer.WriteWord(two->RefToStreamPIDOfSubClip);
    } else if (const auto* three = std::get_if<TStreamEntryTypeThree>(&StreamEntryDefinition)) {
        writer.WriteByte(3);
        writer.WriteByte(three->RefToSubPathId);
        writer.WriteWord(three->RefToStreamPIDOfMainClip);
    }
    // Fills up to 9 bytes counted after the length byte: type 1 uses 3 and gets 6 zero bytes, type
    // 2 uses 5 and gets 4, type 3 uses 4 and gets 5.
    writer.WriteZeroBits(8 * (kWrittenLength - std::int64_t(writer.Position() - start)));
}

TStreamAttribute& TStreamAttribute::operator=(const TStreamAttribute& other) {
    if (this == &other) return *this;
    Length = other.Length;
    StreamCodingType = other.StreamCodingType;
    // The definition is owned through a unique_ptr, so a copy needs its own object, and Clone
    // keeps the derived class. The copy constructor comes here too, as does a row vector that
    // grows, because the class has no move operations.
    StreamAttributeDefinition =
        other.StreamAttributeDefinition ? other.StreamAttributeDefinition->Clone() : nullptr;
    return *this;
}

void TStreamAttribute::Read(THdRecordCursor& cursor) {
    Length = cursor.ReadByte();
    THdRecordCursor fields = TakeBlock(cursor, Length);
    // Cleared before the early return, so a zero Length leaves no definition, which Write turns
    // into a zero byte again.
    StreamAttributeDefinition.reset();
    StreamCodingType = 0;
    if (Length == 0) return;
    StreamCodingType = fields.ReadByte();
    // The result is used without a null test, so every coding type must yield an object; an
    // unknown one yields a TStreamAttributeUK.
    StreamAttributeDefinition = CreateStreamAttribute(StreamCodingType);
    // Video alone is read here because its playlist form differs from the clip information form;
    // the other classes read their own fields.
    if (auto* video = dynamic_cast<TStreamAttributeVideo*>(StreamAttributeDefinition.get()))
        ReadVideoFields(fields, *video);
    else
        StreamAttributeDefinition->ReadClipInfoFields(fields, StreamCodingType);
}

void TStreamAttribute::Write(THdRecordWriter& writer) const {
    if (!StreamAttributeDefinition) return writer.WriteByte(0);
    // Tested before the fixed length is written, because kept bytes may have another size: a Blob
    // of 6 bytes is written with length 7, the coding type included.
    if (const auto* kept =
            dynamic_cast<const TStreamAttributeUK*>(StreamAttributeDefinition.get())) {
        writer.WriteByte(FieldValue<std::uint8_t>(1 + kept->Blob.Count()));
        writer.WriteByte(StreamCodingType);
        return writer.WriteBlob(kept->Blob);
    }
    writer.WriteByte(kWrittenLength);
    const std::size_t start = writer.Position();
    writer.WriteByte(StreamCodingType);
    if (const auto* video =
            dynamic_cast<const TStreamAttributeVideo*>(StreamAttributeDefinition.get()))
        WriteVideoFields(writer, *video);
    else
        StreamAttributeDefinition->WriteClipInfoFields(writer, StreamCodingType);
    // Video uses 3 of the 5 bytes, the coding type and two packed ones, so 2 zero bytes follow.
    writer.WriteZeroBits(8 * (kWrittenLength - std::int64_t(writer.Position() - start)));
}

void TStreamInfoPair::AssignTo(TStreamInfoPair& destination) const {
    destination.StreamEntry = StreamEntry;
    destination.StreamAttribute = StreamAttribute;
}

// Rows are appended to the lists, which are not cleared here, so the table must be fresh. The
// count fields keep the stored numbers even where a list ends early.
bool TblkSTNTable::Read(THdRecordCursor& cursor) {
    Length = cursor.ReadWord();
    THdRecordCursor table = TakeBlock(cursor, Length);
    table.SkipBytes(2);
    NumberOfPrimaryVideoStreamEntries = table.ReadByte();
    NumberOfPrimaryAudioStreamEntries = table.ReadByte();
    NumberOfPGTextSTStreamEntries = table.ReadByte();
    NumberOfIGStreamEntries = table.ReadByte();
    NumberOfSecondaryAudioStreamEntries = table.ReadByte();
    NumberOfSecondaryVideoStreamEntries = table.ReadByte();
    NumberOfPiPPGTextSTStreamEntriesPuls = table.ReadByte();
    table.SkipBytes(kCountsReservedBytes);
    // The rows stand in another order than their counts: picture-in-picture subtitles follow
    // the presentation graphics.
    ReadList(table, NumberOfPrimaryVideoStreamEntries, PrimaryVideoStreamEntries);
    ReadList(table, NumberOfPrimaryAudioStreamEntries, PrimaryAudioStreamEntries);
    ReadList(table, NumberOfPGTextSTStreamEntries, PGStreamEntries);
    ReadList(table, NumberOfPiPPGTextSTStreamEntriesPuls, PiPPGTextSTStreamEntry);
    ReadList(table, NumberOfIGStreamEntries, IGStreamEntries);
    ReadList(table, NumberOfSecondaryAudioStreamEntries, SecondaryAudioStreamEntry);
    ReadList(table, NumberOfSecondaryVideoStreamEntries, SecondaryVideoStreamEntry);
    // The outer cursor tells of a table cut off by the end of the data, the inner one of a row
    // that left the table.
    return cursor.ok() && table.ok();
}

void TblkSTNTable::Write(THdRecordWriter& writer) const {
    // The length is that of what the lambda writes; the Length member is not consulted.
    WriteWithWordLength(writer, [&](THdRecordWriter& table) {
        table.WriteWord(0);
        table.WriteByte(CountOf(PrimaryVideoStreamEntries));
        table.WriteByte(CountOf(PrimaryAudioStreamEntries));
        table.WriteByte(CountOf(PGStreamEntries));
        table.WriteByte(CountOf(IGStreamEntries));
        table.WriteByte(CountOf(SecondaryAudioStreamEntry));
        table.WriteByte(CountOf(SecondaryVideoStreamEntry));
        // Stands last among the counts, although its rows are written fourth, as Read expects.
        table.WriteByte(CountOf(PiPPGTextSTStreamEntry));
        table.WriteZeroBits(8 * kCountsReservedBytes);
        WriteList(table, PrimaryVideoStreamEntries);
        WriteList(table, PrimaryAudioStreamEntries);
        WriteList(table, PGStreamEntries);
        WriteList(table, PiPPGTextSTStreamEntry);
        WriteList(table, IGStreamEntries);
        WriteList(table, SecondaryAudioStreamEntry);
        WriteList(table, SecondaryVideoStreamEntry);
    });
}

void TblkSTNTable::AssignTo(TblkSTNTable& destination) const {
    const auto copyRows = [](const std::vector<TStreamInfoPair>& from,
                             std::vector<TStreamInfoPair>& to) {
        // Emptied before copying, so the destination must be another table than this one.
        to.clear();
        for (const TStreamInfoPair& pair : from)
            pair.AssignTo(to.emplace_back());
    };
    copyRows(PrimaryVideoStreamEntries, destination.PrimaryVideoStreamEntries);
    copyRows(PrimaryAudioStreamEntries, destination.PrimaryAudioStreamEntries);
    copyRows(PGStreamEntries, destination.PGStreamEntries);
    copyRows(IGStreamEntries, destination.IGStreamEntries);
    copyRows(PiPPGTextSTStreamEntry, destination.PiPPGTextSTStreamEntry);
    // Secondary rows have no StreamID to hold back, so they are copied whole, their counts as read
    // included. The table's own Length and counts are not copied.
    destination.SecondaryAudioStreamEntry = SecondaryAudioStreamEntry;
    destination.SecondaryVideoStreamEntry = SecondaryVideoStreamEntry;
}

} // namespace pelvor
