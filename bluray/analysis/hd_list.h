// The result lists of the Blu-ray analysis: wrapped playlists with their maxima, moves
// between lists, numbering, kind texts, deep copies and the main-title walk.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "bluray/analysis/discriminator_base.h"
#include "bluray/analysis/title_tree.h"

namespace pelvor {

class TV2HdDiscriminator;
class TDscrHdPlaylistWrapper;
class TVscHdPlaylist;
class THdVsController;

class TDscrHDListEnumerator;

class TDscrHdList : public TDscrBaseList {
public:
    explicit TDscrHdList(TV2HdDiscriminator* iDiscriminator, TDscrHdList* sharedTrash = nullptr)
        : FDiscriminator(iDiscriminator), FSharedTrash(sharedTrash) {}

    TV2HdDiscriminator* FDiscriminator; // not owned
    TDscrHdList* FSharedTrash;          // not owned: the analysis's trash

    TV2HdDiscriminator* Discriminator() const { return FDiscriminator; }
    TDscrHdPlaylistWrapper& GetEntry(std::size_t index) const;
    void AddEntry(std::unique_ptr<TDscrHdPlaylistWrapper> wrapper);
    using TDscrBaseList::AddEntry;

    // A new wrapper of the entry's title, measures and children goes into `target`; the
    // title loses RemoveKind, then gains AddKind; the entry is deleted here.
    void MoveEntry(std::size_t index, TDscrHdList& target, EV2PlaylistKindSet RemoveKind,
                   EV2PlaylistKindSet AddKind, EMoveLevel mode);
    // Titles get one running Order over everything numbered with the same counter, and a
    // CategoryOrder counting positions within their own list.
    void NumberEntries(std::int32_t& order, std::int32_t& category) const;
    void UpdateKindTexts();
    // A deep copy into `target` whose wrappers refer to the playlists at the same positions
    // of `project`. EHdAssignError without a target.
    void CloneInto(TDscrHdList* target, THdVsController& project) const;
    // Wraps a usable playlist (it gains a reference and the kinds); an unusable one goes to
    // the shared trash. True when it was added here.
    bool AddWrappedPlaylist(TVscHdPlaylist& playlist, EV2PlaylistKindSet kinds,
                            std::int32_t privateOrder);
    // New empty merge, matroska, angles and versions lists for every wrapper, and a parts
    // list where there is none.
    void CreateChildLists();
    void SetContinuousPlay(bool value);
    // The main-title walk over this list.
    TDscrHDListEnumerator GetEnumerator() const;
    // A new empty list of the same analysis and trash.
    std::unique_ptr<TDscrHdList> NewSibling() const;

    std::string ClassName() const override { return "TDscrHdList"; }
};

// Title order of the Blu-ray lists.
int CompareByPrivateOrder(const TDscrBasePlaylistWrapper& a, const TDscrBasePlaylistWrapper& b);
int CompareByDuration(const TDscrBasePlaylistWrapper& a, const TDscrBasePlaylistWrapper& b);
int CompareByDurationDesc(const TDscrBasePlaylistWrapper& a, const TDscrBasePlaylistWrapper& b);
int CompareByPlaylistName(const TDscrBasePlaylistWrapper& a, const TDscrBasePlaylistWrapper& b);

// The main-title walk: a list of parts is walked through its first entry's parts. Yields
// nothing for a list read whole, an empty list, or an entry on the way down without parts,
// angles or versions.
class TDscrHDListEnumerator : public TDscrListWalk<TDscrHdList, TDscrHdPlaylistWrapper> {
public:
    explicit TDscrHDListEnumerator(const TDscrHdList& list);
};

} // namespace pelvor
