/*
 * Searches one folder by index: the constructor settles folder and mask once, first rewinds, and
 * next moves on to the following match. The match stays in FCurrent, from which FillFindData
 * builds its record, so that call needs a first or next before it.
 */
#include "storage/folder_enumeration.h"

#include "foundation/unicode_text.h"
#include "storage/image_tree.h"
#include "storage/path_text.h"

namespace pelvor {

TFolderEnumeration::TFolderEnumeration(TImageTree& image, const std::string& path) {
    std::string rest = path;
    if (!image.FileAccessPrefix.empty() && StartsWithNoCase(rest, image.FileAccessPrefix))
        rest.erase(0, image.FileAccessPrefix.size());
    // A path without a backslash is all name, and the folder text stays empty.
    const std::size_t split = rest.rfind('\\');
    const std::string name = split == std::string::npos ? rest : rest.substr(split + 1);
    const std::string folder = split == std::string::npos ? std::string() : rest.substr(0, split);
    // For "*.*" no mask is made, so names without a dot are listed too.
    if (!name.empty() && name != "*.*") FFileMask = std::make_unique<TFileMask>(name);
    FFolder = image.ForceMediaPath(folder, false);
}

TFolderEnumeration::TFolderEnumeration(TDirEntry& folder) : FFolder(&folder) {}

TFileEntry* TFolderEnumeration::first() {
    FCurrentIndex = -1;
    return next();
}

TFileEntry* TFolderEnumeration::next() {
    FCurrent = nullptr;
    if (!FFolder) return nullptr;
    while (++FCurrentIndex < FFolder->FileCount()) {
        TFileEntry& file = FFolder->GetFileList(FCurrentIndex);
        if (!FFileMask || FFileMask->Matches(Utf16ToUtf8(file.JolietName()))) {
            FCurrent = &file;
            break;
        }
    }
    // Parks the index at the end, so further calls on an unchanged folder keep answering null
    // until first rewinds.
    if (!FCurrent) FCurrentIndex = FFolder->FileCount();
    return FCurrent;
}

void TFolderEnumeration::FillFindData(TFindData& fd) const {
    fd = TFindData();
    if (!FCurrent) return;
    fd.Attributes = FCurrent->Attributes();
    fd.CreationTime = FCurrent->UTCCreationTime();
    fd.LastAccessTime = FCurrent->UTCAccessTime();
    fd.LastWriteTime = FCurrent->UTCModificationTime();
    fd.Size = FCurrent->Size();
    fd.FileName = Utf16ToUtf8(FCurrent->JolietName());
    fd.AlternateFileName = FCurrent->CompIsoName().substr(0, 13);
}

} // namespace pelvor
