// A folder's sub-folders and files by target name, for the lookups an import makes.
//
// Every file added is compared with each sibling of its kind (name conflicts, numbered
// names), so adding thousands of files to one folder by scanning the siblings grows with
// the square of their number. The index answers by the name's folded form instead.
//
// Target names also change where the folder does not see it (a measured duration in an MP3
// project, a switch of the project's mode), so an index serves one import only: it is made
// for the project's current generation (`TPelvorProject::NameIndexGeneration`) and a folder
// makes it again when the generation has moved on. Within an import the folder reports every
// change of its content and of its entries' names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pelvor {

class TManagerBaseEntry;

// The form under which two names are the same name on the medium: equal keys exactly when
// the names compare equal without regard to case (`CompareIgnoringCase`).
std::u32string EntryNameKey(std::string_view name);

class TSiblingNameIndex {
public:
    explicit TSiblingNameIndex(std::uint64_t generation) : FGeneration(generation) {}

    std::uint64_t Generation() const { return FGeneration; }
    // Entries are added in the order of their folder's lists; `key`, when given, is the
    // entry's target name folded already.
    void Add(TManagerBaseEntry& entry);
    void Add(TManagerBaseEntry& entry, std::u32string key);
    void Remove(const TManagerBaseEntry& entry);
    // The entry's target name changed. False when the index can no longer tell which of two
    // entries of one name comes first: the folder then makes it again.
    bool Renamed(TManagerBaseEntry& entry);
    // The first entry of that kind and name (or folded name) in its folder's list, or null.
    TManagerBaseEntry* Find(std::string_view name, bool isFolder) const;
    TManagerBaseEntry* FindKey(const std::u32string& key, bool isFolder) const;

private:
    using TByName = std::unordered_map<std::u32string, std::vector<TManagerBaseEntry*>>;
    TByName& NamesOf(const TManagerBaseEntry& entry);

    std::uint64_t FGeneration;
    TByName FFolders, FFiles;
    // The key each entry is held under (its name may have changed since): the one its name
    // list is kept by, which lives as long as the list has entries.
    std::unordered_map<const TManagerBaseEntry*, const std::u32string*> FKeys;
};

} // namespace pelvor
