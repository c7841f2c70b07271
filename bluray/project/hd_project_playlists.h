// The playlists of the HD project: one title each, an ordered list of play items with its
// playback settings and metadata, and three derived views rebuilt on request (stream
// overviews, the chapter overview) or cached (stripped duration, file size).
#pragma once

#include <cstdint>
#include <string>

#include "bluray/project/hd_project_overviews.h"
#include "bluray/project/hd_project_play_items.h"
#include "foundation/date_time.h"

namespace pelvor {

class THdVsController;

class TVscPlaylistMeta : public THDProjectPersistent {
public:
    std::uint8_t DayLightSavingTimeFlag = 0;
    std::uint8_t HalfHourFlag = 0;
    std::uint16_t MakerID = 0;
    std::uint16_t MakerModelCode = 0;
    std::uint8_t PlayListCharacterSet = 0;
    std::string PlaylistName;
    TDateTime RecordTimeAndDate = 0;
    std::uint16_t RefToMenuThumbnailIndex = 0;
    std::uint8_t TimeZoneSign = 0;
    std::uint8_t TimeZoneValue = 0;

    void AssignTo(THDProjectPersistent& destination) const override;
    std::string ToString() const override { return "TprjPlaylistMeta"; }
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

class TVscHdPlaylist : public THDProjectCollectionItem {
public:
    explicit TVscHdPlaylist(THDProjectOwnedCollection* collection);
    // Frees the menu actions aimed at this playlist and resets an intro or top menu that
    // names it.
    ~TVscHdPlaylist() override;

    std::uint32_t cpt = 0;
    std::uint8_t AudioMixFlag = 0;
    std::int32_t CategoryOrder = 0;
    std::uint32_t ChapterFrequency = 0;
    std::uint16_t FErrorStatus = 0;
    TGuid FGUID;
    bool Hidden = false;
    bool isChapterForEachPlayItem = false;
    bool isContinuousPlay = true;
    EV2PlaylistKindSet KindSet{EV2PlaylistKind::v2pkUK};
    std::uint8_t LosslessBypassFlag = 0;
    std::int32_t Order = -1;
    std::uint16_t PlaybackCount = 0;
    std::uint8_t PlaybackType = 0;
    std::string PlaylistPath;
    std::uint8_t RandomAccessFlag = 0;
    TVscHdPlayItemsCollection PlayItems{this};
    TVscPlaylistMeta PlaylistMeta;
    TVscSubPathCollection SubPaths{this};
    TVscUoMask UOMask;
    TVscVideoStreamsOverviewCollection VideoStreamsOverview{this};
    TVscAudioStreamsOverviewCollection AudioStreamsOverview{this};
    TVscPgStreamsOverviewCollection PgStreamsOverview{this};
    TVscChaptersOverviewCollection ChaptersOverview{this};

    std::string GUID() const { return GuidToString(FGUID); }
    void SetGUID(std::string value) { FGUID = ParseGuidText(value); }
    THdVsController* Project() const { return FProject; }
    std::int32_t RefCount() const { return FRefCount; }
    void AddRef() { ++FRefCount; }
    void RemoveReff() { --FRefCount; }

    // No play item: hdcsNo; some hdcsNo and some not: hdcsChilds; else all alike.
    EHDCheckState Enabled() const;
    void SetEnabled(EHDCheckState value);
    // A play item's state changed: the menus, intro and top menu follow.
    void updateEnabledState();
    void MarkSizeAndDurationChanged();
    // Empties the stream overviews: a stream they reference is going.
    void ForgetOverviews();

    std::string PlayListFileName() const;
    std::uint16_t RefToTitleID() const { return static_cast<std::uint16_t>(Index()); }
    std::string PlaylistName() const { return PlaylistMeta.PlaylistName; }
    void SetPlaylistName(std::string value) { PlaylistMeta.PlaylistName = std::move(value); }
    std::int64_t Duration() const;
    float DurationInSeconds() const;
    std::string strDuration() const;
    // Microseconds of the enabled play items, repeated ranges of a clip counted once.
    std::int64_t StrippedDuration() const;
    // Bytes of the enabled play items' clips, each clip once (letter case ignored).
    std::int64_t FileSize() const;
    std::string strFileSize() const;

    bool Is3D() const;
    bool hasDivergences() const;
    bool hasMenuItems() const;
    bool allHaveMenuItems() const;
    bool hasExternalIgStreams() const;
    bool hasExternalStreams() const;
    bool hasSecondaryAudioStreams() const;
    bool hasSecondaryVideoStreams() const;
    bool hasSecondaryStreams() const;
    bool areStreamsSupported() const;
    std::int32_t EnabledPlayItemsCount() const;
    bool hasStreamWithPidX(std::uint16_t pid) const;

    void ExcludeSet(EV2PlaylistKindSet RemoveKind);
    void IncludeSet(EV2PlaylistKindSet AddKind);
    std::string KindSetToText() const;

    std::uint16_t UpDateVideoStreamsCollection(bool byPid);
    std::uint16_t UpDateAudioStreamsCollection(bool byPid, bool selectedOnly, bool primaryOnly);
    std::uint16_t UpDateSubtitleStreamCollection(bool byPid, bool selectedOnly, bool primaryOnly);
    void UpdateChaptersOverview();

    std::string ToString() const override { return "Playlist \"" + PlaylistName() + "\""; }
    void AssignTo(THDProjectCollectionItem& destination) const override;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

private:
    template <typename Item> bool AnyPlayItem(Item test) const;
    void Propagate(EHDCheckState state);

    THdVsController* FProject;
    std::int32_t FRefCount = 0;
    mutable std::int64_t FFileSize = -1;
    mutable std::int64_t FStrippedDuration = 0;
    mutable bool FIsDurationChanged = true;
    mutable bool FIsSizeChanged = true;
};

class TVscHdPlaylistsCollection : public THDProjectCollectionOf<TVscHdPlaylist> {
public:
    using THDProjectCollectionOf<TVscHdPlaylist>::THDProjectCollectionOf;
    EV2DiscriminatorTypeResultSet KindSet;

    TVscHdPlaylist& AddPlayList(const std::string& vName, EHDCheckState vEnabled,
                                bool vIsChapterForEachPlayItem, std::uint32_t vChapterFrequency,
                                std::uint8_t vPlayBackType, std::uint16_t vPlaybackCount,
                                std::uint8_t vLosslessByPassFlag, std::uint16_t vRandomAccesFlag,
                                std::uint8_t vAudioMixFlag, std::uint8_t vDayLigthSavingTimeFlag,
                                std::uint8_t vHalfHourFlag, std::uint16_t vMakerID,
                                std::uint16_t vMakerModelCode, std::uint8_t vPlaylistCharacterSet,
                                const std::string& vPlayListName,
                                std::uint16_t vRefToMenuThumbNailIndex, std::uint8_t vTimeZoneSign,
                                std::uint8_t vTimeZoneValue);
    TVscHdPlaylist* FindByGUID(const std::string& iGUID) const;
    TVscHdPlaylist* GetItemByOrder(std::int32_t index) const;
    void SetItemByOrder(std::int32_t index, const TVscHdPlaylist& value);
    // Bytes of every clip of the enabled play items of the enabled playlists, each clip once
    // over all playlists (letter case ignored). Posts progress code 17 per playlist.
    std::int64_t FileSize() const;
    std::string strFileSize() const;
    std::string KindSetToText() const;
    // Frees the hdcsNo playlists, the hdcsNo play items of mixed ones and the unselected
    // streams of mixed play items.
    std::uint16_t Trim();

    std::string ToString() const override { return "Playlists"; }
    void AssignTo(THDProjectOwnedCollection& destination) const override;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

} // namespace pelvor
