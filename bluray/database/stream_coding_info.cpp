/*
 * Reads and writes one stream's record, leaving the attribute bytes to the object that
 * CreateStreamAttribute picks for the coding type. Reading confines that object to the record's
 * own bytes, and writing pads or cuts what it delivers to match the length byte. Length only
 * reports what was read; Write works out its own.
 */
#include "bluray/database/stream_coding_info.h"

#include <algorithm>

namespace pelvor {

bool TblkStreamCodingInfo::Read(THdRecordCursor& cursor) {
    blkStreamCodingType.reset();
    StreamCodingType = 0;
    StreamPID = cursor.ReadWord();
    Length = cursor.ReadByte();
    if (!cursor.ok()) return false;
    if (Length == 0) return true;
    if (!cursor.Holds(Length)) {
        cursor.SkipBytes(Length); // marks the cursor failed
        return false;
    }
    // The attributes get a cursor over this record alone: bytes they do not use are skipped, and a
    // short record yields zeros without failing the file's cursor.
    THdRecordCursor record(cursor.File().subspan(cursor.Position(), Length));
    cursor.SkipBytes(Length);
    StreamCodingType = record.ReadByte();
    blkStreamCodingType = CreateStreamAttribute(StreamCodingType);
    blkStreamCodingType->ReadClipInfoFields(record, StreamCodingType);
    return true;
}

void TblkStreamCodingInfo::Write(THdRecordWriter& writer) const {
    writer.WriteWord(StreamPID);
    if (!blkStreamCodingType) {
        writer.WriteByte(0);
        return;
    }
    if (IsUnclassified()) {
        // The length byte counts the coding type and at most 254 kept bytes.
        THdRecordWriter fields;
        blkStreamCodingType->WriteClipInfoFields(fields, StreamCodingType);
        const std::size_t kept = std::min<std::size_t>(fields.Position(), 254);
        writer.WriteByte(static_cast<std::uint8_t>(1 + kept));
        writer.WriteByte(StreamCodingType);
        writer.WriteBytes(fields.Bytes().first(kept));
        return;
    }
    writer.WriteByte(kWrittenLength);
    const std::size_t start = writer.Position();
    writer.WriteByte(StreamCodingType);
    blkStreamCodingType->WriteClipInfoFields(writer, StreamCodingType);
    // The length covers the coding type too: video writes 1 + 2 bytes, leaving 18 of the 21 as
    // zeros.
    writer.WriteZeroBits(8 *
                         (std::int64_t(kWrittenLength) - std::int64_t(writer.Position() - start)));
}

void TblkStreamCodingInfo::AssignTo(TblkStreamCodingInfo& destination) const {
    destination.StreamPID = StreamPID;
    destination.Length = Length;
    destination.StreamCodingType = StreamCodingType;
    destination.blkStreamCodingType = blkStreamCodingType ? blkStreamCodingType->Clone() : nullptr;
}

} // namespace pelvor
