/*
 * Playlists of the HD project: their enabled state, size and duration, the stream and chapter
 * overviews drawn from their play items, and the collection that creates, finds, copies and trims
 * them. State starts at the play items: a playlist derives its own from theirs and passes changes
 * on to the menu actions, intro and top menu whose FgotoGUID matches its identifier. Size and
 * stripped duration are cached behind changed flags, so whoever alters play items or their state
 * must call MarkSizeAndDurationChanged before the next read. The overviews do not follow changes
 * by themselves and are rebuilt when an update method is called.
 */
#include "bluray/project/hd_project_playlists.h"

#include <set>

#include "bluray/database/hd_texts.h"
#include "bluray/database/kind_texts.h"
#include "bluray/project/hd_project_controller.h"
#include "foundation/format.h"
#include "foundation/path_names.h"
#include "foundation/published_props_compare.h"
#include "foundation/unicode_text.h"

namespace pelvor {
namespace {

// Sums the sizes of the play items that are not hdcsNo, each clip path once over `counted`
// (letter case ignored).
std::int64_t SumClipSizes(const TVscHdPlaylist& playlist, std::set<std::string>& counted) {
    // `counted` belongs to the caller and is only added to. A fresh set gives one playlist's size,
    // while a set kept over several playlists counts a clip they share only once.
    std::int64_t size = 0;
    for (std::size_t i = 0; i < playlist.PlayItems.Count(); ++i) {
        const TVscHdPlayItem& item = playlist.PlayItems.Items(i);
        if (item.Enabled() == EHDCheckState::hdcsNo) continue;
        // insert reports true only for a path not seen before. Two items on "A.m2ts" and "a.m2ts"
        // of 10 bytes each, plus one on "B.m2ts" of 5, give 15 rather than 25.
        if (counted.insert(Utf8UpperCase(item.SourceLocationPath)).second) size += item.FileSize;
    }
    return size;
}

// Appends an entry for `stream`, then merges it into the first earlier entry with the same
// PID (when matching by PID) or with equal published properties.
template <typename Collection>
void AddToOverview(Collection& overview, bool byPid, TVscStreamBase& stream, EStnType stnType,
                   const TVscHdPlayItem& item) {
    // The entry is added first because the comparison below needs a complete object of the
    // collection's own item type. If an earlier entry matches, this one is freed again.
    auto& entry = overview.Add();
    stream.AssignTo(entry);
    entry.ClipOwner = FileNamePart(item.SourceLocationPath);
    // The entry records the address of the live stream beside its copied properties, so an
    // overview must not be used once a stream it lists has been freed.
    entry.Streams.AddStream(&stream);
    entry.StnType = stnType;
    // The bound i + 1 < Count leaves out the last entry, which is the one just added and would
    // otherwise match itself.
    for (std::size_t i = 0; i + 1 < overview.Count(); ++i) {
        auto& earlier = overview.Items(i);
        // With byPid an equal PID is enough, even if codec or language differ. If the PIDs differ,
        // or byPid is off, the published properties decide.
        if (!(byPid && earlier.PID == entry.PID) && !SamePublishedProps(&earlier, &entry)) continue;
        // The owner text has to be taken before Free destroys the entry. One stream found in three
        // clips ends as a single entry with ClipOwner "a, b, c" and three linked streams, while
        // its other properties and StnType stay those of the first.
        earlier.ClipOwner += ", " + entry.ClipOwner;
        earlier.Streams.AddStream(&stream);
        entry.Free();
        return;
    }
}

// Streams is a template parameter of its own because the source collections differ in type from
// the overview. `streams` is not const, since the overview keeps pointers to its items.
template <typename Collection, typename Streams>
void AddStreamsToOverview(Collection& overview, bool byPid, Streams& streams, EStnType stnType,
                          const TVscHdPlayItem& item) {
    for (std::size_t i = 0; i < streams.Count(); ++i)
        AddToOverview(overview, byPid, streams.Items(i), stnType, item);
}

} // namespace

// Copies field by field only when ExactlyA accepts the destination, and otherwise leaves the call
// to the base class. The fields are the same ten that Table lists, so a new one has to be added in
// both places.
void TVscPlaylistMeta::AssignTo(THDProjectPersistent& destination) const {
    auto* meta = ExactlyA<TVscPlaylistMeta>(destination);
    if (!meta) return THDProjectPersistent::AssignTo(destination);
    meta->DayLightSavingTimeFlag = DayLightSavingTimeFlag;
    meta->HalfHourFlag = HalfHourFlag;
    meta->MakerID = MakerID;
    meta->MakerModelCode = MakerModelCode;
    meta->PlayListCharacterSet = PlayListCharacterSet;
    meta->PlaylistName = PlaylistName;
    meta->RecordTimeAndDate = RecordTimeAndDate;
    meta->RefToMenuThumbnailIndex = RefToMenuThumbnailIndex;
    meta->TimeZoneSign = TimeZoneSign;
    meta->TimeZoneValue = TimeZoneValue;
}

const PropertyTable& TVscPlaylistMeta::Table() {
    using M = TVscPlaylistMeta;
    // A function-local static is built on the first call and shared by later ones, so the returned
    // reference stays valid until the program ends.
    static const PropertyTable table(
        "TVscPlaylistMeta",
        {Prop("DayLightSavingTimeFlag", &M::DayLightSavingTimeFlag),
         Prop("HalfHourFlag", &M::HalfHourFlag), Prop("MakerID", &M::MakerID),
         Prop("MakerModelCode", &M::MakerModelCode),
         Prop("PlayListCharacterSet", &M::PlayListCharacterSet),
         Prop("PlaylistName", &M::PlaylistName), Prop("RecordTimeAndDate", &M::RecordTimeAndDate),
         Prop("RefToMenuThumbnailIndex", &M::RefToMenuThumbnailIndex),
         Prop("TimeZoneSign", &M::TimeZoneSign), Prop("TimeZoneValue", &M::TimeZoneValue)});
    return table;
}

// FProject stays null when the collection's owner is not a THdVsController, so each use of it in
// the playlist is guarded. A new playlist makes the project's size stale.
TVscHdPlaylist::TVscHdPlaylist(THDProjectOwnedCollection* collection)
    : THDProjectCollectionItem(collection), FGUID(NewGuid()),
      FProject(dynamic_cast<THdVsController*>(CollectionOwner())) {
    if (FProject) FProject->FIsSizeChanged = true;
}

// Removes what points at the playlist before its contents go: menu actions that jump to it are
// deleted, and an intro or top menu naming it is reset. Without this they would keep the
// identifier of a playlist that no longer exists.
TVscHdPlaylist::~TVscHdPlaylist() {
    if (FProject) {
        TVscHdMenusCollection& menus = FProject->Menus();
        for (std::size_t m = 0; m < menus.Count(); ++m) {
            TVscHdActionCollection& actions = menus.Items(m).Actions;
            // Runs from the back because Delete moves later actions down. Going forward would skip
            // the action after each deleted one.
            for (std::size_t a = actions.Count(); a-- > 0;)
                if (actions.Items(a).FgotoGUID == FGUID) actions.Delete(a);
        }
        if (FProject->Intro().FgotoGUID == FGUID) FProject->ResetIntro();
        if (FProject->TopMenu().FgotoGUID == FGUID) FProject->ResetTopMenu();
    }
    // The contents are cleared here instead of being left to member destruction, because play
    // items and streams reach back to their playlist and project while they are freed. At this
    // point the playlist is still whole.
    SubPaths.Clear();
    PlayItems.Clear();
    ForgetOverviews();
    ChaptersOverview.Clear();
    // Set again at the end, so that a project size worked out while the contents were being freed
    // is not kept.
    if (FProject) FProject->FIsSizeChanged = true;
}

// Worked out from the play items on each call and not stored. With three items, three hdcsNo give
// hdcsNo, one or two give hdcsChilds and none gives hdcsYes. An item that is itself hdcsChilds
// does not count as hdcsNo, so a playlist of only such items is hdcsYes.
EHDCheckState TVscHdPlaylist::Enabled() const {
    if (PlayItems.Empty()) return EHDCheckState::hdcsNo;
    std::size_t no = 0;
    for (std::size_t i = 0; i < PlayItems.Count(); ++i)
        if (PlayItems.Items(i).Enabled() == EHDCheckState::hdcsNo) ++no;
    if (no == PlayItems.Count()) return EHDCheckState::hdcsNo;
    return no == 0 ? EHDCheckState::hdcsYes : EHDCheckState::hdcsChilds;
}

void TVscHdPlaylist::SetEnabled(EHDCheckState value) {
    // hdcsChilds describes a mixture and cannot be applied to single items, so it leaves them as
    // they are and only goes on to the menu entries.
    if (value != EHDCheckState::hdcsChilds)
        for (std::size_t i = 0; i < PlayItems.Count(); ++i)
            PlayItems.Items(i).SetEnabled(value);
    // An empty playlist passes nothing on, whatever the value, since Enabled reports hdcsNo for it
    // in any case.
    if (!PlayItems.Empty()) Propagate(value);
}

void TVscHdPlaylist::updateEnabledState() {
    Propagate(Enabled());
}

// The actions, intro and top menu that name this playlist take its state.
void TVscHdPlaylist::Propagate(EHDCheckState state) {
    if (!FProject) return;
    // Menu entries know no partial state: hdcsChilds becomes hdcsYes because something in the
    // playlist can still be played, and hdcsUnknown becomes hdcsNo.
    const EHDCheckState target =
        state == EHDCheckState::hdcsNo || state == EHDCheckState::hdcsUnknown
            ? EHDCheckState::hdcsNo
            : EHDCheckState::hdcsYes;
    TVscHdMenusCollection& menus = FProject->Menus();
    for (std::size_t m = 0; m < menus.Count(); ++m) {
        TVscHdActionCollection& actions = menus.Items(m).Actions;
        for (std::size_t a = 0; a < actions.Count(); ++a)
            if (actions.Items(a).FgotoGUID == FGUID) actions.Items(a).SetStoredState(target);
    }
    // Both entries are cast to their common base because a braced list in a range-for needs a
    // single element type.
    for (TVscHdTopMenu_Intro* entry : {static_cast<TVscHdTopMenu_Intro*>(&FProject->Intro()),
                                       static_cast<TVscHdTopMenu_Intro*>(&FProject->TopMenu())})
        if (entry->FgotoGUID == FGUID) entry->SetStoredState(target);
}

// Both of the playlist's caches and the project's size flag are marked together, since a play item
// that changes state alters all of these totals.
void TVscHdPlaylist::MarkSizeAndDurationChanged() {
    FIsSizeChanged = true;
    FIsDurationChanged = true;
    if (FProject) FProject->FIsSizeChanged = true;
}

// Drops only the overviews that hold stream pointers. ChaptersOverview consists of copies and may
// outlive the play items it came from.
void TVscHdPlaylist::ForgetOverviews() {
    VideoStreamsOverview.Clear();
    AudioStreamsOverview.Clear();
    PgStreamsOverview.Clear();
}

// The name follows the position in the collection, padded to five digits: position 12 gives
// "00012". It changes when an earlier playlist is removed, so lasting references should use the
// GUID.
std::string TVscHdPlaylist::PlayListFileName() const {
    return SafeFormat("%.5d", Index());
}

// The plain sum over the play items in microseconds, including those that are hdcsNo and ranges
// that are played more than once. StrippedDuration leaves both out.
std::int64_t TVscHdPlaylist::Duration() const {
    std::int64_t total = 0;
    for (std::size_t i = 0; i < PlayItems.Count(); ++i)
        total += PlayItems.Items(i).Duration;
    return total;
}

float TVscHdPlaylist::DurationInSeconds() const {
    return static_cast<float>(Duration()) / 1000000.0f;
}

// Shows the stripped duration, so the text can be shorter than what DurationInSeconds returns.
std::string TVscHdPlaylist::strDuration() const {
    return HdDurationToString(static_cast<float>(StrippedDuration()) / 1000000.0f);
}

// Measures how much distinct clip time the enabled items cover. Items on one clip from 0 to
// 4,500,000 and from 2,250,000 to 6,750,000 ticks merge into one range of 6,750,000 ticks, which
// is 150 seconds, whereas Duration adds up 200.
std::int64_t TVscHdPlaylist::StrippedDuration() const {
    if (!FIsDurationChanged) return FStrippedDuration;
    // A temporary collection without an owner: the ranges serve this sum alone and never become
    // part of the project.
    TVscMicroPlayItemsCollection ranges(nullptr);
    for (std::size_t i = 0; i < PlayItems.Count(); ++i)
        if (PlayItems.Items(i).Enabled() != EHDCheckState::hdcsNo) ranges.Add(PlayItems.Items(i));
    FStrippedDuration = 0;
    for (std::size_t i = 0; i < ranges.Count(); ++i)
        FStrippedDuration += ranges.Items(i).Duration;
    FIsDurationChanged = false;
    return FStrippedDuration;
}

std::int64_t TVscHdPlaylist::FileSize() const {
    if (!FIsSizeChanged) return FFileSize;
    // Returns 0 without storing it and leaves the flag set, so the size is measured afresh once a
    // play item is enabled.
    if (Enabled() == EHDCheckState::hdcsNo) return 0;
    std::set<std::string> counted;
    FFileSize = SumClipSizes(*this, counted);
    FIsSizeChanged = false;
    return FFileSize;
}

std::string TVscHdPlaylist::strFileSize() const {
    return HdSizeToString(FileSize());
}

// Stops at the first play item that passes and is false for an empty playlist. The "all" queries
// below negate both the test and the result, so they are true for an empty playlist.
template <typename Item> bool TVscHdPlaylist::AnyPlayItem(Item test) const {
    for (std::size_t i = 0; i < PlayItems.Count(); ++i)
        if (test(PlayItems.Items(i))) return true;
    return false;
}

bool TVscHdPlaylist::Is3D() const {
    return AnyPlayItem([](const TVscHdPlayItem& i) { return i.Is3D; });
}
bool TVscHdPlaylist::hasDivergences() const {
    return AnyPlayItem([](const TVscHdPlayItem& i) { return i.isDivergence; });
}
bool TVscHdPlaylist::hasMenuItems() const {
    return AnyPlayItem([](const TVscHdPlayItem& i) { return !i.IGStreams.Empty(); });
}
bool TVscHdPlaylist::allHaveMenuItems() const {
    return !AnyPlayItem([](const TVscHdPlayItem& i) { return i.IGStreams.Empty(); });
}
bool TVscHdPlaylist::hasExternalIgStreams() const {
    return AnyPlayItem([](const TVscHdPlayItem& i) {
        for (std::size_t s = 0; s < i.IGStreams.Count(); ++s)
            if (i.IGStreams.Items(s).IsExternal) return true;
        return false;
    });
}
bool TVscHdPlaylist::hasExternalStreams() const {
    return AnyPlayItem([](const TVscHdPlayItem& i) { return i.hasExternalStreams(); });
}
bool TVscHdPlaylist::hasSecondaryAudioStreams() const {
    return AnyPlayItem([](const TVscHdPlayItem& i) { return !i.SecondaryAudioStreams.Empty(); });
}
bool TVscHdPlaylist::hasSecondaryVideoStreams() const {
    return AnyPlayItem([](const TVscHdPlayItem& i) { return !i.SecondaryVideoStreams.Empty(); });
}
bool TVscHdPlaylist::hasSecondaryStreams() const {
    return hasSecondaryAudioStreams() || hasSecondaryVideoStreams();
}
bool TVscHdPlaylist::areStreamsSupported() const {
    return !AnyPlayItem([](const TVscHdPlayItem& i) { return !i.areStreamsSupported(); });
}
bool TVscHdPlaylist::hasStreamWithPidX(std::uint16_t pid) const {
    return AnyPlayItem([pid](const TVscHdPlayItem& i) { return i.hasStreamWithPidX(pid); });
}

std::int32_t TVscHdPlaylist::EnabledPlayItemsCount() const {
    std::int32_t count = 0;
    for (std::size_t i = 0; i < PlayItems.Count(); ++i)
        if (PlayItems.Items(i).Enabled() != EHDCheckState::hdcsNo) ++count;
    return count;
}

// Clears the bits of RemoveKind and keeps the rest: 0110 without 0010 leaves 0100. Kinds that are
// not in the set have no effect.
void TVscHdPlaylist::ExcludeSet(EV2PlaylistKindSet RemoveKind) {
    KindSet = EV2PlaylistKindSet::FromMask(KindSet.Mask() & ~RemoveKind.Mask());
}

void TVscHdPlaylist::IncludeSet(EV2PlaylistKindSet AddKind) {
    KindSet = EV2PlaylistKindSet::FromMask(KindSet.Mask() | AddKind.Mask());
}

std::string TVscHdPlaylist::KindSetToText() const {
    return PlaylistKindToString(KindSet);
}

// Rebuilds the list from all play items, whatever their state. Primary streams go in before
// secondary ones, so when both share a PID within an item and byPid is set, the merged entry is
// marked primary.
std::uint16_t TVscHdPlaylist::UpDateVideoStreamsCollection(bool byPid) {
    VideoStreamsOverview.Clear();
    for (std::size_t i = 0; i < PlayItems.Count(); ++i) {
        TVscHdPlayItem& item = PlayItems.Items(i);
        AddStreamsToOverview(VideoStreamsOverview, byPid, item.PrimaryVideoStreams,
                             EStnType::stPrimaryVideo, item);
        AddStreamsToOverview(VideoStreamsOverview, byPid, item.SecondaryVideoStreams,
                             EStnType::stSecondaryVideo, item);
    }
    return 0;
}

std::uint16_t TVscHdPlaylist::UpDateAudioStreamsCollection(bool byPid, bool selectedOnly,
                                                           bool primaryOnly) {
    AudioStreamsOverview.Clear();
    for (std::size_t i = 0; i < PlayItems.Count(); ++i) {
        TVscHdPlayItem& item = PlayItems.Items(i);
        // selectedOnly looks at the Selected flag of the play item, not at its enabled state or at
        // that of its streams.
        if (selectedOnly && !item.Selected) continue;
        AddStreamsToOverview(AudioStreamsOverview, byPid, item.PrimaryAudioStreams,
                             EStnType::stPrimaryAudio, item);
        if (!primaryOnly)
            AddStreamsToOverview(AudioStreamsOverview, byPid, item.SecondaryAudioStreams,
                                 EStnType::stSecondaryAudio, item);
    }
    return 0;
}

std::uint16_t TVscHdPlaylist::UpDateSubtitleStreamCollection(bool byPid, bool selectedOnly,
                                                             bool primaryOnly) {
    PgStreamsOverview.Clear();
    for (std::size_t i = 0; i < PlayItems.Count(); ++i) {
        TVscHdPlayItem& item = PlayItems.Items(i);
        if (selectedOnly && !item.Selected) continue;
        AddStreamsToOverview(PgStreamsOverview, byPid, item.PGStreams,
                             EStnType::stPresentationGraphics, item);
        if (!primaryOnly)
            AddStreamsToOverview(PgStreamsOverview, byPid, item.PiPStreams, EStnType::stPiP, item);
    }
    return 0;
}

// Chapter stamps move onto the playlist's own time line, which starts at 0.
void TVscHdPlaylist::UpdateChaptersOverview() {
    ChaptersOverview.Clear();
    std::int64_t offset = 0;
    for (std::size_t i = 0; i < PlayItems.Count(); ++i) {
        const TVscHdPlayItem& item = PlayItems.Items(i);
        // delta may be negative, hence the signed 64-bit arithmetic. An item from 90000 to 540000
        // gets delta -90000, so a chapter at 135000 lands on 45000 and the next item starts at
        // 450000.
        const std::int64_t delta = offset - static_cast<std::int64_t>(item.inTime);
        for (std::size_t c = 0; c < item.Chapters.Count(); ++c) {
            TVscChapter& copy = ChaptersOverview.Add();
            copy.Assign(item.Chapters.Items(c));
            // The shift must come after Assign, which brings in the stamp on the clip's own time
            // line.
            copy.MarkTimeStamp += delta;
        }
        // outTime + delta equals the old offset plus the item's length. If the second item runs
        // from 45000, its delta is 405000 and a chapter at its start lands on 450000, right where
        // the first item ended.
        offset = static_cast<std::int64_t>(item.outTime) + delta;
    }
}

// The identifier is copied too, so source and copy answer to the same GUID, and menu entries that
// name one also match the other until one is given a new identifier. The stream overviews and
// cached totals are not copied.
void TVscHdPlaylist::AssignTo(THDProjectCollectionItem& destination) const {
    auto* playlist = ExactlyA<TVscHdPlaylist>(destination);
    if (!playlist) return THDProjectCollectionItem::AssignTo(destination);
    playlist->ChapterFrequency = ChapterFrequency;
    playlist->ChaptersOverview.Assign(ChaptersOverview);
    playlist->Expanded = Expanded;
    playlist->Focused = Focused;
    playlist->KindSet = KindSet;
    playlist->FGUID = FGUID;
    playlist->Hidden = Hidden;
    playlist->isContinuousPlay = isContinuousPlay;
    playlist->Order = Order;
    playlist->PlayItems.Assign(PlayItems);
    playlist->PlaylistPath = PlaylistPath;
    playlist->Selected = Selected;
    playlist->AudioMixFlag = AudioMixFlag;
    playlist->isChapterForEachPlayItem = isChapterForEachPlayItem;
    playlist->LosslessBypassFlag = LosslessBypassFlag;
    playlist->PlaybackCount = PlaybackCount;
    playlist->PlaybackType = PlaybackType;
    playlist->SubPaths.Assign(SubPaths);
    playlist->PlaylistMeta.Assign(PlaylistMeta);
    playlist->RandomAccessFlag = RandomAccessFlag;
    playlist->UOMask.Assign(UOMask);
}

const PropertyTable& TVscHdPlaylist::Table() {
    using P = TVscHdPlaylist;
    // Enabled and GUID go through their getter and setter, so writing them runs the same code as a
    // direct call. Durations, sizes and overviews are not listed because they are derived from the
    // play items.
    static const PropertyTable table(
        "TVscHdPlaylist", {Prop("AudioMixFlag", &P::AudioMixFlag),
                           Prop("CategoryOrder", &P::CategoryOrder),
                           Prop("ChapterFrequency", &P::ChapterFrequency),
                           Prop("Enabled", &P::Enabled, &P::SetEnabled),
                           ExpandedProp<P>(),
                           FocusedProp<P>(),
                           Prop("GUID", &P::GUID, &P::SetGUID),
                           Prop("Hidden", &P::Hidden),
                           Prop("isChapterForEachPlayItem", &P::isChapterForEachPlayItem),
                           Prop("isContinuousPlay", &P::isContinuousPlay),
                           Prop("KindSet", &P::KindSet),
                           Prop("LosslessBypassFlag", &P::LosslessBypassFlag),
                           Prop("Order", &P::Order),
                           Prop("PlaybackCount", &P::PlaybackCount),
                           Prop("PlaybackType", &P::PlaybackType),
                           Prop("PlayItems", &P::PlayItems),
                           Prop("PlaylistMeta", &P::PlaylistMeta),
                           Prop("PlaylistPath", &P::PlaylistPath),
                           Prop("RandomAccessFlag", &P::RandomAccessFlag),
                           SelectedProp<P>(),
                           Prop("SubPaths", &P::SubPaths),
                           Prop("UOMask", &P::UOMask)});
    return table;
}

TVscHdPlaylist& TVscHdPlaylistsCollection::AddPlayList(
    const std::string& vName, EHDCheckState vEnabled, bool vIsChapterForEachPlayItem,
    std::uint32_t vChapterFrequency, std::uint8_t vPlayBackType, std::uint16_t vPlaybackCount,
    std::uint8_t vLosslessByPassFlag, std::uint16_t vRandomAccesFlag, std::uint8_t vAudioMixFlag,
    std::uint8_t vDayLigthSavingTimeFlag, std::uint8_t vHalfHourFlag, std::uint16_t vMakerID,
    std::uint16_t vMakerModelCode, std::uint8_t vPlaylistCharacterSet, const std::string&,
    std::uint16_t vRefToMenuThumbNailIndex, std::uint8_t vTimeZoneSign,
    std::uint8_t vTimeZoneValue) {
    TVscHdPlaylist& playlist = Add();
    playlist.AudioMixFlag = vAudioMixFlag;
    playlist.ChapterFrequency = vChapterFrequency;
    playlist.SetEnabled(vEnabled);
    playlist.isChapterForEachPlayItem = vIsChapterForEachPlayItem;
    playlist.LosslessBypassFlag = vLosslessByPassFlag;
    playlist.PlaybackCount = vPlaybackCount;
    playlist.PlaybackType = vPlayBackType;
    // Count already includes the playlist just added, so an unnamed first playlist becomes
    // "Playlist 1".
    playlist.SetPlaylistName(vName.empty() ? "Playlist " + std::to_string(Count()) : vName);
    playlist.RandomAccessFlag = static_cast<std::uint8_t>(vRandomAccesFlag);
    TVscPlaylistMeta& meta = playlist.PlaylistMeta;
    meta.DayLightSavingTimeFlag = vDayLigthSavingTimeFlag;
    meta.HalfHourFlag = vHalfHourFlag;
    meta.MakerID = vMakerID;
    meta.MakerModelCode = vMakerModelCode;
    meta.PlayListCharacterSet = vPlaylistCharacterSet;
    meta.RecordTimeAndDate = Now();
    meta.RefToMenuThumbnailIndex = vRefToMenuThumbNailIndex;
    meta.TimeZoneSign = vTimeZoneSign;
    meta.TimeZoneValue = vTimeZoneValue;
    playlist.FGUID = NewGuid();
    return playlist;
}

// Compares the text as it stands, so iGUID must be spelled exactly as GUID() writes it. Gives null
// when nothing matches.
TVscHdPlaylist* TVscHdPlaylistsCollection::FindByGUID(const std::string& iGUID) const {
    for (std::size_t i = 0; i < Count(); ++i)
        if (Items(i).GUID() == iGUID) return &Items(i);
    return nullptr;
}

// Looks for the Order value, which is independent of the position in the collection. If several
// playlists share it, the first one wins.
TVscHdPlaylist* TVscHdPlaylistsCollection::GetItemByOrder(std::int32_t index) const {
    for (std::size_t i = 0; i < Count(); ++i)
        if (Items(i).Order == index) return &Items(i);
    return nullptr;
}

// Does nothing when no playlist has this order. Order is among the copied fields, so the playlist
// afterwards carries the Order of `value`.
void TVscHdPlaylistsCollection::SetItemByOrder(std::int32_t index, const TVscHdPlaylist& value) {
    if (TVscHdPlaylist* playlist = GetItemByOrder(index)) playlist->Assign(value);
}

// A getter: the progress records go out without letting pending events run, so reading the
// size never re-enters the user interface.
std::int64_t TVscHdPlaylistsCollection::FileSize() const {
    const auto* project = dynamic_cast<const THdVsController*>(Owner());
    // One set serves all playlists, which is why their own cached sizes cannot simply be added. If
    // the first uses clips of 10 and 5 bytes and the second only the 10-byte one, the result is
    // 15.
    std::set<std::string> counted;
    std::int64_t size = 0;
    for (std::size_t i = 0; i < Count(); ++i) {
        if (project)
            project->PostProgress(project->FHandle, {}, 17, static_cast<std::uint32_t>(i),
                                  static_cast<std::uint32_t>(Count()), 0, false);
        if (Items(i).Enabled() == EHDCheckState::hdcsNo) continue;
        size += SumClipSizes(Items(i), counted);
    }
    return size;
}

std::string TVscHdPlaylistsCollection::strFileSize() const {
    return HdSizeToString(FileSize());
}

std::string TVscHdPlaylistsCollection::KindSetToText() const {
    return DiscriminatorResultToString(KindSet);
}

// Reduces the project to what is enabled, in two passes: first whole playlists and play items,
// then single streams. This is final, as the removed objects are deleted and not merely hidden.
std::uint16_t TVscHdPlaylistsCollection::Trim() {
    for (std::size_t i = 0; i < Count();) {
        TVscHdPlaylist& playlist = Items(i);
        const EHDCheckState state = playlist.Enabled();
        if (state == EHDCheckState::hdcsNo) {
            Delete(i);
            // The index stays put after a deletion, because the next playlist has moved into this
            // place.
            continue;
        }
        if (state == EHDCheckState::hdcsChilds)
            for (std::size_t p = playlist.PlayItems.Count(); p-- > 0;)
                if (playlist.PlayItems.Items(p).Enabled() == EHDCheckState::hdcsNo)
                    playlist.PlayItems.Delete(p);
        ++i;
    }
    // Visits every remaining playlist, not just the partial ones, since a playlist can be hdcsYes
    // while some of its items are only partly enabled.
    for (std::size_t i = 0; i < Count(); ++i) {
        TVscHdPlayItemsCollection& items = Items(i).PlayItems;
        for (std::size_t p = 0; p < items.Count(); ++p) {
            TVscHdPlayItem& item = items.Items(p);
            if (item.Enabled() != EHDCheckState::hdcsChilds) continue;
            for (TVscStreamsCollectionBase* streams :
                 {static_cast<TVscStreamsCollectionBase*>(&item.PrimaryVideoStreams),
                  static_cast<TVscStreamsCollectionBase*>(&item.PrimaryAudioStreams),
                  static_cast<TVscStreamsCollectionBase*>(&item.PGStreams),
                  static_cast<TVscStreamsCollectionBase*>(&item.IGStreams),
                  static_cast<TVscStreamsCollectionBase*>(&item.SecondaryVideoStreams),
                  static_cast<TVscStreamsCollectionBase*>(&item.SecondaryAudioStreams),
                  static_cast<TVscStreamsCollectionBase*>(&item.PiPStreams)})
                for (std::size_t s = streams->Count(); s-- > 0;)
                    if (streams->Stream(s).Enabled() != EHDCheckState::hdcsYes) streams->Delete(s);
            item.SetEnabled(EHDCheckState::hdcsYes);
        }
    }
    return 0;
}

void TVscHdPlaylistsCollection::AssignTo(THDProjectOwnedCollection& destination) const {
    auto* playlists = ExactlyA<TVscHdPlaylistsCollection>(destination);
    if (!playlists) return THDProjectOwnedCollection::AssignTo(destination);
    // Cleared first so that the copies replace the destination's playlists instead of being added
    // after them.
    playlists->Clear();
    CopyTreeFlagsTo(*playlists);
    playlists->KindSet = KindSet;
    CopyItemsTo(*playlists);
}

const PropertyTable& TVscHdPlaylistsCollection::Table() {
    using C = TVscHdPlaylistsCollection;
    static const PropertyTable table("TVscHdPlaylistsCollection",
                                     {ExpandedProp<C>(), FocusedProp<C>(), SelectedProp<C>()});
    return table;
}

} // namespace pelvor
