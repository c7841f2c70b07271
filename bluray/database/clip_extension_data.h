// The AVCHD part of a clip information file: "CLEX" blocks in its ExtensionData area, with the
// ClipInfoExt bytes, the H.264 parameters of the program's streams and maker private data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bluray/database/extension_data.h"
#include "bluray/database/hd_byte_collection.h"

namespace pelvor {

class TblkStreamCodingInfoExt {
public:
    std::uint16_t StreamPID = 0;
    std::uint8_t Length = 0; // as read; written 11 for H.264, else 1
    std::uint8_t StreamCodingType = 0;
    std::uint8_t HorizontalSize = 0;
    std::uint8_t ProfileIDC = 0;
    std::uint8_t ConstraintSet0Flag = 0;
    std::uint8_t ConstraintSet1Flag = 0;
    std::uint8_t ConstraintSet2Flag = 0;
    std::uint8_t ConstraintSet3Flag = 0;
    std::uint8_t LevelIDC = 0;
};

class TProgramSequence {
public:
    std::uint8_t NumberOfStreamCodingInfoExtInPS = 0; // as read
    std::vector<TblkStreamCodingInfoExt> StreamCodingInfoExts;
};

class TblkProgramInfoExt {
public:
    std::uint32_t Length = 0;                  // as read
    std::uint8_t NumberOfProgramSequences = 0; // as read
    std::vector<TProgramSequence> Items;
};

// One "CLEX" block.
class TblkClipInfoExtensionData {
public:
    std::string ExtTypeIndicator = "CLEX";
    std::uint32_t ProgramInfoExtStartAddress = 0;    // as read, relative to the block
    std::uint32_t MakersPrivateDataStartAddress = 0; // as read
    THDByteCollection blkClipInfoExt;                // the ClipInfoExt bytes
    TblkProgramInfoExt blkProgramInfoExt;
    THDByteCollection ClipInfoMakerPrivateData; // the maker private data bytes
};

class TClipInfoExtensionData : public TExtensionData {
public:
    std::vector<TblkClipInfoExtensionData> blkClipInfoExtensionData;

    // Adds a block with its entry.
    TblkClipInfoExtensionData& AddBlock();
    void AssignTo(TExtensionData& destination) const override;

protected:
    std::string_view BlockIndicator() const override { return "CLEX"; }
    void ClearBlocks() override { blkClipInfoExtensionData.clear(); }
    bool ReadBlock(THdRecordCursor& block, const TExtDataEntry& entry) override;
    void WriteBlock(THdRecordWriter& writer, std::size_t index) const override;
};

} // namespace pelvor
