/*
 * Builds and rearranges the lists of wrapped Blu-ray playlists that make up the title tree.
 * AddWrappedPlaylist fills a list with top-level wrappers, CreateChildLists hangs empty lists
 * under them, and MoveEntry later carries a title with its subtree into another list. Numbering,
 * kind texts and cloning are left to the tree functions, and the enumerator picks which list of
 * the tree holds the main titles. Lists made by NewSibling share the analysis and trash pointers,
 * which must outlive them.
 */
#include "bluray/analysis/hd_list.h"

#include <utility>

#include "bluray/analysis/hd_playlist_wrapper.h"
#include "bluray/analysis/title_tree.h"
#include "bluray/project/hd_project_controller.h"
#include "foundation/logical_compare.h"

namespace pelvor {

namespace {

// The cast is unchecked, so the comparisons below may only be given Blu-ray wrappers.
const TDscrHdPlaylistWrapper& Hd(const TDscrBasePlaylistWrapper& w) {
    return static_cast<const TDscrHdPlaylistWrapper&>(w);
}

// Compares instead of subtracting, because the difference of two 64-bit durations need not fit an
// int. Sign(5, 9) is -1, Sign(9, 5) is 1, equal values give 0.
int Sign(auto a, auto b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// A wrapper without a title compares under an empty name.
std::string NameOf(const TDscrBasePlaylistWrapper& w) {
    const TVscHdPlaylist* playlist = Hd(w).Playlist();
    return playlist ? playlist->PlaylistName() : std::string();
}

} // namespace

int CompareByPrivateOrder(const TDscrBasePlaylistWrapper& a, const TDscrBasePlaylistWrapper& b) {
    return Sign(a.FPrivateOrder, b.FPrivateOrder);
}
int CompareByDuration(const TDscrBasePlaylistWrapper& a, const TDscrBasePlaylistWrapper& b) {
    return Sign(Hd(a).Duration(), Hd(b).Duration());
}
// The swapped operands put the longer title first: for a = 90 and b = 60 this is Sign(60, 90) =
// -1.
int CompareByDurationDesc(const TDscrBasePlaylistWrapper& a, const TDscrBasePlaylistWrapper& b) {
    return Sign(Hd(b).Duration(), Hd(a).Duration());
}
int CompareByPlaylistName(const TDscrBasePlaylistWrapper& a, const TDscrBasePlaylistWrapper& b) {
    return LogicalCompare(NameOf(a), NameOf(b));
}

TDscrHdPlaylistWrapper& TDscrHdList::GetEntry(std::size_t index) const {
    return static_cast<TDscrHdPlaylistWrapper&>(Entry(index));
}

void TDscrHdList::AddEntry(std::unique_ptr<TDscrHdPlaylistWrapper> wrapper) {
    TDscrBaseList::AddEntry(std::move(wrapper));
}

std::unique_ptr<TDscrHdList> TDscrHdList::NewSibling() const {
    return std::make_unique<TDscrHdList>(FDiscriminator, FSharedTrash);
}

void TDscrHdList::MoveEntry(std::size_t index, TDscrHdList& target, EV2PlaylistKindSet RemoveKind,
                            EV2PlaylistKindSet AddKind, EMoveLevel mode) {
    TDscrHdPlaylistWrapper& entry = GetEntry(index);
    auto moved = std::make_unique<TDscrHdPlaylistWrapper>(MovedLevel(entry.FLevel, mode));
    // Emptying the old pointer leaves one wrapper with the title. The reference count stays as it
    // is, because the reference moves along.
    moved->FPlaylist = std::exchange(entry.FPlaylist, nullptr);
    if (moved->FPlaylist != nullptr) {
        // A kind named in both sets ends up present, as the inclusion comes last. The change is
        // made on the playlist, so its other holders see it too.
        moved->FPlaylist->ExcludeSet(RemoveKind);
        moved->FPlaylist->IncludeSet(AddKind);
    }
    // A wrapper without a title keeps standing for its children.
    moved->FDummy = entry.FDummy;
    // The measures are copied, not taken again: a dummy has no playlist to measure.
    moved->FDuration = entry.FDuration;
    moved->FSize = entry.FSize;
    moved->FVideoCodec = entry.FVideoCodec;
    moved->FAudioStreamsCount = entry.FAudioStreamsCount;
    moved->FSttStreamsCount = entry.FSttStreamsCount;
    moved->FAudioChannels = entry.FAudioChannels;
    moved->FhasExternalStreams = entry.FhasExternalStreams;
    moved->FhasSecondaryStreams = entry.FhasSecondaryStreams;
    moved->FSelected = entry.FSelected;
    moved->FisContinousAudioStreams = entry.FisContinousAudioStreams;
    moved->FSdRatio = entry.FSdRatio;
    moved->FBestAudioCodec = entry.FBestAudioCodec;
    // Whole child lists change owner, so the child wrappers keep their addresses.
    moved->FAngles = std::move(entry.FAngles);
    moved->FMatroska = std::move(entry.FMatroska);
    moved->FMerge = std::move(entry.FMerge);
    moved->FParts = std::move(entry.FParts);
    moved->FVersions = std::move(entry.FVersions);
    // `entry` refers into this list and dies with the deletion, so everything must be taken from
    // it before that.
    target.AddEntry(std::move(moved));
    DeleteEntry(index);
}

void TDscrHdList::NumberEntries(std::int32_t& order, std::int32_t& category) const {
    NumberTitleTree(*this, order, category);
}

void TDscrHdList::UpdateKindTexts() {
    UpdateKindTextTree(*this);
}

void TDscrHdList::CloneInto(TDscrHdList* target, THdVsController& project) const {
    CloneTitleTree(*this, target, [&](const TDscrHdPlaylistWrapper& entry, TDscrHdList& list) {
        auto copy = std::make_unique<TDscrHdPlaylistWrapper>(0);
        // The child lists come from the list handed to the callback and so carry that list's
        // analysis and trash.
        for (auto* child :
             {&copy->FAngles, &copy->FMatroska, &copy->FMerge, &copy->FParts, &copy->FVersions})
            *child = list.NewSibling();
        // The playlist is looked up by index, so `project` must hold its playlists in the same
        // order as the source. A dummy's copy gets no title.
        if (entry.Playlist() != nullptr)
            copy->FillFromPlaylist(
                project.Playlists().Items(static_cast<std::size_t>(entry.Playlist()->Index())));
        return copy;
    });
}

bool TDscrHdList::AddWrappedPlaylist(TVscHdPlaylist& playlist, EV2PlaylistKindSet kinds,
                                     std::int32_t privateOrder) {
    auto wrapper = std::make_unique<TDscrHdPlaylistWrapper>(0);
    if (!wrapper->FillFromPlaylist(playlist)) {
        // The rejected wrapper still points to its playlist but took no reference and set no
        // kinds. Without a trash list it is simply destroyed.
        if (FSharedTrash != nullptr) FSharedTrash->AddEntry(std::move(wrapper));
        return false;
    }
    // Replaces the playlist's earlier kinds instead of adding to them.
    playlist.KindSet = kinds;
    wrapper->FKindSet = kinds;
    playlist.AddRef();
    wrapper->FPrivateOrder = privateOrder;
    AddEntry(std::move(wrapper));
    return true;
}

// Must run before merges, extracts, angles or versions are grouped: assigning a new list destroys
// the old one with its wrappers. Parts found earlier survive.
void TDscrHdList::CreateChildLists() {
    for (std::size_t i = 0; i < Count(); ++i) {
        TDscrHdPlaylistWrapper& entry = GetEntry(i);
        entry.FMerge = NewSibling();
        entry.FMatroska = NewSibling();
        entry.FAngles = NewSibling();
        entry.FVersions = NewSibling();
        if (!entry.FParts) entry.FParts = NewSibling();
    }
}

void TDscrHdList::SetContinuousPlay(bool value) {
    for (std::size_t i = 0; i < Count(); ++i) {
        TDscrHdPlaylistWrapper& entry = GetEntry(i);
        if (entry.Playlist() != nullptr) entry.Playlist()->isContinuousPlay = value;
        for (TDscrHdList* list : entry.ChildLists())
            if (list) list->SetContinuousPlay(value);
    }
}

TDscrHDListEnumerator TDscrHdList::GetEnumerator() const {
    return TDscrHDListEnumerator(*this);
}

// Chooses the list to walk once, at construction. Returning without a call to Walk leaves the
// enumeration empty.
TDscrHDListEnumerator::TDscrHDListEnumerator(const TDscrHdList& list) {
    if (list.FParseMode != EParseMode::dscrpmDefault) return;
    if (!list.FResultType.Contains(EV2DiscriminatorTypeResult::v2dtrParts)) {
        Walk(&list);
        return;
    }
    // Goes down through first entries until one has parts. If the first entry has only angles, and
    // the first angle has parts, those parts are walked.
    const TDscrHdList* level = &list;
    while (level != nullptr && !level->Empty()) {
        const TDscrHdPlaylistWrapper& first = level->GetEntry(0);
        if (first.hasParts()) {
            Walk(first.FParts.get());
            return;
        }
        level = first.hasAngles()     ? first.FAngles.get()
                : first.hasVersions() ? first.FVersions.get()
                                      : nullptr;
    }
}

} // namespace pelvor
