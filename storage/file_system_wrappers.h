// The file-system interfaces over image trees: what the media, Blu-ray and DVD code use to
// read discs, images and folders without touching the tree itself.
//
// Wrappers borrow the tree's folders and files: they stay valid while those exist. Each
// lookup answers a new wrapper, so two lookups of one entry give two interface objects.
#pragma once

#include <memory>

#include "storage/file_system_interfaces.h"

namespace pelvor {

class TImageTree;

// A file system over Src (borrowed); with a null Src the wrapper owns an empty tree of its
// own and forwards that tree's per-file progress to its notifier.
std::shared_ptr<IFileSystem> CreateFileSystemIntf(TImageTree* Src);
// A file entry over Src (borrowed); null for a null Src.
std::shared_ptr<IFileEntry> CreateFileEntryIntf(TFileEntry* Src);

} // namespace pelvor
