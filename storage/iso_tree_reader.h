// Reading the ISO 9660 or Joliet tree of a session back into an image tree: the folders come
// from the little-endian path table, the files from each folder's directory table.
#pragma once

#include <cstdint>

namespace pelvor {

class MediumReader;
class TImageTree;
struct TIsoParameters;

// Deepest folder nesting accepted from a medium; deeper folders are reported and left out.
inline constexpr int kMaxImportedFolderDepth = 1024;

// False when the path table cannot be read, or a folder's table could not be read whole;
// what was read stays in the tree.
bool ReadIsoTree(TImageTree& Tree, MediumReader& Medium, const TIsoParameters& Part, bool Joliet);

} // namespace pelvor
