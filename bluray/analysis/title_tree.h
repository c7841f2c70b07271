// The walks both analyses make over their title trees. A list class here answers Count(),
// GetEntry(index) and FParseMode; its wrappers answer Playlist() (the project's title, with
// Order and CategoryOrder, or none), ChildLists() (their child lists in the order numbering,
// freeing and kind texts walk them, absent ones null), isDummy(), hasChildren() and
// GetChild(index).
#pragma once

#include <cstddef>
#include <cstdint>

#include "bluray/analysis/discriminator_base.h"
#include "bluray/project/hd_project_base.h"

namespace pelvor {

// Titles get one running Order over everything numbered with the same counter, and a
// CategoryOrder counting positions within their own list; a dummy takes a position but no
// number.
template <typename List>
void NumberTitleTree(const List& list, std::int32_t& order, std::int32_t& category) {
    for (std::size_t i = 0; i < list.Count(); ++i) {
        const auto& entry = list.GetEntry(i);
        if (!entry.isDummy() && entry.Playlist() != nullptr) {
            entry.Playlist()->Order = order++;
            entry.Playlist()->CategoryOrder = category;
        }
        ++category;
        for (const List* child : entry.ChildLists()) {
            if (child == nullptr) continue;
            std::int32_t childCategory = 0;
            NumberTitleTree(*child, order, childCategory);
        }
    }
}

template <typename List> void UpdateKindTextTree(List& list) {
    for (std::size_t i = 0; i < list.Count(); ++i) {
        auto& entry = list.GetEntry(i);
        entry.UpdateKindText();
        for (List* child : entry.ChildLists())
            if (child) UpdateKindTextTree(*child);
    }
}

// Every child list keeps its last entry with its title; the others leave the project.
template <typename Wrapper> void FreeChildTitles(const Wrapper& wrapper) {
    for (auto* list : wrapper.ChildLists()) {
        if (list == nullptr) continue;
        while (list->Count() > 1) {
            list->GetEntry(0).FreeAllPlaylists();
            list->DeleteEntry(0);
        }
    }
}

// The index-th entry over the lists in the order given; none past the end.
template <typename Wrapper, typename List>
Wrapper* ChildAt(std::size_t index, std::initializer_list<const List*> lists) {
    for (const List* list : lists) {
        if (list == nullptr) continue;
        if (index < list->Count()) return &list->GetEntry(index);
        index -= list->Count();
    }
    return nullptr;
}

// A deep copy of `source` into `target` for another project: `copyOf(entry, target)` makes
// an entry's new wrapper with empty child lists, filled from the title at the entry's position
// in that project; the rest is copied here and the children copied alike. The copy takes the
// source's order and results, so it walks as its source does. EHdAssignError without a target.
template <typename List, typename CopyOf>
void CloneTitleTree(const List& source, List* target, CopyOf copyOf) {
    if (target == nullptr) RaiseUnableToAssign(source.ClassName(), "nil");
    target->SortWith(source.CompareFunction());
    target->FResultType = source.FResultType;
    target->FKindSetToText = source.FKindSetToText;
    target->FParseMode = source.FParseMode;
    for (std::size_t i = 0; i < source.Count(); ++i) {
        const auto& entry = source.GetEntry(i);
        auto copy = copyOf(entry, *target);
        copy->FCorrupted = entry.FCorrupted;
        copy->FDummy = entry.FDummy;
        copy->FKindSet = entry.FKindSet;
        copy->FKindSetToText = entry.FKindSetToText;
        copy->FLevel = entry.FLevel;
        copy->FSelected = entry.FSelected;
        copy->FSize = entry.FSize;
        copy->FSourcePath = entry.FSourcePath;
        const auto from = entry.ChildLists();
        const auto to = copy->ChildLists();
        for (std::size_t c = 0; c < from.size(); ++c)
            if (from[c] != nullptr && !from[c]->Empty()) CloneTitleTree(*from[c], to[c], copyOf);
        target->AddEntry(std::move(copy));
    }
}

// The main-title walk over the list a subclass picks: every entry in order, a dummy standing
// for its first descendant. Yields nothing without a list or for a list read whole.
template <typename List, typename Wrapper> class TDscrListWalk {
public:
    bool MoveNext() {
        if (!Walkable()) return false;
        if (FCurrentIndex + 1 >= static_cast<std::int32_t>(FWalked->Count())) return false;
        ++FCurrentIndex;
        return true;
    }
    // None before the first MoveNext.
    Wrapper* GetCurrent() const {
        if (!Walkable() || FCurrentIndex < 0 ||
            FCurrentIndex >= static_cast<std::int32_t>(FWalked->Count()))
            return nullptr;
        Wrapper* current = &FWalked->GetEntry(static_cast<std::size_t>(FCurrentIndex));
        while (current != nullptr && current->isDummy() && current->hasChildren())
            current = current->GetChild(0);
        return current;
    }

protected:
    void Walk(const List* list) { FWalked = list; }

private:
    bool Walkable() const {
        return FWalked != nullptr && FWalked->FParseMode == EParseMode::dscrpmDefault;
    }

    const List* FWalked = nullptr;
    std::int32_t FCurrentIndex = -1;
};

} // namespace pelvor
