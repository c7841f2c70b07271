// What the file-system interfaces ask of a file entry beyond the tree model: the drive of
// its source and its removal from the tree.
#include "storage/image_tree.h"

namespace pelvor {

char TFileEntry::OriginalFileDrive() const {
    const std::string& path = FOriginalFilePath;
    if (path.size() < 3 || path[1] != ':') return '-';
    const char letter = path[0];
    return letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 32) : letter;
}

bool TFileEntry::Remove() {
    return FParentDir->RemoveFile(*this);
}

} // namespace pelvor
