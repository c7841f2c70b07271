/*
 * Keeps a registry of file extensions, optionally gathered in groups, and answers two kinds of
 * question from it: which entry a file name falls under, and which items a file dialog's type list
 * should show. The filter owns entries and groups; an entry refers to its group by a plain pointer
 * and the group counts its entries, so registering and replacing must update both sides. Lookups
 * take the first hit in registration order. BuildItems produces the dialog items, which the other
 * two builders deliver as one string or as a list.
 */
#include "foundation/extension_filter.h"

#include <algorithm>
#include <stdexcept>

#include "foundation/localise_string.h"
#include "foundation/unicode_text.h"

namespace pelvor {

namespace {

bool SameText(std::string_view a, std::string_view b) {
    return CompareIgnoringCase(a, b) == 0;
}

// The text after the last "." of the name, or none; path delimiters are not considered.
bool ExtensionOf(std::string_view fileName, std::string_view& extension) {
    // "a.tar.gz" yields "gz"; "name." yields an empty extension and still answers true. The view
    // points into fileName.
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos) return false;
    extension = fileName.substr(dot + 1);
    return true;
}

// "*" matches the whole rest at once, "?" any one character, others their own letter in
// either case.
bool WildcardMatches(std::string_view pattern, std::string_view extension) {
    // Decoding first lets "?" stand for one whole character, not one byte of a multi-byte UTF-8
    // sequence.
    const std::u32string p = Utf8ToCodePoints(pattern), e = Utf8ToCodePoints(extension);
    std::size_t i = 0;
    for (; i < p.size() && i < e.size(); ++i) {
        if (p[i] == U'*') return true;
        if (p[i] != U'?' && FoldCase(p[i]) != FoldCase(e[i])) return false;
    }
    // Without a "*" both must end together: "mp?" matches "MP3" but not "mp" or "mpeg".
    return i == p.size() && i == e.size();
}

// One common bit is enough: {1, 3} and {3, 4} match. An empty set matches nothing, so a caller
// that wants "no category" to pass must test for it first.
bool SharesCategory(const TExtensionTypes& a, const TExtensionTypes& b) {
    return (a & b).any();
}

std::string JoinPatterns(const std::vector<std::string>& extensions) {
    std::string pattern;
    for (const std::string& extension : extensions) {
        // {"mp3", "ogg"} becomes "*.mp3; *.ogg"; an empty list gives an empty text.
        if (!pattern.empty()) pattern += "; ";
        pattern += "*." + extension;
    }
    return pattern;
}

void SortIgnoringCase(std::vector<std::string>& texts) {
    std::ranges::stable_sort(texts, [](const std::string& a, const std::string& b) {
        return CompareIgnoringCase(a, b) < 0;
    });
}

} // namespace

TExtensionFilter::TExtensionFilter()
    : AllFilesString(localise_string("All supported files")),
      AnyFilesString(localise_string("Any files")) {}

void TExtensionFilter::Clear() {
    entries_.clear();
    groups_.clear();
}

TExtensiongroup* TExtensionFilter::RegisterExtensiongroup(std::string_view Description,
                                                          const void* Opaque) {
    // The opaque key decides first, so a known key with a new description renames that group. Only
    // when the key is null or unknown can an equal description pick the group, which then takes
    // over the new key, null included.
    TExtensiongroup* group = FindExtensiongroupByOpaque(Opaque);
    if (!group) group = FindExtensiongroupByDescription(Description);
    if (!group) group = groups_.emplace_back(std::make_unique<TExtensiongroup>()).get();
    group->Description = std::string(Description);
    group->Opaque = Opaque;
    return group;
}

void TExtensionFilter::RegisterExtension(std::string_view Extension, std::string_view Description,
                                         const TExtensionTypes& ExtTypes, TExtensiongroup* Extgroup,
                                         bool ReplaceExisting) {
    if (Extension.empty()) return;
    TExtensionEntry* entry = FindExtensionEntry(Extension);
    if (entry && !ReplaceExisting) return;
    if (!entry) entry = entries_.emplace_back(std::make_unique<TExtensionEntry>()).get();
    entry->Extension = std::string(Extension);
    entry->Description = std::string(Description);
    entry->ExtensionTypes = ExtTypes;
    // The old group gives up the entry before the new one counts it. Replacing within the same
    // group nets out: 3 goes to 2 and back to 3.
    if (entry->Extensiongroup) --entry->Extensiongroup->Count;
    entry->Extensiongroup = Extgroup;
    if (Extgroup) ++Extgroup->Count;
}

void TExtensionFilter::UnregisterExtension(std::string_view Extension) {
    const auto found = std::ranges::find_if(
        entries_, [&](const auto& entry) { return SameText(entry->Extension, Extension); });
    if (found == entries_.end()) return;
    if ((*found)->Extensiongroup) --(*found)->Extensiongroup->Count;
    entries_.erase(found);
}

void TExtensionFilter::RemoveGroups(auto matches) {
    // Entries let go of the doomed groups first; otherwise they would keep pointers to freed
    // memory. The entries themselves stay registered, ungrouped.
    for (const auto& entry : entries_)
        if (entry->Extensiongroup && matches(*entry->Extensiongroup))
            entry->Extensiongroup = nullptr;
    std::erase_if(groups_, [&](const auto& group) { return matches(*group); });
}

void TExtensionFilter::UnregisterExtensiongroup(const TExtensiongroup* group) {
    RemoveGroups([group](const TExtensiongroup& candidate) { return &candidate == group; });
}

void TExtensionFilter::UnregisterExtensiongroupByOpaque(const void* Opaque) {
    // Groups registered without a key hold null, and a null search would remove them all.
    if (!Opaque) return;
    RemoveGroups([Opaque](const TExtensiongroup& group) { return group.Opaque == Opaque; });
}

void TExtensionFilter::UnregisterExtensiongroupByDescription(std::string_view Description) {
    RemoveGroups([Description](const TExtensiongroup& group) {
        return SameText(group.Description, Description);
    });
}

TExtensiongroup* TExtensionFilter::FindExtensiongroupByOpaque(const void* Opaque) const {
    // Null means "no key" and must not find the first group that has none.
    if (!Opaque) return nullptr;
    const auto found =
        std::ranges::find_if(groups_, [&](const auto& group) { return group->Opaque == Opaque; });
    return found == groups_.end() ? nullptr : found->get();
}

TExtensiongroup*
TExtensionFilter::FindExtensiongroupByDescription(std::string_view Description) const {
    const auto found = std::ranges::find_if(
        groups_, [&](const auto& group) { return SameText(group->Description, Description); });
    return found == groups_.end() ? nullptr : found->get();
}

TExtensionEntry* TExtensionFilter::FindExtensionEntry(std::string_view Extension) const {
    const auto found = std::ranges::find_if(
        entries_, [&](const auto& entry) { return SameText(entry->Extension, Extension); });
    return found == entries_.end() ? nullptr : found->get();
}

// at() throws std::out_of_range for a bad index.
TExtensiongroup& TExtensionFilter::GetExtentiongroup(std::size_t Index) const {
    return *groups_.at(Index);
}

TExtensionEntry& TExtensionFilter::GetExtensionEntry(std::size_t Index) const {
    return *entries_.at(Index);
}

TExtensionEntryList TExtensionFilter::GetGroupList(std::size_t index) const {
    // An index past the last group selects no group, and the list then holds every entry: with 3
    // groups, index 3 does so. The pointers are borrowed from the filter.
    const TExtensiongroup* group = index < groups_.size() ? groups_[index].get() : nullptr;
    TExtensionEntryList list;
    for (const auto& entry : entries_)
        if (!group || entry->Extensiongroup == group) list.push_back(entry.get());
    return list;
}

// Walks the entries in registration order and skips disabled ones. A rejected entry does not end
// the search, so a later one can still match the same name. The pattern comes from the entry, so
// "mp?" registered before "mp3" wins for "a.mp3".
template <typename Accept>
const TExtensionEntry* TExtensionFilter::FirstMatch(std::string_view aFileName,
                                                    Accept accept) const {
    std::string_view extension;
    if (!ExtensionOf(aFileName, extension)) return nullptr;
    for (const auto& entry : entries_)
        if (entry->Enabled && accept(*entry) && WildcardMatches(entry->Extension, extension))
            return entry.get();
    return nullptr;
}

TExtensionTypes TExtensionFilter::GetExtensionTypes(std::string_view aFileName) const {
    const TExtensionEntry* entry =
        FirstMatch(aFileName, [](const TExtensionEntry&) { return true; });
    return entry ? entry->ExtensionTypes : TExtensionTypes();
}

bool TExtensionFilter::Matches(std::string_view aFileName) const {
    return Matches(aFileName, nullptr);
}

// A null key lifts the group test; with a key, ungrouped entries never match.
bool TExtensionFilter::Matches(std::string_view aFileName, const void* ExtgroupOpaque) const {
    return FirstMatch(aFileName, [&](const TExtensionEntry& entry) {
        return !ExtgroupOpaque ||
               (entry.Extensiongroup && entry.Extensiongroup->Opaque == ExtgroupOpaque);
    });
}

bool TExtensionFilter::Matches(std::string_view aFileName, const TExtensionTypes& ExtTypes,
                               const void* ExtgroupOpaque) const {
    return FirstMatch(aFileName, [&](const TExtensionEntry& entry) {
        const bool inGroup = !ExtgroupOpaque || (entry.Extensiongroup &&
                                                 entry.Extensiongroup->Opaque == ExtgroupOpaque);
        return inGroup && SharesCategory(entry.ExtensionTypes, ExtTypes);
    });
}

std::vector<TFileTypeItem> TExtensionFilter::BuildItems(const TExtensionTypes& ExtTypes,
                                                        TFilterSortType SortType,
                                                        TFilterOptions Options,
                                                        const void* ExtgroupOpaque) const {
    TExtensionTypes requested = ExtTypes;
    // An empty request stands for categories 1 to 4 and leaves out category 0.
    if (requested.none()) requested.set(1).set(2).set(3).set(4);
    auto qualifies = [&](const TExtensionEntry& entry) {
        return entry.ExtensionTypes.none() || SharesCategory(entry.ExtensionTypes, requested);
    };
    const bool withExtension = Options & foIncludeExtension;
    auto title = [&](const std::string& text, const std::string& pattern) {
        return withExtension ? text + " (" + pattern + ")" : text;
    };
    const bool sortTitles =
        SortType == TFilterSortType::fstBoth || SortType == TFilterSortType::fstDescription;
    const bool sortExtensions =
        SortType == TFilterSortType::fstBoth || SortType == TFilterSortType::fstExtension;
    const bool includeAll = Options & foIncludeAll;

    std::vector<TFileTypeItem> pairs;
    std::vector<std::string> allExtensions;
    // Extensions are sorted before they are joined, since title and mask share that pattern. The
    // same list feeds the all-files item.
    auto addPair = [&](const std::string& text, std::vector<std::string> extensions) {
        if (sortExtensions) SortIgnoringCase(extensions);
        const std::string pattern = JoinPatterns(extensions);
        pairs.push_back({title(text, pattern), pattern});
        if (includeAll)
            allExtensions.insert(allExtensions.end(), extensions.begin(), extensions.end());
    };

    // One item per group, its qualifying extensions joined; a group with none gets no item, as its
    // mask would be empty.
    if (Options & foCompactByGroup) {
        for (const auto& group : groups_) {
            if (ExtgroupOpaque && group->Opaque != ExtgroupOpaque) continue;
            std::vector<std::string> extensions;
            for (const auto& entry : entries_)
                if (entry->Extensiongroup == group.get() && qualifies(*entry))
                    extensions.push_back(entry->Extension);
            if (!extensions.empty()) addPair(group->Description, std::move(extensions));
        }
        // Ungrouped entries carry no key, so they appear only when no group was asked for.
        if (!ExtgroupOpaque)
            for (const auto& entry : entries_)
                if (!entry->Extensiongroup && qualifies(*entry))
                    addPair(entry->Description, {entry->Extension});
    } else {
        for (const auto& entry : entries_) {
            if (!qualifies(*entry)) continue;
            std::string text = entry->Description;
            // The title falls back from the entry's description to its group's, then to the
            // extension, as in "xyz files" when untranslated.
            if (text.empty() && entry->Extensiongroup) text = entry->Extensiongroup->Description;
            if (text.empty()) text = entry->Extension + localise_string(" files");
            addPair(text, {entry->Extension});
        }
    }
    // Titles are compared with any appended pattern included. The all-files list is already
    // gathered, so its order does not follow this sort.
    if (sortTitles)
        std::ranges::stable_sort(pairs, [](const TFileTypeItem& a, const TFileTypeItem& b) {
            return CompareIgnoringCase(a.DisplayName, b.DisplayName) < 0;
        });

    // The all-files item stays on top and the any-files item at the bottom, both outside the title
    // sort.
    std::vector<TFileTypeItem> items;
    if (includeAll && !allExtensions.empty()) {
        // Each item's extensions were sorted on their own, so the combined list needs its own
        // sort.
        if (sortExtensions) SortIgnoringCase(allExtensions);
        items.push_back({AllFilesString, JoinPatterns(allExtensions)});
    }
    items.insert(items.end(), pairs.begin(), pairs.end());
    if (Options & foIncludeAnyFiles) items.push_back({title(AnyFilesString, "*.*"), "*.*"});
    return items;
}

std::string TExtensionFilter::BuildExtFilter(const TExtensionTypes& ExtTypes,
                                             TFilterSortType SortType, TFilterOptions Options,
                                             const void* ExtgroupOpaque) const {
    std::string filter;
    for (const TFileTypeItem& item : BuildItems(ExtTypes, SortType, Options, ExtgroupOpaque))
        filter += item.DisplayName + "|" + item.FileMask + "|";
    // Drops the last separator, so one item gives "Audio|*.mp3". The check is needed because
    // pop_back on an empty string is undefined.
    if (!filter.empty()) filter.pop_back();
    return filter;
}

void TExtensionFilter::BuildExtFilterforVistaDlg(const TExtensionTypes& ExtTypes,
                                                 TFilterSortType SortType, TFilterOptions Options,
                                                 const void* ExtgroupOpaque,
                                                 std::vector<TFileTypeItem>& FileTypes) const {
    // Replaces whatever the caller's list held.
    FileTypes = BuildItems(ExtTypes, SortType, Options, ExtgroupOpaque);
}

} // namespace pelvor
