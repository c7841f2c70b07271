// Lists and totals of a tree's files by kind: by the extension of their source, or by a
// wildcard mask on their source file name.
#include "storage/file_mask.h"
#include "storage/image_tree.h"
#include "storage/path_text.h"

namespace pelvor {
namespace {

// The text-mask rule: the source's extension, in lower case, occurs in the mask (".vob;.ifo").
bool KindMatches(const std::string& fileMask, const TFileEntry& file) {
    if (fileMask.empty()) return true;
    std::string extension = ExtractFileExt(file.OriginalFilePath());
    // Only the extension is lowered, and only its ASCII letters, so the mask must itself be in
    // lower case: a source "A.VOB" is found by ".vob", never by ".VOB".
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Finding an empty text always succeeds, so a source without an extension has to be refused
    // explicitly.
    return !extension.empty() && fileMask.find(extension) != std::string::npos;
}

// A null mask accepts every file. The mask sees the bare file name, without its directories.
bool MaskMatches(const TFileMask* mask, const TFileEntry& file) {
    return !mask || mask->Matches(ExtractFileName(file.OriginalFilePath()));
}

TFileListItem ItemOf(TFileEntry& file, bool originalPathInList) {
    return {originalPathInList ? file.OriginalFilePath() : file.MediaFilePath(), &file};
}

} // namespace

// Looks at this directory only, unlike the TFileMask form below, and appends to whatever the list
// already holds.
void TDirEntry::BuildFileList(const std::string& fileMask, TFileList& list,
                              bool originalPathInList) {
    for (const auto& file : FFileList)
        if (KindMatches(fileMask, *file)) list.push_back(ItemOf(*file, originalPathInList));
}

// Lists a directory's own files before those of its subdirectories, down the whole subtree.
void TDirEntry::BuildFileList(const TFileMask* mask, TFileList& list, bool originalPathInList) {
    for (const auto& file : FFileList)
        if (MaskMatches(mask, *file)) list.push_back(ItemOf(*file, originalPathInList));
    for (const auto& dir : FDirList)
        dir->BuildFileList(mask, list, originalPathInList);
}

// Adds to nbOfFile without resetting it, so the caller sets it to 0 first. Subdirectories are not
// counted.
std::int64_t TDirEntry::TotalSizeOfFileKind(const std::string& fileMask,
                                            std::int32_t& nbOfFile) const {
    std::int64_t total = 0;
    for (const auto& file : FFileList)
        if (KindMatches(fileMask, *file)) {
            total += file->Size();
            ++nbOfFile;
        }
    return total;
}

// The one counter is passed down by reference and grows through the whole subtree, while the sizes
// are summed from the return values.
std::int64_t TDirEntry::TotalSizeOfFileKind(const TFileMask* mask, std::int32_t& nbOfFile) const {
    std::int64_t total = 0;
    for (const auto& file : FFileList)
        if (MaskMatches(mask, *file)) {
            total += file->Size();
            ++nbOfFile;
        }
    for (const auto& dir : FDirList)
        total += dir->TotalSizeOfFileKind(mask, nbOfFile);
    return total;
}

void TImageTree::BuildFileList(const std::string& fileMask, TFileList& fileList,
                               bool originalPathInList) {
    // The directory method only appends, so results of an earlier call are dropped here.
    fileList.clear();
    FRootDir->BuildFileList(fileMask, fileList, originalPathInList);
}

std::int64_t TImageTree::TotalSizeOfFileKind(const std::string& fileMask,
                                             std::int32_t& fileCount) const {
    fileCount = 0;
    return FRootDir->TotalSizeOfFileKind(fileMask, fileCount);
}

} // namespace pelvor
