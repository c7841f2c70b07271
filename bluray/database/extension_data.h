// The ExtensionData area that the index, clip information and playlist files share: a
// header, a table of entries and one data block per entry, all addresses relative to the
// area's start. Each file derives its own area class for its block kind ("IDEX", "CLEX",
// "PLEX"); this class reads and writes the frame around the blocks.
//
// An area whose entries or blocks are of a kind the file does not know is kept whole, from
// its length field to its end, in Blob and written back unchanged; nothing of it is parsed
// then, so entry i always describes block i.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "bluray/database/hd_byte_collection.h"
#include "bluray/database/record_cursor.h"
#include "bluray/database/record_writer.h"

namespace pelvor {

class TExtDataEntry {
public:
    std::uint16_t ExtDataType = 0;
    std::uint16_t ExtDataVersion = 0;
    std::uint32_t ExtDataStartAddress = 0; // relative to the area's start
    std::uint32_t ExtDataLength = 0;       // bytes of the block
    std::int32_t EDSAOffset = 0;           // writer bookkeeping: where the start address goes

    // Copies what identifies the entry (type and version); addresses follow from the blocks.
    void AssignTo(TExtDataEntry& destination) const {
        destination.ExtDataType = ExtDataType;
        destination.ExtDataVersion = ExtDataVersion;
    }
};

class THDExtDataEntriesCollection {
public:
    std::size_t Count() const { return FItems.size(); }
    void Clear() { FItems.clear(); }
    TExtDataEntry& Add();
    TExtDataEntry& AddInit(std::uint16_t EDType, std::uint16_t EDVersion,
                           std::uint32_t EDStartAddress, std::uint32_t EDLength);
    // Raise the list-index error outside the collection / on an empty one.
    TExtDataEntry& getExtDataItem(std::size_t index);
    const TExtDataEntry& getExtDataItem(std::size_t index) const;
    TExtDataEntry& Last();
    // Clears the destination and adds a copy of each entry, in order.
    void AssignTo(THDExtDataEntriesCollection& destination) const;

private:
    std::vector<TExtDataEntry> FItems;
};

// How reading an area ended.
enum class TExtensionReadResult {
    Read,         // every entry and block understood (possibly none)
    Empty,        // the area's Length is 0
    ForeignEntry, // an entry of another kind: the whole area is kept in Blob
    ForeignBlock, // a block of another kind: likewise
    Overrun,      // an entry or block lies beyond the area's Length, or a block beyond its own
    Truncated,    // the file ends inside the area
};

class TExtensionData {
public:
    // The only entry kind the files interpret.
    static constexpr std::uint16_t kKnownType = 0x1000;
    static constexpr std::uint16_t kKnownVersion = 0x0100;

    virtual ~TExtensionData() = default;

    std::uint32_t DataBlockStartAddress = 0;
    std::uint8_t NumberOfExtDataEntries = 0;
    std::uint32_t Length = 0;
    THDByteCollection Blob; // a foreign area, whole
    THDExtDataEntriesCollection ExtDataEntries;

    // Empties entries, blocks and Blob.
    void Clear();
    // Copies the kept foreign area; a file's area class adds its entries and blocks.
    virtual void AssignTo(TExtensionData& destination) const { destination.Blob = Blob; }

    // Reads the area starting at the absolute offset `areaStart`. On any result but Read the
    // entries and blocks are empty again (a foreign area is in Blob).
    TExtensionReadResult Read(THdRecordCursor& cursor, std::size_t areaStart);
    // Appends the area at the writer's position: a kept foreign area unchanged, else the
    // header, entries and blocks, each block starting on a multiple of 4 from the area's
    // start. False, with nothing written, when there is neither.
    bool Write(THdRecordWriter& writer) const;

protected:
    // The four characters that open each block of this file ("IDEX", "CLEX", "PLEX").
    virtual std::string_view BlockIndicator() const = 0;
    virtual void ClearBlocks() = 0;
    // Reads one block into the block collection. `block` covers the block alone (positions
    // count from its first byte) and stands after the indicator. False when the block is
    // not understood.
    virtual bool ReadBlock(THdRecordCursor& block, const TExtDataEntry& entry) = 0;
    // Appends block `index`, its indicator first.
    virtual void WriteBlock(THdRecordWriter& writer, std::size_t index) const = 0;

private:
    TExtensionReadResult ReadEntriesAndBlocks(THdRecordCursor& cursor, std::size_t areaStart,
                                              std::size_t areaEnd);
    TExtensionReadResult KeepForeignArea(const THdRecordCursor& cursor, std::size_t areaStart,
                                         std::size_t areaEnd, TExtensionReadResult foreign);
};

} // namespace pelvor
