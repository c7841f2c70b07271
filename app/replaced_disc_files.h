// Which disc a project's file was settled against. A file of the project that takes the place
// of an earlier session's file of its name does so for the disc the user saw: the disc's
// volume identity and the start of its last session (which moves with every session written)
// name it. The project file keeps the settlement in lines of their own, which the list readers
// skip as unknown settings: ";replacesdiscfile=" the file's target path, "|", the disc.
#pragma once

#include <string>
#include <vector>

namespace pelvor {

class TImageTree;
class TManagerFileEntry;
class TManagerFolderEntry;

// The identity of the disc whose earlier sessions `Sessions` was read from, as text a list
// line can carry.
std::string EarlierSessionsDiscIdentity(const TImageTree& Sessions);

// The lines of the files below `Root` settled against a disc, for the saved project.
std::vector<std::string> ReplacedDiscFileLines(const TManagerFolderEntry& Root);
// Gives the files below `Root` the settlements `Lines` name; a line naming no file of the
// project, or a badly formed one, settles nothing.
void TakeReplacedDiscFiles(const std::vector<std::string>& Lines, TManagerFolderEntry& Root);

} // namespace pelvor
