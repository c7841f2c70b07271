/*
 * Wraps one title of the DVD model, or stands as a dummy for a group of child titles, and answers
 * questions about streams, kinds, durations and enabled states. FillFromTitle ties the wrapper to
 * a title and caches its measures, while most getters read the title directly and return a neutral
 * value when there is none. Titles belong to the model: destroying a wrapper leaves its title
 * there, and the Free methods remove it. On a dummy, kinds and enabled state are worked out from
 * the child lists.
 */
#include "dvd/analysis/dvd_playlist_wrapper.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "bluray/database/hd_texts.h"
#include "bluray/database/kind_texts.h"
#include "foundation/iso639_table.h"

namespace pelvor {

namespace {

using K = EV2PlaylistKind;

std::string LanguageName(const std::string& code) {
    return Iso639ByCode(code).Name;
}

// Kinds whose text gets a running number in UpdateKindText.
const EV2PlaylistKindSet kNumberedKinds{K::v2pkEpisode, K::v2pkAngle, K::v2pkVersion, K::v2pkPart,
                                        K::v2pkBonus};
// Kinds a dummy takes over from the first title of each child list. The rest describe a title's
// place in its group and stay with the title.
const EV2PlaylistKindSet kInheritedKinds{K::v2pkMainFeature, K::v2pkEpisode, K::v2pkBonus,
                                         K::v2pkSlideShow};

// Folds dummy, missing title and index out of range into one null result, so the stream getters
// and setters need a single test. T has to be named by the caller, while Collection is deduced.
template <typename T, typename Collection>
const T* StreamAt(const TDscrDvdPlaylistWrapper& w, const Collection* streams, std::size_t index) {
    if (w.isDummy() || streams == nullptr || index >= streams->Count()) return nullptr;
    return &streams->Items(index);
}

} // namespace

// The three lists exist from the start, even when empty, so they can be used without a null test
// until a move takes them away.
TDscrDvdPlaylistWrapper::TDscrDvdPlaylistWrapper(std::uint8_t iLevel, TDscrDvdList* sharedTrash)
    : TDscrBasePlaylistWrapper(iLevel), FAngles(std::make_unique<TDscrDvdList>(sharedTrash)),
      FParts(std::make_unique<TDscrDvdList>(sharedTrash)),
      FVersions(std::make_unique<TDscrDvdList>(sharedTrash)) {}

TDscrDvdPlaylistWrapper::~TDscrDvdPlaylistWrapper() = default;

// The order angles, versions, parts is the one GetChild uses too. Keep both the same, so that
// walking the lists and counting through child indexes agree.
std::array<TDscrDvdList*, 3> TDscrDvdPlaylistWrapper::ChildLists() const {
    return {FAngles.get(), FVersions.get(), FParts.get()};
}

TDscrDvdPlaylistWrapper* TDscrDvdPlaylistWrapper::GetChild(std::size_t index) const {
    return ChildAt<TDscrDvdPlaylistWrapper, TDscrDvdList>(
        index, {FAngles.get(), FVersions.get(), FParts.get()});
}

// Returns false for a title that cannot play, yet the title and the fields above the test are set
// even then. A caller that gets false can therefore still trash the wrapper with its title
// attached.
bool TDscrDvdPlaylistWrapper::FillFromTitle(TVscDvdVtst& title) {
    FPlaylist = &title;
    FAngleNumber = title.Angle;
    // The field is one byte wide, so the count is capped before the cast: 256 streams would
    // otherwise turn into 0.
    FAudioStreamsCount =
        static_cast<std::uint8_t>(std::min<std::size_t>(title.AudioStreams.Count(), 255));
    FBigIndex = title.BigIndex;
    FLittleIndex = title.LittleIndex;
    FTitleNumber = title.TitleNumber();
    FEntryPgc = title.EntryPgc();
    FDuration = title.DurationInSeconds();
    FExpectedDuration = title.ExpectedDurationInSeconds();
    FSourcePath = title.PhysicalSourcePath;
    // Also guards the division below against a zero duration. FSize and FSdRatio keep their
    // earlier values on this path.
    if (title.Cells.Empty() || FDuration <= 0) return false;
    // 1000 sectors make 2,048,000 bytes; over 10 seconds that gives a ratio of 204,800 bytes per
    // second.
    FSize = title.Size() * 2048; // the model counts sectors
    FSdRatio = static_cast<double>(FSize) / FDuration;
    return true;
}

// Adding comes before removing, so a kind named in both sets ends up removed, the opposite of
// MoveEntry. The two flags are independent: self off and recurse on changes the children alone.
void TDscrDvdPlaylistWrapper::ApplyKinds(EV2PlaylistKindSet AddKind, EV2PlaylistKindSet RemoveKind,
                                         bool recurse, bool self) {
    if (self && !FDummy && FPlaylist != nullptr) {
        FPlaylist->IncludeSet(AddKind);
        FPlaylist->ExcludeSet(RemoveKind);
    }
    if (recurse)
        for (TDscrDvdList* list : ChildLists())
            list->ApplyKinds(AddKind, RemoveKind);
}

void TDscrDvdPlaylistWrapper::UpdateKindText() {
    if (FDummy) {
        // A dummy's kinds are rebuilt from nothing on each call, so kinds of children that have
        // since left do not linger.
        FKindSet = {};
        if (hasAngles()) FKindSet.Include(K::v2pkMultiAngles);
        if (hasVersions()) FKindSet.Include(K::v2pkMultiVersions);
        if (hasParts()) FKindSet.Include(K::v2pkPart);
        for (const TDscrDvdList* list : {FAngles.get(), FVersions.get(), FParts.get()}) {
            // The first entry speaks for its list, so sorting or moving entries can change the
            // dummy's kinds. An empty list, or one that starts with a dummy or with a wrapper
            // without a title, adds nothing.
            if (list->Empty() || list->GetEntry(0).isDummy()) continue;
            const TVscDvdVtst* first = list->GetEntry(0).Playlist();
            if (first == nullptr) continue;
            // A dummy with angles whose first title has v2pkMainFeature and v2pkAngle gets
            // v2pkMultiAngles and v2pkMainFeature; v2pkAngle is masked out.
            FKindSet = EV2PlaylistKindSet::FromMask(
                FKindSet.Mask() | (first->KindSet.Mask() & kInheritedKinds.Mask()));
        }
    } else if (FPlaylist != nullptr) {
        FKindSet = FPlaylist->KindSet;
    }
    FKindSetToText = PlaylistKindToString(FKindSet);
    // CategoryOrder counts from 0 and the text from 1, so 2 shows as " 3". A default title gets no
    // number, and neither does a wrapper without a title.
    if (FPlaylist != nullptr && !FKindSet.Contains(K::v2pkDefault) &&
        (FKindSet.Mask() & kNumberedKinds.Mask()) != 0)
        FKindSetToText += " " + std::to_string(FPlaylist->CategoryOrder + 1);
}

void TDscrDvdPlaylistWrapper::FreeAllPlaylists() {
    if (TVscDvdVtst* title = std::exchange(FPlaylist, nullptr)) title->Free();
    FreeChildrenPlaylists();
}

void TDscrDvdPlaylistWrapper::FreeChildrenPlaylists() {
    FreeChildTitles(*this);
}

// Lets go of the title without freeing it, so the caller must have given it to another wrapper
// first or it stays in the model with nothing pointing at it. Cached measures such as FDuration
// are kept.
void TDscrDvdPlaylistWrapper::BecomeDummy() {
    FPlaylist = nullptr;
    FDummy = true;
}

const TVscDvdAudioStream* TDscrDvdPlaylistWrapper::Audio(std::size_t index) const {
    return StreamAt<TVscDvdAudioStream>(*this, FPlaylist ? &FPlaylist->AudioStreams : nullptr,
                                        index);
}
const TVscDvdPgStream* TDscrDvdPlaylistWrapper::Pg(std::size_t index) const {
    return StreamAt<TVscDvdPgStream>(*this, FPlaylist ? &FPlaylist->PGStreams : nullptr, index);
}
const TVscDvdVideoStream* TDscrDvdPlaylistWrapper::Video(std::size_t index) const {
    // A title has one video stream, so 0 is the sole valid index.
    if (FDummy || FPlaylist == nullptr || index != 0) return nullptr;
    return &FPlaylist->VideoStream;
}

std::uint16_t TDscrDvdPlaylistWrapper::GetAudioStreamCodecId(std::size_t index) const {
    const auto* audio = Audio(index);
    // A missing stream answers 0xFFFF here, unlike the PID getters, which answer 0.
    return audio ? audio->CodingMode : 0xFFFF;
}
std::size_t TDscrDvdPlaylistWrapper::AudioStreamCount() const {
    return FDummy || !FPlaylist ? 0 : FPlaylist->AudioStreams.Count();
}
EHDCheckState TDscrDvdPlaylistWrapper::GetAudioStreamEnabledState(std::size_t index) const {
    const auto* audio = Audio(index);
    return audio ? audio->Enabled : EHDCheckState::hdcsUnknown;
}
std::string TDscrDvdPlaylistWrapper::GetAudioStreamDescription(std::size_t index) const {
    const auto* audio = Audio(index);
    if (!audio) return {};
    return LanguageName(audio->Language) + " - " + audio->CodingModeToString() + " - " +
           std::to_string(audio->ChannelCount) + " channels - " + audio->SampleRateToString();
}
std::string TDscrDvdPlaylistWrapper::GetAudioStreamLanguageCode(std::size_t index) const {
    const auto* audio = Audio(index);
    return audio ? audio->Language : std::string();
}
std::uint16_t TDscrDvdPlaylistWrapper::GetAudioStreamPID(std::size_t index) const {
    const auto* audio = Audio(index);
    return audio ? audio->PID : 0;
}
std::string TDscrDvdPlaylistWrapper::GetAudioStreamShortDescription(std::size_t index) const {
    const auto* audio = Audio(index);
    return audio ? LanguageName(audio->Language) : std::string();
}

std::size_t TDscrDvdPlaylistWrapper::ChildCount() const {
    std::size_t count = 0;
    for (const TDscrDvdList* list : ChildLists())
        count += list ? list->Count() : 0;
    return count;
}

float TDscrDvdPlaylistWrapper::DurationInSeconds() const {
    return FDummy || !FPlaylist ? 0 : FPlaylist->DurationInSeconds();
}
std::string TDscrDvdPlaylistWrapper::DurationToString() const {
    return FDummy || !FPlaylist ? std::string()
                                : HdDurationToClockString(FPlaylist->DurationInSeconds());
}

// A dummy has no state of its own and reports what its children's states combine to.
EHDCheckState TDscrDvdPlaylistWrapper::Enabled() const {
    if (!FDummy) return FEnabled;
    return CombineListStates({FAngles.get(), FVersions.get(), FParts.get()});
}

void TDscrDvdPlaylistWrapper::SetEnabled(EHDCheckState value) {
    if (!FDummy) {
        FEnabled = value;
        return;
    }
    // On a dummy hdcsChilds changes nothing and the children keep their own states. Other values
    // are passed to all three child lists.
    if (value == EHDCheckState::hdcsChilds) return;
    for (TDscrDvdList* list : {FVersions.get(), FAngles.get(), FParts.get()})
        if (list) list->SetEnabled(value);
}

std::int32_t TDscrDvdPlaylistWrapper::Order() const {
    // -1 marks a wrapper without a title, as 0 could be a real position.
    return FDummy || !FPlaylist ? -1 : FPlaylist->Order;
}

std::size_t TDscrDvdPlaylistWrapper::PgStreamCount() const {
    return FDummy || !FPlaylist ? 0 : FPlaylist->PGStreams.Count();
}
EHDCheckState TDscrDvdPlaylistWrapper::GetPgStreamEnabledState(std::size_t index) const {
    const auto* pg = Pg(index);
    return pg ? pg->Enabled : EHDCheckState::hdcsUnknown;
}
std::string TDscrDvdPlaylistWrapper::GetPgStreamDescription(std::size_t index) const {
    return GetPgStreamShortDescription(index);
}
std::uint16_t TDscrDvdPlaylistWrapper::GetPgstreamPID(std::size_t index) const {
    const auto* pg = Pg(index);
    return pg ? pg->PID : 0;
}
std::string TDscrDvdPlaylistWrapper::GetPgStreamShortDescription(std::size_t index) const {
    const auto* pg = Pg(index);
    return pg ? LanguageName(pg->Language) : std::string();
}
std::string TDscrDvdPlaylistWrapper::GetPgStreamLanguageCode(std::size_t index) const {
    const auto* pg = Pg(index);
    return pg ? pg->Language : std::string();
}

// Reads the title rather than the cached FSourcePath, so a dummy gives an empty path even if it
// once held a title.
std::string TDscrDvdPlaylistWrapper::SourcePath() const {
    return FDummy || !FPlaylist ? std::string() : FPlaylist->PhysicalSourcePath;
}
std::string TDscrDvdPlaylistWrapper::VideoFormatToString() const {
    const auto* video = Video(0);
    return video ? video->CodingModeToString() : std::string();
}
std::size_t TDscrDvdPlaylistWrapper::VideoStreamCount() const {
    return FDummy || !FPlaylist ? 0 : 1;
}
EHDCheckState TDscrDvdPlaylistWrapper::GetVideoStreamEnabledState(std::size_t index) const {
    const auto* video = Video(index);
    return video ? video->Enabled : EHDCheckState::hdcsUnknown;
}
std::string TDscrDvdPlaylistWrapper::GetVideoStreamDescription(std::size_t index) const {
    const auto* video = Video(index);
    if (!video) return {};
    return video->CodingModeToString() + " - " + video->Resolution() + " - " +
           video->AspectRatioToString();
}
std::uint16_t TDscrDvdPlaylistWrapper::GetVideostreamPID(std::size_t index) const {
    return Video(index) ? kDvdVideoStreamPid : 0;
}
std::string TDscrDvdPlaylistWrapper::GetVideoStreamShortDescription(std::size_t index) const {
    const auto* video = Video(index);
    return video ? video->Resolution() + " - " + video->AspectRatioToString() : std::string();
}

void TDscrDvdPlaylistWrapper::SetAudioStreamEnabledState(std::size_t index, EHDCheckState state) {
    // The lookup returns a const pointer, so it serves as the test and the write goes through
    // FPlaylist. A non-null result proves there is a title and the index is in range; otherwise
    // the call does nothing.
    if (Audio(index)) FPlaylist->AudioStreams.Items(index).Enabled = state;
}
void TDscrDvdPlaylistWrapper::SetPgStreamEnabledState(std::size_t index, EHDCheckState state) {
    if (Pg(index)) FPlaylist->PGStreams.Items(index).Enabled = state;
}
void TDscrDvdPlaylistWrapper::SetVideoStreamEnabledState(std::size_t index, EHDCheckState state) {
    if (Video(index)) FPlaylist->VideoStream.Enabled = state;
}

// Gives the cached duration in whole microseconds, the unit TDscrDvdList::MaxDuration divides by
// 1e6 to get seconds back. 5400.5 seconds become 5,400,500,000, which needs more than 32 bits.
std::int64_t TDscrDvdPlaylistWrapper::MaxDurationMeasure() const {
    return std::llround(static_cast<double>(FDuration) * 1e6);
}

} // namespace pelvor
