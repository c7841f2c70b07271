// Searching a folder tree for files by name mask, with a bound on the folders visited.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pelvor {

// How the folder filter of FindFilesRecursive selects the folders whose files are listed.
enum class FolderFilterMode {
    StartsWith = 0, // the folder begins with the filter
    EndsWith = 1,   // the folder ends with the filter ("/BDMV/": the files of BDMV folders)
    Contains = 2,   // the filter occurs anywhere in the folder
};

// Appends to `list` the full names of the files in `folder` that match `mask` ("*" and "?"
// wildcards, "*.*" for every name, letters compared without regard to case, as names on
// discs come in either case), then searches the sub-folders when `recurse` is set. Folders
// whose name begins with "." and symbolic links to folders are not entered.
// `visit_counter` counts the folders visited by the whole search (the caller starts it at
// 0); with `limit` >= 1 no folder is visited once the counter has reached the limit.
// Folders and the filter are compared as written ("\" read as "/"), with regard to case; an
// empty filter lists every folder's files. Names are listed in byte order per folder.
void FindFilesRecursive(std::vector<std::string>& list, std::string_view folder,
                        std::string_view mask, int& visit_counter, std::string_view folder_filter,
                        FolderFilterMode filter_mode, bool recurse, int limit);

} // namespace pelvor
