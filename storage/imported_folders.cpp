/*
 * Place looks the name up among the scanned folders below the parent that are still unclaimed. A
 * match is taken out of that index and returned; otherwise a new folder is added and remembered in
 * FFromMedium. Below a remembered folder the index is skipped, so its sub-folders are created
 * without any lookup.
 */
#include "storage/imported_folders.h"

#include "foundation/unicode_text.h"

namespace pelvor {
namespace {

std::u16string Folded(const std::u16string& name) {
    std::u16string folded(name);
    for (char16_t& c : folded)
        c = static_cast<char16_t>(FoldCase(c));
    return folded;
}

std::u16string Widened(const std::string& latin1) {
    return std::u16string(latin1.begin(), latin1.end());
}

} // namespace

ImportedFolders::Unclaimed& ImportedFolders::UnclaimedBelow(TDirEntry& parent) {
    // The index is built once per parent, before Place adds its first folder there, so folders of
    // the medium do not enter it and cannot be matched.
    const auto [at, fresh] = FScanned.try_emplace(&parent);
    if (fresh)
        for (std::int32_t i = 0; i < parent.DirCount(); ++i) {
            TDirEntry& dir = parent.GetDirList(i);
            const std::u16string key = FIsoNames ? Widened(dir.CompIsoName()) : dir.JolietName();
            at->second[Folded(key)].push_back(&dir);
        }
    return at->second;
}

TDirEntry& ImportedFolders::Place(TDirEntry& parent, const std::u16string& name,
                                  const std::u16string& matchName, const TOn_Media_File_Time& time,
                                  std::uint32_t number) {
    // Below a folder of the medium every folder is the medium's own.
    if (!FFromMedium.contains(&parent)) {
        Unclaimed& unclaimed = UnclaimedBelow(parent);
        const auto match = unclaimed.find(Folded(matchName));
        if (match != unclaimed.end() && !match->second.empty()) {
            TDirEntry& scanned = *match->second.front();
            match->second.erase(match->second.begin());
            return scanned;
        }
    }
    TDirEntry& dir = parent.AddDir(name, time, number);
    FFromMedium.insert(&dir);
    return dir;
}

} // namespace pelvor
