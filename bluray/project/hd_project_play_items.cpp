/*
 * Builds play items from clip information files and keeps their streams, chapters, times and clip
 * references consistent. AddPlayItem loads a clip, sorts its streams into collections by coding
 * type, registers the source with the project's clip files and then applies the requested time
 * range. Clip files are shared and counted: items with the same source path refer to one entry,
 * which is freed when its last reference is released. Check states are cached in the item and
 * recomputed on demand, while changes travel up to the playlist, which is told to renew its sizes
 * and state. The playlist is reached by a raw pointer taken at construction, so it has to outlive
 * its items.
 */
#include "bluray/project/hd_project_play_items.h"

#include <algorithm>
#include <cstdlib>

#include "bluray/database/hd_paths.h"
#include "bluray/database/hd_texts.h"
#include "bluray/project/hd_project_controller.h"
#include "bluray/project/hd_project_playlists.h"
#include "bluray/structure/hd_structure.h"
#include "foundation/format.h"
#include "foundation/path_names.h"

namespace pelvor {
namespace {

// Clip information results after which the clip is usable.
bool ClipLoaded(std::uint16_t result) {
    // The two named codes are non-zero yet still let the item be filled; AddPlayItem stores other
    // non-zero results in FErrorStatus and stops there.
    return result == 0 || result == kClipInfUnclassified || result == kClipInfForeignExtension;
}

// There is no target for secondary video or picture in picture, as the coding type alone does not
// lead to them here. SecondaryVideoStreams gets its streams later, from
// MoveLowerQualityVideoToSecondary.
enum class EStreamTarget { PrimaryVideo, PrimaryAudio, PG, IG, SecondaryAudio, None };

// The collection a clip's stream goes to: its attribute class, and for audio whether the
// coding type is one of the secondary audio codings.
EStreamTarget TargetOfCodingType(std::uint8_t codingType) {
    switch (StreamAttributeClassOf(codingType)) {
    case EStreamAttributeClass::Video:
        return EStreamTarget::PrimaryVideo;
    case EStreamAttributeClass::Audio:
        return codingType == 0xA1 || codingType == 0xA2 ? EStreamTarget::SecondaryAudio
                                                        : EStreamTarget::PrimaryAudio;
    case EStreamAttributeClass::OverlayBitmap:
        return EStreamTarget::PG;
    case EStreamAttributeClass::Menu:
        return EStreamTarget::IG;
    case EStreamAttributeClass::Unclassified:
        break;
    }
    return EStreamTarget::None;
}

// The new stream belongs to the item's collection; the caller receives a borrowed base pointer
// through which it fills the common fields. None adds nothing and gives null, which the caller
// must check.
TVscStreamBase* AddStreamFor(TVscHdPlayItem& item, EStreamTarget target) {
    switch (target) {
    case EStreamTarget::PrimaryVideo:
        return &item.PrimaryVideoStreams.Add();
    case EStreamTarget::PrimaryAudio:
        return &item.PrimaryAudioStreams.Add();
    case EStreamTarget::PG:
        return &item.PGStreams.Add();
    case EStreamTarget::IG:
        return &item.IGStreams.Add();
    case EStreamTarget::SecondaryAudio:
        return &item.SecondaryAudioStreams.Add();
    case EStreamTarget::None:
        break;
    }
    return nullptr;
}

// The connection conditions a playlist may hold between play items.
std::uint8_t ValidConnectionCondition(std::uint8_t value) {
    // Values outside the three accepted ones fall back to 1, so 0 or 3 is stored as 1 while 5 and
    // 6 are kept.
    return value == 1 || value == 5 || value == 6 ? value : 1;
}

// Null when there is no collection or its owner is not a playlist. Such an item still works, but
// has no project and so registers no clip file.
TVscHdPlaylist* PlaylistOwning(const THDProjectOwnedCollection* collection) {
    return collection ? dynamic_cast<TVscHdPlaylist*>(collection->Owner()) : nullptr;
}

// A sub play item sits two levels down: its collection belongs to a sub path, and the collection
// holding that sub path belongs to the playlist. A break at either level gives null.
TVscHdPlaylist* PlaylistOfSubPlayItem(const THDProjectOwnedCollection* collection) {
    const auto* subPath = collection ? dynamic_cast<TVscSubPath*>(collection->Owner()) : nullptr;
    return subPath ? PlaylistOwning(subPath->Collection()) : nullptr;
}

} // namespace

std::int64_t TicksToMicroseconds(std::uint32_t inTime, std::uint32_t outTime) {
    // The unsigned difference would wrap to a huge duration if the range were reversed, so such a
    // range counts as 0.
    if (outTime < inTime) return 0;
    // One tick is 200/9 microseconds, that is 45000 ticks to the second: 45000 * 200 / 9 =
    // 1000000. The difference is widened to 64 bits before the multiplication, which would
    // overflow 32 bits beyond about 21 million ticks, and multiplying before dividing confines the
    // rounding to one final truncation.
    return static_cast<std::int64_t>(outTime - inTime) * 200 / 9;
}

// --- identifiers ------------------------------------------------------------------------

void TVscGUID::AssignTo(THDProjectCollectionItem& destination) const {
    auto* guid = ExactlyA<TVscGUID>(destination);
    if (!guid) return THDProjectCollectionItem::AssignTo(destination);
    guid->FGUID = FGUID;
}

const PropertyTable& TVscGUID::Table() {
    static const PropertyTable table("TVscGUID",
                                     {Prop("GUID", &TVscGUID::GUID, &TVscGUID::SetGUID)});
    return table;
}

// Identifiers are appended without a search for an equal one, so the same identifier can occur
// more than once.
TVscGUID& TVscGUIDCollection::addInit(const TGuid& iGUID) {
    TVscGUID& entry = Add();
    entry.FGUID = iGUID;
    return entry;
}

const PropertyTable& TVscGUIDCollection::Table() {
    static const PropertyTable table("TVscGUIDCollection", {});
    return table;
}

// --- clip files -------------------------------------------------------------------------

TVscClipFile::TVscClipFile(THDProjectOwnedCollection* collection)
    : THDProjectCollectionItem(collection), FGUID(NewGuid()) {}

// The name is derived from the clip's position, not stored: index 7 gives "00007". It changes when
// the clip's index changes, so keep the GUID, not the name, as a lasting reference.
std::string TVscClipFile::FileName() const {
    return SafeFormat("%.5d", Index());
}

void TVscClipFile::AssignTo(THDProjectCollectionItem& destination) const {
    auto* clip = ExactlyA<TVscClipFile>(destination);
    if (!clip) return THDProjectCollectionItem::AssignTo(destination);
    clip->FGUID = FGUID;
    clip->FileSize = FileSize;
    clip->OriginalStructurePath = OriginalStructurePath;
    clip->RefCount = RefCount;
    clip->SourceLocationPath = SourceLocationPath;
    clip->sourceType = sourceType;
    clip->LinkedPlayItems.Assign(LinkedPlayItems);
}

const PropertyTable& TVscClipFile::Table() {
    using C = TVscClipFile;
    static const PropertyTable table(
        "TVscClipFile",
        {Prop("FileSize", &C::FileSize), Prop("GUID", &C::GUID, &C::SetGUID),
         Prop("LinkedPlayItems", &C::LinkedPlayItems),
         Prop("OriginalStructurePath", &C::OriginalStructurePath), Prop("RefCount", &C::RefCount),
         Prop("SourceLocationPath", &C::SourceLocationPath), Prop("sourceType", &C::sourceType)});
    return table;
}

// The source path is the key, compared as exact text. When it is already known, the entry keeps
// the structure path, type and size it was created with, and the arguments given for them are
// ignored; just the count and the linked identifiers grow. Two play items of one path therefore
// share an entry with RefCount 2. Each call has to be balanced by one Release with the entry's
// GUID.
TVscClipFile& TVscClipFilesCollection::addInit(const std::string& iSrcPath,
                                               const std::string& iOriStrPath, EMovieType iSrcType,
                                               std::int64_t iFileSize, const TGuid& iGUID) {
    for (std::size_t i = 0; i < Count(); ++i) {
        TVscClipFile& clip = Items(i);
        if (clip.SourceLocationPath != iSrcPath) continue;
        ++clip.RefCount;
        clip.LinkedPlayItems.addInit(iGUID);
        return clip;
    }
    TVscClipFile& clip = Add();
    clip.SourceLocationPath = iSrcPath;
    clip.OriginalStructurePath = iOriStrPath;
    clip.sourceType = iSrcType;
    clip.FileSize = iFileSize;
    clip.RefCount = 1;
    clip.LinkedPlayItems.addInit(iGUID);
    return clip;
}

TVscClipFile* TVscClipFilesCollection::FindByGUID(const TGuid& guid) const {
    for (std::size_t i = 0; i < Count(); ++i)
        if (Items(i).FGUID == guid) return &Items(i);
    return nullptr;
}

// Gives back one reference taken by addInit. With RefCount 2 the first call leaves the entry at 1
// and the second frees it, after which pointers and references to it are invalid. An unknown
// identifier is ignored.
void TVscClipFilesCollection::Release(const TGuid& guid) {
    TVscClipFile* clip = FindByGUID(guid);
    if (!clip) return;
    if (--clip->RefCount <= 0) clip->Free();
}

void TVscClipFilesCollection::AssignTo(THDClipInfCollection& destination) const {
    // Taking out the first entry until the count is 0 avoids stepping an index through a
    // collection that shrinks. Afterwards one new entry is added per clip file, so the two counts
    // agree.
    while (destination.Count() > 0)
        destination.Remove(destination.GetItem(0));
    for (std::size_t i = 0; i < Count(); ++i)
        destination.add();
}

const PropertyTable& TVscClipFilesCollection::Table() {
    static const PropertyTable table("TVscClipFilesCollection", {});
    return table;
}

// --- play item base ---------------------------------------------------------------------

TVscPlayItemBase::TVscPlayItemBase(THDProjectOwnedCollection* collection, TVscHdPlaylist* playlist)
    : THDProjectCollectionItem(collection), FGUID(NewGuid()), FPlaylist(playlist) {}

// The reference is returned through the playlist's project, so both must still be alive when an
// item holding one is destroyed. FHoldsClipReference keeps an item that never registered a clip
// from lowering a count it did not raise.
TVscPlayItemBase::~TVscPlayItemBase() {
    if (!FHoldsClipReference) return;
    if (THdVsController* project = Project()) project->ClipFilesCollection.Release(FClipGUID);
}

THdVsController* TVscPlayItemBase::Project() const {
    return FPlaylist ? FPlaylist->Project() : nullptr;
}

// Looked up afresh on each call, because the clip's name follows its position in the project.
// Empty without a project or when no clip has this GUID.
std::string TVscPlayItemBase::FileName() const {
    const THdVsController* project = Project();
    const TVscClipFile* clip =
        project ? project->ClipFilesCollection.FindByGUID(FClipGUID) : nullptr;
    return clip ? clip->FileName() : std::string();
}

// An item registers at most one reference: a second call moves it to the new clip.
void TVscPlayItemBase::SetStaticData(const std::string& iSrcPath, const std::string& iOriStrPath,
                                     EMovieType iSrcType, std::int64_t iFileSize) {
    if (THdVsController* project = Project()) {
        // The old reference goes first. If this item was its sole holder, the entry is freed here,
        // and registering the same path again creates a new entry with a new GUID; FClipGUID must
        // therefore be taken from the result below and not kept from before.
        if (FHoldsClipReference) project->ClipFilesCollection.Release(FClipGUID);
        FClipGUID =
            project->ClipFilesCollection.addInit(iSrcPath, iOriStrPath, iSrcType, iFileSize, FGUID)
                .FGUID;
        FHoldsClipReference = true;
    }
    // The item's own copies are written even without a project, so the source path and size remain
    // available when no clip file is registered.
    SourceLocationPath = iSrcPath;
    OriginalStructurePath = iOriStrPath;
    sourceType = iSrcType;
    FileSize = iFileSize;
}

const PropertyTable& TVscPlayItemBase::Table() {
    using P = TVscPlayItemBase;
    // Both identifiers are published through their accessor methods, while the remaining
    // properties are bound straight to the fields.
    static const PropertyTable table(
        "TVscPlayItemBase",
        {Prop("ClipGUID", &P::ClipGUID, &P::SetClipGUID),
         Prop("ConnectionCondition", &P::ConnectionCondition), Prop("FileSize", &P::FileSize),
         Prop("GUID", &P::GUID, &P::SetGUID), Prop("inTime", &P::inTime), Prop("Is3D", &P::Is3D),
         Prop("OriginalStructurePath", &P::OriginalStructurePath), Prop("outTime", &P::outTime),
         Prop("SourceLocationPath", &P::SourceLocationPath), Prop("sourceType", &P::sourceType)});
    return table;
}

// --- chapters ---------------------------------------------------------------------------

TVscChapter& TVscChaptersCollection::AddChapter(std::uint16_t, std::int64_t vMarkTimeStamp,
                                                std::int64_t vDuration, std::uint8_t vMarkType,
                                                std::uint16_t vEntryESPID) {
    TVscChapter& chapter = Add();
    chapter.MarkTimeStamp = vMarkTimeStamp;
    chapter.Duration = vDuration;
    chapter.MarkType = vMarkType;
    chapter.EntryESPID = vEntryESPID;
    // The chapter was appended last and is now moved behind the last entry with a smaller time
    // stamp; the loop bound leaves out the new entry itself. Adding 20 to 10 and 30 finds 10 < 20,
    // sets place to 1 and yields 10, 20, 30. A chapter with a stamp equal to an existing one lands
    // in front of it.
    std::size_t place = 0;
    for (std::size_t i = 0; i + 1 < Count(); ++i)
        if (Items(i).MarkTimeStamp < vMarkTimeStamp) place = i + 1;
    chapter.SetIndex(static_cast<int>(place));
    return chapter;
}

const PropertyTable& TVscChaptersCollection::Table() {
    static const PropertyTable table("TVscChaptersCollection", {});
    return table;
}

const PropertyTable& TVscChaptersOverviewCollection::Table() {
    static const PropertyTable table("TVscChaptersOverviewCollection", {});
    return table;
}

// Each step is rounded to single precision, as the displayed times always were.
float TVscChapter::MarkTimeInSeconds() const {
    std::int64_t ticks = 0;
    const TPersistent* owner = CollectionOwner();
    // Marks in a play item are counted on the clip's clock, so the item's start is subtracted;
    // marks in a playlist are used as they are. With inTime 45000 and a mark at 135000, 90000
    // ticks remain, which the steps below turn into 2 seconds. A chapter under another owner gives
    // -1.
    if (const auto* item = dynamic_cast<const TVscHdPlayItem*>(owner))
        ticks = MarkTimeStamp - item->inTime;
    else if (dynamic_cast<const TVscHdPlaylist*>(owner))
        ticks = MarkTimeStamp;
    else
        return -1;
    // Keep these as separate float steps: merging them or computing in double can change the last
    // digits and with them the displayed time.
    float seconds = static_cast<float>(ticks);
    seconds = seconds * 200.0f;
    seconds = seconds / 9.0f;
    return seconds / 1000000.0f;
}

std::string TVscChapter::MarkAsStrTime() const {
    return HdDurationToString(MarkTimeInSeconds());
}

// Taken from the position of the owning collection item, not stored in the chapter, so it follows
// when that item is moved. It is 0 when the owner is not a collection item.
std::uint16_t TVscChapter::RefToPlayItemId() const {
    const auto* owner = dynamic_cast<const THDProjectCollectionItem*>(CollectionOwner());
    return owner ? static_cast<std::uint16_t>(owner->Index()) : 0;
}

std::string TVscChapter::ToString() const {
    const TPersistent* owner = CollectionOwner();
    if (const auto* item = dynamic_cast<const TVscHdPlayItem*>(owner))
        return "chapter " + std::to_string(Index()) + " in " + item->ToString();
    if (dynamic_cast<const TVscHdPlaylist*>(owner))
        return "chapter " + std::to_string(Index()) + " starting at " + MarkAsStrTime();
    return {};
}

void TVscChapter::AssignTo(THDProjectCollectionItem& destination) const {
    auto* chapter = ExactlyA<TVscChapter>(destination);
    if (!chapter) return THDProjectCollectionItem::AssignTo(destination);
    chapter->Duration = Duration;
    chapter->EntryESPID = EntryESPID;
    chapter->isChapterForPlayItem = isChapterForPlayItem;
    chapter->MarkTimeStamp = MarkTimeStamp;
    chapter->MarkType = MarkType;
}

const PropertyTable& TVscChapter::Table() {
    using C = TVscChapter;
    static const PropertyTable table(
        "TVscChapter", {Prop("Duration", &C::Duration), Prop("EntryESPID", &C::EntryESPID),
                        Prop("isChapterForPlayItem", &C::isChapterForPlayItem),
                        Prop("MarkTimeStamp", &C::MarkTimeStamp), Prop("MarkType", &C::MarkType)});
    return table;
}

// --- play items -------------------------------------------------------------------------

TVscHdPlayItem::TVscHdPlayItem(THDProjectOwnedCollection* collection)
    : TVscPlayItemBase(collection, PlaylistOwning(collection)) {
    // A new item alters the playlist's totals even before it has a clip.
    MarkSizesChanged();
}

// The streams are cleared while the item's members are still whole, so a notification arriving at
// StreamFreed finds valid collections. The overviews are dropped because their accessors borrow
// pointers to these streams. The base destructor runs afterwards and returns the clip reference.
TVscHdPlayItem::~TVscHdPlayItem() {
    for (TVscStreamsCollectionBase* streams : StreamCollections())
        streams->Clear();
    if (Playlist()) Playlist()->ForgetOverviews();
    MarkSizesChanged();
}

// The order matters: AssignTo and AddMissingStreamsFromPlayItem pair the collections of two items
// by position. This list and the const one below must stay identical, or streams would end up in a
// collection of another kind. A new kind of stream also has to join the list in SetEnabled.
std::array<TVscStreamsCollectionBase*, 7> TVscHdPlayItem::StreamCollections() {
    return {&PrimaryVideoStreams,
            &PrimaryAudioStreams,
            &SecondaryVideoStreams,
            &SecondaryAudioStreams,
            &PGStreams,
            &IGStreams,
            &PiPStreams};
}

std::array<const TVscStreamsCollectionBase*, 7> TVscHdPlayItem::StreamCollections() const {
    return {&PrimaryVideoStreams,
            &PrimaryAudioStreams,
            &SecondaryVideoStreams,
            &SecondaryAudioStreams,
            &PGStreams,
            &IGStreams,
            &PiPStreams};
}

void TVscHdPlayItem::MarkSizesChanged() const {
    if (Playlist()) Playlist()->MarkSizeAndDurationChanged();
}

// A name set by the user wins; otherwise the file name of the source path serves, without being
// stored in FPlayItemName.
std::string TVscHdPlayItem::PlayItemName() const {
    return FPlayItemName.empty() ? FileNamePart(SourceLocationPath) : FPlayItemName;
}

// Without any stream the item counts as selected.
EHDCheckState TVscHdPlayItem::Enabled() const {
    // The cached state holds until updateEnabledState marks it stale, so repeated reads do not
    // walk the streams. The cache is mutable because the refresh happens inside a const method.
    if (!FIsCheckStateChanged) return FEnabled;
    FIsCheckStateChanged = false;
    const auto collections = StreamCollections();
    auto all = [&](EHDCheckState state) {
        // Empty collections agree with whatever state is asked for, so a kind of stream the clip
        // lacks does not turn the item into a mixture.
        return std::ranges::all_of(collections, [&](const TVscStreamsCollectionBase* s) {
            return s->Empty() || s->Enabled() == state;
        });
    };
    FEnabled = EHDCheckState::hdcsChilds;
    // The order of the two tests decides the case without streams: both hold then, and the later
    // one leaves hdcsYes. With video hdcsYes and audio hdcsNo neither holds, and hdcsChilds from
    // the line above remains.
    if (all(EHDCheckState::hdcsNo)) FEnabled = EHDCheckState::hdcsNo;
    if (all(EHDCheckState::hdcsYes)) FEnabled = EHDCheckState::hdcsYes;
    return FEnabled;
}

void TVscHdPlayItem::SetEnabled(EHDCheckState value) {
    if (value == FEnabled) return;
    // A mixed state says nothing about a single stream, so it is recorded for the item and the
    // streams are left alone.
    if (value != EHDCheckState::hdcsChilds) {
        for (TVscStreamsCollectionBase* streams :
             {static_cast<TVscStreamsCollectionBase*>(&PrimaryAudioStreams),
              static_cast<TVscStreamsCollectionBase*>(&PrimaryVideoStreams),
              static_cast<TVscStreamsCollectionBase*>(&SecondaryAudioStreams),
              static_cast<TVscStreamsCollectionBase*>(&SecondaryVideoStreams),
              static_cast<TVscStreamsCollectionBase*>(&PiPStreams),
              static_cast<TVscStreamsCollectionBase*>(&IGStreams),
              static_cast<TVscStreamsCollectionBase*>(&PGStreams)})
            for (std::size_t i = 0; i < streams->Count(); ++i)
                streams->Stream(i).SetEnabled(value);
    }
    // Written after the loop so that the requested state stands, even if setting the streams
    // marked the cache stale in the meantime. The playlist is told last, when the item already
    // answers with its new state.
    FEnabled = value;
    FIsCheckStateChanged = false;
    MarkSizesChanged();
    if (Playlist()) Playlist()->updateEnabledState();
}

// Marks the cache stale and leaves the recomputation to the next Enabled call, so a run of stream
// changes costs one walk over the streams. The playlist is informed as well, since its state and
// its sizes depend on this item.
void TVscHdPlayItem::updateEnabledState() {
    FIsCheckStateChanged = true;
    MarkSizesChanged();
    if (Playlist()) Playlist()->updateEnabledState();
}

// The overviews must go too, as one of their accessors may still point at the freed stream.
void TVscHdPlayItem::StreamFreed() {
    StreamsChanged();
    if (Playlist()) Playlist()->ForgetOverviews();
}

// Keeps the range and the three values derived from it in step; assigning inTime or outTime
// directly would leave the durations stale. From 90000 to 4590000 there are 4500000 ticks, which
// gives 100000000 microseconds and 100 seconds.
void TVscHdPlayItem::SetTimes(std::uint32_t in, std::uint32_t out) {
    inTime = in;
    outTime = out;
    Duration = TicksToMicroseconds(inTime, outTime);
    DurationInSeconds = static_cast<float>(Duration) / 1000000.0f;
    strDuration = HdDurationToString(DurationInSeconds);
}

void TVscHdPlayItem::FillFromClipInformation(THdClipInformationFile& clip) {
    // The clip must have at least one sequence, because front() on an empty list is undefined;
    // AddPlayItem checks this before it calls.
    const TSTCSequence& sequence = clip.blkSequenceInfo.Items.front();
    SetStaticData(clip.SourceM2TSLocation, clip.OriginalStructurePath, EMovieType::m2tsClipInf,
                  clip.FileSize());
    TSRecordingRate = clip.blkClipInfo.TSRecordingRate;
    clipStreamType = clip.blkClipInfo.ClipstreamType;
    for (const TblkStreamCodingInfo& info : clip.blkProgramInfo.Streams) {
        TVscStreamBase* stream = AddStreamFor(*this, TargetOfCodingType(info.StreamCodingType));
        // Streams of an unclassified coding type are passed over and do not appear in the item.
        if (!stream) continue;
        stream->PID = info.StreamPID;
        stream->StreamCodingType = info.StreamCodingType;
        stream->TakeAttribute(info.blkStreamCodingType.get());
    }
    // This is the clip's full range; AddPlayItem narrows it afterwards when the caller gave times
    // of its own.
    SetTimes(sequence.PresentationStartTime, sequence.PresentationEndTime);
}

// Leaves the streams of the best quality in the primary collection and moves the others. With
// qualities 3, 5 and 5, best is 5, so the first stream moves and two remain. At least one stays,
// because best is the maximum of these very streams. With fewer than two there is nothing to
// compare.
void TVscHdPlayItem::MoveLowerQualityVideoToSecondary() {
    if (PrimaryVideoStreams.Count() < 2) return;
    std::uint8_t best = 0;
    for (std::size_t i = 0; i < PrimaryVideoStreams.Count(); ++i)
        best = std::max(best, PrimaryVideoStreams.Items(i).StreamAttribute.VideoQuality());
    for (std::size_t i = 0; i < PrimaryVideoStreams.Count();) {
        TVscVideoStream& stream = PrimaryVideoStreams.Items(i);
        if (stream.StreamAttribute.VideoQuality() >= best) {
            ++i;
            continue;
        }
        // The copy has to be made before the original is freed. The index is not advanced here,
        // since the next stream has moved up into this place.
        SecondaryVideoStreams.Add().Assign(stream);
        stream.Free();
    }
}

// Looks through the collections of all kinds, so a PID counts as present whichever kind of stream
// carries it.
bool TVscHdPlayItem::hasStreamWithPidX(std::uint16_t pid) const {
    for (const TVscStreamsCollectionBase* streams : StreamCollections())
        for (std::size_t i = 0; i < streams->Count(); ++i)
            if (streams->Stream(i).PID == pid) return true;
    return false;
}

void TVscHdPlayItem::AddMissingStreamsFromPlayItem(const TVscHdPlayItem& srcPlayItem,
                                                   bool IsAddExternalStreams) {
    const auto sources = srcPlayItem.StreamCollections();
    const auto targets = StreamCollections();
    for (std::size_t c = 0; c < targets.size(); ++c)
        for (std::size_t i = 0; i < sources[c]->Count(); ++i) {
            const TVscStreamBase& stream = sources[c]->Stream(i);
            // The test runs against the growing target, so a PID that occurs twice in the source
            // is added once. If the target has 4113 and the source has 4113 and 4352, just 4352 is
            // copied, into the collection at the same position as its source.
            if (hasStreamWithPidX(stream.PID)) continue;
            if (!IsAddExternalStreams && stream.IsExternal) continue;
            targets[c]->AddItem().Assign(stream);
        }
}

void TVscHdPlayItem::SortStreams() {
    for (TVscStreamsCollectionBase* streams : StreamCollections())
        streams->SortStreams();
}

bool TVscHdPlayItem::areStreamsSupported() const {
    return std::ranges::all_of(StreamCollections(), [](const TVscStreamsCollectionBase* s) {
        return s->areStreamsSupported();
    });
}

bool TVscHdPlayItem::hasExternalStreams() const {
    for (const TVscStreamsCollectionBase* streams : StreamCollections())
        for (std::size_t i = 0; i < streams->Count(); ++i)
            if (streams->Stream(i).IsExternal) return true;
    return false;
}

std::int32_t TVscHdPlayItem::streamCount() const {
    std::int32_t count = 0;
    for (const TVscStreamsCollectionBase* streams : StreamCollections())
        count += static_cast<std::int32_t>(streams->Count());
    return count;
}

std::int32_t TVscHdPlayItem::EnabledStreamsCount() const {
    std::int32_t count = 0;
    for (const TVscStreamsCollectionBase* streams : StreamCollections())
        count += streams->EnabledStreamsCount();
    return count;
}

std::string TVscHdPlayItem::strFileSize() const {
    return HdSizeToString(FileSize);
}

// Deletes the chapter nearest to t, which is in the ticks of MarkTimeStamp, however far away it
// lies. On a tie the lower index wins because the comparison is strict: with marks at 100, 200 and
// 300 and t = 250, both later marks are 50 away and 200 is deleted. Without chapters the result is
// kPlayItemNoChapter, else 0.
std::uint16_t TVscHdPlayItem::RemoveChapter(std::int64_t t) {
    if (Chapters.Empty()) return kPlayItemNoChapter;
    std::size_t nearest = 0;
    for (std::size_t i = 1; i < Chapters.Count(); ++i)
        if (std::llabs(Chapters.Items(i).MarkTimeStamp - t) <
            std::llabs(Chapters.Items(nearest).MarkTimeStamp - t))
            nearest = i;
    Chapters.Delete(nearest);
    return 0;
}

std::uint16_t TVscHdPlayItem::SortAndTrimChapters() {
    // Neighbours are exchanged until a pass changes nothing. The strict comparison keeps equal
    // stamps in place; exchanging those as well would never let the loop end. 30, 10, 10 becomes
    // 10, 10, 30 in the first pass, and the second pass finds nothing to do.
    for (bool moved = true; moved;) {
        moved = false;
        for (std::size_t i = 0; i + 1 < Chapters.Count(); ++i)
            if (Chapters.Items(i + 1).MarkTimeStamp < Chapters.Items(i).MarkTimeStamp) {
                Chapters.Move(i, i + 1);
                moved = true;
            }
    }
    // Relies on the sort above, which puts equal stamps side by side. The first of a run stays,
    // and the index stands still after a deletion so that the entry moving up is compared too: 10,
    // 10, 30 becomes 10, 30.
    for (std::size_t i = 1; i < Chapters.Count();) {
        if (Chapters.Items(i).MarkTimeStamp == Chapters.Items(i - 1).MarkTimeStamp)
            Chapters.Delete(i);
        else
            ++i;
    }
    return 0;
}

std::string TVscHdPlayItem::ToString() const {
    std::string owner;
    if (Playlist()) owner = Playlist()->ToString();
    return "Playitem \"" + FileNamePart(SourceLocationPath) + "\" in " + owner;
}

// A copy, also into another project: the destination's project registers the clip, then
// the identifiers of this item and its clip file are taken over.
void TVscHdPlayItem::AssignTo(THDProjectCollectionItem& destination) const {
    auto* item = ExactlyA<TVscHdPlayItem>(destination);
    if (!item) return THDProjectCollectionItem::AssignTo(destination);
    item->Expanded = Expanded;
    item->Focused = Focused;
    item->Selected = Selected;
    item->Angles.Assign(Angles);
    item->Chapters.Assign(Chapters);
    item->clipStreamType = clipStreamType;
    item->ConnectionCondition = ConnectionCondition;
    item->Duration = Duration;
    item->DurationInSeconds = DurationInSeconds;
    item->strDuration = strDuration;
    item->inTime = inTime;
    item->Is3D = Is3D;
    item->outTime = outTime;
    item->TSRecordingRate = TSRecordingRate;
    // An item whose clip never loaded holds no clip reference, and its copy takes none.
    if (FHoldsClipReference) {
        // The call registers the clip with the destination's project and writes the four source
        // fields, which the other branch copies by hand.
        item->SetStaticData(SourceLocationPath, OriginalStructurePath, sourceType, FileSize);
    } else {
        item->SourceLocationPath = SourceLocationPath;
        item->OriginalStructurePath = OriginalStructurePath;
        item->sourceType = sourceType;
        item->FileSize = FileSize;
    }
    item->stillMode = stillMode;
    item->StillTime = StillTime;
    item->isDivergence = isDivergence;
    const auto sources = StreamCollections();
    const auto targets = item->StreamCollections();
    for (std::size_t c = 0; c < targets.size(); ++c)
        targets[c]->Assign(*sources[c]);
    item->UOMask.Assign(UOMask);
    // Set after the streams are copied, so that the copying cannot leave its own mark on the
    // state. Enabled() also refreshes this item's cache and clears its flag, so the next line
    // passes on a cache that is up to date.
    item->FEnabled = Enabled();
    item->FIsCheckStateChanged = FIsCheckStateChanged;
    item->FGUID = FGUID;
    item->FClipGUID = FClipGUID;
    item->FPlayItemName = FPlayItemName;
}

const PropertyTable& TVscHdPlayItem::Table() {
    using P = TVscHdPlayItem;
    static const PropertyTable table("TVscHdPlayItem",
                                     {Prop("PlayItemName", &P::PlayItemName, &P::SetPlayItemName),
                                      Prop("Angles", &P::Angles),
                                      Prop("Chapters", &P::Chapters),
                                      Prop("clipStreamType", &P::clipStreamType),
                                      Prop("Duration", &P::Duration),
                                      Prop("DurationInSeconds", &P::DurationInSeconds),
                                      Prop("Enabled", &P::Enabled, &P::SetEnabled),
                                      Prop("IGStreams", &P::IGStreams),
                                      Prop("isDivergence", &P::isDivergence),
                                      Prop("PGStreams", &P::PGStreams),
                                      Prop("PiPStreams", &P::PiPStreams),
                                      Prop("PrimaryAudioStreams", &P::PrimaryAudioStreams),
                                      Prop("PrimaryVideoStreams", &P::PrimaryVideoStreams),
                                      Prop("SecondaryAudioStreams", &P::SecondaryAudioStreams),
                                      Prop("SecondaryVideoStreams", &P::SecondaryVideoStreams),
                                      Prop("stillMode", &P::stillMode),
                                      Prop("StillTime", &P::StillTime),
                                      Prop("strDuration", &P::strDuration),
                                      Prop("TSRecordingRate", &P::TSRecordingRate),
                                      Prop("UOMask", &P::UOMask),
                                      ExpandedProp<P>(),
                                      FocusedProp<P>(),
                                      SelectedProp<P>()},
                                     &TVscPlayItemBase::Table());
    return table;
}

TVscHdPlayItem& TVscHdPlayItemsCollection::AddPlayItem(
    const std::string& vSourceLocationPath, std::uint32_t vInTime, std::uint32_t vOutTime,
    std::uint8_t vConnectionCondition, std::uint8_t vStillMode, std::uint16_t vStillTime) {
    // The item joins the collection before the clip is read, so a failed load still returns an
    // item. It then has its path and still settings and an FErrorStatus, but no streams, times or
    // clip reference.
    TVscHdPlayItem& item = Add();
    item.SourceLocationPath = vSourceLocationPath;
    item.stillMode = vStillMode;
    item.StillTime = vStillTime;
    item.ConnectionCondition = ValidConnectionCondition(vConnectionCondition);

    // The loaded structure is local and ends with this call, so what the item needs from the clip
    // has to be taken over before the return.
    TAVCHD structure;
    THdClipInformationFile& clip = structure.ClipInf.add();
    const std::uint16_t result = clip.Load(vSourceLocationPath, false);
    if (!ClipLoaded(result)) {
        item.FErrorStatus = result;
        return item;
    }
    if (clip.blkSequenceInfo.Items.empty()) {
        item.FErrorStatus = kPlayItemNoStcSequence;
        return item;
    }
    item.FillFromClipInformation(clip);
    const TSTCSequence& sequence = clip.blkSequenceInfo.Items.front();
    // A time of 0 stands for the clip's own limit. With a clip starting at 90000, an in time of 0
    // and an out time of 9000000 give the range 90000 to 9000000, which is 198 seconds. This must
    // follow FillFromClipInformation, which sets the full range.
    item.SetTimes(vInTime != 0 ? vInTime : sequence.PresentationStartTime,
                  vOutTime != 0 ? vOutTime : sequence.PresentationEndTime);
    // Needs the stream attributes, so it comes after the item has been filled.
    item.MoveLowerQualityVideoToSecondary();
    return item;
}

TVscHdPlayItem& TVscHdPlayItemsCollection::AddPlayItem(const TVscHdPlayItem& iPlayItem) {
    TVscHdPlayItem& item = Add();
    item.Assign(iPlayItem);
    // Assign takes over the source's identifier, so the copy gets a new one afterwards; otherwise
    // two items would share a GUID.
    item.FGUID = NewGuid();
    return item;
}

const PropertyTable& TVscHdPlayItemsCollection::Table() {
    static const PropertyTable table("TVscHdPlayItemsCollection", {});
    return table;
}

// --- sub paths --------------------------------------------------------------------------

TVscSubPlayItem::TVscSubPlayItem(THDProjectOwnedCollection* collection)
    : TVscPlayItemBase(collection, PlaylistOfSubPlayItem(collection)) {}

void TVscSubPlayItem::AssignTo(THDProjectCollectionItem& destination) const {
    auto* item = ExactlyA<TVscSubPlayItem>(destination);
    if (!item) return THDProjectCollectionItem::AssignTo(destination);
    item->ClipCodecIdentifier = ClipCodecIdentifier;
    item->FClipGUID = FClipGUID;
    item->ConnectionCondition = ConnectionCondition;
    item->FileSize = FileSize;
    item->FGUID = FGUID;
    item->inTime = inTime;
    item->Is3D = Is3D;
    item->OriginalStructurePath = OriginalStructurePath;
    item->outTime = outTime;
    item->SourceLocationPath = SourceLocationPath;
    item->sourceType = sourceType;
}

const PropertyTable& TVscSubPlayItem::Table() {
    static const PropertyTable table(
        "TVscSubPlayItem", {Prop("ClipCodecIdentifier", &TVscSubPlayItem::ClipCodecIdentifier)},
        &TVscPlayItemBase::Table());
    return table;
}

const PropertyTable& TVscSubPlayItemCollection::Table() {
    static const PropertyTable table("TVscSubPlayItemCollection", {});
    return table;
}

void TVscSubPath::AssignTo(THDProjectCollectionItem& destination) const {
    auto* path = ExactlyA<TVscSubPath>(destination);
    if (!path) return THDProjectCollectionItem::AssignTo(destination);
    path->SubPathType = SubPathType;
    path->SubPlayItems.Assign(SubPlayItems);
}

const PropertyTable& TVscSubPath::Table() {
    static const PropertyTable table("TVscSubPath",
                                     {Prop("SubPathType", &TVscSubPath::SubPathType),
                                      Prop("SubPlayItems", &TVscSubPath::SubPlayItems)});
    return table;
}

const PropertyTable& TVscSubPathCollection::Table() {
    static const PropertyTable table("TVscSubPathCollection", {});
    return table;
}

// --- merged ranges ----------------------------------------------------------------------

bool TVscMicroPlayItem::Inside(const TVscMicroPlayItem& other) const {
    // The start may coincide but the end must lie strictly earlier, so a range is not inside
    // itself. 100 to 200 is inside 100 to 300, while 150 to 300 is not.
    return SourceLocationPath == other.SourceLocationPath && inTime >= other.inTime &&
           outTime < other.outTime;
}

const PropertyTable& TVscMicroPlayItem::Table() {
    static const PropertyTable table("TVscMicroPlayItem", {});
    return table;
}

// Only ranges that overlap or touch merge: a gap between two ranges is never counted.
TVscMicroPlayItem& TVscMicroPlayItemsCollection::Add(const TVscHdPlayItem& iPlItem) {
    // Searches from the newest range back and widens the first one that fits. Touching counts as
    // fitting: 0 to 45000 and an item from 45000 to 90000 become 0 to 90000 with a Duration of
    // 2000000 microseconds, while an item starting at 45001 opens a range of its own.
    for (std::size_t i = Count(); i-- > 0;) {
        TVscMicroPlayItem& range = Items(i);
        if (range.SourceLocationPath != iPlItem.SourceLocationPath) continue;
        if (range.outTime < iPlItem.inTime || range.inTime > iPlItem.outTime) continue;
        range.inTime = std::min(range.inTime, iPlItem.inTime);
        range.outTime = std::max(range.outTime, iPlItem.outTime);
        // Computed from the merged limits; adding the two durations would count an overlap twice.
        range.Duration = TicksToMicroseconds(range.inTime, range.outTime);
        return range;
    }
    // The base class has to be named, because this class's own Add hides the inherited one.
    TVscMicroPlayItem& range = THDProjectCollectionOf<TVscMicroPlayItem>::Add();
    range.Duration = iPlItem.Duration;
    range.inTime = iPlItem.inTime;
    range.outTime = iPlItem.outTime;
    range.SourceLocationPath = iPlItem.SourceLocationPath;
    return range;
}

const PropertyTable& TVscMicroPlayItemsCollection::Table() {
    static const PropertyTable table("TVscMicroPlayItemsCollection", {});
    return table;
}

} // namespace pelvor
