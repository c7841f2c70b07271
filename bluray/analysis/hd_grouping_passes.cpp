/*
 * Sorts and groups the wrapped playlists of a Blu-ray analysis by comparing the clip paths and
 * durations of their play items. ClassifyMainFeatures nests related titles in the wrappers' child
 * lists and records the disc's type in FResultType. ClassifyBonuses reads that type and the main
 * title's duration, so it has to run after it. Later passes turn holders of children into dummies,
 * split playlists into parts and free unwanted streams. FSelected is scratch state that several
 * passes reset and reuse, and isDivergence marks on play items show where grouped titles differ.
 */
#include "bluray/analysis/hd_grouping_passes.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "bluray/database/audio_quality.h"
#include "foundation/published_props_compare.h"

namespace pelvor {

namespace {

using K = EV2PlaylistKind;
using R = EV2DiscriminatorTypeResult;

// Durations are counted in microseconds: 90 * 60 * 1,000,000 gives this value.
constexpr std::int64_t kNinetyMinutes = 5'400'000'000;
constexpr std::int64_t kOneMinute = 60'000'000;

// In the default rounding mode a half goes to the even neighbour, so 2.5 becomes 2 and 3.5 becomes
// 4. The percentage thresholds below compare these rounded numbers.
int RoundPercent(double value) {
    return static_cast<int>(std::nearbyint(value));
}

const TVscHdPlayItemsCollection* ItemsOf(const TDscrHdPlaylistWrapper& w) {
    return w.Playlist() ? &w.Playlist()->PlayItems : nullptr;
}

// Compares paths alone. In and out times play no part, so a clip counts as present even when the
// two playlists play different stretches of it.
bool ClipInPlaylist(const std::string& path, const TVscHdPlaylist& playlist) {
    for (std::size_t i = 0; i < playlist.PlayItems.Count(); ++i)
        if (playlist.PlayItems.Items(i).SourceLocationPath == path) return true;
    return false;
}

// The wrapper is const, but that does not extend to the playlist it points to, whose marks are
// changed here. A wrapper without a playlist is left alone.
void ClearDivergence(const TDscrHdPlaylistWrapper& w) {
    if (const auto* items = ItemsOf(w))
        for (std::size_t i = 0; i < items->Count(); ++i)
            items->Items(i).isDivergence = false;
}

bool HasKind(const TDscrHdPlaylistWrapper& w, K kind) {
    return w.Playlist() != nullptr && w.Playlist()->KindSet.Contains(kind);
}

// A child list of the wrapper, made empty when it has none.
TDscrHdList& ChildList(std::unique_ptr<TDscrHdList>& slot, const TDscrHdList& owner) {
    if (!slot) slot = owner.NewSibling();
    return *slot;
}

// Moves the entry to the list's shared trash; an entry of a list without one is dropped.
void Discard(TDscrHdList& list, std::size_t index, EV2PlaylistKindSet removeKind) {
    // Either way the entry leaves the list and the next one takes its index, so a loop calling
    // this must not advance after it.
    if (list.FSharedTrash != nullptr)
        list.MoveEntry(index, *list.FSharedTrash, removeKind, {K::v2pkTrash}, EMoveLevel::kSame);
    else
        list.DeleteEntry(index);
}

// Records the results on the analysis and on the list together. ClassifyBonuses later asks the
// analysis whether the disc is a series.
void AddResult(TV2HdDiscriminator& analysis, TDscrHdList& list, std::initializer_list<R> results) {
    for (R result : results) {
        analysis.FResultType.Include(result);
        list.FResultType.Include(result);
    }
}

// Visits a title before its child lists and goes down recursively. A dummy entry is passed over
// together with its child lists.
template <typename Visit> void ForEachTitled(TDscrHdList& list, Visit visit) {
    for (std::size_t i = 0; i < list.Count(); ++i) {
        TDscrHdPlaylistWrapper& w = list.GetEntry(i);
        if (w.isDummy()) continue;
        if (w.Playlist() != nullptr) visit(*w.Playlist());
        for (TDscrHdList* child : w.ChildLists())
            if (child) ForEachTitled(*child, visit);
    }
}

// Walks from the end, so that freeing a stream cannot shift the ones still to be looked at.
template <typename Doomed> void FreeStreams(TVscStreamsCollectionBase& streams, Doomed doomed) {
    for (std::size_t i = streams.Count(); i-- > 0;)
        if (doomed(streams.Stream(i))) streams.Stream(i).Free();
}

} // namespace

// Returns how much of A lies outside B, as a rounded percentage of B's duration, and sets diff to
// how much shorter A is. With A at 60 minutes, 6 of them in clips B lacks, and B at 120, the
// result is 5 and diff is 50. A result of 100 can also mean that the two cannot be compared, and
// diff is then left as the caller set it.
int CompareCoverage(const TDscrHdPlaylistWrapper& A, const TDscrHdPlaylistWrapper& B, int& diff) {
    // A must be strictly shorter, so of two titles at most one can be covered by the other, and
    // titles of equal length are not covered at all.
    if (A.Duration() >= B.Duration() || !A.Playlist() || !B.Playlist()) return 100;
    std::int64_t outside = 0;
    bool shared = false;
    const auto& items = A.Playlist()->PlayItems;
    for (std::size_t i = 0; i < items.Count(); ++i) {
        if (ClipInPlaylist(items.Items(i).SourceLocationPath, *B.Playlist()))
            shared = true;
        else
            outside += items.Items(i).Duration;
    }
    // Without this, a short A with no clip in common could score low merely because B is long: 1
    // minute against 120 would round to 1 percent.
    if (!shared) return 100;
    const double b = static_cast<double>(B.Duration());
    diff = RoundPercent(100.0 - static_cast<double>(A.Duration()) / b * 100.0);
    return RoundPercent(static_cast<double>(outside) / b * 100.0);
}

// Marks the play items whose clip the other playlist lacks and reports their share of each title.
// If A runs 100 minutes with 10 of its own and B 120 with 30 of its own, shareA is 10 and shareB
// is 25. Mind the order of the output parameters: shareB comes first.
bool MeasureDivergence(const TDscrHdPlaylistWrapper& A, const TDscrHdPlaylistWrapper& B,
                       int& shareB, int& shareA) {
    if (!A.Playlist() || !B.Playlist()) return false;
    bool shared = false;
    bool differs = false;
    const auto mark = [&](const TVscHdPlaylist& own, const TVscHdPlaylist& other) {
        std::int64_t sum = 0;
        for (std::size_t i = 0; i < own.PlayItems.Count(); ++i) {
            TVscHdPlayItem& item = own.PlayItems.Items(i);
            if (ClipInPlaylist(item.SourceLocationPath, other)) {
                shared = true;
                continue;
            }
            // Marks are added and existing ones are not reset first, so measuring one title
            // against several others gathers the differences from each of them.
            item.isDivergence = true;
            sum += item.Duration;
            differs = true;
        }
        return sum;
    };
    const std::int64_t sumA = mark(*A.Playlist(), *B.Playlist());
    const std::int64_t sumB = mark(*B.Playlist(), *A.Playlist());
    // Titles with nothing in common, or with no clip that differs, are not divergent. Their marks
    // are wiped, including those left by earlier measurements. The duration tests also keep the
    // divisions below from dividing by zero.
    if (!shared || !differs || A.Duration() <= 0 || B.Duration() <= 0) {
        ClearDivergence(A);
        ClearDivergence(B);
        return false;
    }
    shareB = RoundPercent(static_cast<double>(sumB) / static_cast<double>(B.Duration()) * 100.0);
    shareA = RoundPercent(static_cast<double>(sumA) / static_cast<double>(A.Duration()) * 100.0);
    return true;
}

// Asks for the same clips in the same order and the same total duration. In and out times and
// streams of the items are not looked at here; SamePlayItems makes the finer comparison.
bool IsSameContent(const TDscrHdPlaylistWrapper& A, const TDscrHdPlaylistWrapper& B) {
    const auto* a = ItemsOf(A);
    const auto* b = ItemsOf(B);
    if (!a || !b || A.Duration() != B.Duration() || a->Count() != b->Count()) return false;
    for (std::size_t i = 0; i < a->Count(); ++i)
        if (a->Items(i).SourceLocationPath != b->Items(i).SourceLocationPath) return false;
    return true;
}

// True when the child's clips appear in the container as one unbroken run. For a container a, b,
// c, d the child b, c matches at start 1, while a, c does not match anywhere. An empty child is no
// extract.
bool IsContiguousExtract(const TDscrHdPlaylistWrapper& child,
                         const TDscrHdPlaylistWrapper& container) {
    const auto* run = ItemsOf(child);
    const auto* whole = ItemsOf(container);
    if (!run || !whole || run->Empty() || run->Count() > whole->Count()) return false;
    // Adding the run's length to start, instead of subtracting it from the count, keeps the
    // unsigned arithmetic from wrapping.
    for (std::size_t start = 0; start + run->Count() <= whole->Count(); ++start) {
        bool matches = true;
        for (std::size_t i = 0; matches && i < run->Count(); ++i)
            matches =
                run->Items(i).SourceLocationPath == whole->Items(start + i).SourceLocationPath;
        if (matches) return true;
    }
    return false;
}

// Clears isContinuousPlay where two neighbouring long items do not join. The flag is not set to
// true here, so a playlist without such a break keeps the value it came with.
void CheckContinuity(TDscrHdList& list) {
    for (std::size_t i = 0; i < list.Count(); ++i) {
        TDscrHdPlaylistWrapper& w = list.GetEntry(i);
        if (TVscHdPlaylist* playlist = w.Playlist()) {
            const auto& items = playlist->PlayItems;
            for (std::size_t p = 0; p + 1 < items.Count(); ++p) {
                const TVscHdPlayItem& a = items.Items(p);
                const TVscHdPlayItem& b = items.Items(p + 1);
                const bool sameClip = a.SourceLocationPath == b.SourceLocationPath;
                const auto as = a.StreamCollections();
                const auto bs = b.StreamCollections();
                bool sameStreams = true;
                for (std::size_t c = 0; sameStreams && c < as.size(); ++c)
                    sameStreams = SamePublishedProps(as[c], bs[c]);
                // A join between different clips with connection condition 0 is a break whatever
                // the streams. With another condition, or within the same clip, it is a break if
                // the published properties of the stream collections differ.
                const bool breaks = ((a.ConnectionCondition != 0 || sameClip) && !sameStreams) ||
                                    (a.ConnectionCondition == 0 && !sameClip);
                // Both items must be longer than one minute, so breaks around short clips such as
                // a 20-second item do not count.
                if (breaks && a.Duration > kOneMinute && b.Duration > kOneMinute)
                    playlist->isContinuousPlay = false;
            }
        }
        for (TDscrHdList* child :
             {w.FMerge.get(), w.FMatroska.get(), w.FAngles.get(), w.FVersions.get()})
            if (child) CheckContinuity(*child);
    }
}

// Moves titles that are almost wholly contained in a longer one to the target. At most 2 percent
// may lie outside, and the title must also be under 70 percent of the list's longest duration or
// within 2 percent of the length of the covering title. With a longest title of 100 minutes, a
// covered one of 50 or of 99 minutes goes, while one of 80 stays.
void TrashCoveredTitles(TDscrHdList& list, TDscrHdList& target, EV2PlaylistKindSet kind) {
    const std::int64_t shortest = (list.FMaxDuration / 100) * 70;
    for (std::size_t i = 0; i < list.Count(); ++i)
        list.GetEntry(i).FSelected = false;
    for (std::size_t a = 0; a < list.Count(); ++a)
        for (std::size_t b = 0; b < list.Count(); ++b) {
            // Titles are first marked and moved only after all pairs were compared, so a title
            // that is itself marked can still cover another one.
            if (a == b) continue;
            TDscrHdPlaylistWrapper& A = list.GetEntry(a);
            int diff = 100;
            const int outside = CompareCoverage(A, list.GetEntry(b), diff);
            if (outside <= 2 && (A.Duration() < shortest || diff <= 2)) {
                A.FSelected = true;
                // The old kinds are wiped here because the move below is given none to remove. The
                // playlist exists, since CompareCoverage returns 100 without one.
                A.Playlist()->KindSet = {};
            }
        }
    for (std::size_t i = 0; i < list.Count();) {
        if (list.GetEntry(i).FSelected)
            list.MoveEntry(i, target, {}, kind, EMoveLevel::kSame);
        else
            ++i;
    }
}

// Moves titles that play the same clip twice in a row, where the first item's out time reaches the
// in time of the second. Items from 0 to 10 and again from 0 repeat; from 0 to 10 and then from 12
// do not. Equal times count as repeating.
void MoveRepeatingTitles(TDscrHdList& list, TDscrHdList& target, EV2PlaylistKindSet kind) {
    const auto repeats = [](const TDscrHdPlaylistWrapper& w) {
        const auto* items = ItemsOf(w);
        for (std::size_t p = 0; items && p + 1 < items->Count(); ++p) {
            const TVscHdPlayItem& a = items->Items(p);
            const TVscHdPlayItem& b = items->Items(p + 1);
            if (a.SourceLocationPath == b.SourceLocationPath && a.outTime >= b.inTime) return true;
        }
        return false;
    };
    for (std::size_t i = 0; i < list.Count();) {
        if (repeats(list.GetEntry(i)))
            list.MoveEntry(i, target, AllPlaylistKinds(), kind, EMoveLevel::kSame);
        else
            ++i;
    }
}

// Each step relies on the one before. Identical titles are merged first, then covered ones are
// settled, then equal-length titles become angles and other overlapping ones versions.
// ChooseMainTitle judges the disc by the titles left at the top level.
void ClassifyMainFeatures(TV2HdDiscriminator& analysis) {
    TDscrHdList& main = analysis.MainFeatures();
    // The chapter overviews must be current before GroupMerges, where the chapter count decides
    // which of several identical playlists is kept.
    for (std::size_t i = 0; i < main.Count(); ++i)
        if (TVscHdPlaylist* playlist = main.GetEntry(i).Playlist())
            playlist->UpdateChaptersOverview();
    main.CreateChildLists();
    GroupMerges(main);
    GroupExtracts(analysis, main);
    GroupAngles(analysis, main);
    GroupVersions(analysis, main);
    ChooseMainTitle(analysis, main);
    main.FStable = true;
}

// Collects identical titles under the first of them in playlist name order, then lets PruneMerges
// reduce each group to one.
void GroupMerges(TDscrHdList& list) {
    list.SortWith(CompareByPlaylistName);
    for (std::size_t i = 0; i < list.Count(); ++i)
        for (std::size_t j = i + 1; j < list.Count();) {
            TDscrHdPlaylistWrapper& kept = list.GetEntry(i);
            if (IsSameContent(kept, list.GetEntry(j)))
                list.MoveEntry(j, ChildList(kept.FMerge, list), {}, {}, EMoveLevel::kDown);
            else
                ++j;
        }
    PruneMerges(list);
}

namespace {

std::size_t ChapterCount(const TDscrHdPlaylistWrapper& w) {
    return w.Playlist() ? w.Playlist()->ChaptersOverview.Count() : 0;
}

// Differences in these properties do not stop two playlists from counting as duplicates. The
// interactive and secondary streams can be ignored because RemoveExternalStreams has already freed
// them, and isDivergence is a mark the grouping sets itself.
const std::vector<std::string> kIgnoredInMergeComparison = {"GUID",
                                                            "UOMask",
                                                            "Enabled",
                                                            "Expanded",
                                                            "Focused",
                                                            "isDivergence",
                                                            "Selected",
                                                            "SecondaryVideoStreams",
                                                            "SecondaryAudioStreams",
                                                            "IGStreams",
                                                            "PiPStreams"};

bool SamePlayItems(const TDscrHdPlaylistWrapper& a, const TDscrHdPlaylistWrapper& b) {
    const auto* x = ItemsOf(a);
    const auto* y = ItemsOf(b);
    // Without play items on both sides nothing is known to be equal, so the pair is not treated as
    // a duplicate.
    if (!x || !y) return false;
    TPropDifferences differences;
    return !DiffPublishedProps(x, y, differences, true, &kIgnoredInMergeComparison);
}

// Keeps one playlist of a group of identical ones, with the streams the others add.
void KeepOneOfGroup(TDscrHdList& list, TDscrHdList& group) {
    // Must come first, so that external streams neither make duplicates look different nor get
    // added to the kept playlist further down.
    RemoveExternalStreams(group);
    for (std::size_t x = 0; x + 1 < group.Count(); ++x)
        for (std::size_t y = x + 1; y + 1 < group.Count();) {
            if (SamePlayItems(group.GetEntry(x), group.GetEntry(y)))
                Discard(group, y, AllPlaylistKinds());
            else
                ++y;
        }
    MarkBonusAudio(group);
    std::size_t chosen = group.Count() - 1;
    for (std::size_t i = 0; i + 1 < group.Count(); ++i)
        if (group.GetEntry(i).FSelected) {
            chosen = i;
            break;
        }
    // Among the selected entries the one with the most chapters wins, and a tie keeps the earlier.
    // With 12, 20 and 20 chapters the second entry is chosen.
    for (std::size_t i = 1; i < group.Count(); ++i)
        if (group.GetEntry(i).FSelected &&
            ChapterCount(group.GetEntry(i)) > ChapterCount(group.GetEntry(chosen)))
            chosen = i;
    // The others' streams are added item by item at the same position. This fits because a group
    // holds titles with the same clips in the same order.
    if (const auto* items = ItemsOf(group.GetEntry(chosen))) {
        for (std::size_t p = 0; p < items->Count(); ++p)
            for (std::size_t e = 0; e < group.Count(); ++e) {
                const auto* others = ItemsOf(group.GetEntry(e));
                if (e != chosen && others && p < others->Count())
                    items->Items(p).AddMissingStreamsFromPlayItem(others->Items(p), false);
            }
        for (std::size_t p = 0; p < items->Count(); ++p)
            items->Items(p).SortStreams();
    }
    // The chosen entry has to leave the group before the rest is discarded, or it would go to the
    // trash with them.
    group.MoveEntry(chosen, list, {}, {}, EMoveLevel::kSame);
    while (!group.Empty())
        Discard(group, 0, {});
}

} // namespace

// Resolves each entry that has merged children: it is put in a group with them, and one member
// comes back to the list. FSelected serves as the done flag here.
void PruneMerges(TDscrHdList& list) {
    for (std::size_t i = 0; i < list.Count(); ++i) {
        TDscrHdPlaylistWrapper& w = list.GetEntry(i);
        w.FSelected = !w.FMerge || w.FMerge->Empty();
    }
    // The search starts again from the front each time, because the list changes in every round
    // and the returned entry may land at another index.
    for (;;) {
        std::size_t i = 0;
        while (i < list.Count() && list.GetEntry(i).FSelected)
            ++i;
        if (i == list.Count()) return;
        TDscrHdPlaylistWrapper& w = list.GetEntry(i);
        w.FSelected = true;
        auto group = list.NewSibling();
        group->SortWith(CompareByPlaylistName);
        // The children are taken out before their holder moves into the group, so that all members
        // end up side by side as equals.
        while (w.FMerge && !w.FMerge->Empty())
            w.FMerge->MoveEntry(0, *group, {}, {}, EMoveLevel::kUp);
        list.MoveEntry(i, *group, {}, {}, EMoveLevel::kSame);
        KeepOneOfGroup(list, *group);
    }
}

// Finds the members whose audio starts beyond the common range, deselects them and marks their
// primary audio and PG streams as bonus. RemoveBonusStreams frees streams by that mark. A group of
// one, or one with an entry whose UpdateAudioSpan fails, stays fully selected and unmarked.
void MarkBonusAudio(TDscrHdList& group) {
    for (std::size_t i = 0; i < group.Count(); ++i)
        group.GetEntry(i).FSelected = true;
    if (group.Count() < 2) return;
    bool continuous = true;
    // UpdateAudioSpan stands on the left of the && so that it still runs for the remaining entries
    // after one has returned false.
    for (std::size_t i = 0; i < group.Count(); ++i)
        continuous = group.GetEntry(i).UpdateAudioSpan() && continuous;
    if (!continuous) return;
    std::uint16_t lowestHighest = 0xFFFF;
    for (std::size_t i = 0; i < group.Count(); ++i)
        lowestHighest = std::min(lowestHighest, group.GetEntry(i).FAudioSpan[1]);
    for (std::size_t i = 0; i < group.Count(); ++i) {
        TDscrHdPlaylistWrapper& w = group.GetEntry(i);
        // With spans 1-2, 1-3 and 4-5 the lowest upper end is 2. The third starts at 4, above it,
        // and is the one marked as bonus.
        if (w.FAudioSpan[0] <= lowestHighest || !w.Playlist()) continue;
        w.FSelected = false;
        for (std::size_t p = 0; p < w.Playlist()->PlayItems.Count(); ++p) {
            TVscHdPlayItem& item = w.Playlist()->PlayItems.Items(p);
            for (TVscStreamsCollectionBase* streams :
                 {static_cast<TVscStreamsCollectionBase*>(&item.PrimaryAudioStreams),
                  static_cast<TVscStreamsCollectionBase*>(&item.PGStreams)})
                for (std::size_t s = 0; s < streams->Count(); ++s)
                    streams->Stream(s).StreamKind = EStreamKind::skBonus;
        }
    }
}

// Nests covered titles under the title that contains them, then decides what each container is.
// Extracts that are an unbroken run of the container go to the trash. If others remain, they
// become titles of their own and the container goes to the bonuses as a commented version.
void GroupExtracts(TV2HdDiscriminator& analysis, TDscrHdList& list) {
    list.SortWith(CompareByDuration);
    for (std::size_t i = 0; i < list.Count();) {
        bool restart = false;
        for (std::size_t j = i + 1; j < list.Count();) {
            TDscrHdPlaylistWrapper& first = list.GetEntry(i);
            TDscrHdPlaylistWrapper& second = list.GetEntry(j);
            int diff = 0;
            // Coverage is a rounded percentage, so a little may lie outside: 30 seconds against a
            // 120-minute container is 0.4 percent and still counts as 0.
            if (CompareCoverage(second, first, diff) <= 0) {
                first.Playlist()->IncludeSet({K::v2pkMatroska});
                list.MoveEntry(j, ChildList(first.FMatroska, list), {}, {}, EMoveLevel::kDown);
            } else if (CompareCoverage(first, second, diff) <= 0) {
                second.Playlist()->IncludeSet({K::v2pkMatroska});
                list.MoveEntry(i, ChildList(second.FMatroska, list), {}, {}, EMoveLevel::kDown);
                // Entry i has just moved away and another title sits at its index, so the
                // comparison starts over with the same i.
                restart = true;
                break;
            } else {
                ++j;
            }
        }
        if (!restart) ++i;
    }
    for (std::size_t i = 0; i < list.Count(); ++i) {
        TDscrHdPlaylistWrapper& container = list.GetEntry(i);
        if (!container.IsMatroska()) continue;
        TDscrHdList& extracts = *container.FMatroska;
        for (std::size_t k = 0; k < extracts.Count();) {
            // For a container a, b, c, d the extract a, b is trashed here, while a, c skips a clip
            // and is kept for the last pass.
            if (IsContiguousExtract(extracts.GetEntry(k), container))
                extracts.MoveEntry(k, analysis.Trash(), AllPlaylistKinds(), {K::v2pkTrash},
                                   EMoveLevel::kUp);
            else
                ++k;
        }
        // Once its extracts are all gone, the container is an ordinary title again and must lose
        // the kind set above.
        if (extracts.Empty() && container.Playlist())
            container.Playlist()->ExcludeSet({K::v2pkMatroska});
    }
    // The extracts return to this list while i still has to point at their container. Under a sort
    // order one could be inserted before it and shift it.
    list.DropOrder();
    for (std::size_t i = 0; i < list.Count();) {
        TDscrHdPlaylistWrapper& container = list.GetEntry(i);
        if (!container.IsMatroska()) {
            ++i;
            continue;
        }
        while (!container.FMatroska->Empty())
            container.FMatroska->MoveEntry(0, list, {K::v2pkMatroska}, {}, EMoveLevel::kUp);
        list.MoveEntry(i, analysis.Bonuses(), {K::v2pkMainFeature},
                       {K::v2pkBonus, K::v2pkCommentedVersion}, EMoveLevel::kSame);
    }
    list.SortWith(CompareBySdRatio);
}

namespace {

// Gathers under an earlier entry every later one that shares clips with it, differs in
// others and `belongs` with it; the divergence marks are cleared either way.
template <typename Belongs, typename Gather>
void GroupDiverging(TDscrHdList& list, TDscrCompare order, Belongs belongs, Gather gather) {
    // The order decides which entry of a related pair comes first and so becomes the holder of the
    // group.
    list.SortWith(order);
    for (std::size_t i = 0; i < list.Count(); ++i)
        for (std::size_t j = i + 1; j < list.Count();) {
            TDscrHdPlaylistWrapper& a = list.GetEntry(i);
            TDscrHdPlaylistWrapper& b = list.GetEntry(j);
            int shareB = 0, shareA = 0;
            const bool diverges = MeasureDivergence(a, b, shareB, shareA);
            // The marks of this trial are wiped even when the pair is grouped. GroupAngles and
            // GroupVersions measure again once the groups are final.
            ClearDivergence(a);
            ClearDivergence(b);
            if (diverges && belongs(a, b, shareA, shareB))
                gather(a, j);
            else
                ++j;
        }
}

} // namespace

// Titles that share clips, differ in others and have exactly the same duration are angles of one
// title.
void GroupAngles(TV2HdDiscriminator& analysis, TDscrHdList& list) {
    GroupDiverging(
        list, CompareByPlaylistName,
        [](const TDscrHdPlaylistWrapper& a, const TDscrHdPlaylistWrapper& b, int, int) {
            return a.Duration() == b.Duration();
        },
        [&](TDscrHdPlaylistWrapper& a, std::size_t j) {
            a.Playlist()->IncludeSet({K::v2pkDefault, K::v2pkAngle});
            TDscrHdList& angles = ChildList(a.FAngles, list);
            angles.SortWith(CompareByPlaylistName);
            list.MoveEntry(j, angles, {}, {K::v2pkAngle}, EMoveLevel::kDown);
            AddResult(analysis, list, {R::v2dtrMultiAngle});
        });
    // Measured after grouping, so that a holder's item is marked when at least one of its angles
    // lacks the clip.
    for (std::size_t i = 0; i < list.Count(); ++i) {
        TDscrHdPlaylistWrapper& w = list.GetEntry(i);
        if (!w.hasAngles()) continue;
        for (std::size_t k = 0; k < w.FAngles->Count(); ++k) {
            int shareB = 0, shareA = 0;
            MeasureDivergence(w, w.FAngles->GetEntry(k), shareB, shareA);
        }
    }
}

namespace {

// Which member of a group of versions is a commented version, by one criterion.
struct VersionGroupFacts {
    rAudioQuality best;
    std::uint8_t most = 0;
    bool lacksSecondary = false, hasSecondary = false;
    bool lacksExternal = false, hasExternal = false;
};

// The member list must not be empty, as the first one supplies the starting value. A negative
// CompareAudioQuality means better, so best ends as the best codec of the group.
VersionGroupFacts FactsOf(const std::vector<TDscrHdPlaylistWrapper*>& members) {
    VersionGroupFacts facts;
    facts.best = members.front()->FBestAudioCodec;
    for (const TDscrHdPlaylistWrapper* m : members) {
        if (CompareAudioQuality(m->FBestAudioCodec, facts.best) < 0)
            facts.best = m->FBestAudioCodec;
        facts.most = std::max(facts.most, m->FAudioStreamsCount);
        (m->FhasSecondaryStreams ? facts.hasSecondary : facts.lacksSecondary) = true;
        (m->FhasExternalStreams ? facts.hasExternal : facts.lacksExternal) = true;
    }
    return facts;
}

bool Commented(int attempt, const TDscrHdPlaylistWrapper& w, bool isHolder,
               const VersionGroupFacts& facts) {
    // The criteria are: audio worse than the group's best; FSttStreamsCount of 0; a single audio
    // stream or none where another member has more than two; and secondary or external streams
    // that some other member lacks.
    switch (attempt) {
    case 1:
        return CompareAudioQuality(w.FBestAudioCodec, facts.best) > 0;
    case 2:
        return w.FSttStreamsCount == 0;
    case 3:
        // One stream against a most of 3 is picked, one against 2 is not.
        return w.FAudioStreamsCount < facts.most && w.FAudioStreamsCount < 2 && facts.most > 2;
    default:
        // The holder is exempt from this last criterion, so it does not lead to a swap of titles.
        return !isHolder &&
               ((facts.lacksSecondary && facts.hasSecondary && w.FhasSecondaryStreams) ||
                (facts.lacksExternal && facts.hasExternal && w.FhasExternalStreams));
    }
}

void SwapTitles(TDscrHdPlaylistWrapper& a, TDscrHdPlaylistWrapper& b) {
    // Both pointers are read before the first fill, because afterwards a no longer refers to its
    // old playlist.
    TVscHdPlaylist* first = a.Playlist();
    TVscHdPlaylist* second = b.Playlist();
    a.FillFromPlaylist(*second);
    b.FillFromPlaylist(*first);
}

// Moves the commented versions of one group to the bonuses, trying one criterion after
// another until one picks something.
void SeparateCommentedVersions(TV2HdDiscriminator& analysis, TDscrHdPlaylistWrapper& holder) {
    TDscrHdList& versions = *holder.FVersions;
    std::vector<TDscrHdPlaylistWrapper*> members{&holder};
    for (std::size_t i = 0; i < versions.Count(); ++i)
        members.push_back(&versions.GetEntry(i));
    const VersionGroupFacts facts = FactsOf(members);
    for (int attempt = 1; attempt <= 4; ++attempt) {
        for (TDscrHdPlaylistWrapper* m : members)
            m->FSelected = Commented(attempt, *m, m == &holder, facts);
        // A criterion that fits every member tells nothing apart, and following it would leave no
        // title in the group, so the next one is tried.
        if (std::ranges::all_of(members, [](auto* m) { return m->FSelected; })) continue;
        // The holder owns the group and cannot be moved out itself, so it trades titles with the
        // first unselected version. One exists: not all members are selected, and the holder is.
        if (holder.FSelected) {
            auto unselected = std::ranges::find_if(members.begin() + 1, members.end(),
                                                   [](auto* m) { return !m->FSelected; });
            SwapTitles(holder, **unselected);
            holder.FSelected = false;
            (*unselected)->FSelected = true;
        }
        bool moved = false;
        for (std::size_t k = 0; k < versions.Count();) {
            TDscrHdPlaylistWrapper& version = versions.GetEntry(k);
            if (!version.FSelected) {
                ++k;
                continue;
            }
            // A commented version goes to the bonuses without its parts, which are trashed first.
            while (version.FParts && !version.FParts->Empty())
                version.FParts->MoveEntry(0, analysis.Trash(), AllPlaylistKinds(), {K::v2pkTrash},
                                          EMoveLevel::kSame);
            versions.MoveEntry(k, analysis.Bonuses(), {K::v2pkMainFeature},
                               {K::v2pkBonus, K::v2pkCommentedVersion}, EMoveLevel::kUp);
            moved = true;
        }
        // Stops at the first criterion that moved something. The facts and the member list
        // describe the group before the move and must not be used again.
        if (moved) return;
    }
}

} // namespace

// Groups the remaining titles that share clips as versions, then takes the commented ones out of
// each group.
void GroupVersions(TV2HdDiscriminator& analysis, TDscrHdList& list) {
    GroupDiverging(
        list, CompareByDuration,
        [](const TDscrHdPlaylistWrapper&, const TDscrHdPlaylistWrapper&, int shareA, int shareB) {
            // At least one side must have more than about 2 percent in common with the other. Own
            // shares of 99 and 97 are grouped, 99 and 98 are not.
            return std::min(shareA, shareB) < 98;
        },
        [&](TDscrHdPlaylistWrapper& a, std::size_t j) {
            TDscrHdList& versions = ChildList(a.FVersions, list);
            versions.SortWith(CompareByDuration);
            list.MoveEntry(j, versions, {}, {}, EMoveLevel::kDown);
        });
    for (std::size_t i = 0; i < list.Count(); ++i)
        if (list.GetEntry(i).hasVersions()) SeparateCommentedVersions(analysis, list.GetEntry(i));
    for (std::size_t i = 0; i < list.Count(); ++i) {
        TDscrHdPlaylistWrapper& holder = list.GetEntry(i);
        // Asked again because the separation above can have moved all versions away, and the
        // holder is then a plain title without the version kind.
        if (!holder.hasVersions()) continue;
        AddResult(analysis, list, {R::v2dtrMultiVerion});
        holder.Playlist()->IncludeSet({K::v2pkDefault, K::v2pkVersion});
        for (std::size_t k = 0; k < holder.FVersions->Count(); ++k) {
            TDscrHdPlaylistWrapper& version = holder.FVersions->GetEntry(k);
            if (version.Playlist()) version.Playlist()->IncludeSet({K::v2pkVersion});
            int shareB = 0, shareA = 0;
            MeasureDivergence(holder, version, shareB, shareA);
        }
    }
}

// Decides the disc type from the top-level titles: one is the main title, several with the first
// in duration order at 90 minutes or less are a series, and otherwise the first becomes the holder
// and the rest its versions. An empty list gets no result.
void ChooseMainTitle(TV2HdDiscriminator& analysis, TDscrHdList& list) {
    list.SortWith(CompareByDuration);
    if (list.Empty()) return;
    if (list.Count() == 1) {
        list.GetEntry(0).Playlist()->IncludeSet({K::v2pkDefault});
        AddResult(analysis, list, {R::v2dtrMainTitle});
    } else if (list.GetEntry(0).Duration() <= kNinetyMinutes) {
        AddResult(analysis, list, {R::v2dtrSeries});
        list.SortWith(CompareByPlaylistName);
        for (std::size_t i = 0; i < list.Count(); ++i) {
            TVscHdPlaylist* playlist = list.GetEntry(i).Playlist();
            playlist->IncludeSet({K::v2pkEpisode, K::v2pkDefault});
            // Episodes give up the main feature kind, and name order replaces the order by
            // duration for them.
            playlist->ExcludeSet({K::v2pkMainFeature});
        }
    } else {
        AddResult(analysis, list, {R::v2dtrMainTitle, R::v2dtrMultiVerion});
        TDscrHdPlaylistWrapper& title = list.GetEntry(0);
        title.Playlist()->IncludeSet({K::v2pkDefault, K::v2pkVersion});
        TDscrHdList& versions = ChildList(title.FVersions, list);
        // Index 1 is moved each time, since the next title slides into it and the holder stays at
        // 0.
        while (list.Count() > 1)
            list.MoveEntry(1, versions, {}, {K::v2pkVersion}, EMoveLevel::kDown);
    }
}

void ClassifyBonuses(TV2HdDiscriminator& analysis) {
    TDscrHdList& main = analysis.MainFeatures();
    TDscrHdList& bonuses = analysis.Bonuses();
    main.SortWith(CompareByDuration);
    const std::int64_t D = main.Empty() ? 0 : main.GetEntry(0).Duration();
    // The tolerance is a tenth of the main duration: 12 minutes for a title of 120. Without main
    // features both values are 0, and the duration test below then lets no bonus go to the trash.
    const std::int64_t t = (D / 100) * 10;
    for (std::size_t i = 0; i < bonuses.Count();) {
        const TDscrHdPlaylistWrapper& bonus = bonuses.GetEntry(i);
        const TVscHdPlaylist* playlist = bonus.Playlist();
        // Trashes bonuses whose items all have menus, unless the menu streams are external or the
        // bonus is a commented version. For a main title of 120 minutes only those under 108 are
        // affected.
        if (playlist && playlist->allHaveMenuItems() && !playlist->hasExternalIgStreams() &&
            !HasKind(bonus, K::v2pkCommentedVersion) && bonus.Duration() < D - t)
            bonuses.MoveEntry(i, analysis.Trash(), AllPlaylistKinds(), {K::v2pkTrash},
                              EMoveLevel::kSame);
        else
            ++i;
    }
    bonuses.CreateChildLists();
    bonuses.SortWith(CompareByPlaylistName);
    GroupMerges(bonuses);
    const bool series = analysis.FResultType.Contains(R::v2dtrSeries);
    // Sorting by duration was needed to read the main duration; a series now gets back the name
    // order ChooseMainTitle gave it.
    main.SortWith(series ? CompareByPlaylistName : CompareByDuration);
    for (std::size_t i = 0; i < bonuses.Count(); ++i) {
        TDscrHdPlaylistWrapper& bonus = bonuses.GetEntry(i);
        if (!bonus.Playlist() || HasKind(bonus, K::v2pkCommentedVersion)) continue;
        // In a series a bonus within a tenth of the main duration is also an episode: for 45
        // minutes, from 40.5 to 49.5. Otherwise the duration must match exactly for it to count as
        // another version of the main feature.
        if (series && bonus.Duration() >= D - t && bonus.Duration() <= D + t)
            bonus.Playlist()->IncludeSet({K::v2pkEpisode});
        else if (!series && bonus.Duration() == D)
            bonus.Playlist()->IncludeSet({K::v2pkMainFeature, K::v2pkVersion});
    }
    GroupAngles(analysis, bonuses);
    if (bonuses.Empty()) {
        analysis.FResultType.Exclude(R::v2dtrBonus);
    } else {
        // GroupAngles has just given holders of angles the default kind, which a bonus must not
        // keep.
        for (std::size_t i = 0; i < bonuses.Count(); ++i)
            if (TVscHdPlaylist* playlist = bonuses.GetEntry(i).Playlist())
                playlist->ExcludeSet({K::v2pkDefault});
        bonuses.SortWith(CompareByDurationDesc);
        analysis.FResultType.Include(R::v2dtrBonus);
    }
    bonuses.FStable = true;
}

void ClassifySlideShows(TV2HdDiscriminator& analysis) {
    TDscrHdList& shows = analysis.SlideShows();
    for (std::size_t i = 0; i < shows.Count();) {
        const TVscHdPlaylist* playlist = shows.GetEntry(i).Playlist();
        // A slide show of 19 items goes to the trash, one of 20 stays.
        if (playlist && playlist->PlayItems.Count() < 20)
            shows.MoveEntry(i, analysis.Trash(), AllPlaylistKinds(), {K::v2pkTrash},
                            EMoveLevel::kSame);
        else
            ++i;
    }
    shows.FStable = true;
}

// Turns a wrapper with angles or versions into a dummy that stands for the group, and puts its own
// title into the child list beside the others. The same is then done for the children, so nested
// groups are handled too.
void GroupChildrenUnderDummies(TDscrHdList& list) {
    for (std::size_t i = 0; i < list.Count(); ++i) {
        TDscrHdPlaylistWrapper& w = list.GetEntry(i);
        if (!w.hasChildren()) continue;
        TDscrHdList* picked = nullptr;
        TDscrCompare order = nullptr;
        if (w.hasAngles()) {
            picked = w.FAngles.get();
            order = CompareByPlaylistName;
        } else if (w.hasVersions()) {
            picked = w.FVersions.get();
            order = CompareByDuration;
        } else if (w.hasParts()) {
            // Parts alone need no dummy, as the wrapper remains their title.
            continue;
        } else {
            // Merge and extract children must have been resolved by the earlier passes; finding
            // just those here breaks that rule.
            throw std::invalid_argument("Wrong children present");
        }
        picked->SortWith(order);
        auto title = std::make_unique<TDscrHdPlaylistWrapper>(0);
        // The title is copied to the new wrapper first, because w stops carrying it once it
        // becomes a dummy.
        if (w.Playlist()) title->FillFromPlaylist(*w.Playlist());
        w.BecomeDummy();
        picked->AddEntry(std::move(title));
        GroupChildrenUnderDummies(*picked);
        if (w.hasParts()) {
            // The first title takes the parts; the grouping below it is kept.
            TDscrHdList& parts = ChildList(picked->GetEntry(0).FParts, *picked);
            parts.SortWith(CompareByPrivateOrder);
            while (!w.FParts->Empty())
                w.FParts->MoveEntry(0, parts, {}, {}, EMoveLevel::kDown);
        }
    }
}

// Gives each play item of a non-continuous playlist a playlist of its own in the project and wraps
// these as parts. For AVCHD continuity does not matter and more than one item is enough.
// CheckContinuity has to run before this.
void SplitIntoParts(TDscrHdList& list, bool deactivate, bool isAvchd) {
    for (std::size_t i = 0; i < list.Count(); ++i) {
        TDscrHdPlaylistWrapper& w = list.GetEntry(i);
        if (w.isDummy()) {
            for (TDscrHdList* children : {w.FAngles.get(), w.FVersions.get()}) {
                if (!children) continue;
                SplitIntoParts(*children, deactivate, isAvchd);
                // A split deep in a group is passed up level by level, so the top list also
                // reports that it has parts.
                if (children->FResultType.Contains(R::v2dtrParts))
                    list.FResultType.Include(R::v2dtrParts);
            }
            continue;
        }
        TVscHdPlaylist* playlist = w.Playlist();
        if (!playlist || !(isAvchd || !w.IsContinuousPlay()) || playlist->PlayItems.Count() <= 1)
            continue;
        // All five child lists are replaced by empty ones, so whatever the wrapper held in them is
        // gone.
        for (auto* slot : {&w.FAngles, &w.FMatroska, &w.FMerge, &w.FParts, &w.FVersions})
            *slot = list.NewSibling();
        w.FParts->SortWith(CompareByPrivateOrder);
        THdVsController& project = *playlist->Project();
        EV2PlaylistKindSet kinds = w.FKindSet;
        kinds.Include(K::v2pkPart);
        for (std::size_t p = 0; p < playlist->PlayItems.Count(); ++p) {
            const TVscHdPlayItem& item = playlist->PlayItems.Items(p);
            project.AddPlayList(project.Playlists().Count(), {}, EHDCheckState::hdcsYes, true, 0, 1,
                                0, 0, 0, 0, 0, 0, 1, 1, 0x90, {}, 0, 0, 1);
            // The new playlist is fetched as the last one, since it was added at the index equal
            // to the old count.
            TVscHdPlaylist& part = project.Playlists().Last();
            // The item's position is stored here and passed to the wrapper below, so the parts
            // keep the playing order.
            part.CategoryOrder = static_cast<std::int32_t>(p);
            part.PlaylistPath = "playlist." + item.SourceLocationPath;
            part.PlayItems.AddPlayItem(item);
            w.FParts->AddWrappedPlaylist(part, kinds, static_cast<std::int32_t>(p));
        }
        for (std::size_t k = 0; k < w.FParts->Count(); ++k)
            w.FParts->GetEntry(k).FKindSetToText = HdWrapperKindText(w.FParts->GetEntry(k));
        list.FResultType.Include(R::v2dtrParts);
        if (deactivate) {
            // The reference is released while the playlist is still at hand; afterwards the
            // wrapper is a mere holder of its parts.
            playlist->RemoveReff();
            w.BecomeDummy();
        }
    }
}

void RemoveExternalStreams(TDscrHdList& list) {
    ForEachTitled(list, [](TVscHdPlaylist& playlist) {
        for (std::size_t p = 0; p < playlist.PlayItems.Count(); ++p) {
            TVscHdPlayItem& item = playlist.PlayItems.Items(p);
            const auto external = [](const TVscStreamBase& s) { return s.IsExternal; };
            const auto every = [](const TVscStreamBase&) { return true; };
            FreeStreams(item.PrimaryVideoStreams, external);
            FreeStreams(item.PrimaryAudioStreams, external);
            FreeStreams(item.PGStreams, external);
            // Interactive and secondary streams are freed whether external or not; for primary
            // video, primary audio and PG streams the external flag decides.
            FreeStreams(item.IGStreams, every);
            FreeStreams(item.SecondaryVideoStreams, every);
            FreeStreams(item.SecondaryAudioStreams, every);
        }
    });
}

// Depends on the stream kinds being set beforehand, as MarkBonusAudio does while merges are
// pruned. Streams of other kinds stay.
void RemoveBonusStreams(TDscrHdList& list) {
    ForEachTitled(list, [](TVscHdPlaylist& playlist) {
        for (std::size_t p = 0; p < playlist.PlayItems.Count(); ++p)
            for (TVscStreamsCollectionBase* streams :
                 playlist.PlayItems.Items(p).StreamCollections())
                FreeStreams(*streams, [](const TVscStreamBase& s) {
                    return s.StreamKind == EStreamKind::skBonus;
                });
    });
}

} // namespace pelvor
