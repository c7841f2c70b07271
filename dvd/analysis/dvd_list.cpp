/*
 * Orders, moves and copies lists of wrapped DVD titles. The compare functions return a negative,
 * zero or positive number and are handed to the list's sort by the passes. A move builds a new
 * wrapper, takes title, measures and child lists out of the old one and then deletes it, so
 * references to a moved entry are dead afterwards. Kind changes and the trash pointer travel down
 * the tree by recursion through the child lists.
 */
#include "dvd/analysis/dvd_list.h"

#include <cmath>
#include <utility>

#include "dvd/analysis/dvd_playlist_wrapper.h"
#include "dvd/ifo/source_dvd_controller.h"

namespace pelvor {

namespace {

// The cast is not checked at run time, so the comparers may only be given DVD wrappers.
const TDscrDvdPlaylistWrapper& Dvd(const TDscrBasePlaylistWrapper& w) {
    return static_cast<const TDscrDvdPlaylistWrapper&>(w);
}

int Sign(auto a, auto b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// round(difference), halves to even, as an order.
int RoundedSign(float difference) {
    // The default rounding mode sends halves to the even number: a difference of 0.5 becomes 0 and
    // counts as equal, while 1.5 becomes 2 and orders the pair.
    const double rounded = std::nearbyint(static_cast<double>(difference));
    return rounded < 0 ? -1 : (rounded > 0 ? 1 : 0);
}

} // namespace

int CompareByTitleIndex(const TDscrBasePlaylistWrapper& a, const TDscrBasePlaylistWrapper& b) {
    const TDscrDvdPlaylistWrapper& x = Dvd(a);
    const TDscrDvdPlaylistWrapper& y = Dvd(b);
    if (int s = Sign(x.FBigIndex, y.FBigIndex)) return s;
    if (int s = Sign(x.FLittleIndex, y.FLittleIndex)) return s;
    return Sign(x.FAngleNumber, y.FAngleNumber);
}

int CompareByTitleNumber(const TDscrBasePlaylistWrapper& a, const TDscrBasePlaylistWrapper& b) {
    const TDscrDvdPlaylistWrapper& x = Dvd(a);
    const TDscrDvdPlaylistWrapper& y = Dvd(b);
    if (int s = Sign(x.FBigIndex, y.FBigIndex)) return s;
    // The swapped arguments make this descending, so title 3 comes before title 1. The next line
    // uses the same swap to put true before false.
    if (int s = Sign(y.FTitleNumber, x.FTitleNumber)) return s;
    if (int s = Sign(y.FEntryPgc, x.FEntryPgc)) return s;
    // The title set is already equal here, so the chain and then the angle number settle the
    // order.
    return CompareByTitleIndex(a, b);
}

int CompareByRoundedDurationDesc(const TDscrBasePlaylistWrapper& a,
                                 const TDscrBasePlaylistWrapper& b) {
    return RoundedSign(Dvd(b).Duration() - Dvd(a).Duration());
}

int CompareByRoundedDuration(const TDscrBasePlaylistWrapper& a, const TDscrBasePlaylistWrapper& b) {
    return RoundedSign(Dvd(a).Duration() - Dvd(b).Duration());
}

// AddEntry of this class takes nothing but DVD wrappers, which is what the downcast rests on.
TDscrDvdPlaylistWrapper& TDscrDvdList::GetEntry(std::size_t index) const {
    return static_cast<TDscrDvdPlaylistWrapper&>(Entry(index));
}

void TDscrDvdList::AddEntry(std::unique_ptr<TDscrDvdPlaylistWrapper> wrapper) {
    TDscrBaseList::AddEntry(std::move(wrapper));
}

std::unique_ptr<TDscrDvdList> TDscrDvdList::NewSibling() const {
    return std::make_unique<TDscrDvdList>(FSharedTrash);
}

// The target must not be a child list of the entry itself, since those lists travel along with the
// new wrapper. The entry's reference is invalid once this returns.
void TDscrDvdList::MoveEntry(std::size_t index, TDscrDvdList& target, EV2PlaylistKindSet RemoveKind,
                             EV2PlaylistKindSet AddKind, EMoveLevel mode) {
    TDscrDvdPlaylistWrapper& entry = GetEntry(index);
    auto moved = std::make_unique<TDscrDvdPlaylistWrapper>(MovedLevel(entry.FLevel, mode));
    moved->FPlaylist = std::exchange(entry.FPlaylist, nullptr);
    if (moved->FPlaylist != nullptr) {
        // Removing comes before adding, so a kind named in both sets stays. Removing all kinds and
        // adding v2pkPart leaves exactly v2pkPart.
        moved->FPlaylist->ExcludeSet(RemoveKind);
        moved->FPlaylist->IncludeSet(AddKind);
    }
    // A wrapper without a title keeps standing for its children.
    moved->FDummy = entry.FDummy;
    // Measures are copied and not read from the title again. That keeps them for a wrapper without
    // a title, and keeps values set on the wrapper alone, such as the angle number 0 that
    // GroupAngles gives a head.
    moved->FAngleNumber = entry.FAngleNumber;
    moved->FBigIndex = entry.FBigIndex;
    moved->FLittleIndex = entry.FLittleIndex;
    moved->FEntryPgc = entry.FEntryPgc;
    moved->FTitleNumber = entry.FTitleNumber;
    moved->FDuration = entry.FDuration;
    moved->FExpectedDuration = entry.FExpectedDuration;
    moved->FSize = entry.FSize;
    moved->FVideoCodec = entry.FVideoCodec;
    moved->FAudioStreamsCount = entry.FAudioStreamsCount;
    moved->FSttStreamsCount = entry.FSttStreamsCount;
    moved->FAudioChannels = entry.FAudioChannels;
    moved->FSelected = entry.FSelected;
    moved->FSdRatio = entry.FSdRatio;
    // The list objects change owner but not address. The old entry is left with null lists, so it
    // must be deleted and not used again.
    moved->FAngles = std::move(entry.FAngles);
    moved->FParts = std::move(entry.FParts);
    moved->FVersions = std::move(entry.FVersions);
    target.AddEntry(std::move(moved));
    DeleteEntry(index);
}

void TDscrDvdList::NumberEntries(std::int32_t& order, std::int32_t& category) const {
    NumberTitleTree(*this, order, category);
}

void TDscrDvdList::UpdateKindTexts() {
    UpdateKindTextTree(*this);
}

// Titles are matched by their index, so the project must already hold its titles in the same
// positions as the model this list refers to.
void TDscrDvdList::CloneInto(TDscrDvdList* target, TDvdVsController& project) const {
    CloneTitleTree(*this, target, [&](const TDscrDvdPlaylistWrapper& entry, TDscrDvdList& list) {
        auto copy = std::make_unique<TDscrDvdPlaylistWrapper>(0, list.FSharedTrash);
        if (entry.Playlist() != nullptr)
            copy->FillFromTitle(
                project.Playlists.Items(static_cast<std::size_t>(entry.Playlist()->Index())));
        // Set after FillFromTitle, which would overwrite it with the title's own Angle.
        copy->FAngleNumber = entry.FAngleNumber;
        return copy;
    });
}

// Calls the wrapper's method of the same name, which calls back here for its child lists; together
// they reach the whole tree.
void TDscrDvdList::ApplyKinds(EV2PlaylistKindSet AddKind, EV2PlaylistKindSet RemoveKind) {
    for (std::size_t i = 0; i < Count(); ++i)
        GetEntry(i).ApplyKinds(AddKind, RemoveKind);
}

void TDscrDvdList::ShareTrash() {
    for (std::size_t i = 0; i < Count(); ++i)
        for (TDscrDvdList* list : GetEntry(i).ChildLists()) {
            // Set before the recursive call, because that call hands on the child list's own
            // pointer.
            list->FSharedTrash = FSharedTrash;
            list->ShareTrash();
        }
}

TDscrDvdListEnumerator TDscrDvdList::GetEnumerator() const {
    return TDscrDvdListEnumerator(*this);
}

TDscrDvdListEnumerator::TDscrDvdListEnumerator(const TDscrDvdList& list) {
    // In another parse mode nothing is walked, so a loop over the list visits no entry.
    if (list.FParseMode != EParseMode::dscrpmDefault) return;
    // The emptiness test in the second branch protects GetEntry(0). Entries after the first are
    // not visited when the result holds parts.
    if (!list.FResultType.Contains(EV2DiscriminatorTypeResult::v2dtrParts))
        Walk(&list);
    else if (!list.Empty())
        Walk(list.GetEntry(0).FParts.get());
}

} // namespace pelvor
