// A walk over the files of one folder of an image tree, optionally through a wildcard mask
// on their long names: what the file-system interfaces offer as a folder search.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "storage/file_mask.h"
#include "storage/file_system_interfaces.h"

namespace pelvor {

class TDirEntry;
class TFileEntry;
class TImageTree;

class TFolderEnumeration {
public:
    // Path names a folder and a mask ("iso<x.iso>\VIDEO_TS\*.VOB"); the tree's access prefix
    // may lead it. A path that names no folder enumerates nothing.
    TFolderEnumeration(TImageTree& Image, const std::string& Path);
    // Every file of the folder.
    explicit TFolderEnumeration(TDirEntry& Folder);

    TFileEntry* first();
    TFileEntry* next();
    TFileEntry* Current() const { return FCurrent; }
    // The current file's search record; all zero when there is none.
    void FillFindData(TFindData& Fd) const;

private:
    TDirEntry* FFolder = nullptr;
    std::unique_ptr<TFileMask> FFileMask;
    TFileEntry* FCurrent = nullptr;
    std::int32_t FCurrentIndex = -1;
};

} // namespace pelvor
