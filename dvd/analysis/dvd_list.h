// The lists of the DVD title analysis: wrapped titles of a source DVD with their running
// maxima, moves between lists, numbering, kind texts, deep copies and the main-title walk.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bluray/analysis/discriminator_base.h"
#include "bluray/analysis/title_tree.h"

namespace pelvor {

class TDscrDvdPlaylistWrapper;
class TDscrDvdListEnumerator;
class TDvdVsController;

class TDscrDvdList : public TDscrBaseList {
public:
    explicit TDscrDvdList(TDscrDvdList* sharedTrash = nullptr) : FSharedTrash(sharedTrash) {}

    TDscrDvdList* FSharedTrash; // not owned: the analysis's trash

    // The longest entry, seconds.
    float MaxDuration() const { return static_cast<float>(FMaxDuration) / 1e6f; }
    std::uint8_t MaxAudioStreams() const { return FMaxAudioStreams; }

    TDscrDvdPlaylistWrapper& GetEntry(std::size_t index) const;
    void AddEntry(std::unique_ptr<TDscrDvdPlaylistWrapper> wrapper);

    // A new wrapper of the entry's title, measures and children goes into `target`; the
    // title loses RemoveKind, then gains AddKind; the entry is deleted here.
    void MoveEntry(std::size_t index, TDscrDvdList& target, EV2PlaylistKindSet RemoveKind,
                   EV2PlaylistKindSet AddKind, EMoveLevel mode);
    void NumberEntries(std::int32_t& order, std::int32_t& category) const;
    void UpdateKindTexts();
    // A deep copy into `target` whose wrappers refer to the titles at the same positions of
    // `project`. EHdAssignError without a target.
    void CloneInto(TDscrDvdList* target, TDvdVsController& project) const;
    // Every entry's titles, and those of its children, gain AddKind, then lose RemoveKind.
    void ApplyKinds(EV2PlaylistKindSet AddKind, EV2PlaylistKindSet RemoveKind);
    // The child lists of every entry, down the tree, share this list's trash.
    void ShareTrash();
    TDscrDvdListEnumerator GetEnumerator() const;
    // A new empty list with the same trash.
    std::unique_ptr<TDscrDvdList> NewSibling() const;

    std::string ClassName() const override { return "TDscrDvdList"; }
};

// Orders of the DVD lists. Durations are compared rounded to whole seconds (halves to
// even): titles less than half a second apart are equal.
int CompareByTitleIndex(const TDscrBasePlaylistWrapper& a, const TDscrBasePlaylistWrapper& b);
// Title set ascending, then title number descending; the entry chain first, then chain and
// angle ascending.
int CompareByTitleNumber(const TDscrBasePlaylistWrapper& a, const TDscrBasePlaylistWrapper& b);
int CompareByRoundedDurationDesc(const TDscrBasePlaylistWrapper& a,
                                 const TDscrBasePlaylistWrapper& b);
int CompareByRoundedDuration(const TDscrBasePlaylistWrapper& a, const TDscrBasePlaylistWrapper& b);

// The main-title walk: a list holding parts is walked through its first entry's parts
// (nothing for an empty list); any other list entry by entry.
class TDscrDvdListEnumerator : public TDscrListWalk<TDscrDvdList, TDscrDvdPlaylistWrapper> {
public:
    explicit TDscrDvdListEnumerator(const TDscrDvdList& list);
};

} // namespace pelvor
