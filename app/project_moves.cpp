#include "app/pelvor_project.h"

namespace pelvor {
namespace {

TManagerFolderEntry& FolderOf(TManagerBaseEntry& entry) {
    return entry.IsFolder() ? static_cast<TManagerFolderEntry&>(entry) : *entry.Parent();
}

bool NameTakenBySibling(const TManagerFolderEntry& folder, const TManagerBaseEntry& entry,
                        const std::string& name) {
    const bool byTargetName = true;
    return entry.IsFolder() ? folder.FindFolder(name, byTargetName, false) != nullptr
                            : folder.FindFile(name, byTargetName, false) != nullptr;
}

} // namespace

bool TPelvorProject::MoveEntries(TManagerBaseEntry& src, TManagerBaseEntry& dst) {
    TManagerFolderEntry* from = src.Parent();
    if (&src == &dst || !from || src.ReadOnly() || FolderOf(dst).ReadOnly()) return false;
    // A folder moved below itself would leave the tree as a detached cycle.
    if (src.IsFolder() && static_cast<TManagerFolderEntry&>(src).Contains(dst)) return false;
    if (&dst == from) return true;

    if (!src.IsFolder() && !dst.IsFolder() && dst.Parent() == from) {
        from->MoveFile(static_cast<TManagerFileEntry&>(src), dst.Index());
        return true;
    }

    TManagerFolderEntry& target = FolderOf(dst);
    if (&target == from) return true;
    const std::string name = src.TargetName();
    if (NameTakenBySibling(target, src, name)) {
        std::string resolved;
        if (!target.ResolveNameConflict(name, resolved, nullptr, src.IsFolder())) return false;
        // A merge answer keeps the name of the folder there: moving would give two folders
        // one name, so the move is refused instead.
        if (NameTakenBySibling(target, src, resolved)) return false;
        src.SetSettledName(resolved);
    }
    target.Adopt(src);
    return true;
}

} // namespace pelvor
