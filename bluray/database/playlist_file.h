// The movie playlist file (PLAYLIST/<name>.mpls, or .MPL in 8.3 naming): play items (pieces
// of clips between an in and an out time, with their angles and stream tables), sub paths,
// chapter marks, user-operation masks and the AVCHD "PLEX" extension.
//
// Every block, play item, sub path and sub play item is found by its start and its own
// Length, so fields the model does not interpret never shift what follows; every Length is
// checked against the block holding it before anything inside is read.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bluray/database/clip_information_file.h"
#include "bluray/database/hd_byte_collection.h"
#include "bluray/database/hd_types.h"
#include "bluray/database/playlist_extension_data.h"
#include "bluray/database/playlist_stn_table.h"
#include "bluray/database/record_cursor.h"
#include "storage/stream.h"

namespace pelvor {

// Results of THdPlayList::Load besides 0 and kHdResultOverrun (21).
inline constexpr std::uint16_t kPlayListMissing = 3;     // no such file
inline constexpr std::uint16_t kPlayListNotPlayList = 5; // no "MPLS"
// The ExtensionData area holds an entry or block of another kind; it is kept whole and the
// playlist is usable.
inline constexpr std::uint16_t kPlayListForeignExtension = 51;

// The user operations a playlist or play item forbids: 1 masks the operation.
class TblkUOMaskTable {
public:
    std::uint8_t uoActivate = 0;
    std::uint8_t uoAngleChange = 0;
    std::uint8_t uoBackward = 0;
    std::uint8_t uoChapterSearch = 0;
    std::uint8_t uoForward = 0;
    std::uint8_t uoMenuCall = 0;
    std::uint8_t uoMoveDown = 0;
    std::uint8_t uoMoveLeft = 0;
    std::uint8_t uoMoveRight = 0;
    std::uint8_t uoMoveUp = 0;
    std::uint8_t uoPauseOff = 0;
    std::uint8_t uoPauseOn = 0;
    std::uint8_t uoPGChange = 0;
    std::uint8_t uoPGEnableDisable = 0;
    std::uint8_t uoPipPGChange = 0;
    std::uint8_t uoPlayFirstPlay = 0;
    std::uint8_t uoPopupOff = 0;
    std::uint8_t uoPopupOn = 0;
    std::uint8_t uoPrimaryAudioChange = 0;
    std::uint8_t uoResume = 0;
    std::uint8_t uoSecondaryAudioChange = 0;
    std::uint8_t uoSecondaryAudioEnableDisable = 0;
    std::uint8_t uoSecondaryVideoChange = 0;
    std::uint8_t uoSecondaryVideoEnableDisable = 0;
    std::uint8_t uoSelect = 0;
    std::uint8_t uoSelectAndActivate = 0;
    std::uint8_t uoSkipToNextPoint = 0;
    std::uint8_t uoSkipToPrevPoint = 0;
    std::uint8_t uoStill = 0;
    std::uint8_t uoStop = 0;
    std::uint8_t uoTimeSearch = 0;
    std::uint8_t uoTitleSearch = 0;

    // The table's 8 bytes.
    void Read(THdRecordCursor& cursor);
    void Write(THdRecordWriter& writer) const;
    bool operator==(const TblkUOMaskTable&) const = default;
};

class TblkAppInfoPlayList {
public:
    std::uint32_t Length = 0; // as read; written as 14
    std::uint8_t PlaybackType = 0;
    std::uint16_t PlaybackCount = 0; // stored for playback types 2 and 3 only
    TblkUOMaskTable blkUOMaskTable;
    std::uint8_t RandomAccessFlag = 0;
    std::uint8_t AudioMixFlag = 0;
    std::uint8_t LosslessBypassFlag = 0;

    // Sequential playback, no count, no flags. Answers 0.
    std::uint16_t Initialize();
};

// Fields play items and sub play items share. Times are 45 kHz ticks.
class TPlayItemBase {
public:
    std::string ClipinformationFileName; // five characters
    std::string ClipCodecIdentifier = "M2TS";
    std::uint16_t ConnectionCondition = 0;
    std::uint8_t RefToSTCID = 0;
    std::uint32_t InTime = 0;
    std::uint32_t OutTime = 0;
    std::int64_t FileSize = 0; // of the clip's stream file
    bool Is3D = false;
    std::string OriginalStructurePath; // the index file of the disc the clip came from
};

class THDAngle {
public:
    std::string ClipinformationFileName;
    std::string ClipCodecIdentifier;
    std::uint8_t RefToSTCID = 0;
};

// The further angles of a play item: its own clip is angle 1 and is not held here.
class THDAngleCollection {
public:
    std::uint8_t isDifferentAudios = 0;
    std::uint8_t isSeamlessAngleChange = 0;
    std::uint8_t NumberOfAngles = 0; // as read, the play item's own angle included
    std::vector<THDAngle> Items;

    THDAngle& AddAngle(std::string vClipName, std::string vClipCodec, std::uint8_t vRef);
    std::size_t Count() const { return Items.size(); }
    THDAngle& Last() { return CheckedLast(Items); }
    // Copies both flags and the angles (not the count as read).
    void AssignTo(THDAngleCollection& destination) const;
};

class TPlayItem : public TPlayItemBase {
public:
    std::uint16_t Length = 0; // as read
    std::uint8_t IsMultiAngle = 0;
    TblkUOMaskTable blkUOMaskTable;
    std::uint8_t PlayItemRandomAccesFlag = 0; // the whole byte
    std::uint8_t StillMode = 0;
    std::uint16_t StillTime = 0;
    THDAngleCollection AngleCollection;
    TblkSTNTable blkSTNTable;
    std::int64_t SrcInTime = 0;    // not stored in the file
    std::string SourceClipInfPath; // the clip information file, once the clips are checked

    // Copies what the file stores and the clip's path; not the size, 3D state, origin or
    // SrcInTime.
    void AssignTo(TPlayItem& destination) const;
};

class TSubPlayItem : public TPlayItemBase {
public:
    std::uint16_t Length = 0; // as read
    std::uint8_t ZZZOne = 0;  // the connection condition, four bits
    std::uint16_t SyncPlayItemId = 0;
    std::uint32_t SyncStartPTS = 0;
    // The further clips of a multi-clip sub play item, as stored after the sync fields (their
    // count first); empty for a single clip.
    THDByteCollection MultiClipEntries;
};

class TSubPath {
public:
    std::uint32_t Length = 0; // as read
    std::uint8_t SubPathType = 0;
    std::uint16_t SubPathFlags = 0;        // the word after the type, as read: bit 0 repeats it
    std::uint8_t NumberOfSubPlayItems = 0; // as read
    std::vector<TSubPlayItem> SubPlayItems;
};

class TPlayListMark {
public:
    std::uint8_t MarkType = 0; // 1: a chapter entry
    std::uint16_t RefToPlayItemId = 0;
    std::uint32_t MarkTimeStamp = 0; // 45 kHz ticks
    std::uint16_t EntryESPID = 0;
    std::uint32_t Duration = 0;

    bool operator==(const TPlayListMark&) const = default;
};

class TblkPlayListMarkCollection {
public:
    std::uint32_t Length = 0;                // as read
    std::uint16_t NumberOfPlayListMarks = 0; // as read
    std::vector<TPlayListMark> Items;

    std::size_t Count() const { return Items.size(); }
    TPlayListMark& Last() { return CheckedLast(Items); }
};

class TblkPlayList {
public:
    std::uint32_t Length = 0;            // as read
    std::uint16_t NumberOfPlayItems = 0; // as read
    std::uint16_t NumberOfSubPaths = 0;  // as read
    std::vector<TPlayItem> PlayItems;
    std::vector<TSubPath> SubPaths;

    void AssignTo(TblkPlayList& destination) const;
};

class THdPlayList {
public:
    explicit THdPlayList(IHdClipStructure* structure = nullptr);

    std::string TypeIndicator = "MPLS";
    std::string TypeIndicator2 = "0100";
    std::string PlaylistFileName; // the file's name without extension, "00001"
    std::string PlaylistPath;     // the file it was read from
    // Header addresses as read or as last written.
    std::uint32_t PlayListStartAddress = 0;
    std::uint32_t PlayListMarkStartAddress = 0;
    std::uint32_t ExtensionDataStartAddress = 0;
    E3dState Is3D = E3dState::tdUK;
    // Angles are written only when set: a structure loads the clips of the play items alone,
    // so a rewritten tree must not name angle clips it does not hold.
    bool isKeepAngles = false;
    TblkAppInfoPlayList blkAppInfoPlayList;
    TblkPlayList blkPlayList;
    TblkPlayListMarkCollection blkPlayListMarks;
    TPlayListExtensionData PlayListExtensionData;

    // 0, kPlayListMissing, kPlayListNotPlayList, kHdResultOverrun or
    // kPlayListForeignExtension (a usable playlist). A load is made once, on a fresh object;
    // what was read before a stop stays.
    std::uint16_t Load(const std::string& fileName);
    std::uint16_t Load(TStream& stream);
    std::uint16_t LoadFromBytes(std::span<const std::uint8_t> bytes);
    // 0, or kHdResultWriteFailed: the file cannot be written, or the model holds more than
    // the file's count and length fields can say (an existing file then stays as it was).
    std::uint16_t Save(const std::string& fileName);
    std::uint16_t Save(TStream& stream);
    // The file's bytes; the header addresses are those of this layout afterwards. Raises
    // std::length_error for a model the file's fields cannot hold.
    std::vector<std::uint8_t> ToBytes();

    // Copies the type indicators, every block, the extension, the name and the path (not
    // the 3D state, nor isKeepAngles).
    void AssignTo(THdPlayList& destination) const;

private:
    void TakeStereoscopicState();
    std::uint16_t ReadBlocks(THdRecordCursor& cursor);

    IHdClipStructure* FStructure; // borrowed: the structure owns its playlists
};

// The playlists of one disc structure.
class THDPlayListCollection {
public:
    explicit THDPlayListCollection(IHdClipStructure* structure = nullptr) : FStructure(structure) {}

    // Clip information files already visited while playlists were copied into a project.
    std::vector<std::string> CheckedCLPIList;

    void Clear() { FItems.clear(); }
    // A new empty playlist, starting with the structure's 3D state.
    THdPlayList& add();
    std::size_t Count() const { return FItems.size(); }
    THdPlayList& GetItem(std::size_t index) { return *CheckedItem(FItems, index); }
    THdPlayList& Last() { return *CheckedLast(FItems); }
    E3dState Is3D() const { return FStructure ? FStructure->Is3D() : E3dState::tdUK; }
    // The first playlist of exactly this name (letter case counts).
    THdPlayList* FindByPlaylistName(const std::string& value);
    void AssignTo(THDPlayListCollection& destination) const;

private:
    IHdClipStructure* FStructure; // borrowed
    std::vector<std::unique_ptr<THdPlayList>> FItems;
};

} // namespace pelvor
