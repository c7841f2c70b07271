// The stream number table that ends every play item of a movie playlist: the elementary
// streams a player may select while the play item plays, in seven lists. Each row pairs a
// stream entry (where the stream is) with its attributes (coding type, format, language).
//
// Navigation commands address streams by their position in a list, so rows are never
// dropped: an entry of an unknown type keeps its bytes, an attribute of an unknown coding
// type is a TStreamAttributeUK, and both are written back in place. Entries and attributes
// are positioned by their own length bytes, whatever their content.
#pragma once

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "bluray/database/hd_byte_collection.h"
#include "bluray/database/record_cursor.h"
#include "bluray/database/record_writer.h"
#include "bluray/database/stream_attributes.h"

namespace pelvor {

// A stream of the play item's own clip.
struct TStreamEntryTypeOne {
    std::uint16_t RefToStreamPIDOfMainClip = 0;
    bool operator==(const TStreamEntryTypeOne&) const = default;
};
// A stream of a sub path's clip.
struct TStreamEntryTypeTwo {
    std::uint8_t RefToSubPathId = 0;
    std::uint8_t RefToSubClipEntryId = 0;
    std::uint16_t RefToStreamPIDOfSubClip = 0;
    bool operator==(const TStreamEntryTypeTwo&) const = default;
};
// A stream of the main clip played through a sub path.
struct TStreamEntryTypeThree {
    std::uint8_t RefToSubPathId = 0;
    std::uint16_t RefToStreamPIDOfMainClip = 0;
    bool operator==(const TStreamEntryTypeThree&) const = default;
};

class TStreamEntry {
public:
    static constexpr std::uint8_t kWrittenLength = 9;

    std::uint8_t Length = 0; // as read
    std::uint8_t seType = 0;
    // Set for types 1 to 3; none for any other type, whose bytes stay in Raw.
    std::variant<std::monostate, TStreamEntryTypeOne, TStreamEntryTypeTwo, TStreamEntryTypeThree>
        StreamEntryDefinition;
    THDByteCollection Raw; // an entry of another type: the bytes after its type

    // The PID the entry names (of the main clip or of a sub path's clip); 0 without a
    // definition.
    std::uint16_t StreamPID() const;
    void Read(THdRecordCursor& cursor);
    void Write(THdRecordWriter& writer) const;
    bool operator==(const TStreamEntry&) const = default;
};

class TStreamAttribute {
public:
    static constexpr std::uint8_t kWrittenLength = 5;

    TStreamAttribute() = default;
    TStreamAttribute(const TStreamAttribute& other) { *this = other; }
    TStreamAttribute& operator=(const TStreamAttribute& other);

    std::uint8_t Length = 0; // as read
    std::uint8_t StreamCodingType = 0;
    // None until the attributes are read or set; the class follows the coding type.
    std::unique_ptr<TStreamAttributeType> StreamAttributeDefinition;

    void Read(THdRecordCursor& cursor);
    void Write(THdRecordWriter& writer) const;
};

// A row of the five plain lists.
class TStreamInfoPair {
public:
    static constexpr std::uint16_t kUnreadStreamID = 0x0FF1;

    TStreamEntry StreamEntry;
    TStreamAttribute StreamAttribute;
    std::uint16_t StreamID = kUnreadStreamID; // the row's position in its list once read

    std::uint16_t StreamPID() const { return StreamEntry.StreamPID(); }
    // Copies entry and attributes; the destination keeps its StreamID.
    void AssignTo(TStreamInfoPair& destination) const;
};

class TSecondaryAudioStreamInfoPair {
public:
    TStreamEntry StreamEntry;
    TStreamAttribute StreamAttribute;
    std::uint8_t NumberOfRefEntries = 0; // as read
    THDByteCollection PrimaryAudioStreamIDRef;

    std::uint16_t StreamPID() const { return StreamEntry.StreamPID(); }
};

class TSecondaryVideoStreamInfoPair {
public:
    TStreamEntry StreamEntry;
    TStreamAttribute StreamAttribute;
    std::uint8_t NumberOfSecondaryAudioStreamIdRef = 0; // as read
    std::uint8_t NumberOfPiPEntries = 0;                // as read
    THDByteCollection SecondaryAudioStreamIDRef;
    THDByteCollection PipPGTextStreamIdRef;

    std::uint16_t StreamPID() const { return StreamEntry.StreamPID(); }
};

class TblkSTNTable {
public:
    std::uint16_t Length = 0; // as read
    // The counts as read, in the order the table stores them; the writer counts the rows.
    std::uint8_t NumberOfPrimaryVideoStreamEntries = 0;
    std::uint8_t NumberOfPrimaryAudioStreamEntries = 0;
    std::uint8_t NumberOfPGTextSTStreamEntries = 0;
    std::uint8_t NumberOfIGStreamEntries = 0;
    std::uint8_t NumberOfSecondaryAudioStreamEntries = 0;
    std::uint8_t NumberOfSecondaryVideoStreamEntries = 0;
    std::uint8_t NumberOfPiPPGTextSTStreamEntriesPuls = 0;

    std::vector<TStreamInfoPair> PrimaryVideoStreamEntries;
    std::vector<TStreamInfoPair> PrimaryAudioStreamEntries;
    std::vector<TStreamInfoPair> PGStreamEntries; // presentation graphics and text subtitles
    std::vector<TStreamInfoPair> IGStreamEntries;
    std::vector<TSecondaryAudioStreamInfoPair> SecondaryAudioStreamEntry;
    std::vector<TSecondaryVideoStreamInfoPair> SecondaryVideoStreamEntry;
    std::vector<TStreamInfoPair> PiPPGTextSTStreamEntry;

    // Reads the table at the cursor (on its Length) and moves past it. Every list stops at
    // the table's end; false when a row runs past it or the file ends inside the table.
    bool Read(THdRecordCursor& cursor);
    void Write(THdRecordWriter& writer) const;
    // Copies the seven lists; copied plain rows keep the unread StreamID.
    void AssignTo(TblkSTNTable& destination) const;
};

} // namespace pelvor
