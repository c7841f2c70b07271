// Sets of entries of a tree: selections, duplicate names, every file below a folder, and the
// files that share sectors on the medium.
#include <algorithm>

#include "storage/image_tree.h"

namespace pelvor {

// Spares src by address, not by name, so src stays valid while its namesakes in this folder are
// destroyed. The comparison is exact, so names that differ in case are not duplicates. Answers the
// number removed.
std::int32_t TDirEntry::RemoveDuplicate(const TFileEntry& src) {
    const auto before = FFileList.size();
    std::erase_if(FFileList, [&](const std::unique_ptr<TFileEntry>& file) {
        return file.get() != &src && file->JolietName() == src.JolietName();
    });
    return static_cast<std::int32_t>(before - FFileList.size());
}

bool TDirEntry::Isduplicated(const TFileEntry& src) const {
    return std::any_of(FFileList.begin(), FFileList.end(), [&](const auto& file) {
        return file.get() != &src && file->JolietName() == src.JolietName();
    });
}

void TDirEntry::SelectAll() {
    for (const auto& file : FFileList)
        file->SetSelected(true);
}

// Answers how many files were selected before the call; sub-folders are not touched.
std::int32_t TDirEntry::ClearSelection() {
    std::int32_t count = 0;
    for (const auto& file : FFileList) {
        count += file->Selected() ? 1 : 0;
        file->SetSelected(false);
    }
    return count;
}

// Destroys the entries, so pointers gathered earlier by GetAllFiles may dangle afterwards.
std::int32_t TDirEntry::RemoveSelected() {
    const auto before = FFileList.size();
    std::erase_if(FFileList,
                  [](const std::unique_ptr<TFileEntry>& file) { return file->Selected(); });
    return static_cast<std::int32_t>(before - FFileList.size());
}

// Appends without clearing the list, this folder's files ahead of those below; the count covers
// the added ones. The pointers are borrowed from the tree.
std::int32_t TDirEntry::GetAllFiles(std::vector<TFileEntry*>& list, bool recurse) const {
    const auto before = list.size();
    for (const auto& file : FFileList)
        list.push_back(file.get());
    if (recurse)
        for (const auto& dir : FDirList)
            dir->GetAllFiles(list, true);
    return static_cast<std::int32_t>(list.size() - before);
}

// Direct sub-folders win over deeper ones. Beyond that the search is depth first, so A\B\X is
// found before C\X.
TDirEntry* TDirEntry::FindAnyDirEntry(const std::u16string& name, bool recurse) const {
    const std::int32_t index = FindSubDirIndex(name);
    if (index >= 0) return FDirList[index].get();
    if (recurse)
        for (const auto& dir : FDirList)
            if (TDirEntry* found = dir->FindAnyDirEntry(name, true)) return found;
    return nullptr;
}

bool TFileEntry::IsNameDuplicated() const {
    return FParentDir->Isduplicated(*this);
}

// "c:\a" gives 'C' (99 - 32 = 67); a path without a drive, such as "/srv/a", gives '-'.
char TFileEntry::OriginalFileDrive() const {
    const std::string& path = FOriginalFilePath;
    if (path.size() < 3 || path[1] != ':') return '-';
    const char letter = path[0];
    return letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 32) : letter;
}

// Compares this file with the whole tree on each call, so asking for every file grows with the
// square of the file count.
std::int32_t TFileEntry::GetOverlapList(std::vector<TFileEntry*>& list) const {
    list.clear();
    std::vector<TFileEntry*> all;
    FParentDir->Tree().rootdir().GetAllFiles(all, true);
    for (TFileEntry* file : all)
        if (file != this && FragmentsOverlap(FFragments, file->FFragments)) list.push_back(file);
    return static_cast<std::int32_t>(list.size());
}

bool TFileEntry::Overlap() const {
    std::vector<TFileEntry*> list;
    return GetOverlapList(list) > 0;
}

std::uint32_t TFileEntry::OverlapCount() const {
    std::vector<TFileEntry*> list;
    GetOverlapList(list);
    std::uint32_t shared = 0;
    // Overlaps are summed per file, so a stretch shared with two other files counts twice.
    for (const TFileEntry* file : list)
        shared += FragmentsOverlapSize(FFragments, file->FFragments);
    return shared;
}

// The folder owns this entry, so it must not be used after a successful removal.
bool TFileEntry::Remove() {
    return FParentDir->RemoveFile(*this);
}

} // namespace pelvor
