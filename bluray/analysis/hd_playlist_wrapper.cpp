/*
 * Measures one playlist for the Blu-ray analysis, answers questions about its streams and builds
 * the text for its kinds. FillFromPlaylist reads the play items once and stores the measures,
 * while the stream getters and setters go to the playlist's overviews at each call. A wrapper acts
 * either as a title or as a dummy: a title answers from its playlist, a dummy gives neutral values
 * or combines what its children say. Kinds flow from the playlist into the wrapper, and for a
 * dummy up from the first entries of its angles, parts and versions, so UpdateKindText has to run
 * again after they change.
 */
#include "bluray/analysis/hd_playlist_wrapper.h"

#include <algorithm>

#include "bluray/database/audio_quality.h"
#include "bluray/database/kind_texts.h"
#include "foundation/iso639_table.h"

namespace pelvor {

namespace {

// Grades of a video format code; 7 ranks between 3 and 4.
bool VideoCodecGrade(std::uint8_t videoFormat, std::uint16_t& grade) {
    static constexpr std::pair<std::uint8_t, std::uint16_t> kGrades[] = {
        {1, 0}, {2, 1}, {3, 2}, {7, 3}, {4, 4}, {5, 5}, {6, 6}};
    for (const auto& [format, value] : kGrades)
        if (format == videoFormat) {
            grade = value;
            return true;
        }
    // An unknown code leaves `grade` alone, so the caller keeps the value it had before.
    return false;
}

std::string LanguageName(const std::string& code) {
    return Iso639ByCode(code).Name;
}

// Turns a dummy, a missing title and an index past the end into null, so that the getters below
// need only one test.
template <typename T, typename Collection>
const T* OverviewEntry(const TDscrHdPlaylistWrapper& w, const Collection& overview,
                       std::size_t index) {
    if (w.isDummy() || w.Playlist() == nullptr || index >= overview.Count()) return nullptr;
    return &overview.Items(index);
}

// Kinds whose text is followed by the title's position in its category.
const EV2PlaylistKindSet kNumberedKinds{EV2PlaylistKind::v2pkEpisode, EV2PlaylistKind::v2pkAngle,
                                        EV2PlaylistKind::v2pkVersion, EV2PlaylistKind::v2pkPart,
                                        EV2PlaylistKind::v2pkBonus};
// Kinds a dummy takes over from its children. Angle, version and part are left out, because a
// dummy shows those through the multi kinds.
const EV2PlaylistKindSet kInheritedKinds{EV2PlaylistKind::v2pkMainFeature,
                                         EV2PlaylistKind::v2pkEpisode, EV2PlaylistKind::v2pkBonus,
                                         EV2PlaylistKind::v2pkSlideShow};

} // namespace

TDscrHdPlaylistWrapper::~TDscrHdPlaylistWrapper() = default;

std::array<TDscrHdList*, 5> TDscrHdPlaylistWrapper::ChildLists() const {
    return {FMerge.get(), FMatroska.get(), FAngles.get(), FParts.get(), FVersions.get()};
}

// The index runs through the lists one after another, in a different order from ChildLists. With
// two angles, no versions and three parts, index 2 is the first part. ChildCount adds up the same
// five lists, so it is the upper bound for the index.
TDscrHdPlaylistWrapper* TDscrHdPlaylistWrapper::GetChild(std::size_t index) const {
    return ChildAt<TDscrHdPlaylistWrapper, TDscrHdList>(
        index, {FAngles.get(), FVersions.get(), FParts.get(), FMerge.get(), FMatroska.get()});
}

bool TDscrHdPlaylistWrapper::FillFromPlaylist(TVscHdPlaylist& playlist) {
    // Set before the checks, so a rejected wrapper in the trash still tells which playlist it
    // stands for.
    FPlaylist = &playlist;
    FDuration = playlist.StrippedDuration();
    // The order matters: Items(0) may only be read once the list is known not to be empty.
    // Refusing a duration of zero or less also protects the division below.
    if (playlist.PlayItems.Empty() || playlist.PlayItems.Items(0).PrimaryVideoStreams.Empty() ||
        FDuration <= 0)
        return false;
    FSize = playlist.FileSize();
    FSourcePath = playlist.PlayListFileName();
    FhasExternalStreams = playlist.hasExternalStreams();
    FhasSecondaryStreams = playlist.hasSecondaryStreams();
    // Size per microsecond: a size of 30,000,000,000 over 6,000,000,000 microseconds gives 5.0.
    FSdRatio = static_cast<double>(FSize) / static_cast<double>(FDuration);
    const auto& firstItem = playlist.PlayItems.Items(0);
    // Only the first video stream of the first play item decides the codec grade.
    VideoCodecGrade(firstItem.PrimaryVideoStreams.Items(0).StreamAttribute.VideoFormat,
                    FVideoCodec);
    // The starting point is the quality of all-zero attributes, which a playlist without primary
    // audio keeps.
    FBestAudioCodec = AudioQualityFromAttributes(0, 0, 0);
    FAudioStreamsCount = 0;
    FAudioChannels = 0;
    FSttStreamsCount = 0;
    // Counts are the largest found in one play item, not sums: items with 2 and 3 audio streams
    // give 3.
    for (std::size_t i = 0; i < playlist.PlayItems.Count(); ++i) {
        const TVscHdPlayItem& item = playlist.PlayItems.Items(i);
        FSttStreamsCount = std::max<std::uint16_t>(FSttStreamsCount, item.PGStreams.Count());
        // Capped before it is narrowed to 8 bits, where 256 would turn into 0.
        FAudioStreamsCount = std::max<std::uint8_t>(
            FAudioStreamsCount, std::min<std::size_t>(item.PrimaryAudioStreams.Count(), 255));
        for (std::size_t a = 0; a < item.PrimaryAudioStreams.Count(); ++a) {
            const TVscAudioStream& audio = item.PrimaryAudioStreams.Items(a);
            const auto& attribute = audio.StreamAttribute;
            // Keeps the highest presentation type code, which is not a count of channels.
            FAudioChannels =
                std::max<std::uint16_t>(FAudioChannels, attribute.AudioPresentationType);
            const rAudioQuality quality =
                AudioQualityFromAttributes(audio.StreamCodingType, attribute.SamplingFrequency,
                                           attribute.AudioPresentationType);
            // A negative result means the new stream ranks ahead of the best so far. On a tie the
            // earlier one stays.
            if (CompareAudioQuality(quality, FBestAudioCodec) < 0) FBestAudioCodec = quality;
        }
    }
    return true;
}

bool TDscrHdPlaylistWrapper::UpdateAudioSpan() {
    // The span starts inverted so that the first PID sets both ends. Without audio it stays at
    // 0xFFFF and 0.
    FAudioSpan[0] = 0xFFFF;
    FAudioSpan[1] = 0;
    std::vector<std::uint16_t> pids;
    if (FPlaylist != nullptr && !FPlaylist->PlayItems.Empty()) {
        const auto& audio = FPlaylist->PlayItems.Items(0).PrimaryAudioStreams;
        for (std::size_t i = 0; i < audio.Count(); ++i)
            pids.push_back(audio.Items(i).PID);
    }
    for (std::uint16_t pid : pids) {
        FAudioSpan[0] = std::min(FAudioSpan[0], pid);
        FAudioSpan[1] = std::max(FAudioSpan[1], pid);
    }
    // No PID or a single one counts as continuous. PIDs 0x1100, 0x1101 and 0x1103 do not, since
    // 0x1102 is missing. The order of the streams plays no part.
    FisContinousAudioStreams = true;
    // The counter is wider than a PID: with 0xFFFF as the highest, a 16-bit one would wrap to 0
    // and the loop would not end.
    if (pids.size() > 1)
        for (std::uint32_t pid = FAudioSpan[0]; pid <= FAudioSpan[1]; ++pid)
            if (std::ranges::find(pids, pid) == pids.end()) {
                FisContinousAudioStreams = false;
                break;
            }
    return FisContinousAudioStreams;
}

void TDscrHdPlaylistWrapper::UpdateKindText() {
    if (FDummy) {
        // A dummy's kinds are rebuilt from nothing each time, so kinds of children that have since
        // left do not linger.
        FKindSet = {};
        if (hasAngles()) FKindSet.Include(EV2PlaylistKind::v2pkMultiAngles);
        // Parts and versions both show as multiple versions.
        if (hasParts()) FKindSet.Include(EV2PlaylistKind::v2pkMultiVersions);
        if (hasVersions()) FKindSet.Include(EV2PlaylistKind::v2pkMultiVersions);
        // The first entry speaks for its whole list. If the first angle is marked as main feature
        // and angle, the dummy becomes multi-angle and main feature. A first entry that is itself
        // a dummy has no playlist and adds nothing.
        for (const TDscrHdList* list : {FAngles.get(), FParts.get(), FVersions.get()}) {
            if (list == nullptr || list->Empty()) continue;
            const TVscHdPlaylist* first = list->GetEntry(0).Playlist();
            if (first == nullptr) continue;
            FKindSet = EV2PlaylistKindSet::FromMask(
                FKindSet.Mask() | (first->KindSet.Mask() & kInheritedKinds.Mask()));
        }
    } else if (FPlaylist != nullptr) {
        FKindSet = FPlaylist->KindSet;
    }
    // An AVCHD clip not named after a playlist file shows its own name and is marked as
    // unnumbered. A name containing ".MPL" takes the general path, which yields the same text
    // without that mark.
    if (FKindSet.Contains(EV2PlaylistKind::v2pkAvchdClip) && FPlaylist != nullptr &&
        FPlaylist->PlaylistName().find(".MPL") == std::string::npos) {
        FKindSetToText = FPlaylist->PlaylistName();
        // The mark goes on the playlist as well, because the next update copies the kinds from
        // there and would otherwise lose it.
        FPlaylist->KindSet.Include(EV2PlaylistKind::v2pkNoNumber);
        FKindSet.Include(EV2PlaylistKind::v2pkNoNumber);
        return;
    }
    FKindSetToText = HdWrapperKindText(*this);
}

std::string HdWrapperKindText(const TDscrHdPlaylistWrapper& wrapper) {
    const TVscHdPlaylist* playlist = wrapper.Playlist();
    if (wrapper.FKindSet.Contains(EV2PlaylistKind::v2pkAvchdClip))
        return playlist != nullptr ? playlist->PlaylistName() : std::string();
    std::string text = PlaylistKindToString(wrapper.FKindSet);
    // One numbered kind is enough. CategoryOrder counts from 0, so the first title shows as 1; the
    // entries must have been numbered before the text is built.
    if (playlist != nullptr && (wrapper.FKindSet.Mask() & kNumberedKinds.Mask()) != 0)
        text += " " + std::to_string(playlist->CategoryOrder + 1);
    return text;
}

void TDscrHdPlaylistWrapper::FreeAllPlaylists() {
    if (FPlaylist != nullptr) {
        // The last holder frees the playlist and clears its own pointer first, so that it does not
        // dangle. With more holders just one reference is given back.
        if (FPlaylist->RefCount() == 1) {
            TVscHdPlaylist* playlist = std::exchange(FPlaylist, nullptr);
            playlist->Free();
        } else if (FPlaylist->RefCount() > 1) {
            FPlaylist->RemoveReff();
        }
    }
    // Runs for dummies too, whose children still hold titles.
    FreeChildrenPlaylists();
}

void TDscrHdPlaylistWrapper::FreeChildrenPlaylists() {
    FreeChildTitles(*this);
}

// The reference count is not touched, so the caller must settle who holds the title from here on.
// Measures such as FDuration stay, and the dummy can still be sorted by them.
void TDscrHdPlaylistWrapper::BecomeDummy() {
    FPlaylist = nullptr;
    FDummy = true;
}

const TVscOverviewAudioStream* TDscrHdPlaylistWrapper::Audio(std::size_t index) const {
    return FPlaylist ? OverviewEntry<TVscOverviewAudioStream>(
                           *this, FPlaylist->AudioStreamsOverview, index)
                     : nullptr;
}
const TVscOverviewPgStream* TDscrHdPlaylistWrapper::Pg(std::size_t index) const {
    return FPlaylist
               ? OverviewEntry<TVscOverviewPgStream>(*this, FPlaylist->PgStreamsOverview, index)
               : nullptr;
}
const TVscOverviewVideoStream* TDscrHdPlaylistWrapper::Video(std::size_t index) const {
    return FPlaylist ? OverviewEntry<TVscOverviewVideoStream>(
                           *this, FPlaylist->VideoStreamsOverview, index)
                     : nullptr;
}

// A missing stream reads as 0xFFFF here, while the PID getters return 0 and the state getters
// hdcsUnknown.
std::uint16_t TDscrHdPlaylistWrapper::GetAudioStreamCodecId(std::size_t index) const {
    const auto* audio = Audio(index);
    return audio ? audio->StreamCodingType : 0xFFFF;
}
std::size_t TDscrHdPlaylistWrapper::AudioStreamCount() const {
    return FDummy || !FPlaylist ? 0 : FPlaylist->AudioStreamsOverview.Count();
}
EHDCheckState TDscrHdPlaylistWrapper::GetAudioStreamEnabledState(std::size_t index) const {
    const auto* audio = Audio(index);
    return audio ? audio->Enabled() : EHDCheckState::hdcsUnknown;
}
std::string TDscrHdPlaylistWrapper::GetAudioStreamDescription(std::size_t index) const {
    const auto* audio = Audio(index);
    if (!audio) return {};
    return LanguageName(audio->AudioLanguageCode) + " - " + audio->StreamCodingTypeToString() +
           " - " + audio->AudioPresentationTypeToString() + " - " +
           audio->SamplingFrequencyToString();
}
std::string TDscrHdPlaylistWrapper::GetAudioStreamLanguageCode(std::size_t index) const {
    const auto* audio = Audio(index);
    return audio ? audio->AudioLanguageCode : std::string();
}
std::uint16_t TDscrHdPlaylistWrapper::GetAudioStreamPID(std::size_t index) const {
    const auto* audio = Audio(index);
    return audio ? audio->PID : 0;
}
std::string TDscrHdPlaylistWrapper::GetAudioStreamShortDescription(std::size_t index) const {
    const auto* audio = Audio(index);
    return audio ? LanguageName(audio->AudioLanguageCode) : std::string();
}

// Counts direct children only; their own children are not included.
std::size_t TDscrHdPlaylistWrapper::ChildCount() const {
    std::size_t count = 0;
    for (const TDscrHdList* list : ChildLists())
        count += list ? list->Count() : 0;
    return count;
}

// Asks the playlist and not FDuration, so a dummy reports 0 here even though Duration() may still
// give its old value.
float TDscrHdPlaylistWrapper::DurationInSeconds() const {
    return FDummy || !FPlaylist ? 0 : FPlaylist->DurationInSeconds();
}
std::string TDscrHdPlaylistWrapper::DurationToString() const {
    return FDummy || !FPlaylist ? std::string() : FPlaylist->strDuration();
}

// A dummy stores no state of its own. It is worked out from angles, versions and parts; merges and
// extracts have no say.
EHDCheckState TDscrHdPlaylistWrapper::Enabled() const {
    if (!FDummy) return FEnabled;
    return CombineListStates({FAngles.get(), FVersions.get(), FParts.get()});
}

// A title keeps the value for itself and leaves its children alone. A dummy passes it to the same
// three lists that Enabled reads.
void TDscrHdPlaylistWrapper::SetEnabled(EHDCheckState value) {
    if (!FDummy) {
        FEnabled = value;
        return;
    }
    // This state is not handed down: the children keep the states they have.
    if (value == EHDCheckState::hdcsChilds) return;
    for (TDscrHdList* list : {FVersions.get(), FAngles.get(), FParts.get()})
        if (list) list->SetEnabled(value);
}

bool TDscrHdPlaylistWrapper::hasChildren() const {
    return ChildCount() > 0;
}

bool TDscrHdPlaylistWrapper::IsContinuousPlay() const {
    return FPlaylist != nullptr && FPlaylist->isContinuousPlay;
}
// A dummy is not numbered itself and reports -1.
std::int32_t TDscrHdPlaylistWrapper::Order() const {
    return FDummy || !FPlaylist ? -1 : FPlaylist->Order;
}

std::size_t TDscrHdPlaylistWrapper::PgStreamCount() const {
    return FDummy || !FPlaylist ? 0 : FPlaylist->PgStreamsOverview.Count();
}
EHDCheckState TDscrHdPlaylistWrapper::GetPgStreamEnabledState(std::size_t index) const {
    const auto* pg = Pg(index);
    return pg ? pg->Enabled() : EHDCheckState::hdcsUnknown;
}
// Subtitles have no longer description: both forms give the language name.
std::string TDscrHdPlaylistWrapper::GetPgStreamDescription(std::size_t index) const {
    return GetPgStreamShortDescription(index);
}
std::uint16_t TDscrHdPlaylistWrapper::GetPgstreamPID(std::size_t index) const {
    const auto* pg = Pg(index);
    return pg ? pg->PID : 0;
}
std::string TDscrHdPlaylistWrapper::GetPgStreamShortDescription(std::size_t index) const {
    const auto* pg = Pg(index);
    return pg ? LanguageName(pg->OBLanguageCode) : std::string();
}
std::string TDscrHdPlaylistWrapper::GetPgStreamLanguageCode(std::size_t index) const {
    const auto* pg = Pg(index);
    return pg ? pg->OBLanguageCode : std::string();
}

std::string TDscrHdPlaylistWrapper::SourcePath() const {
    return FDummy || !FPlaylist ? std::string() : FPlaylist->PlaylistPath;
}
// The first video stream speaks for the whole title.
std::string TDscrHdPlaylistWrapper::VideoFormatToString() const {
    const auto* video = Video(0);
    return video ? video->VideoFormatToString() : std::string();
}
std::size_t TDscrHdPlaylistWrapper::VideoStreamCount() const {
    return FDummy || !FPlaylist ? 0 : FPlaylist->VideoStreamsOverview.Count();
}
EHDCheckState TDscrHdPlaylistWrapper::GetVideoStreamEnabledState(std::size_t index) const {
    const auto* video = Video(index);
    return video ? video->Enabled() : EHDCheckState::hdcsUnknown;
}
std::string TDscrHdPlaylistWrapper::GetVideoStreamDescription(std::size_t index) const {
    const auto* video = Video(index);
    if (!video) return {};
    return video->StreamCodingTypeToString() + " - " + video->VideoFormatToString() + " - " +
           video->AspectRatioToString();
}
std::uint16_t TDscrHdPlaylistWrapper::GetVideostreamPID(std::size_t index) const {
    const auto* video = Video(index);
    return video ? video->PID : 0;
}
std::string TDscrHdPlaylistWrapper::GetVideoStreamShortDescription(std::size_t index) const {
    const auto* video = Video(index);
    return video ? video->VideoFormatToString() + " - " + video->AspectRatioToString()
                 : std::string();
}

namespace {

// The writing counterpart of OverviewEntry. The overview comes as a pointer so that a wrapper
// without a title can pass null; a dummy or an index past the end is ignored silently.
template <typename Collection>
void SetOverviewState(const TDscrHdPlaylistWrapper& w, Collection* overview, std::size_t index,
                      EHDCheckState state) {
    if (w.isDummy() || overview == nullptr || index >= overview->Count()) return;
    overview->Items(index).SetEnabled(state);
}

} // namespace

// The state is stored in the playlist's overview, not in the wrapper, so other wrappers of the
// same playlist see the change.
void TDscrHdPlaylistWrapper::SetAudioStreamEnabledState(std::size_t index, EHDCheckState state) {
    SetOverviewState(*this, FPlaylist ? &FPlaylist->AudioStreamsOverview : nullptr, index, state);
}
void TDscrHdPlaylistWrapper::SetPgStreamEnabledState(std::size_t index, EHDCheckState state) {
    SetOverviewState(*this, FPlaylist ? &FPlaylist->PgStreamsOverview : nullptr, index, state);
}
void TDscrHdPlaylistWrapper::SetVideoStreamEnabledState(std::size_t index, EHDCheckState state) {
    SetOverviewState(*this, FPlaylist ? &FPlaylist->VideoStreamsOverview : nullptr, index, state);
}

} // namespace pelvor
