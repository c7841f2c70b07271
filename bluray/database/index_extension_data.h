// The AVCHD part of an index file: "IDEX" blocks in the index's ExtensionData area, with the
// disc's user interface data (name, recording date, menu thumbnail), the table of playlists
// and maker private data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bluray/database/extension_data.h"
#include "bluray/database/hd_byte_collection.h"

namespace pelvor {

class TblkUIAppInfoAVCHD {
public:
    static constexpr std::size_t kNameBytes = 255;
    static constexpr std::size_t kMakerPrivateAreaBytes = 32;

    std::uint32_t Length = 0; // as read; written as 310 + RFFU bytes
    std::uint16_t MakerID = 0;
    std::uint16_t MakerModelCode = 0;
    THDByteCollection MakerPrivateArea;
    std::uint16_t AVCHDWriteProtectFlag = 0;
    std::uint16_t RefToMenuThumbnailIndex = 0;
    std::uint8_t TimeZone = 0;
    THDByteCollection RecordTimeAndDate; // 7 BCD bytes
    std::uint8_t AVCHDCharacterSet = 0;
    std::uint8_t AVCHDNameLength = 0; // as read
    std::string AVCHDName;            // one character per byte, at most 255
    std::string RFFU;

    bool operator==(const TblkUIAppInfoAVCHD&) const = default;
};

// A list of playlist names played first or from the menu.
class TFPAndMTPlayLists {
public:
    std::uint32_t Length = 0;            // as read
    std::uint16_t NumberOfPlayLists = 0; // as read
    std::vector<std::string> PlayListsFileNames;

    bool operator==(const TFPAndMTPlayLists&) const = default;
};

class TblkMovieTitlePlayListPair {
public:
    std::string PlayListFileName;
    std::uint8_t PlayListAttribute = 0;
    std::uint16_t RefToTitleID = 0;

    bool operator==(const TblkMovieTitlePlayListPair&) const = default;
};

class TblkTableOfPlayLists {
public:
    std::uint32_t Length = 0; // as read
    TFPAndMTPlayLists blkFirstPlayBackTitlePlayLists;
    TFPAndMTPlayLists blkMenuTitlePlayLists;
    std::uint16_t NumberOfTitlePlayListPair = 0; // as read
    std::vector<TblkMovieTitlePlayListPair> blkMovieTitlePlayListPair;

    TblkMovieTitlePlayListPair& AddInit(std::string name, std::uint8_t attribute,
                                        std::uint16_t ref);
    bool operator==(const TblkTableOfPlayLists&) const = default;
};

// Maker private data of the index form: all four header fields are stored.
class TblkIndexMakersPrivateData {
public:
    std::uint32_t DataBlockStartAddress = 0; // kept as stored
    std::uint32_t Length = 0;                // as read
    std::uint8_t NumberOfMakerEntries = 0;
    THDByteCollection Blob;

    bool operator==(const TblkIndexMakersPrivateData&) const = default;
};

// One "IDEX" block.
class TblkIndexExtensionData {
public:
    std::string ExtTypeIndicator = "IDEX";
    std::uint32_t TableOfPlayListStartAddress = 0;   // as read, relative to the block
    std::uint32_t MakersPrivateDataStartAddress = 0; // as read; 0 = no private data
    TblkUIAppInfoAVCHD blkUIAppInfoAVCHD;
    TblkTableOfPlayLists blkTableOfPlayLists;
    TblkIndexMakersPrivateData blkIndexMakersPrivateData;

    // Private data is written when the block had it or it holds bytes.
    bool HasMakersPrivateData() const {
        return MakersPrivateDataStartAddress != 0 || !blkIndexMakersPrivateData.Blob.Empty();
    }
};

class TIndexExtensionData : public TExtensionData {
public:
    std::vector<TblkIndexExtensionData> blkindexExtensionData;

    // Adds a block with its entry.
    TblkIndexExtensionData& AddBlock();
    void AssignTo(TExtensionData& destination) const override;

protected:
    std::string_view BlockIndicator() const override { return "IDEX"; }
    void ClearBlocks() override { blkindexExtensionData.clear(); }
    bool ReadBlock(THdRecordCursor& block, const TExtDataEntry& entry) override;
    void WriteBlock(THdRecordWriter& writer, std::size_t index) const override;
};

} // namespace pelvor
