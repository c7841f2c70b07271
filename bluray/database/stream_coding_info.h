// One stream of a clip information file's ProgramInfo: PID, record length, coding type and
// the attributes of that type. The record's length byte decides where the next record
// starts, whatever the attribute class reads of it.
#pragma once

#include <cstdint>
#include <memory>

#include "bluray/database/record_cursor.h"
#include "bluray/database/record_writer.h"
#include "bluray/database/stream_attributes.h"

namespace pelvor {

class TblkStreamCodingInfo {
public:
    // The record length written for every interpreted attribute class.
    static constexpr std::uint8_t kWrittenLength = 21;

    TblkStreamCodingInfo() = default;
    TblkStreamCodingInfo(const TblkStreamCodingInfo& other) { other.AssignTo(*this); }
    TblkStreamCodingInfo& operator=(const TblkStreamCodingInfo& other) {
        if (this != &other) other.AssignTo(*this);
        return *this;
    }

    std::uint16_t StreamPID = 0;
    std::uint8_t Length = 0; // as read
    std::uint8_t StreamCodingType = 0;
    // None when the record's length is 0.
    std::unique_ptr<TStreamAttributeType> blkStreamCodingType;

    // Reads one record at the cursor and leaves the cursor after it (Length bytes after the
    // length byte). False when the file ends inside the record.
    bool Read(THdRecordCursor& cursor);
    // Appends the record: a stream without attributes with length 0; an interpreted class
    // with length 21 and its reserved bytes zero; an unclassified one with its bytes as kept.
    void Write(THdRecordWriter& writer) const;
    // True when the coding type is one this model does not interpret.
    bool IsUnclassified() const {
        return blkStreamCodingType &&
               StreamAttributeClassOf(StreamCodingType) == EStreamAttributeClass::Unclassified;
    }
    void AssignTo(TblkStreamCodingInfo& destination) const;
};

} // namespace pelvor
