// Work on a tree once it is filled: walking its folders, giving a file another source,
// correcting the Blu-ray names of a tree read from an 8.3-only medium, and taking over the
// source paths of the tree an image was written from.
#include <sys/stat.h>

#include "foundation/unicode_text.h"
#include "storage/image_tree.h"
#include "storage/path_text.h"

namespace pelvor {
namespace {

// The extension changes of one Blu-ray sub-folder: an exact short extension and its long form.
struct ExtensionFix {
    const char16_t* Folder;
    const char16_t* Short;
    const char16_t* Long;
};
constexpr ExtensionFix kExtensionFixes[] = {
    {u"CLIPINF", u".CPI", u".clpi"},
    {u"PLAYLIST", u".MPL", u".mpls"},
    {u"STREAM", u".MTS", u".m2ts"},
};

bool Rename(TBaseEntry& entry, std::u16string name) {
    if (entry.JolietName() == name) return false;
    entry.SetJolietName(std::move(name));
    return true;
}

} // namespace

bool TDirEntry::EnumDir(const std::function<bool(TDirEntry&)>& proc, bool recurse) {
    if (recurse && !proc(*this)) return false;
    for (std::int32_t i = 0; i < DirCount(); ++i) {
        TDirEntry& sub = GetDirList(i);
        if (recurse ? !sub.EnumDir(proc, true) : !proc(sub)) return false;
    }
    return true;
}

bool TFileEntry::ChangeSourceFile(const std::string& fn, bool deleteOnClose) {
    if (Imported()) return false;
    struct stat st {};
    SetOriginalFilePath(fn);
    SetSize(stat(fn.c_str(), &st) == 0 ? st.st_size : 0);
    SetDeleteSourceFileWhenDestroy(deleteOnClose);
    return true;
}

std::int32_t TImageTree::fix_bdmv_file_names() {
    std::int32_t corrections = 0;
    TDirEntry* bdmv = rootdir().FindAnyDirEntry(u"BDMV", false);
    if (!bdmv) {
        bdmv = rootdir().FindAnyDirEntry(u"BDM", false);
        if (!bdmv) return 0;
        corrections += Rename(*bdmv, u"BDMV");
    }
    for (const auto& [shortName, longName] : {std::pair{u"INDEX.BDM", u"index.bdmv"},
                                              std::pair{u"MOVIEOBJ.BDM", u"MovieObject.bdmv"}}) {
        const std::int32_t index = bdmv->FindSubFileIndex(shortName);
        if (index >= 0) corrections += Rename(bdmv->GetFileList(index), longName);
    }
    for (const ExtensionFix& fix : kExtensionFixes) {
        const std::int32_t index = bdmv->FindSubDirIndex(fix.Folder);
        if (index < 0) continue;
        TDirEntry& folder = bdmv->GetDirList(index);
        for (std::int32_t i = 0; i < folder.FileCount(); ++i) {
            TFileEntry& file = folder.GetFileList(i);
            const std::u16string& name = file.JolietName();
            const std::u16string shortExt = fix.Short;
            if (name.size() > shortExt.size() &&
                name.compare(name.size() - shortExt.size(), shortExt.size(), shortExt) == 0)
                corrections +=
                    Rename(file, name.substr(0, name.size() - shortExt.size()) + fix.Long);
        }
    }
    return corrections;
}

std::int32_t TImageTree::MapOriginalFiles(TImageTree& source) {
    // Every file of the source tree, at every depth: a file below the root is as much the
    // image's as one in it.
    TFileList files;
    source.rootdir().BuildFileList(static_cast<const TFileMask*>(nullptr), files, false);
    std::int32_t mapped = 0;
    for (const TFileListItem& item : files) {
        TFileEntry* found = FindMediaFile(Utf8ToUtf16(item.Text));
        if (!found || !item.Entry) continue;
        found->SetOriginalFilePath(item.Entry->OriginalFilePath());
        ++mapped;
    }
    return mapped;
}

// The files of an image keep the access paths they were read with: nothing to map.
std::int32_t TImageTree::Map_Iso_Sources() {
    return 0;
}

} // namespace pelvor
