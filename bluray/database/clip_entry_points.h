// The entry-point map (CPI block) of a clip information file: per stream PID a coarse and a
// fine table that together give, for every entry point, its presentation time stamp and its
// source packet number. The model keeps both tables and the plain list of entry points
// derived from them, which is what players search and what the writer turns back into tables.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "bluray/database/hd_byte_collection.h"
#include "bluray/database/hd_errors.h"
#include "bluray/database/record_cursor.h"
#include "bluray/database/record_writer.h"

namespace pelvor {

class TEPCoarseTable {
public:
    std::uint32_t RefToEPFineID = 0; // 18 bits: the first fine entry of its run
    std::uint16_t PTSEPCoarse = 0;   // 14 bits: time stamp bits 32-19
    std::uint32_t SPNEPCoarse = 0;   // packet number; bits 31-17 count

    bool operator==(const TEPCoarseTable&) const = default;
};

class TEPFineTable {
public:
    std::uint8_t isAngleChangePoint = 0;
    std::uint8_t IEndPositionOffset = 0; // 3 bits
    std::uint16_t PTSEPFine = 0;         // 11 bits: time stamp bits 19-9
    std::uint32_t SPNEPFine = 0;         // 17 bits: packet number bits 16-0

    bool operator==(const TEPFineTable&) const = default;
};

class TEntryPoint {
public:
    std::int64_t PTSEPStart = 0; // 90 kHz time stamp, up to 33 bits
    std::uint32_t SPNEPStart = 0;
    std::uint8_t isAngleChangePoint = 0;
    std::uint8_t IEndPositionOffset = 0;

    bool operator==(const TEntryPoint&) const = default;
};

class THDEntryPointsCollection {
public:
    std::vector<TEntryPoint> Items;

    TEntryPoint& addInit(std::int64_t PTS, std::uint32_t SPN, std::uint8_t isAngleChangePoint,
                         std::uint8_t IEndPosOffset);
    std::size_t Count() const { return Items.size(); }
    const TEntryPoint& GetItem(std::size_t index) const { return CheckedItem(Items, index); }
    // The entry point to start reading from for a time: the last one whose time stamp lies
    // below `pts` (the first for a time at or below it, the last for a time past the end).
    // None for an empty map. Entry points are in ascending order.
    const TEntryPoint* GetByPTS(std::int64_t pts) const;
    // The same by source packet number.
    const TEntryPoint* GetBySPN(std::uint32_t spn) const;
    const TEntryPoint* Last() const { return Items.empty() ? nullptr : &Items.back(); }
};

class TStreamPIDEntry {
public:
    std::uint16_t StreamPID = 0;
    std::uint8_t EPStreamType = 0;                      // 4 bits
    std::uint32_t NumberOfEPCoarseEntries = 0;          // as read
    std::uint32_t NumberOfEPFineEntries = 0;            // as read, 18 bits
    std::uint32_t EPMapForOneStreamPIDStartAddress = 0; // as read
    std::uint32_t EPFineTableStartAddress = 0;          // as read
    std::vector<TEPCoarseTable> EPCoarseTableCollection;
    std::vector<TEPFineTable> EPFineTableCollection;
    THDEntryPointsCollection EntryPointsCollection;

    // The entry points of the two tables. False when a coarse entry refers past the fine
    // table (the entry points then stay empty).
    bool BuildEntryPoints();
    // The two tables of the entry points: a coarse entry starts a run whenever the time
    // stamp's bits above 19 or the packet number's bits above 16 change.
    void RebuildEPTables();
};

class TblkCPI {
public:
    std::uint32_t Length = 0;                  // as read
    std::uint16_t CPIType = 0;                 // the whole word, as read
    std::uint8_t NumberOfStreamPIDEntries = 0; // as read
    std::vector<TStreamPIDEntry> Entries;
    // The block as read when its map was not loaded: written back unchanged.
    THDByteCollection KeptBlock;

    // Reads the block at the cursor (its Length already accepted by the caller, cursor at the
    // Length field). Without `loadEPMap` the block is kept as bytes and no table is read.
    // False when the map does not fit the block or refers past its fine table.
    bool Read(THdRecordCursor& cursor, bool loadEPMap);
    // Appends the block, its tables rebuilt from the entry points.
    void Write(THdRecordWriter& writer);
};

} // namespace pelvor
