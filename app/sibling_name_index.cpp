#include "app/sibling_name_index.h"

#include <algorithm>

#include "app/manager_entries.h"
#include "foundation/unicode_text.h"

namespace pelvor {

std::u32string EntryNameKey(std::string_view name) {
    // Most names are ASCII: folded byte by byte without decoding.
    if (std::all_of(name.begin(), name.end(), [](char c) { return (c & 0x80) == 0; })) {
        std::u32string key(name.size(), U'\0');
        std::transform(name.begin(), name.end(), key.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
        return key;
    }
    std::u32string key = Utf8ToCodePoints(name);
    std::transform(key.begin(), key.end(), key.begin(), FoldCase);
    return key;
}

TSiblingNameIndex::TByName& TSiblingNameIndex::NamesOf(const TManagerBaseEntry& entry) {
    return entry.IsFolder() ? FFolders : FFiles;
}

void TSiblingNameIndex::Add(TManagerBaseEntry& entry) {
    Add(entry, EntryNameKey(entry.TargetName()));
}

void TSiblingNameIndex::Add(TManagerBaseEntry& entry, std::u32string key) {
    const auto same = NamesOf(entry).try_emplace(std::move(key)).first;
    same->second.push_back(&entry);
    FKeys[&entry] = &same->first;
}

void TSiblingNameIndex::Remove(const TManagerBaseEntry& entry) {
    const auto held = FKeys.find(&entry);
    if (held == FKeys.end()) return;
    TByName& names = NamesOf(entry);
    const auto same = names.find(*held->second);
    FKeys.erase(held);
    if (same != names.end()) {
        std::erase(same->second, &entry);
        if (same->second.empty()) names.erase(same);
    }
}

bool TSiblingNameIndex::Renamed(TManagerBaseEntry& entry) {
    std::u32string key = EntryNameKey(entry.TargetName());
    // Every added file is given the name it was settled on, mostly the one it came with: the
    // same name on the medium keeps its place.
    if (const auto held = FKeys.find(&entry); held != FKeys.end() && *held->second == key)
        return true;
    Remove(entry);
    // Appended, it would count as the last of its name, wherever it stands in the list.
    if (NamesOf(entry).contains(key)) return false;
    Add(entry, std::move(key));
    return true;
}

TManagerBaseEntry* TSiblingNameIndex::Find(std::string_view name, bool isFolder) const {
    return FindKey(EntryNameKey(name), isFolder);
}

TManagerBaseEntry* TSiblingNameIndex::FindKey(const std::u32string& key, bool isFolder) const {
    const TByName& names = isFolder ? FFolders : FFiles;
    const auto same = names.find(key);
    return same == names.end() ? nullptr : same->second.front();
}

} // namespace pelvor
