// A plain walk of a host folder into an image tree: regular files and folders, depth first,
// links not followed. It stands in until the full source scanning exists.
#pragma once

#include <filesystem>
#include <string>

namespace pelvor {

class TDirEntry;

// Adds the content of Folder below Dir; false with Error set when a folder cannot be read.
bool AddFolderToTree(TDirEntry& Dir, const std::filesystem::path& Folder, std::string& Error);

} // namespace pelvor
