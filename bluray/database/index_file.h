// The index file (index.bdmv, or INDEX.BDM on AVCHD discs): what plays first, the top menu
// and the titles, each bound to a movie object or a BD-J object, with the AVCHD "IDEX"
// extension. Loading answers whether the index is a Blu-ray or an AVCHD one.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bluray/database/hd_byte_collection.h"
#include "bluray/database/index_extension_data.h"
#include "bluray/database/record_cursor.h"
#include "bluray/database/record_writer.h"
#include "storage/stream.h"

namespace pelvor {

// Results of THdIndex::Load.
inline constexpr std::uint16_t kIndexRead = 0;        // with an understood ExtensionData
inline constexpr std::uint16_t kIndexNotIndex = 3;    // missing file or no "INDX"
inline constexpr std::uint16_t kIndexBluRay = 31;     // no ExtensionData
inline constexpr std::uint16_t kIndexTitlesPast = 32; // title records past the Indexes block
inline constexpr std::uint16_t kIndexForeignExtension = 33;

// One object record: first playback, top menu or a title's object. Type 1 binds a movie
// object, type 2 a BD-J object file; a record of any other type is kept as its 12 bytes.
class TIndexObject {
public:
    static constexpr std::size_t kRecordBytes = 12;
    static constexpr std::uint8_t kMovieObject = 1;
    static constexpr std::uint8_t kBdjObject = 2;

    std::uint8_t ObjectType = 0;
    // HDMVTitlePlaybackType / BDJTitlePlaybackType (ZeroOne / OneOne of the top menu).
    std::uint8_t PlaybackType = 0;
    std::uint16_t MObjIDRef = 0;                  // type 1
    std::string BDJOFileName;                     // type 2, five characters
    std::uint8_t AccessType = 0;                  // titles only: TitleAccessType
    std::array<std::uint8_t, kRecordBytes> Raw{}; // any other type, as read

    bool operator==(const TIndexObject&) const = default;
};

class TMovieTitle {
public:
    std::uint16_t MovieTitleMObjIDRef = 0; // not stored in the file
    TIndexObject TitleObject;
    std::uint8_t TitleAccessType() const { return TitleObject.AccessType; }
    std::uint8_t TitleObjectType() const { return TitleObject.ObjectType; }

    bool operator==(const TMovieTitle&) const = default;
};

class TblkAppInfoBDMV {
public:
    static constexpr std::size_t kUserDataBytes = 32;
    std::uint32_t Length = 0;     // as read
    std::uint16_t FUnKn = 0x8000; // the flag word, kept whole
    THDByteCollection ContentProviderUserData;
};

class TblkIndexes {
public:
    std::uint32_t Length = 0; // as read
    TIndexObject FirstPlayBackTitle;
    TIndexObject TopMenuObject;
    std::uint16_t NumberOfTitles = 0; // as read
    std::vector<TMovieTitle> MovieTitle;
};

class THdIndex {
public:
    std::string TypeIndicator = "INDX";
    std::string TypeIndicator2 = "0100";
    std::uint32_t IndexesStartAddress = 0;       // as read
    std::uint32_t ExtensionDataStartAddress = 0; // as read
    bool IsKnownExtensionData = false;
    TblkAppInfoBDMV blkAppInfoBDMV;
    TblkIndexes blkIndexes;
    TIndexExtensionData IndexExtensionData;

    THdIndex() = default;
    THdIndex(const THdIndex& other) { other.AssignTo(*this); }
    THdIndex& operator=(const THdIndex& other);

    // Results above; 21 (kHdResultOverrun) when a block or count does not fit the file. What
    // was read before a stop stays; a load is made once, on a new object.
    std::uint16_t Load(const std::string& fileName);
    std::uint16_t Load(TStream& stream);
    std::uint16_t LoadFromBytes(std::span<const std::uint8_t> bytes);
    // 0, or kHdResultWriteFailed (an existing file then stays as it was).
    std::uint16_t Save(const std::string& fileName) const;
    std::uint16_t Save(TStream& stream) const;
    // The file's bytes.
    std::vector<std::uint8_t> ToBytes() const;

    void AssignTo(THdIndex& destination) const;

private:
    std::uint16_t ReadIndexes(THdRecordCursor& cursor);
    std::uint16_t ReadExtension(THdRecordCursor& cursor);
};

} // namespace pelvor
