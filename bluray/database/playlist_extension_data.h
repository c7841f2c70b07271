// The AVCHD part of a movie playlist: "PLEX" blocks in its ExtensionData area, with the
// playlist's metadata as a camcorder records it (maker and model, recording date and time
// zone, a name of up to 255 characters), opaque additional data, and optionally a mark
// extension and maker private data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bluray/database/extension_data.h"
#include "bluray/database/hd_byte_collection.h"

namespace pelvor {

class TblkTimeZone {
public:
    std::uint8_t DayLightSavingTimeFlag = 0;
    std::uint8_t TimeZoneSign = 0;
    std::uint8_t TimeZoneValue = 0; // four bits
    std::uint8_t HalfHourFlag = 0;

    // The stored byte: bit 6 daylight saving, bit 5 sign, bits 4-1 value, bit 0 half hour.
    std::uint8_t ToByte() const;
    void FromByte(std::uint8_t value);
    bool operator==(const TblkTimeZone&) const = default;
};

class TblkPlayListMeta {
public:
    static constexpr std::size_t kNameBytes = 255;
    static constexpr std::size_t kRecordDateBytes = 7;

    std::uint32_t Length = 0; // as read; written as 280 + additional-data bytes
    std::uint16_t MakerID = 0;
    std::uint16_t MakerModelCode = 0;
    std::uint16_t RefToMenuThumbnailIndex = 0;
    TblkTimeZone blkTimeZone;
    THDByteCollection RecordTimeAndDate; // 7 BCD bytes
    std::uint8_t PlayListCharacterSet = 0;
    std::uint8_t PlayListNameLength = 0; // as read
    std::string PlayListName;            // one character per byte; written cut to 255
    THDByteCollection blkPlayListMetaAddData;

    bool operator==(const TblkPlayListMeta&) const = default;
};

// One "PLEX" block.
class TblkPlayListExtensionData {
public:
    std::string ExtTypeIndicator = "PLEX";
    std::uint32_t PlayListMarkExtStartAddress = 0;   // as read, relative to the block
    std::uint32_t MakersPrivateDataStartAddress = 0; // as read
    TblkPlayListMeta blkPlayListMeta;
    THDByteCollection blkPlayListMarkExt;      // the mark extension's bytes
    THDByteCollection blkAuxMakersPrivateData; // the maker private data's bytes
};

class TPlayListExtensionData : public TExtensionData {
public:
    std::vector<TblkPlayListExtensionData> blkPlayListExtensionData;

    // Adds a block with its entry.
    TblkPlayListExtensionData& AddBlock();
    void AssignTo(TExtensionData& destination) const override;

protected:
    std::string_view BlockIndicator() const override { return "PLEX"; }
    void ClearBlocks() override { blkPlayListExtensionData.clear(); }
    bool ReadBlock(THdRecordCursor& block, const TExtDataEntry& entry) override;
    void WriteBlock(THdRecordWriter& writer, std::size_t index) const override;
};

} // namespace pelvor
