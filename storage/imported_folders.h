// Where the folders of a medium go when it is read into a tree. A tree may already hold
// folders scanned from disk: a folder of the medium joins the scanned folder of the same name
// (letter case aside), each scanned folder once. Folders of one medium never merge with each
// other, so folders whose names differ only in letter case stay apart, and a folder with
// many sub-folders costs no search among its siblings.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "storage/image_tree.h"

namespace pelvor {

class ImportedFolders {
public:
    // IsoNames: scanned folders are matched by their ISO name, else by their long name.
    explicit ImportedFolders(bool IsoNames) : FIsoNames(IsoNames) {}

    // The folder for Name below Parent: a scanned folder not yet taken, else a new one.
    // MatchName is the name compared with scanned folders (the ISO name as recorded when
    // matching by ISO name, else Name).
    TDirEntry& Place(TDirEntry& Parent, const std::u16string& Name, const std::u16string& MatchName,
                     const TOn_Media_File_Time& Time, std::uint32_t Number);

private:
    using Unclaimed = std::map<std::u16string, std::vector<TDirEntry*>>;
    Unclaimed& UnclaimedBelow(TDirEntry& Parent);

    bool FIsoNames;
    std::unordered_set<const TDirEntry*> FFromMedium;
    std::unordered_map<const TDirEntry*, Unclaimed> FScanned;
};

} // namespace pelvor
