// The file depot: a list file other programs append paths to for the project manager to
// import. Its place is kept under "\Software\Zel" as "shlDepotFile".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/list_file_text.h"

namespace pelvor {

// The depot's path from the user hive; when none is kept, the default one is stored there.
std::string DepotFilePath();

// Moves the file away under a name no earlier, unfinished import left behind, so that lines
// other programs append meanwhile start a new file. The new name, or nothing when the file
// could not be moved (it is missing).
std::optional<std::string> TakeAwayFile(const std::string& FileName);

// Takes the depot away, reads it and deletes it: its text, or nothing when there was no
// depot or it could not be read (then it is left where it was put).
std::optional<TListFileText> TakeFileDepot(const std::string& DepotPath);

} // namespace pelvor
