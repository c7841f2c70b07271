/*
 * Turns a flat list of wrapped DVD titles into a tree by comparing their cells, durations and
 * source paths. Small predicates decide how two titles relate, and the passes act on the answer by
 * moving one entry into a child list of the other. The wrappers carry the tree, while the titles
 * they point at live in the model and must be freed or handed on when a wrapper goes. Passes
 * remove entries while they loop, so after a removal the index stays put to meet the entry that
 * slid into its place. CheckParts works on the part lists that GroupParts fills.
 */
#include "dvd/analysis/dvd_grouping_passes.h"

#include <utility>

#include "dvd/ifo/source_dvd_controller.h"

namespace pelvor {

namespace {

using K = EV2PlaylistKind;

// Null stands both for a dummy and for a wrapper that has no title, so the predicates below need
// one test for the two cases.
const TVscDvdVtst* TitleOf(const TDscrDvdPlaylistWrapper& w) {
    return w.isDummy() ? nullptr : w.Playlist();
}

std::size_t CellCount(const TDscrDvdPlaylistWrapper& w) {
    const TVscDvdVtst* title = TitleOf(w);
    return title ? title->Cells.Count() : 0;
}

bool InTitle(const TDscrDvdPlaylistWrapper& w, const TVscDvdCell& cell) {
    return CellIndex(w, cell) >= 0;
}

// Compares addresses, not contents, so two entries with equal titles stay distinct. Count() is the
// answer when w is not in the list.
std::size_t IndexOf(const TDscrDvdList& list, const TDscrDvdPlaylistWrapper& w) {
    for (std::size_t i = 0; i < list.Count(); ++i)
        if (&list.GetEntry(i) == &w) return i;
    return list.Count();
}

// The title alone gains the kinds; its children keep theirs.
void MarkTitle(TDscrDvdPlaylistWrapper& w, EV2PlaylistKindSet kinds) {
    w.ApplyKinds(kinds, {}, false, true);
}

// The title of the wrapper and those of all its children leave the model.
void FreeEveryTitle(TDscrDvdPlaylistWrapper& w) {
    // The pointer is cleared before the title is freed, so the wrapper does not keep pointing at a
    // freed title.
    if (TVscDvdVtst* title = std::exchange(w.FPlaylist, nullptr)) title->Free();
    for (TDscrDvdList* list : w.ChildLists())
        for (std::size_t i = 0; i < list->Count(); ++i)
            FreeEveryTitle(list->GetEntry(i));
}

// To the list's shared trash; without one the entry's titles leave the model with it.
void Discard(TDscrDvdList& list, std::size_t index) {
    if (list.FSharedTrash != nullptr) {
        // MoveEntry takes kinds away before it adds any, so v2pkTrash is the one kind left on the
        // title.
        list.MoveEntry(index, *list.FSharedTrash, AllPlaylistKinds(), {K::v2pkTrash},
                       EMoveLevel::kSame);
        return;
    }
    // Deleting an entry does not free its title, so the titles go first, while the tree that leads
    // to them still exists.
    FreeEveryTitle(list.GetEntry(index));
    list.DeleteEntry(index);
}

// The cells from the first one of an angle block through the first cell after it that closes
// the block; 0 when the title has no block or nothing closes it.
std::size_t AngleBlockSize(const TVscDvdVtst& title) {
    // For cells P, A0, A1, A2, Q with the block on the three A cells, first stops at 1, the
    // closing cell is found at k = 3, and the size is 3 - 1 + 1 = 3. Only the first block is
    // measured.
    std::size_t first = 0;
    const std::size_t count = title.Cells.Count();
    while (first < count && !title.Cells.Items(first).AngleBlock())
        ++first;
    for (std::size_t k = first; k < count; ++k)
        if (title.Cells.Items(k).AnglePosition() == EVscDvdAngleBlockPosition::abpLast)
            return k - first + 1;
    return 0;
}

// A new title of the model playing angle j of every block of `title`, blocks taken n cells
// long.
TVscDvdVtst& AddAngleTitle(TDvdVsController& project, const TVscDvdVtst& title, std::size_t n,
                           std::size_t j) {
    // The streams are copied one by one into the new title, so it can be changed or freed without
    // touching the source title.
    TVscDvdVtst& angle = project.Playlists.Add();
    angle.VideoStream.Assign(title.VideoStream);
    for (std::size_t i = 0; i < title.AudioStreams.Count(); ++i)
        angle.AudioStreams.Add().Assign(title.AudioStreams.Items(i));
    for (std::size_t i = 0; i < title.PGStreams.Count(); ++i)
        angle.PGStreams.Add().Assign(title.PGStreams.Items(i));
    angle.BigIndex = title.BigIndex;
    angle.Fps = title.Fps;
    angle.LittleIndex = title.LittleIndex;
    angle.PhysicalSourcePath = title.PhysicalSourcePath;
    angle.KindSet = title.KindSet;
    angle.Angle = static_cast<std::uint8_t>(j);
    const std::size_t count = title.Cells.Count();
    // With cells P, A0, A1, A2, Q, n = 3 and j = 1, the walk copies P at k = 0, takes A1 from
    // position 1 + 1, jumps to k = 4 and copies Q. The new title plays P, A1, Q.
    for (std::size_t k = 0; k < count;) {
        const TVscDvdCell& cell = title.Cells.Items(k);
        if (!cell.AngleBlock()) {
            angle.Cells.Add(cell).SetAnglePosition(EVscDvdAngleBlockPosition::abpNone);
            ++k;
            continue;
        }
        // One angle's cell plays on its own: it is no longer part of a block.
        if (k + j < count)
            angle.Cells.Add(title.Cells.Items(k + j))
                .SetAnglePosition(EVscDvdAngleBlockPosition::abpNone);
        // The whole block is skipped at once, so its other angles do not end up in this title.
        k += n;
    }
    return angle;
}

// Angles 1 to n - 1 become new titles under w, and w's own title is then cut down to angle 0. The
// copies must come first, because AddAngleTitle reads the block cells that the later loop removes.
void SplitAngleBlocks(TDscrDvdList& list, TDscrDvdPlaylistWrapper& w, TDvdVsController& project) {
    TVscDvdVtst* title = w.isDummy() ? nullptr : w.Playlist();
    if (title == nullptr) return;
    const std::size_t n = AngleBlockSize(*title);
    // A block of one cell, or one nothing closes, has no angles to split off.
    if (n < 2) return;
    // Counting starts at 1 because the original title keeps angle 0. A block of 3 cells therefore
    // yields two new titles.
    for (std::size_t j = 1; j < n; ++j) {
        TVscDvdVtst& angle = AddAngleTitle(project, *title, n, j);
        auto wrapper = std::make_unique<TDscrDvdPlaylistWrapper>(
            MovedLevel(w.FLevel, EMoveLevel::kDown), list.FSharedTrash);
        // FillFromTitle fails for a title without cells or without a positive duration. Such an
        // angle goes to the shared trash, or is freed from the model when there is none, so no
        // unplayable angle hangs under w.
        if (wrapper->FillFromTitle(angle))
            w.FAngles->AddEntry(std::move(wrapper));
        else if (list.FSharedTrash != nullptr)
            list.FSharedTrash->AddEntry(std::move(wrapper));
        else
            angle.Free();
    }
    w.ApplyKinds({K::v2pkAngle}, {K::v2pkUK});
    title->IncludeSet({K::v2pkAngle});
    title->Angle = 0;
    // Runs from the last cell to the first, so freeing a cell does not shift the ones still to be
    // visited. The first cell of a block stays as an ordinary cell and the others go: P, A0, A1,
    // A2, Q becomes P, A0, Q.
    for (std::size_t k = title->Cells.Count(); k-- > 0;) {
        TVscDvdCell& cell = title->Cells.Items(k);
        if (!cell.AngleBlock()) continue;
        if (cell.AnglePosition() == EVscDvdAngleBlockPosition::abpFirst)
            cell.SetAnglePosition(EVscDvdAngleBlockPosition::abpNone);
        else
            cell.Free();
    }
    // The title now plays one angle: its measures follow.
    w.FillFromTitle(*title);
}

bool HasBlankSubtitle(const TVscDvdVtst& title) {
    for (std::size_t i = 0; i < title.PGStreams.Count(); ++i)
        if (title.PGStreams.Items(i).Language == " ") return true;
    return false;
}

} // namespace

bool IsSameCell(const TVscDvdCell& a, const TVscDvdCell& b) {
    return a.VobId == b.VobId && a.CellId == b.CellId;
}

// Compares ids rather than objects, so a cell of another title can be looked up here. The first
// match wins when a title plays the same cell twice.
int CellIndex(const TDscrDvdPlaylistWrapper& X, const TVscDvdCell& cell) {
    const TVscDvdVtst* title = TitleOf(X);
    if (title == nullptr) return -1;
    for (std::size_t i = 0; i < title->Cells.Count(); ++i)
        if (IsSameCell(title->Cells.Items(i), cell)) return static_cast<int>(i);
    return -1;
}

// One common cell is enough, wherever it stands in either title. A dummy or a wrapper without a
// title shares nothing.
bool SharesCell(const TDscrDvdPlaylistWrapper& X, const TDscrDvdPlaylistWrapper& Y) {
    const TVscDvdVtst* y = TitleOf(Y);
    if (TitleOf(X) == nullptr || y == nullptr) return false;
    for (std::size_t i = 0; i < y->Cells.Count(); ++i)
        if (InTitle(X, y->Cells.Items(i))) return true;
    return false;
}

bool DurationsWithin(const TDscrDvdPlaylistWrapper& X, const TDscrDvdPlaylistWrapper& Y, double p) {
    const TVscDvdVtst* x = TitleOf(X);
    const TVscDvdVtst* y = TitleOf(Y);
    if (x == nullptr || y == nullptr) return false;
    const auto shorter = static_cast<double>(std::min(x->Duration(), y->Duration()));
    const auto longer = static_cast<double>(std::max(x->Duration(), y->Duration()));
    // With p = 2.5, durations of 3950 and 4000 give 98.75 and pass, while 3880 and 4000 give 97
    // and fail. The test on longer keeps two titles of zero length from dividing by zero, and they
    // do not match.
    return longer > 0 && shorter / longer * 100 >= 100 - p;
}

bool ContainedIn(const TDscrDvdPlaylistWrapper& X, const TDscrDvdPlaylistWrapper& Y) {
    const TVscDvdVtst* x = TitleOf(X);
    const TVscDvdVtst* y = TitleOf(Y);
    if (x == nullptr || y == nullptr) return false;
    // These cheap tests come before the cell search. Equal lengths and equal cell counts pass, so
    // two identical titles contain each other and the caller's order of asking decides which one
    // becomes the part.
    if (X.Duration() > Y.Duration() || y->Cells.Count() < x->Cells.Count()) return false;
    for (std::size_t i = 0; i < x->Cells.Count(); ++i) {
        const TVscDvdCell& cell = x->Cells.Items(i);
        // A missing cell is tolerated while it is short: at 25 frames per second the limit is 125,
        // so a cell of 125 passes and one of 126 fails. The limit holds per cell, and several
        // short ones are not added up.
        if (!InTitle(Y, cell) && cell.PlayBackTime > x->Fps * 5u) return false;
    }
    return true;
}

// For V with cells A, B, C and H with A, X, C, B is missing from H and sets gap, C is found, and
// differing durations give 12. If the durations were equal the result would be 11, because that
// test comes before gap is looked at.
int VersionRelation(const TDscrDvdPlaylistWrapper& H, const TDscrDvdPlaylistWrapper& V) {
    const TVscDvdVtst* h = TitleOf(H);
    const TVscDvdVtst* v = TitleOf(V);
    if (h == nullptr || v == nullptr || h->BigIndex != v->BigIndex || v->Cells.Empty()) return 0;
    const std::size_t count = v->Cells.Count();
    bool gap = false;
    // The last cell is left out here since it has its own test below. A title of one or two cells
    // never sets gap, so it cannot come out as 12.
    for (std::size_t i = 0; i + 1 < count; ++i)
        if (!InTitle(H, v->Cells.Items(i)) && count > 2) gap = true;
    if (!InTitle(H, v->Cells.Items(count - 1))) return 0;
    if (h->Duration() == v->Duration()) return 11;
    return gap ? 12 : 0;
}

bool PartsCoverContainer(const TDscrDvdPlaylistWrapper& W) {
    if (!W.hasParts()) return false;
    const TVscDvdVtst* title = TitleOf(W);
    // With two cells or fewer there is no inner cell to cover, and a container without a title has
    // none to check, so having parts is enough.
    if (title == nullptr || title->Cells.Count() <= 2) return true;
    // The first and last cells are not asked for: of five cells, positions 1 to 3 must each be
    // found in some part. One part may cover several of them.
    for (std::size_t i = 1; i + 1 < title->Cells.Count(); ++i) {
        bool covered = false;
        for (std::size_t p = 0; p < W.FParts->Count() && !covered; ++p)
            covered = InTitle(W.FParts->GetEntry(p), title->Cells.Items(i));
        if (!covered) return false;
    }
    return true;
}

// An empty list gives true, so callers that need at least one title must check that themselves.
// CheckParts does so through hasParts.
bool AllEntryPgc(const TDscrDvdList& list) {
    for (std::size_t i = 0; i < list.Count(); ++i) {
        const TDscrDvdPlaylistWrapper& w = list.GetEntry(i);
        if (!w.isDummy()) {
            if (w.Playlist() == nullptr || !w.Playlist()->EntryPgc()) return false;
            continue;
        }
        // A dummy has no title to ask, so its children answer for it, down through nested dummies.
        for (const TDscrDvdList* child : {w.FAngles.get(), w.FParts.get(), w.FVersions.get()})
            if (!child->Empty() && !AllEntryPgc(*child)) return false;
    }
    return true;
}

// Compares each pair of entries once in both directions and hangs the contained title under the
// other. Entries with different source paths, or without a title, are never joined.
void GroupParts(TDscrDvdList& list, EV2PlaylistKindSet kind) {
    std::size_t i = 0;
    while (i + 1 < list.Count()) {
        bool movedAway = false;
        for (std::size_t j = i + 1; j < list.Count();) {
            TDscrDvdPlaylistWrapper& a = list.GetEntry(i);
            TDscrDvdPlaylistWrapper& b = list.GetEntry(j);
            if (TitleOf(a) == nullptr || TitleOf(b) == nullptr ||
                TitleOf(a)->PhysicalSourcePath != TitleOf(b)->PhysicalSourcePath) {
                ++j;
                continue;
            }
            // Asked first, so of two titles that contain each other the earlier entry stays and
            // the later becomes its part.
            if (ContainedIn(b, a)) {
                // Must run before the move, since hasParts is true afterwards. The container is
                // therefore marked just once, with its first part.
                if (!a.hasParts()) MarkTitle(a, {K::v2pkPart});
                list.MoveEntry(j, *a.FParts, AllPlaylistKinds(), kind, EMoveLevel::kDown);
                continue;
            }
            if (ContainedIn(a, b)) {
                if (!b.hasParts()) MarkTitle(b, {K::v2pkPart});
                // Entry i has left the list and another stands in its place, so the inner loop
                // ends and i is not advanced. The new entry then gets its own full round.
                list.MoveEntry(i, *b.FParts, AllPlaylistKinds(), kind, EMoveLevel::kDown);
                movedAway = true;
                break;
            }
            ++j;
        }
        if (!movedAway) ++i;
    }
    list.FStable = true;
}

void GroupAngles(TDscrDvdList& list, TDvdVsController& project) {
    for (std::size_t i = 0; i < list.Count(); ++i)
        SplitAngleBlocks(list, list.GetEntry(i), project);
    // Titles that were split now play fewer cells, so the maxima taken from their old measures no
    // longer hold.
    list.UpdateMaxDuration();
    list.UpdateMaxSize();
    list.UpdateMaxSdRatio();

    // The loop below compares an entry only with its next neighbour, so it needs this order to
    // bring the titles of one set together.
    list.SortWith(CompareByTitleNumber);
    std::size_t i = 0;
    while (i + 1 < list.Count()) {
        TDscrDvdPlaylistWrapper& a = list.GetEntry(i);
        const TDscrDvdPlaylistWrapper& b = list.GetEntry(i + 1);
        // All three must hold: same title set, at least one common cell, and durations within 2.5
        // percent. Later entries are measured against a, the head of the group, and not against
        // the angle absorbed last.
        if (a.FBigIndex != b.FBigIndex || !SharesCell(a, b) || !DurationsWithin(a, b, 2.5)) {
            ++i;
            continue;
        }
        if (!a.hasAngles()) {
            MarkTitle(a, {K::v2pkAngle});
            // The head counts as angle 0 in the wrapper alone; the title's own Angle is left as it
            // is.
            a.FAngleNumber = 0;
        }
        // i stays, so the entry that moves up to i + 1 is tested against the same head.
        list.MoveEntry(i + 1, *a.FAngles, {}, {K::v2pkAngle}, EMoveLevel::kDown);
    }
    list.FStable = true;
}

void GroupVersions(TDscrDvdList& list) {
    list.SortWith(CompareByRoundedDurationDesc);
    for (std::size_t i = 0; i + 1 < list.Count(); ++i) {
        for (std::size_t j = i + 1; j < list.Count();) {
            // The title with more cells is taken as the holder, whatever its place in the list. On
            // a tie the later one holds and the earlier is tested as its version.
            const bool laterHolds = CellCount(list.GetEntry(j)) >= CellCount(list.GetEntry(i));
            TDscrDvdPlaylistWrapper& H = list.GetEntry(laterHolds ? j : i);
            const std::size_t v = laterHolds ? i : j;
            if (VersionRelation(H, list.GetEntry(v)) != 12) {
                ++j;
                continue;
            }
            // Assigning replaces the whole kind set of the holder, where MarkTitle would only add
            // to it.
            H.Playlist()->KindSet = {K::v2pkVersion};
            list.MoveEntry(v, *H.FVersions, AllPlaylistKinds(), {K::v2pkVersion},
                           EMoveLevel::kDown);
            // Another title now stands at i: it meets every later one from the start.
            if (v == i) j = i + 1;
        }
    }
    list.FStable = true;
}

void CheckParts(TDscrDvdList& list, TDscrDvdList& trash) {
    for (std::size_t i = 0; i < list.Count();) {
        TDscrDvdPlaylistWrapper& w = list.GetEntry(i);
        if (!w.hasParts()) {
            // An entry without parts of its own can still have some further down, so its angles
            // and versions are checked before moving on.
            CheckParts(*w.FAngles, trash);
            CheckParts(*w.FVersions, trash);
            ++i;
            continue;
        }
        // Two outcomes: if the parts can stand for the whole title, they move up into this list
        // and the container is trashed. Otherwise the container stays and its parts are trashed.
        if (AllEntryPgc(*w.FParts) && PartsCoverContainer(w)) {
            while (!w.FParts->Empty())
                w.FParts->MoveEntry(0, list, AllPlaylistKinds(), {}, EMoveLevel::kUp);
            // The position is looked up afresh, because the parts have just been added to the same
            // list.
            list.MoveEntry(IndexOf(list, w), trash, AllPlaylistKinds(), {K::v2pkTrash},
                           EMoveLevel::kSame);
            // Starts over so the parts that moved up are checked for parts of their own. This ends
            // because every restart has taken one container out of the list.
            i = 0;
            continue;
        }
        while (!w.FParts->Empty())
            w.FParts->MoveEntry(0, trash, AllPlaylistKinds(), {K::v2pkTrash}, EMoveLevel::kUp);
        // Its parts gone, the title holds none: it must not go on showing as a part.
        w.ApplyKinds({}, {K::v2pkPart}, false, true);
        ++i;
    }
    list.FStable = true;
}

void TrashBlankSubtitleTitles(TDscrDvdList& list) {
    for (std::size_t i = 0; i < list.Count();) {
        TDscrDvdPlaylistWrapper& w = list.GetEntry(i);
        bool drop = false;
        if (w.isDummy()) {
            // The children go first, so a dummy that loses its last child here is dropped in the
            // same pass.
            for (TDscrDvdList* child : w.ChildLists())
                TrashBlankSubtitleTitles(*child);
            drop = !w.hasChildren();
        } else {
            drop = w.Playlist() != nullptr && HasBlankSubtitle(*w.Playlist());
        }
        if (drop)
            Discard(list, i);
        else
            ++i;
    }
}

// Gives every entry with children a dummy in its place and puts its title next to the children.
// One list is picked, angles before versions before parts, and the recursion continues in that
// list alone.
void GroupChildrenUnderDummies(TDscrDvdList& list) {
    for (std::size_t i = 0; i < list.Count(); ++i) {
        TDscrDvdPlaylistWrapper& w = list.GetEntry(i);
        if (!w.hasChildren()) continue;
        TDscrDvdList* picked = w.FParts.get();
        TDscrCompare order = CompareByRoundedDuration;
        if (w.hasAngles()) {
            picked = w.FAngles.get();
            order = CompareByTitleIndex;
        } else if (w.hasVersions()) {
            picked = w.FVersions.get();
        }
        picked->SortWith(order);
        if (TVscDvdVtst* title = w.isDummy() ? nullptr : w.Playlist()) {
            // The title gets its new wrapper before w lets go of it, as BecomeDummy clears the
            // pointer without freeing the title. The enabled state is copied by hand because
            // FillFromTitle does not set it.
            auto own = std::make_unique<TDscrDvdPlaylistWrapper>(
                MovedLevel(w.FLevel, EMoveLevel::kDown), picked->FSharedTrash);
            own->FillFromTitle(*title);
            own->FEnabled = w.FEnabled;
            w.BecomeDummy();
            picked->AddEntry(std::move(own));
        }
        // Marked before the recursion, while the first entry still holds its title even if it has
        // children and is about to become a dummy itself.
        MarkTitle(picked->GetEntry(0), {K::v2pkDefault});
        GroupChildrenUnderDummies(*picked);
    }
}

} // namespace pelvor
