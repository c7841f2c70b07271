// Clip files, play items, sub paths, chapters and the merged time ranges of the HD project.
//
// A play item plays a range of one clip and carries the clip's streams, its chapters, its
// further angles and its user-operation mask. The project keeps one clip file per distinct
// clip source with a reference count; a play item names its clip file by identifier, and the
// clip file's position gives the five-digit clip name of generated files.
// Times are 45 kHz ticks; play item durations are microseconds (ticks * 200 / 9).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "bluray/database/clip_information_file.h"
#include "bluray/project/hd_project_streams.h"

namespace pelvor {

class TVscHdPlaylist;
class THdVsController;

// A play item whose clip information has no presentation time range.
inline constexpr std::uint16_t kPlayItemNoStcSequence = 65;
// RemoveChapter on a play item without chapters.
inline constexpr std::uint16_t kPlayItemNoChapter = 50;

std::int64_t TicksToMicroseconds(std::uint32_t inTime, std::uint32_t outTime);

class TVscGUID : public THDProjectCollectionItem {
public:
    using THDProjectCollectionItem::THDProjectCollectionItem;
    TGuid FGUID;
    std::string GUID() const { return GuidToString(FGUID); }
    void SetGUID(std::string value) { FGUID = ParseGuidText(value); }
    void AssignTo(THDProjectCollectionItem& destination) const override;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

class TVscGUIDCollection : public THDProjectCollectionOf<TVscGUID> {
public:
    using THDProjectCollectionOf<TVscGUID>::THDProjectCollectionOf;
    TVscGUID& addInit(const TGuid& iGUID);
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

class TVscClipFile : public THDProjectCollectionItem {
public:
    explicit TVscClipFile(THDProjectOwnedCollection* collection);

    std::int64_t FileSize = 0;
    TGuid FGUID;
    TVscGUIDCollection LinkedPlayItems{this};
    std::string OriginalStructurePath;
    std::int32_t RefCount = 0;
    std::string SourceLocationPath; // the clip information file in the source
    EMovieType sourceType = EMovieType::m2tsClipInf;

    std::string GUID() const { return GuidToString(FGUID); }
    void SetGUID(std::string value) { FGUID = ParseGuidText(value); }
    // "%.5d" of the position: the clip's name in generated files.
    std::string FileName() const;
    void AssignTo(THDProjectCollectionItem& destination) const override;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

class TVscClipFilesCollection : public THDProjectCollectionOf<TVscClipFile> {
public:
    using THDProjectCollectionOf<TVscClipFile>::THDProjectCollectionOf;
    // The clip file of this source (exact comparison) with one more reference, or a new one.
    TVscClipFile& addInit(const std::string& iSrcPath, const std::string& iOriStrPath,
                          EMovieType iSrcType, std::int64_t iFileSize, const TGuid& iGUID);
    TVscClipFile* FindByGUID(const TGuid& guid) const;
    // Drops one reference of the clip file `guid` names and frees it at none.
    void Release(const TGuid& guid);
    // Empties `destination` and gives it one clip information file per clip file, for the
    // generator to load under the clip files' names.
    using THDProjectOwnedCollection::AssignTo;
    void AssignTo(THDClipInfCollection& destination) const;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

class TVscPlayItemBase : public THDProjectCollectionItem {
public:
    explicit TVscPlayItemBase(THDProjectOwnedCollection* collection, TVscHdPlaylist* playlist);
    // Releases the clip reference the item took.
    ~TVscPlayItemBase() override;

    TGuid FClipGUID;
    std::uint8_t ConnectionCondition = 0;
    std::int64_t FileSize = 0;
    TGuid FGUID;
    std::uint32_t inTime = 0;
    bool Is3D = false;
    std::string OriginalStructurePath;
    std::uint32_t outTime = 0;
    std::string SourceLocationPath;
    EMovieType sourceType = EMovieType::m2tsClipInf;

    std::string GUID() const { return GuidToString(FGUID); }
    void SetGUID(std::string value) { FGUID = ParseGuidText(value); }
    std::string ClipGUID() const { return GuidToString(FClipGUID); }
    void SetClipGUID(std::string value) { FClipGUID = ParseGuidText(value); }
    TVscHdPlaylist* Playlist() const { return FPlaylist; }
    THdVsController* Project() const;
    // The name of the clip file ClipGUID names; empty when there is none.
    std::string FileName() const;
    // Registers the clip with the project and takes its identifier.
    void SetStaticData(const std::string& iSrcPath, const std::string& iOriStrPath,
                       EMovieType iSrcType, std::int64_t iFileSize);

    static const PropertyTable& Table();

protected:
    std::string FPlayItemName;
    bool FHoldsClipReference = false; // SetStaticData registered the clip

private:
    TVscHdPlaylist* FPlaylist;
};

class TVscChapter;

class TVscChaptersCollection : public THDProjectCollectionOf<TVscChapter> {
public:
    using THDProjectCollectionOf<TVscChapter>::THDProjectCollectionOf;
    // Placed after the last chapter with a smaller stamp (before equal ones).
    TVscChapter& AddChapter(std::uint16_t vRefToPlayItem, std::int64_t vMarkTimeStamp,
                            std::int64_t vDuration, std::uint8_t vMarkType,
                            std::uint16_t vEntryESPID);
    std::string ToString() const override { return "Chapters in " + OwnerText(); }
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

// The chapters of a playlist on its own time line.
class TVscChaptersOverviewCollection : public TVscChaptersCollection {
public:
    using TVscChaptersCollection::TVscChaptersCollection;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

class TVscChapter : public THDProjectCollectionItem {
public:
    using THDProjectCollectionItem::THDProjectCollectionItem;
    std::int64_t Duration = 0; // 45 kHz ticks
    std::uint16_t EntryESPID = 0;
    bool isChapterForPlayItem = false;
    std::int64_t MarkTimeStamp = 0; // 45 kHz ticks on the clip's time line
    std::uint8_t MarkType = 0;

    // Seconds from the owning play item's start, or on the owning playlist's time line; -1
    // for any other owner.
    float MarkTimeInSeconds() const;
    std::string MarkAsStrTime() const;
    // The position of the object owning the chapter's collection.
    std::uint16_t RefToPlayItemId() const;
    std::string ToString() const override;
    void AssignTo(THDProjectCollectionItem& destination) const override;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

class TVscHdPlayItem : public TVscPlayItemBase {
public:
    explicit TVscHdPlayItem(THDProjectOwnedCollection* collection);
    ~TVscHdPlayItem() override;

    // In the order every walk over all streams uses.
    TVscVideoStreamsCollection PrimaryVideoStreams{this};
    TVscAudioStreamsCollection PrimaryAudioStreams{this};
    TVscVideoStreamsCollection SecondaryVideoStreams{this};
    TVscAudioStreamsCollection SecondaryAudioStreams{this};
    TVscPgStreamsCollection PGStreams{this};
    TVscIgStreamsCollection IGStreams{this};
    TVscPgStreamsCollection PiPStreams{this};
    TVscAngleCollection Angles{this};
    TVscChaptersCollection Chapters{this};
    TVscUoMask UOMask;
    std::uint8_t clipStreamType = 0;
    std::int64_t Duration = 0; // microseconds
    float DurationInSeconds = 0;
    std::uint16_t FErrorStatus = 0; // load status
    bool isDivergence = false;
    std::uint8_t stillMode = 0;
    std::uint16_t StillTime = 0;
    std::string strDuration;
    std::uint32_t TSRecordingRate = 0;

    std::string PlayItemName() const;
    void SetPlayItemName(std::string value) { FPlayItemName = std::move(value); }
    // Recomputed from the streams after any of them changed.
    EHDCheckState Enabled() const;
    void SetEnabled(EHDCheckState value);
    // A stream's state changed: recompute lazily, refresh the caches and the playlist.
    void updateEnabledState();
    // A stream was added: the cached state is stale.
    void StreamsChanged() { FIsCheckStateChanged = true; }
    // A stream is being freed: the state is stale and the playlist's overviews may
    // reference it.
    void StreamFreed();

    // Takes times, clip, rate, stream type and one stream per program stream of the clip.
    void FillFromClipInformation(THdClipInformationFile& clip);
    // Sets in and out times and the durations that follow from them (0 when out < in).
    void SetTimes(std::uint32_t in, std::uint32_t out);
    // Only the best picture stays primary: the others become secondary video streams.
    void MoveLowerQualityVideoToSecondary();

    bool hasStreamWithPidX(std::uint16_t pid) const;
    void AddMissingStreamsFromPlayItem(const TVscHdPlayItem& srcPlayItem,
                                       bool IsAddExternalStreams);
    void SortStreams();
    bool areStreamsSupported() const;
    bool hasExternalStreams() const;
    std::int32_t streamCount() const;
    std::int32_t EnabledStreamsCount() const;
    std::string strFileSize() const;
    std::uint16_t RemoveChapter(std::int64_t t);
    // Orders the chapters by stamp and drops one that repeats the stamp before it.
    std::uint16_t SortAndTrimChapters();
    // The seven stream collections in walk order.
    std::array<TVscStreamsCollectionBase*, 7> StreamCollections();
    std::array<const TVscStreamsCollectionBase*, 7> StreamCollections() const;

    std::string ToString() const override;
    void AssignTo(THDProjectCollectionItem& destination) const override;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

private:
    void MarkSizesChanged() const;

    mutable EHDCheckState FEnabled = EHDCheckState::hdcsUnknown;
    mutable bool FIsCheckStateChanged = true;
};

class TVscHdPlayItemsCollection : public THDProjectCollectionOf<TVscHdPlayItem> {
public:
    using THDProjectCollectionOf<TVscHdPlayItem>::THDProjectCollectionOf;
    // A play item from a clip information file. A clip that does not load, or has no time
    // range, gives an item with a non-zero FErrorStatus and no times or streams.
    TVscHdPlayItem& AddPlayItem(const std::string& vSourceLocationPath, std::uint32_t vInTime,
                                std::uint32_t vOutTime, std::uint8_t vConnectionCondition,
                                std::uint8_t vStillMode, std::uint16_t vStillTime);
    // A copy of iPlayItem with a new identifier.
    TVscHdPlayItem& AddPlayItem(const TVscHdPlayItem& iPlayItem);
    std::string ToString() const override { return "Playitems in " + OwnerText(); }
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

class TVscSubPlayItem : public TVscPlayItemBase {
public:
    explicit TVscSubPlayItem(THDProjectOwnedCollection* collection);
    std::string ClipCodecIdentifier;
    void AssignTo(THDProjectCollectionItem& destination) const override;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

class TVscSubPlayItemCollection : public THDProjectCollectionOf<TVscSubPlayItem> {
public:
    using THDProjectCollectionOf<TVscSubPlayItem>::THDProjectCollectionOf;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

class TVscSubPath : public THDProjectCollectionItem {
public:
    using THDProjectCollectionItem::THDProjectCollectionItem;
    std::uint8_t SubPathType = 0;
    TVscSubPlayItemCollection SubPlayItems{this};
    void AssignTo(THDProjectCollectionItem& destination) const override;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

class TVscSubPathCollection : public THDProjectCollectionOf<TVscSubPath> {
public:
    using THDProjectCollectionOf<TVscSubPath>::THDProjectCollectionOf;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

// One merged time range of a clip, while a playlist's stripped duration is measured.
class TVscMicroPlayItem : public THDProjectCollectionItem {
public:
    using THDProjectCollectionItem::THDProjectCollectionItem;
    std::int64_t Duration = 0;
    std::uint32_t inTime = 0;
    std::uint32_t outTime = 0;
    std::string SourceLocationPath;
    bool Inside(const TVscMicroPlayItem& other) const;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

class TVscMicroPlayItemsCollection : public THDProjectCollectionOf<TVscMicroPlayItem> {
public:
    using THDProjectCollectionOf<TVscMicroPlayItem>::THDProjectCollectionOf;
    // Merges the item into the latest range of the same clip that it overlaps or touches,
    // else appends a range of its own.
    TVscMicroPlayItem& Add(const TVscHdPlayItem& iPlItem);
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

} // namespace pelvor
