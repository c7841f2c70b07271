// A disc structure opened from its index is read-only (`ReadOnly`, manager_entries.h): the
// burn takes its files as the index names them. A saved project keeps it so, in lines of
// their own, ";readonlyfolder=" and the folder's target path, which other readers skip as
// unknown settings. A project saved before such lines existed opens as it did, its folders
// the user's to edit.
#pragma once

#include <string>
#include <vector>

namespace pelvor {

class TManagerFolderEntry;

// The lines of the read-only folders below `Root`, for the saved project.
std::vector<std::string> ReadOnlyFolderLines(const TManagerFolderEntry& Root);
// Makes read-only the folders below `Root` that `Lines` name; a line naming no folder of the
// project, or the root, changes nothing.
void TakeReadOnlyFolders(const std::vector<std::string>& Lines, TManagerFolderEntry& Root);

} // namespace pelvor
